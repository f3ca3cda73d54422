// The window's results: the trees and the result model filled as the session reports,
// the verdicts shown on their rows, a row's menu and its own check, the All results window.
#include "app/frmhttp.h"

#include "app/details_dialog.h"

#include "output/row_writer.h"
#include "registry/registry_checker.h"
#include "results/all_results_window.h"
#include "results/result_rows.h"
#include "results/verdict_mark.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QTextDocument>

namespace vellinor {

namespace {

// What a row's tooltip and accessible description say of a verdict, once.
QString verdictLine(const registry::RegistryResult& result)
{
    switch (result.verdict) {
    case registry::Verdict::NotRegistered:
        // "not registered", "(not confirmed by DNS)" or "(confirming…)", as everywhere.
        return QCoreApplication::translate("frmHTTP", "Registry: ") + result.describe();
    case registry::Verdict::Registered:
        return result.expires.isEmpty()
                   ? QCoreApplication::translate("frmHTTP", "Registry: registered")
                   : QCoreApplication::translate("frmHTTP", "Registry: registered, expires %1")
                         .arg(result.expires);
    case registry::Verdict::Unknown:
        break;
    }
    return QCoreApplication::translate("frmHTTP", "Registry: no answer (%1)").arg(result.reason);
}

VerdictMark markOf(const registry::RegistryResult& result)
{
    switch (registry::checkState(result)) {
    case registry::CheckState::Checking:
        return VerdictMark::Checking;
    case registry::CheckState::Registered:
        return VerdictMark::Registered;
    case registry::CheckState::NotRegisteredConfirmed:
        return VerdictMark::NotRegistered;
    case registry::CheckState::NotRegisteredUnconfirmed:
        return VerdictMark::NotConfirmed;
    case registry::CheckState::Unknown:
        break;
    }
    return VerdictMark::Unknown;
}

// The mark says the verdict in the state table's words; its tooltip first says why a
// row is struck out or marked as disagreeing.
void showMark(QTreeWidgetItem* item, const registry::RegistryResult& result, bool struckOut,
              bool disagree)
{
    const QString words = result.describe();
    QStringList tip;
    if (struckOut)
        tip.append(QCoreApplication::translate(
            "frmHTTP",
            "Struck out: the storefront offers it, but the registry says it is registered."));
    if (disagree)
        tip.append(QCoreApplication::translate(
            "frmHTTP", "The storefront says taken, but the registry says not registered."));
    tip.append(QCoreApplication::translate("frmHTTP", "Registry: ") + words);
    setVerdictMark(item, markOf(result), words, tip.join(QLatin1Char('\n')));
}

// A row whose check is asked and not yet answered.
void showPending(QTreeWidgetItem* item)
{
    setVerdictMark(item, VerdictMark::Checking,
                   registry::stateWords(registry::CheckState::Checking),
                   QCoreApplication::translate("frmHTTP", "Registry: checking\u2026"));
}

// The rows of a tree as its reader made them, each as a row of that tree.
std::vector<ResultRow> rowsOf(const ResultTree& tree, RowTree kind)
{
    std::vector<ResultRow> rows;
    if (!tree.notice.empty())
        return rows;
    rows.reserve(tree.children.size());
    for (std::size_t i = 0; i < tree.children.size(); ++i)
        rows.push_back(tree.row(i, kind));
    return rows;
}

} // namespace

void frmHTTP::showMainPage(const MainPageTrees& trees)
{
    const std::string asked = m_searchCurrency.toStdString();
    fillTree(*TreeCommon, TreeImages, trees.common, asked);
    fillTree(*TreeViewInt, TreeImages, trees.international, asked);
    fillTree(*TreeViewPrem, TreeImages, trees.premium, asked);
    ExpandTreeNode(*TreeCommon);
    ExpandTreeNode(*TreeViewInt);
    ExpandTreeNode(*TreeViewPrem);
    m_model->setTreeRows(m_model->search(), RowTree::Common, rowsOf(trees.common, RowTree::Common));
    m_model->setTreeRows(m_model->search(), RowTree::International,
                         rowsOf(trees.international, RowTree::International));
    m_model->setTreeRows(m_model->search(), RowTree::Premium,
                         rowsOf(trees.premium, RowTree::Premium));
}

void frmHTTP::showSuggestions(const ResultTree& tree)
{
    fillTree(*TreeSmartSearch, TreeImages, tree, m_searchCurrency.toStdString());
    ExpandTreeNode(*TreeSmartSearch);
    m_model->setTreeRows(m_model->search(), RowTree::Smart, rowsOf(tree, RowTree::Smart));
}

void frmHTTP::setRegistryChecker(std::unique_ptr<registry::RegistryChecker> checker)
{
    if (m_session) {
        m_session->disconnect(this);
        m_session->cancel();
        m_session.release()->deleteLater();
    }
    m_model->beginSearch();
    m_registry = std::move(checker);
}

QTreeWidgetItem* frmHTTP::rowItem(RowTree tree, std::size_t position) const
{
    ResultTreeWidget* widget = tree == RowTree::International ? TreeViewInt
                               : tree == RowTree::Premium     ? TreeViewPrem
                               : tree == RowTree::Smart       ? TreeSmartSearch
                                                              : TreeCommon;
    QTreeWidgetItem* root = widget->topLevelItem(0);
    // Results past what a tree shows have no node.
    return root && position < std::size_t(root->childCount()) ? root->child(int(position))
                                                              : nullptr;
}

void frmHTTP::onChecksStarted(const std::vector<CheckedDomain>& domains)
{
    const int search = m_model->search();
    const bool captionsAreVerdicts =
        !domains.empty() && domains.front().tree == CheckedDomain::Tree::None;
    if (captionsAreVerdicts && m_session) {
        // No storefront: the name under the default extensions, verdicts in the Common tree.
        const std::vector<ResultRow>& rows = m_session->report().extensionRows;
        fillRows(*TreeCommon, TreeImages, QString::fromUtf8(kCommonRoot.data(), kCommonRoot.size()),
                 rows);
        ExpandTreeNode(*TreeCommon);
        m_model->setTreeRows(search, RowTree::Common, rows);
    }
    std::vector<ResultModel::CheckedPlace> places;
    places.reserve(domains.size());
    for (std::size_t i = 0; i < domains.size(); ++i)
        places.push_back({domains[i].tree == CheckedDomain::Tree::International
                              ? RowTree::International
                              : RowTree::Common,
                          captionsAreVerdicts ? i : domains[i].index, domains[i].offered});
    m_model->setSearchChecks(search, places, captionsAreVerdicts);
    for (const ResultModel::CheckedPlace& place : places)
        if (QTreeWidgetItem* item = rowItem(place.tree, place.position))
            showPending(item);
}

void frmHTTP::showVerdict(std::size_t index, const registry::RegistryResult& result)
{
    emit registryAnswered(result);
    showCheckState(index, result);
}

void frmHTTP::showCheckState(std::size_t index, const registry::RegistryResult& result)
{
    const int search = m_model->search();
    const std::optional<ResultModel::CheckedPlace> place = m_model->searchCheck(search, index);
    if (!m_session || !place || index >= m_session->report().checked.size())
        return;
    const SessionReport& report = m_session->report();
    const CheckedDomain& checked = report.checked[index];
    // A "confirming" row is made like a verdict's; the verdict's row replaces it.
    const bool captionIsVerdict =
        m_model->captionsAreVerdicts() && index < report.extensionRows.size();
    if (captionIsVerdict) {
        std::vector<ResultRow> rows = report.extensionRows;
        rows[index] = verdictRow(checked.domain, &result);
        m_model->setTreeRows(search, RowTree::Common, std::move(rows));
        m_model->setVerdict(search, checked.domain, result);
    } else {
        m_model->setVerdict(search, checked.domain, result,
                            {RowTree::Common, RowTree::International});
    }
    QTreeWidgetItem* item = rowItem(place->tree, place->position);
    if (!item)
        return;
    if (captionIsVerdict) {
        const QString caption = QString::fromStdString(verdictRow(checked.domain, &result).caption);
        item->setText(0, caption);
        item->setData(0, CaptionRole, caption);
    }
    showRowVerdict(item, result, place->offered, m_model->captionsAreVerdicts());
}

void frmHTTP::showRowVerdict(QTreeWidgetItem* item, const registry::RegistryResult& result,
                             bool offered, bool captionIsVerdict)
{
    item->setData(0, VerdictRole, registry::verdictName(result.verdict));
    item->setData(0, ExpiresRole, result.expires);
    if (!item->data(0, CaptionRole).isValid())
        item->setData(0, CaptionRole, item->text(0));
    const QString caption = item->data(0, CaptionRole).toString();
    // A price in another currency shows its sign, and its tooltip names the currency.
    const QVariant shownCaption = item->data(0, ResultTreeWidget::ShownCaptionRole);
    const QString shown = shownCaption.isValid() ? shownCaption.toString() : caption;
    QStringList lines{shown};
    const QVariant priceNote = item->data(0, ResultTreeWidget::PriceNoteRole);
    if (priceNote.isValid())
        lines.append(priceNote.toString());
    // A caption that already says the verdict is not followed by it again.
    if (!captionIsVerdict)
        lines.append(verdictLine(result));
    // The storefront's back-order offer and the registry disagree: the row says so.
    const bool disagree = item->data(0, ResultTreeWidget::TakenRole).toBool() &&
                          result.verdict == registry::Verdict::NotRegistered;
    if (!captionIsVerdict)
        item->setText(0, disagree ? shown + QCoreApplication::translate(
                                                "frmHTTP", " (registry: not registered)")
                                  : shown);
    if (disagree)
        lines.append(QCoreApplication::translate(
            "frmHTTP", "The storefront says taken, but the registry says not registered."));
    const QString tip = lines.join(QLatin1Char('\n'));
    item->setData(0, Qt::AccessibleDescriptionRole, tip);
    // The tooltip keeps the caption, which a narrow tree may cut off, above the verdict.
    // One that looks like markup would be drawn as markup: it is shown as the text it is.
    item->setToolTip(
        0, Qt::mightBeRichText(tip)
               ? QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(tip.toHtmlEscaped())
               : tip);
    QFont font = item->font(0);
    const bool struckOut =
        !captionIsVerdict && offered && result.verdict == registry::Verdict::Registered;
    font.setStrikeOut(struckOut);
    item->setFont(0, font);
    item->setData(0, RegistryResultRole, QVariant::fromValue(result));
    showMark(item, result, struckOut, disagree);
}

QMenu* frmHTTP::openResultMenu(QTreeWidgetItem* item, const QPoint& globalPos)
{
    auto* tree = qobject_cast<ResultTreeWidget*>(item ? item->treeWidget() : nullptr);
    if (!tree || !isResultRow(item))
        return nullptr;
    const QString domain = resultDomain(item);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("resultMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The row may go (a new search refills the trees) while the menu is open: the entries
    // act on the tree's current row only if it is still the same one.
    const QPointer<ResultTreeWidget> where(tree);
    const QString caption = item->text(0);
    const auto stillThere = [where, caption]() -> QTreeWidgetItem* {
        if (!where)
            return nullptr;
        QTreeWidgetItem* current = where->selectedResult();
        return current && current->text(0) == caption ? current : nullptr;
    };
    QAction* open =
        menu->addAction(QCoreApplication::translate("frmHTTP", "&Open Registration Page"), this,
                        [this, where, stillThere] {
                            if (stillThere())
                                m_links.treeClick(*where);
                        });
    open->setObjectName(QStringLiteral("openPage"));
    menu->setDefaultAction(open);
    menu->addAction(QCoreApplication::translate("frmHTTP", "Copy &Domain"), this,
                    [domain] { QGuiApplication::clipboard()->setText(domain); })
        ->setObjectName(QStringLiteral("copyDomain"));
    menu->addAction(QCoreApplication::translate("frmHTTP", "Copy &Line"), this,
                    [caption] { QGuiApplication::clipboard()->setText(caption); })
        ->setObjectName(QStringLiteral("copyLine"));
    menu->addSeparator();
    QAction* check = menu->addAction(QCoreApplication::translate("frmHTTP", "&Check Registry Now"),
                                     this, [this, stillThere] {
                                         if (QTreeWidgetItem* row = stillThere())
                                             checkRowNow(row);
                                     });
    check->setObjectName(QStringLiteral("checkNow"));
    check->setEnabled(m_registry != nullptr);
    if (!m_registry)
        check->setToolTip(
            QCoreApplication::translate("frmHTTP", "The registry check is turned off."));
    QAction* details = menu->addAction(QCoreApplication::translate("frmHTTP", "D&etails\u2026"),
                                       this, [this, stillThere] {
                                           if (QTreeWidgetItem* row = stillThere())
                                               showDetails(row);
                                       });
    details->setObjectName(QStringLiteral("details"));
    details->setEnabled(item->data(0, RegistryResultRole).isValid());
    // Further entries about the domain (watching it) are added by whoever listens here.
    emit resultMenuAboutToShow(menu, domain);
    menu->popup(globalPos);
    return menu;
}

void frmHTTP::checkRowNow(QTreeWidgetItem* item)
{
    if (!m_registry || !isResultRow(item))
        return;
    const QString domain = resultDomain(item);
    const QVariant priceNote = item->data(0, ResultTreeWidget::PriceNoteRole);
    item->setToolTip(
        0, item->text(0) +
               (priceNote.isValid() ? QLatin1Char('\n') + priceNote.toString() : QString()) +
               QCoreApplication::translate("frmHTTP", "\nRegistry: checking\u2026"));
    showPending(item);
    registry::RegistryCheck* check = m_registry->start(domain);
    const int id = check->id();
    m_model->addCheck(id, domain.toStdString());
    connect(check, &registry::RegistryCheck::finished, this,
            [this, id](const registry::RegistryResult& result) { onRowChecked(id, result, true); });
    connect(
        check, &registry::RegistryCheck::confirming, this,
        [this, id](const registry::RegistryResult& result) { onRowChecked(id, result, false); });
}

void frmHTTP::onRowChecked(int checkId, const registry::RegistryResult& result, bool final)
{
    // A check of an earlier search's row is dropped with its search.
    if (!m_model->checkIds().contains(checkId))
        return;
    const std::optional<std::string> domain =
        final ? m_model->takeCheck(checkId) : m_model->checkDomain(checkId);
    if (final)
        emit registryAnswered(result);
    if (!domain)
        return;
    m_model->setVerdict(m_model->search(), *domain, result);
    const QString name = QString::fromStdString(*domain);
    for (ResultTreeWidget* tree : {TreeCommon, TreeViewInt, TreeViewPrem, TreeSmartSearch}) {
        QTreeWidgetItem* root = tree->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i) {
            QTreeWidgetItem* row = root->child(i);
            if (resultDomain(row) != name)
                continue;
            if (m_model->captionsAreVerdicts() && tree == TreeCommon) {
                const QString caption =
                    QString::fromStdString(verdictRow(*domain, &result).caption);
                row->setText(0, caption);
                row->setData(0, CaptionRole, caption);
            }
            showRowVerdict(row, result, !row->data(0, ResultTreeWidget::TakenRole).toBool(),
                           m_model->captionsAreVerdicts() && tree == TreeCommon);
        }
    }
    if (final)
        emit rowChecked(name);
}

DetailsDialog* frmHTTP::showDetails(QTreeWidgetItem* item)
{
    const QVariant stored = item ? item->data(0, RegistryResultRole) : QVariant();
    if (!stored.isValid())
        return nullptr;
    auto* dialog = new DetailsDialog(stored.value<registry::RegistryResult>(), this);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

QList<TableRow> frmHTTP::resultRows() const
{
    QList<TableRow> rows;
    for (const TableRow& row : m_model->rows())
        if (!row.domain.isEmpty())
            rows.append(row);
    return rows;
}

void frmHTTP::updateReport()
{
    if (!m_allResults || !m_session)
        return;
    m_allResults->setReport(
        m_resultsName, rowsReportOf(m_session->report(), m_searchCurrency.toStdString(), true));
}

AllResultsWindow& frmHTTP::allResults()
{
    if (!m_allResults) {
        m_allResults = new AllResultsWindow(*m_dialogs, *m_model, this);
        if (m_allResultsSize.isValid())
            m_allResults->resize(m_allResultsSize);
        connect(m_allResults, &AllResultsWindow::sizeChosen, this, &frmHTTP::allResultsResized);
        m_allResults->setReport(m_resultsName, {});
        updateReport();
    }
    return *m_allResults;
}

void frmHTTP::showAllResults()
{
    AllResultsWindow& window = allResults();
    updateReport();
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace vellinor
