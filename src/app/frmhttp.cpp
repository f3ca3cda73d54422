// The main window and its commands.
#include "app/frmhttp.h"

#include "app/no_browser.h"
#include "app/proxy_input.h"
#include "app/status_line.h"
#include "app/window_layout.h"

#include "fetch/search_name.h"
#include "net/https_client.h"
#include "options/program_options.h"
#include "platform/url_opener.h"
#include "registry/registry_checker.h"
#include "results/all_results_window.h"
#include "results/focus_ring.h"
#include "results/result_rows.h"
#include "results/theme.h"
#include "scrape/page_text.h"
#include "scrape/rules.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStringListModel>
#include <QTextDocument>
#include <QTimer>

namespace vellinor {

namespace {

const QString kTitle = QStringLiteral("Vellinor");
const QString kCaption =
    QStringLiteral("Vellinor - Having trouble finding an available domain name? Not anymore!");

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A typed name as a label shows it: control characters visible, on one line.
QString shownName(const std::string& name)
{
    return QString::fromStdString(withVisibleControls(name));
}

// What a row's tooltip and accessible description say of a verdict, once.
QString verdictLine(const registry::RegistryResult& result)
{
    switch (result.verdict) {
    case registry::Verdict::NotRegistered:
        return QStringLiteral("Registry: not registered");
    case registry::Verdict::Registered:
        return result.expires.isEmpty()
                   ? QStringLiteral("Registry: registered")
                   : QStringLiteral("Registry: registered, expires %1").arg(result.expires);
    case registry::Verdict::Unknown:
        break;
    }
    return QStringLiteral("Registry: no answer (%1)").arg(result.reason);
}

} // namespace

frmHTTP::frmHTTP(HttpsClient& client, UrlOpener& opener, StorefrontSettings storefront,
                 Dialogs* dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint)
    , m_client(client)
    , m_dialogs(dialogs)
    , m_links(opener, storefront)
    , m_promoLinks(builtInPromoLinks())
{
    if (!m_dialogs) {
        m_ownDialogs = std::make_unique<WidgetDialogs>(this);
        m_dialogs = m_ownDialogs.get();
    }
    m_fetch = std::make_unique<PageFetch>(client, std::move(storefront));

    setObjectName(QStringLiteral("frmHTTP"));
    setWindowTitle(kCaption);
    setWindowIcon(QIcon(QPixmap::fromImage(drawWindowIcon(32))));
    // A narrow dialog face: the layout's boxes were measured for one.
    QFont font = this->font();
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Tahoma"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans Condensed")});
    font.setPointSizeF(8.25);
    setFont(font);
    // The layout's own size is the smallest; what the window grows beyond it goes to the trees.
    setMinimumSize(defaultSize());
    resize(defaultSize());
    buildControls();
    new GrowingLayout(*this, defaultSize());
    new StatusLine(*this);
    new ProxyInForceTip(*cmdProxy, client);
    new NoBrowserNotice(opener, *m_dialogs, this);
    Form_Load();
    new PaletteFollower(*this, TreeImages);
    showFocusOnLinksAndTrees(*this);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(placeInside(screen->availableGeometry(), frameGeometry().size()));
}

QPoint frmHTTP::placeInside(const QRect& available, const QSize& frame)
{
    // A window larger than the area opens at its top left, where its title bar and its
    // first controls can be reached; one that fits is centred and kept inside.
    if (frame.width() > available.width() || frame.height() > available.height())
        return available.topLeft();
    return {available.left() + (available.width() - frame.width()) / 2,
            available.top() + (available.height() - frame.height()) / 2};
}

frmHTTP::~frmHTTP()
{
    if (m_session)
        m_session->disconnect(this);
}

void frmHTTP::Form_Load()
{
    for (std::string_view item : kCurrencyItems)
        cbocur->addItem(fromUtf8(item));
    cbocur->setEditText(fromUtf8(kCurrencyItems[0]));
    cbocurChange();

    // Typing at once replaces the prompt; a search without typing still searches for it.
    txtDomainName->setFocus();
    txtDomainName->selectAll();
}

