// The window's results: the trees and the result model filled as the session reports,
// the verdicts shown on their rows, a row's menu and its own check, the All results window.
#include "app/frmhttp.h"

#include "app/details_dialog.h"

#include "output/row_writer.h"
#include "registry/registry_checker.h"
#include "results/all_results_window.h"
#include "results/result_rows.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>

namespace vellinor {

void frmHTTP::showMainPage(const MainPageTrees& trees)
{
    const std::string asked = m_searchCurrency.toStdString();
    fillTree(*TreeCommon, TreeImages, trees.common, asked);
    fillTree(*TreeViewInt, TreeImages, trees.international, asked);
    fillTree(*TreeViewPrem, TreeImages, trees.premium, asked);
    ExpandTreeNode(*TreeCommon);
    ExpandTreeNode(*TreeViewInt);
    ExpandTreeNode(*TreeViewPrem);
}

void frmHTTP::showSuggestions(const ResultTree& tree)
{
    fillTree(*TreeSmartSearch, TreeImages, tree, m_searchCurrency.toStdString());
    ExpandTreeNode(*TreeSmartSearch);
}

void frmHTTP::setRegistryChecker(std::unique_ptr<registry::RegistryChecker> checker)
{
    if (m_session) {
        m_session->disconnect(this);
        m_session->cancel();
        m_session.release()->deleteLater();
    }
    // The rows stay; the checks the last checker was asked for are no one's now.
    m_model->dropChecks();
    m_registry = std::move(checker);
}

ResultTreeView* frmHTTP::treeOf(RowTree tree) const
{
    return tree == RowTree::International ? TreeViewInt
           : tree == RowTree::Premium     ? TreeViewPrem
           : tree == RowTree::Smart       ? TreeSmartSearch
                                          : TreeCommon;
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
    }
    std::vector<ResultModel::CheckedPlace> places;
    places.reserve(domains.size());
    for (std::size_t i = 0; i < domains.size(); ++i)
        places.push_back({domains[i].tree == CheckedDomain::Tree::International
                              ? RowTree::International
                              : RowTree::Common,
                          captionsAreVerdicts ? i : domains[i].index});
    m_model->setSearchChecks(search, places, captionsAreVerdicts);
    // Results past what a tree shows have no node.
    for (const ResultModel::CheckedPlace& place : places)
        treeOf(place.tree)->treeModel().showPending(place.position);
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
        m_model->setRow(search, RowTree::Common, index, verdictRow(checked.domain, &result));
        m_model->setVerdict(search, checked.domain, result);
    } else {
        // Every Common and International row that names the domain, the checked one among them.
        m_model->setVerdict(search, checked.domain, result,
                            {RowTree::Common, RowTree::International});
    }
}

QMenu* frmHTTP::openResultMenu(const QModelIndex& item, const QPoint& globalPos)
{
    ResultTreeView* tree = treeShowing(item);
    if (!tree || !isResultRow(item))
        return nullptr;
    const QString domain = resultDomain(item);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("resultMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The row may go (a new search refills the trees) while the menu is open: the entries
    // act on the tree's current row only if it is still the same one.
    const QPointer<ResultTreeView> where(tree);
    const QString caption = item.siblingAtColumn(0).data(Qt::DisplayRole).toString();
    const auto stillThere = [where, caption]() -> QModelIndex {
        if (!where)
            return {};
        const QModelIndex current = where->selectedResult();
        return current.isValid() && current.data(Qt::DisplayRole).toString() == caption
                   ? current
                   : QModelIndex();
    };
    QAction* open =
        menu->addAction(QCoreApplication::translate("frmHTTP", "&Open Registration Page"), this,
                        [this, where, stillThere] {
                            if (stillThere().isValid())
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
                                         if (const QModelIndex row = stillThere(); row.isValid())
                                             checkRowNow(row);
                                     });
    check->setObjectName(QStringLiteral("checkNow"));
    check->setEnabled(m_registry != nullptr);
    if (!m_registry)
        check->setToolTip(
            QCoreApplication::translate("frmHTTP", "The registry check is turned off."));
    QAction* details = menu->addAction(QCoreApplication::translate("frmHTTP", "D&etails\u2026"),
                                       this, [this, stillThere] {
                                           if (const QModelIndex row = stillThere(); row.isValid())
                                               showDetails(row);
                                       });
    details->setObjectName(QStringLiteral("details"));
    details->setEnabled(item.siblingAtColumn(0).data(TreeRole::RegistryResult).isValid());
    // Further entries about the domain (watching it) are added by whoever listens here.
    emit resultMenuAboutToShow(menu, domain);
    menu->popup(globalPos);
    return menu;
}

void frmHTTP::checkRowNow(const QModelIndex& item)
{
    ResultTreeView* tree = treeShowing(item);
    if (!m_registry || !tree || !isResultRow(item))
        return;
    const QString domain = resultDomain(item);
    tree->treeModel().showPending(std::size_t(item.row()), true);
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
    const int search = m_model->search();
    // A copy's Common rows say their verdict in their captions.
    if (m_model->captionsAreVerdicts())
        for (std::size_t i = 0; i < m_model->treeRowCount(RowTree::Common); ++i)
            if (m_model->treeRow(RowTree::Common, i)->row.domain == *domain)
                m_model->setRow(search, RowTree::Common, i, verdictRow(*domain, &result));
    m_model->setVerdict(search, *domain, result);
    if (final)
        emit rowChecked(QString::fromStdString(*domain));
}

DetailsDialog* frmHTTP::showDetails(const QModelIndex& item)
{
    const QVariant stored = item.siblingAtColumn(0).data(TreeRole::RegistryResult);
    if (!stored.isValid())
        return nullptr;
    auto* dialog = new DetailsDialog(stored.value<registry::RegistryResult>(), this);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

ResultTreeView* frmHTTP::treeShowing(const QModelIndex& index) const
{
    for (ResultTreeView* tree : {TreeCommon, TreeViewInt, TreeViewPrem, TreeSmartSearch})
        if (index.isValid() && index.model() == &tree->treeModel())
            return tree;
    return nullptr;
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