void frmHTTP::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    const auto line = [&painter](int x1, int y1, int x2, int y2) {
        const QRect a = twips(x1, y1, 0, 0);
        const QRect b = twips(x2, y2, 0, 0);
        painter.drawLine(a.topLeft(), b.topLeft());
    };
    painter.setPen(QPen(readableInk(QColor(128, 128, 128), palette()), 1));
    for (const QLine& separator : separatorLines(defaultSize(), size()))
        painter.drawLine(separator);

    // The arrow from the help text to the search box.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(
        QPen(readableInk(QColor(64, 64, 64), palette()), 3, Qt::SolidLine, Qt::RoundCap));
    line(7800, 720, 6960, 720);
    line(6960, 720, 7080, 630);
    line(6960, 720, 7080, 840);
}

void frmHTTP::cbocurChange()
{
    strCurrencyCode = std::string(currencyCodeFor(cbocur->currentText().toStdString()));
    m_fetch->setCurrencyCode(strCurrencyCode);
}

void frmHTTP::txtDomainNameClick()
{
    const NameBoxClick click =
        nameBoxClick(txtDomainName->text().toStdString(), strLastSelected.toStdString());
    const QString text = QString::fromStdString(click.text);
    if (text != txtDomainName->text())
        txtDomainName->setText(text);
    if (click.selectAll)
        txtDomainName->setSelection(0, static_cast<int>(text.size()));
    strLastSelected = QString::fromStdString(click.lastSelected);
}

void frmHTTP::btnGoClick()
{
    // One search at a time; a request during a search is dropped.
    if (searching())
        return;
    const std::string name = trimName(txtDomainName->text().toStdString());
    if (const auto problem = nameProblem(name)) {
        m_dialogs->message(kTitle, QString::fromStdString(*problem));
        return;
    }

    // A new search ends the last one's registry checks before its trees are refilled.
    if (m_session) {
        m_session->disconnect(this);
        m_session->cancel();
        m_session.release()->deleteLater();
    }
    m_checkedNodes.clear();
    m_captionsAreVerdicts = false;
    ++m_searchNumber;
    if (m_registry)
        for (auto it = m_rowChecks.cbegin(); it != m_rowChecks.cend(); ++it)
            m_registry->cancel(it.key());
    m_rowChecks.clear();

    const std::array trees{TreeCommon, TreeViewInt, TreeViewPrem, TreeSmartSearch};
    Searching(trees, TreeImages);
    cbocurChange();
    m_searchCurrency = QString::fromStdString(strCurrencyCode);
    setResultsName(shownName(name), true);
    emit searchStarted(QString::fromStdString(name));
    refreshAllResults();
    btnGo->setEnabled(false);
    setCursor(Qt::BusyCursor);

    SearchSession::Options options;
    // A page can hold millions of results; the trees show kShownResults and a count.
    options.keep = kShownResults;
    // Without a storefront the registries answer, about the name under the usual extensions.
    options.extensions = kDefaultRegistryTlds;
    m_session = std::make_unique<SearchSession>(m_fetch.get(), m_registry.get(), name, options);
    connect(m_session.get(), &SearchSession::mainPageRead, this, &frmHTTP::showMainPage);
    connect(m_session.get(), &SearchSession::suggestionPageRead, this, &frmHTTP::showSuggestions);
    connect(m_session.get(), &SearchSession::searchEnded, this, &frmHTTP::onSearchEnded);
    connect(m_session.get(), &SearchSession::checksStarted, this, &frmHTTP::onChecksStarted);
    connect(m_session.get(), &SearchSession::verdict, this, &frmHTTP::showVerdict);
    connect(m_session.get(), &SearchSession::finished, this, [this](const SessionReport& report) {
        if (!report.checked.empty())
            emit checksEnded();
    });
    m_session->start();
}

void frmHTTP::cancelSearch()
{
    if (searching())
        m_session->cancel();
}

void frmHTTP::onSearchEnded(const SearchReport& report)
{
    btnGo->setEnabled(true);
    unsetCursor();
    setResultsName(m_resultsName, false);
    // Without a storefront the registries answer; the trees say that no storefront is set.
    const bool registriesAnswer = report.noStorefront && m_registry;
    if (!report.cancelled && !report.messages.empty() && !registriesAnswer) {
        QStringList messages;
        for (const std::string& message : report.messages)
            messages.append(QString::fromStdString(message));
        messages.removeDuplicates();
        m_dialogs->message(kTitle, messages.join(QStringLiteral("\n\n")));
    }
    emit searchEnded();
}

void frmHTTP::showMainPage(const MainPageTrees& trees)
{
    fillTree(*TreeCommon, TreeImages, trees.common);
    fillTree(*TreeViewInt, TreeImages, trees.international);
    fillTree(*TreeViewPrem, TreeImages, trees.premium);
    ExpandTreeNode(*TreeCommon);
    ExpandTreeNode(*TreeViewInt);
    ExpandTreeNode(*TreeViewPrem);
    refreshAllResults();
}

void frmHTTP::showSuggestions(const ResultTree& tree)
{
    fillTree(*TreeSmartSearch, TreeImages, tree);
    ExpandTreeNode(*TreeSmartSearch);
    refreshAllResults();
}

void frmHTTP::setRegistryChecker(std::unique_ptr<registry::RegistryChecker> checker)
{
    if (m_session) {
        m_session->disconnect(this);
        m_session->cancel();
        m_session.release()->deleteLater();
    }
    m_checkedNodes.clear();
    m_rowChecks.clear();
    m_registry = std::move(checker);
    if (m_registry)
        connect(m_registry.get(), &registry::RegistryChecker::checked, this,
                &frmHTTP::onRowChecked);
}

void frmHTTP::onChecksStarted(const std::vector<CheckedDomain>& domains)
{
    m_checkedNodes.assign(domains.size(), nullptr);
    m_captionsAreVerdicts = !domains.empty() && domains.front().tree == CheckedDomain::Tree::None;
    if (m_captionsAreVerdicts) {
        // No storefront: the name under the default extensions, verdicts in the Common tree.
        ResultTree common{std::string(kCommonRoot), {}};
        for (const CheckedDomain& domain : domains)
            common.children.push_back(domain.domain + " - checking");
        fillTree(*TreeCommon, TreeImages, common);
        ExpandTreeNode(*TreeCommon);
    }
    for (std::size_t i = 0; i < domains.size(); ++i) {
        ResultTreeWidget* tree =
            domains[i].tree == CheckedDomain::Tree::International ? TreeViewInt : TreeCommon;
        const QTreeWidgetItem* root = tree->topLevelItem(0);
        const std::size_t child = m_captionsAreVerdicts ? i : domains[i].index;
        // Results past what a tree shows have no node.
        if (root && child < std::size_t(root->childCount()))
            m_checkedNodes[i] = root->child(int(child));
    }
}

void frmHTTP::showVerdict(std::size_t index, const registry::RegistryResult& result)
{
    emit registryAnswered(result);
    if (index >= m_checkedNodes.size() || !m_checkedNodes[index] || !m_session)
        return;
    QTreeWidgetItem* item = m_checkedNodes[index];
    const CheckedDomain& checked = m_session->report().checked[index];
    if (m_captionsAreVerdicts)
        item->setText(0, QString::fromStdString(checked.domain) + QStringLiteral(" - ") +
                             result.describe());
    showRowVerdict(item, result, checked.offered, m_captionsAreVerdicts);
}

void frmHTTP::showRowVerdict(QTreeWidgetItem* item, const registry::RegistryResult& result,
                             bool offered, bool captionIsVerdict)
{
    item->setData(0, VerdictRole, registry::verdictName(result.verdict));
    item->setData(0, ExpiresRole, result.expires);
    if (!item->data(0, CaptionRole).isValid())
        item->setData(0, CaptionRole, item->text(0));
    const QString caption = item->data(0, CaptionRole).toString();
    QStringList lines{caption};
    // A caption that already says the verdict is not followed by it again.
    if (!captionIsVerdict)
        lines.append(verdictLine(result));
    // The storefront's back-order offer and the registry disagree: the row says so.
    const bool disagree =
        captionParts(caption).taken && result.verdict == registry::Verdict::NotRegistered;
    if (!captionIsVerdict)
        item->setText(0,
                      disagree ? caption + QStringLiteral(" (registry: not registered)") : caption);
    if (disagree)
        lines.append(
            QStringLiteral("The storefront says taken, but the registry says not registered."));
    const QString tip = lines.join(QLatin1Char('\n'));
    item->setData(0, Qt::AccessibleDescriptionRole, tip);
    // The tooltip keeps the caption, which a narrow tree may cut off, above the verdict.
    // One that looks like markup would be drawn as markup: it is shown as the text it is.
    item->setToolTip(
        0, Qt::mightBeRichText(tip)
               ? QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(tip.toHtmlEscaped())
               : tip);
    QFont font = item->font(0);
    font.setStrikeOut(!captionIsVerdict && offered &&
                      result.verdict == registry::Verdict::Registered);
    item->setFont(0, font);
    refreshAllResults();
}

void frmHTTP::cmdProxyClick()
{
    // Escape or the close button on the question leaves everything as it was.
    m_dialogs->choose(kTitle, QStringLiteral("Use a proxy server?"),
                      [this](const std::optional<bool>& useProxy) {
                          if (!useProxy)
                              return;
                          if (!*useProxy) {
                              m_client.setUseHttpProxy(false);
                              return;
                          }
                          askProxyHost();
                      });
}

void frmHTTP::askProxyHost()
{
    // The boxes propose the proxy in force, so that OK keeps it; with none in force, an
    // empty address and the usual port. Cancel in either box ends the command and leaves
    // the proxy as it was; a host or port that is not one is refused in its box.
    const bool inForce = m_client.useHttpProxy();
    m_dialogs->checkedInput(QStringLiteral("Enter Proxy server address"),
                            QStringLiteral("Please type in a proxy server address"),
                            inForce ? m_client.proxyHost() : QString(), &proxyHostProblem,
                            [this](const std::optional<QString>& host) {
                                if (host)
                                    askProxyPort(*host);
                            });
}

void frmHTTP::askProxyPort(const QString& host)
{
    const bool inForce = m_client.useHttpProxy();
    m_dialogs->checkedInput(
        QStringLiteral("Enter proxy server port"), QStringLiteral("Enter proxy server port"),
        inForce ? QString::number(m_client.proxyPort()) : QStringLiteral("8080"), &proxyPortProblem,
        [this, host](const std::optional<QString>& answer) {
            if (!answer)
                return;
            m_client.setUseHttpProxy(true);
            m_client.setProxyHost(host);
            m_client.setProxyPort(answer->trimmed().toInt());
        });
}

void frmHTTP::setResultsName(const QString& name, bool running)
{
    m_resultsName = name;
    const QString text = name.isEmpty() ? QString()
                         : running      ? QStringLiteral("Searching for %1\u2026").arg(name)
                                        : QStringLiteral("Results for %1").arg(name);
    // A long name is cut short on screen; the tooltip and a screen reader have it whole.
    lblResultsFor->setText(
        lblResultsFor->fontMetrics().elidedText(text, Qt::ElideMiddle, lblResultsFor->width()));
    lblResultsFor->setToolTip(text);
    lblResultsFor->setAccessibleName(text.isEmpty() ? QStringLiteral("No results yet") : text);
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
        menu->addAction(QStringLiteral("&Open Registration Page"), this, [this, where, stillThere] {
            if (stillThere())
                m_links.treeClick(*where);
        });
    open->setObjectName(QStringLiteral("openPage"));
    menu->setDefaultAction(open);
    menu->addAction(QStringLiteral("Copy &Domain"), this,
                    [domain] { QGuiApplication::clipboard()->setText(domain); })
        ->setObjectName(QStringLiteral("copyDomain"));
    menu->addAction(QStringLiteral("Copy &Line"), this,
                    [caption] { QGuiApplication::clipboard()->setText(caption); })
        ->setObjectName(QStringLiteral("copyLine"));
    menu->addSeparator();
    QAction* check =
        menu->addAction(QStringLiteral("&Check Registry Now"), this, [this, stillThere] {
            if (QTreeWidgetItem* row = stillThere())
                checkRowNow(row);
        });
    check->setObjectName(QStringLiteral("checkNow"));
    check->setEnabled(m_registry != nullptr);
    if (!m_registry)
        check->setToolTip(QStringLiteral("The registry check is turned off."));
    // Further entries about the domain (watching it) are added by whoever listens here.
    emit resultMenuAboutToShow(menu, domain);
    menu->popup(globalPos);
    return menu;
}

void frmHTTP::checkRowNow(QTreeWidgetItem* item)
{
    auto* tree = qobject_cast<ResultTreeWidget*>(item->treeWidget());
    const QTreeWidgetItem* root = tree ? tree->topLevelItem(0) : nullptr;
    if (!m_registry || !root)
        return;
    const QString domain = resultDomain(item);
    item->setToolTip(0, item->text(0) + QStringLiteral("\nRegistry: checking\u2026"));
    const int id = m_registry->check(domain);
    m_rowChecks.insert(id, RowCheck{m_searchNumber, tree, root->indexOfChild(item), item->text(0)});
}

void frmHTTP::onRowChecked(int checkId, const registry::RegistryResult& result)
{
    // The session's own checks come by the same signal: only the rows' are taken here.
    const auto found = m_rowChecks.find(checkId);
    if (found == m_rowChecks.end())
        return;
    const RowCheck check = found.value();
    m_rowChecks.erase(found);
    emit registryAnswered(result);
    if (check.search != m_searchNumber || !check.tree)
        return;
    const QTreeWidgetItem* root = check.tree->topLevelItem(0);
    QTreeWidgetItem* row = root ? root->child(check.row) : nullptr;
    if (!row || row->text(0) != check.caption)
        return;
    const QString domain = resultDomain(row);
    if (m_captionsAreVerdicts) {
        const QString caption = domain + QStringLiteral(" - ") + result.describe();
        row->setText(0, caption);
        row->setData(0, CaptionRole, caption);
    }
    const QString caption =
        row->data(0, CaptionRole).isValid() ? row->data(0, CaptionRole).toString() : row->text(0);
    showRowVerdict(row, result, !captionParts(caption).taken, m_captionsAreVerdicts);
    emit rowChecked(domain);
}

QList<ResultRow> frmHTTP::resultRows() const
{
    QList<ResultRow> rows;
    const struct {
        const ResultTreeWidget* tree;
        const char* section;
    } trees[] = {{TreeCommon, "common"},
                 {TreeViewInt, "international"},
                 {TreeViewPrem, "premium"},
                 {TreeSmartSearch, "smart"}};
    for (const auto& [tree, section] : trees)
        rows += rowsOfTree(*tree, QLatin1String(section), m_searchCurrency);
    return rows;
}

AllResultsWindow& frmHTTP::allResults()
{
    if (!m_allResults) {
        m_allResults = new AllResultsWindow(*m_dialogs, this);
        if (m_allResultsSize.isValid())
            m_allResults->resize(m_allResultsSize);
        connect(m_allResults, &AllResultsWindow::sizeChosen, this, &frmHTTP::allResultsResized);
        m_allResults->setRows(m_resultsName, resultRows());
    }
    return *m_allResults;
}

void frmHTTP::showAllResults()
{
    AllResultsWindow& window = allResults();
    window.setRows(m_resultsName, resultRows());
    window.show();
    window.raise();
    window.activateWindow();
}

void frmHTTP::refreshAllResults()
{
    // Verdicts come one by one: the table is rebuilt once per turn of the event loop.
    if (!m_allResults || !m_allResults->isVisible() || m_refreshDue)
        return;
    m_refreshDue = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshDue = false;
        if (m_allResults && m_allResults->isVisible())
            m_allResults->setRows(m_resultsName, resultRows());
    });
}

void frmHTTP::setRecentNames(const QStringList& names)
{
    auto* completer = txtDomainName->completer();
    if (!completer) {
        completer = new QCompleter(new QStringListModel(txtDomainName), txtDomainName);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        txtDomainName->setCompleter(completer);
        txtDomainName->followCompleter();
    }
    if (auto* model = qobject_cast<QStringListModel*>(completer->model()))
        model->setStringList(names);
}

void frmHTTP::closeEvent(QCloseEvent* event)
{
    // Nothing waits inside the window: the open dialogs end unanswered, the search and its
    // checks stop, and no further query goes out.
    m_dialogs->closeAll();
    if (m_session)
        m_session->cancel();
    if (m_allResults)
        m_allResults->close();
    QWidget::closeEvent(event);
}

void frmHTTP::setCurrencyText(const QString& text)
{
    cbocur->setEditText(text);
    cbocurChange();
}

void frmHTTP::setPromoLinks(const QList<PromoLink>& links)
{
    for (int i = 0; i < 3; ++i) {
        m_promoLinks[i] = links.value(i);
        m_promoLabels[static_cast<std::size_t>(i)]->setText(m_promoLinks.at(i).caption);
        m_promoLabels[static_cast<std::size_t>(i)]->setAccessibleName(m_promoLinks.at(i).caption);
        m_promoLabels[static_cast<std::size_t>(i)]->setToolTip(m_promoLinks.at(i).address);
    }
}

} // namespace vellinor
