// Results a person works with, in the window against the local storefront and registry:
// clicks that open only result rows, the rows' menu and Ctrl+C, the proxy questions'
// Cancel and proposals, the name the results are for, what a screen reader is told, where
// the window opens, the All results table, the state kept between runs, and the start
// without a display.
#include "app/frmhttp.h"
#include "app/window_settings.h"
#include "net/https_client.h"
#include "platform/url_opener.h"
#include "registry/local_registry.h"
#include "registry/registry_checker.h"
#include "results/all_results_window.h"
#include "results/result_rows.h"
#include "results/result_tree.h"
#include "scrape/readers.h"
#include "storefront/local_storefront.h"
#include "storefront/storefront_pages.h"
#include "support/tree_of_captions.h"
#include "support/tree_rows.h"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vellinor;
using namespace vellinor::testing;
using namespace vellinor::registry;
namespace sf = vellinor::storefront;

namespace {

class RecordingOpener final : public UrlOpener {
public:
    void open(const QString& address) override { opened.append(address); }
    QStringList opened;
};

struct DialogCall {
    QString kind;
    QString text;
    QString proposed;
};

// Answers from a script (nothing left: Cancel) and records every dialog.
class ScriptedDialogs final : public Dialogs {
public:
    void message(const QString&, const QString& text) override
    {
        calls.append({QStringLiteral("message"), text, {}});
    }
    void question(const QString&, const QString& text, Answer answered) override
    {
        calls.append({QStringLiteral("question"), text, {}});
        answered(!questionAnswers.isEmpty() && questionAnswers.takeFirst());
    }
    void input(const QString&, const QString& prompt, const QString& proposed,
               TextAnswer answered) override
    {
        calls.append({QStringLiteral("input"), prompt, proposed});
        answered(inputAnswers.isEmpty() ? std::nullopt : inputAnswers.takeFirst());
    }
    void saveFile(const QString&, const QString& proposed, const QStringList&,
                  TextAnswer answered) override
    {
        calls.append({QStringLiteral("save"), {}, proposed});
        answered(savePath.isEmpty() ? std::nullopt : std::optional<QString>(savePath));
    }
    void closeAll() override {}

    int count(const char* kind) const
    {
        int n = 0;
        for (const DialogCall& call : calls)
            n += call.kind == QLatin1String(kind);
        return n;
    }

    QList<DialogCall> calls;
    QList<bool> questionAnswers;
    QList<std::optional<QString>> inputAnswers;
    QString savePath;
};

QByteArray ciOf(const sf::Request& request)
{
    return request.queryItem("ci").value_or(QByteArray());
}

TreeNode childStartingWith(ResultTreeView* tree, const QString& prefix)
{
    TreeNode root = rootNode(tree);
    for (int i = 0; root && i < root->childCount(); ++i)
        if (root->child(i)->text(0).startsWith(prefix))
            return root->child(i);
    return {};
}

// The accessible interfaces under one, depth first, without the item views' cells.
void collect(QAccessibleInterface* iface, QList<QAccessibleInterface*>& out, int depth = 0)
{
    if (!iface || depth > 6)
        return;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (!child || !child->object() || !child->object()->isWidgetType())
            continue;
        out.append(child);
        if (child->role() != QAccessible::Tree && child->role() != QAccessible::ComboBox)
            collect(child, out, depth + 1);
    }
}

} // namespace

class ResultsWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void clickOpensOnlyResultRows_data();
    void clickOpensOnlyResultRows();
    void copyKeyCopiesTheDomain();
    void resultMenu();
    void checkRegistryNowFromTheMenu();
    void proxyCancelEndsTheCommand_data();
    void proxyCancelEndsTheCommand();
    void proxyBoxesProposeTheProxyInForce();
    void resultsSayWhichName();
    void accessibleNamesAndRoles();
    void rowsDescribeTheirVerdict();
    void otherCurrencyShowsItsSign_data();
    void otherCurrencyShowsItsSign();
    void dollarPriceInEuroSearchShowsItsSign();
    void windowOpensInsideTheScreen_data();
    void windowOpensInsideTheScreen();
    void noDisplay_data();
    void noDisplay();
    void allResultsTable();
    void allResultsSaveAndCopy();
    void allResultsKeepsItsSizeAndFollowsThePalette();
    void stateFileKeepsCurrencyAndNames();
    void promoCaptionsArePlainText();

private:
    frmHTTP& makeWindow(bool withChecker = false, const std::string& host = {});
    void search(const QString& name);
    void waitForChecks();
    // The storefront answers every search with the catalogue's pages in one currency.
    void serveCatalogIn(const sf::Catalog& catalog, sf::Currency currency);
    template <typename T> T* control(const char* name)
    {
        T* widget = m_window->findChild<T*>(QLatin1String(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    ResultTreeView* tree(const char* name) { return control<ResultTreeView>(name); }

    QTemporaryDir m_dir;
    sf::LocalStorefront m_store;
    LocalRegistry m_registry;
    Bootstrap m_bootstrap;
    std::unique_ptr<HttpsClient> m_client;
    RecordingOpener m_opener;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<frmHTTP> m_window;
};

void ResultsWindowTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_store.start());
    QVERIFY(m_registry.start());
    QVERIFY(m_store.writeAuthorityFile(m_dir.filePath("storefront.pem")));
    QVERIFY(m_registry.writeAuthorityFile(m_dir.filePath("registry.pem")));
    auto table = Bootstrap::parse(m_registry.bootstrapFor({"com", "net", "org", "de"}));
    QVERIFY(table);
    m_bootstrap = *table;
}

void ResultsWindowTest::init()
{
    m_store.setHandler(sf::storefrontHandler());
    m_store.clearRequests();
    m_registry.setFallback(Scenario::notFound());
    m_opener.opened.clear();
    m_dialogs = ScriptedDialogs();
    m_client = std::make_unique<HttpsClient>();
    QVERIFY(m_client->addCaFile(m_dir.filePath("storefront.pem")));
    QVERIFY(m_client->addCaFile(m_dir.filePath("registry.pem")));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
}

void ResultsWindowTest::cleanup()
{
    m_window.reset();
    m_client.reset();
}

void ResultsWindowTest::cleanupTestCase()
{
    QVERIFY(m_store.stop());
    QVERIFY(m_registry.stop());
}

frmHTTP& ResultsWindowTest::makeWindow(bool withChecker, const std::string& host)
{
    StorefrontSettings settings = builtInStorefront();
    settings.host = host.empty() ? m_store.hostAndPort().toStdString() : host;
    m_window = std::make_unique<frmHTTP>(*m_client, m_opener, settings, &m_dialogs);
    m_window->fetch().setTimeoutInterval(60000);
    if (withChecker) {
        CheckerSettings checker;
        checker.dnsServer = QHostAddress::LocalHost; // nothing leaves the machine
        checker.requestTimeoutMs = 10000;
        m_window->setRegistryChecker(
            std::make_unique<RegistryChecker>(m_bootstrap, *m_client, checker));
    }
    m_window->show();
    return *m_window;
}

void ResultsWindowTest::serveCatalogIn(const sf::Catalog& catalog, sf::Currency currency)
{
    m_store.setHandler([catalog, currency](const sf::Request& request) {
        const bool main = request.queryItem("ci").value_or(QByteArray()) == "570";
        return sf::Reply::html(
            QByteArray::fromStdString(main ? sf::mainResultPage(catalog, "fastcars", currency)
                                           : sf::suggestionPage(catalog, "fastcars", currency)));
    });
}

void ResultsWindowTest::search(const QString& name)
{
    control<QLineEdit>("txtDomainName")->setText(name);
    QSignalSpy ended(m_window.get(), &frmHTTP::searchEnded);
    m_window->btnGoClick();
    QVERIFY(!ended.isEmpty() || ended.wait(60000));
}

void ResultsWindowTest::waitForChecks()
{
    QSignalSpy checked(m_window.get(), &frmHTTP::checksEnded);
    if (m_window->registryChecker()->pending() > 0)
        QVERIFY(checked.wait(60000));
}

// What a click opens: only a click that lands on a result row, never one on empty space
// (whatever was selected before), a root, or a child that stands in for results.
void ResultsWindowTest::clickOpensOnlyResultRows_data()
{
    QTest::addColumn<QString>("target"); // "empty", "root", "notice", "count", "result"
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("enterOpens"); // the row selected afterwards is a result
    QTest::newRow("empty space after a result was selected") << "empty" << false << true;
    QTest::newRow("the root") << "root" << false << false;
    QTest::newRow("a notice that holds a full stop") << "notice" << false << false;
    QTest::newRow("the count of results not shown") << "count" << false << false;
    QTest::newRow("a result row") << "result" << true << true;
}

void ResultsWindowTest::clickOpensOnlyResultRows()
{
    QFETCH(QString, target);
    QFETCH(bool, opens);
    QFETCH(bool, enterOpens);
    makeWindow();
    ResultTreeView* t = tree("TreeViewPrem");
    ResultTree data = testing::treeOfCaptions("Premium Domains", {"fastcars.org - $13.99"});
    data.omitted = 2;
    if (target == QLatin1String("notice"))
        data = ResultTree{"Premium Domains", {}, 0, "The storefront's page ended early."};
    fillTree(*t, m_window->treeImages(), data);
    ExpandTreeNode(*t);
    TreeNode root = rootNode(t);
    TreeNode first = root->child(0);
    // A result selected before, by the keyboard, which opens nothing by itself.
    t->setCurrentIndex(first);
    QVERIFY(m_opener.opened.isEmpty());

    QPoint at;
    if (target == QLatin1String("empty"))
        at = QPoint(t->viewport()->width() / 2, t->viewport()->height() - 5);
    else if (target == QLatin1String("root"))
        at = t->visualRect(root).center();
    else if (target == QLatin1String("count"))
        at = t->visualRect(root->child(1)).center();
    else
        at = t->visualRect(first).center();
    QVERIFY(target != QLatin1String("empty") || !t->indexAt(at).isValid());
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(m_opener.opened.size(), opens ? 1 : 0);
    if (opens)
        QVERIFY(m_opener.opened[0].contains(QStringLiteral("domainToCheck=fastcars.org&")));
    // Enter opens the selected row when it is a result (empty space keeps the selection).
    QTest::keyClick(t, Qt::Key_Return);
    QCOMPARE(m_opener.opened.size(), (opens ? 1 : 0) + (enterOpens ? 1 : 0));
}

void ResultsWindowTest::copyKeyCopiesTheDomain()
{
    makeWindow();
    search(QStringLiteral("fastcars"));
    ResultTreeView* common = tree("TreeCommon");
    TreeNode taken = childStartingWith(common, QStringLiteral("fastcars.com-"));
    TreeNode offered = childStartingWith(common, QStringLiteral("fastcars.org - "));
    QVERIFY(taken && offered);

    common->setCurrentIndex(rootNode(common));
    QTest::keyClick(common, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before")); // a root: nothing
    common->setCurrentIndex(taken);
    QTest::keyClick(common, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("fastcars.com"));
    common->setCurrentIndex(offered);
    QTest::keyClick(common, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("fastcars.org"));
    QVERIFY(m_opener.opened.isEmpty());
}

void ResultsWindowTest::resultMenu()
{
    makeWindow();
    search(QStringLiteral("fastcars"));
    ResultTreeView* t = tree("TreeViewInt");
    TreeNode root = rootNode(t);
    TreeNode row = root->child(1);
    QVERIFY(isResultRow(row));
    const QString domain = resultDomain(row);
    QSignalSpy aboutToShow(m_window.get(), &frmHTTP::resultMenuAboutToShow);

    // A right click on the root shows no menu; one on a result row selects it and does.
    const QPoint onRoot = t->visualRect(root).center();
    QContextMenuEvent onRootEvent(QContextMenuEvent::Mouse, onRoot,
                                  t->viewport()->mapToGlobal(onRoot));
    QApplication::sendEvent(t->viewport(), &onRootEvent);
    QVERIFY(!m_window->findChild<QMenu*>(QStringLiteral("resultMenu")));
    const QPoint onRow = t->visualRect(row).center();
    QContextMenuEvent onRowEvent(QContextMenuEvent::Mouse, onRow,
                                 t->viewport()->mapToGlobal(onRow));
    QApplication::sendEvent(t->viewport(), &onRowEvent);
    auto* menu = m_window->findChild<QMenu*>(QStringLiteral("resultMenu"));
    QVERIFY(menu);
    QCOMPARE(selectedNode(t), row);
    QCOMPARE(aboutToShow.size(), 1);
    QCOMPARE(aboutToShow[0][1].toString(), domain);
    QVERIFY(m_opener.opened.isEmpty()); // the menu opens nothing by itself

    QStringList entries;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            entries.append(action->text().remove(QLatin1Char('&')));
    QCOMPARE(entries, (QStringList{"Open Registration Page", "Copy Domain", "Copy Line",
                                   "Check Registry Now", QString::fromUtf8("Details\u2026")}));
    const auto entry = [menu](const char* name) {
        return menu->findChild<QAction*>(QLatin1String(name));
    };
    QVERIFY(!entry("checkNow")->isEnabled()); // no registry checker in this window
    QVERIFY(!entry("details")->isEnabled());  // nor a verdict to show
    entry("copyDomain")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), domain);
    entry("copyLine")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), row->text(0));
    entry("openPage")->trigger();
    QCOMPARE(m_opener.opened.size(), 1);
    QVERIFY(m_opener.opened[0].contains(QStringLiteral("domainToCheck=") + domain + '&'));
    menu->close();

    // The menu key opens it for the selected row.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(1, 1), t->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(t, &key);
    QCOMPARE(aboutToShow.size(), 2);
}

void ResultsWindowTest::checkRegistryNowFromTheMenu()
{
    m_registry.setScenario("fastcars.org", Scenario::notFound());
    makeWindow(true);
    search(QStringLiteral("fastcars"));
    waitForChecks();
    ResultTreeView* common = tree("TreeCommon");
    TreeNode row = childStartingWith(common, QStringLiteral("fastcars.org - "));
    QVERIFY(row);
    QVERIFY(row->toolTip(0).contains(QStringLiteral("Registry: not registered")));

    m_registry.setScenario("fastcars.org", Scenario::registered("2031-01-02T00:00:00Z", {}));
    common->setCurrentIndex(row);
    QMenu* menu = m_window->openResultMenu(row, QPoint());
    QVERIFY(menu);
    QAction* check = menu->findChild<QAction*>(QStringLiteral("checkNow"));
    QVERIFY(check->isEnabled());
    QSignalSpy rowChecked(m_window.get(), &frmHTTP::rowChecked);
    check->trigger();
    QVERIFY(rowChecked.wait(30000));
    QCOMPARE(rowChecked[0][0].toString(), QStringLiteral("fastcars.org"));
    QCOMPARE(row->toolTip(0), row->text(0) + "\nRegistry: registered, expires 2031-01-02");
    QVERIFY(row->font(0).strikeOut()); // offered, yet registered
    m_registry.setScenario("fastcars.org", Scenario::notFound());
}

void ResultsWindowTest::proxyCancelEndsTheCommand_data()
{
    QTest::addColumn<int>("cancelAt"); // the input box cancelled: 0 address, 1 port
    QTest::newRow("Cancel on the address") << 0;
    QTest::newRow("Cancel on the port") << 1;
}

void ResultsWindowTest::proxyCancelEndsTheCommand()
{
    QFETCH(int, cancelAt);
    for (const bool wasOn : {true, false}) {
        makeWindow();
        m_dialogs = ScriptedDialogs();
        m_client->setUseHttpProxy(wasOn);
        m_client->setProxyHost(QStringLiteral("old.example"));
        m_client->setProxyPort(3128);
        m_dialogs.questionAnswers = {true};
        if (cancelAt == 1)
            m_dialogs.inputAnswers = {QStringLiteral("proxy.example")};
        control<QPushButton>("cmdProxy")->click();
        QCOMPARE(m_client->useHttpProxy(), wasOn);
        QCOMPARE(m_client->proxyHost(), QStringLiteral("old.example"));
        QCOMPARE(m_client->proxyPort(), 3128);
        QCOMPARE(m_dialogs.count("input"), cancelAt + 1); // no box after the cancelled one
        QCOMPARE(m_dialogs.count("message"), 0);          // cancelling is no error
    }
}

void ResultsWindowTest::proxyBoxesProposeTheProxyInForce()
{
    makeWindow();
    m_client->setUseHttpProxy(true);
    m_client->setProxyHost(QStringLiteral("proxy.example"));
    m_client->setProxyPort(3129);
    m_dialogs.questionAnswers = {true};
    m_dialogs.inputAnswers = {QStringLiteral("proxy.example"), QStringLiteral("3129")};
    control<QPushButton>("cmdProxy")->click();
    QCOMPARE(m_dialogs.calls.size(), 3);
    QCOMPARE(m_dialogs.calls[1].proposed, QStringLiteral("proxy.example"));
    QCOMPARE(m_dialogs.calls[2].proposed, QStringLiteral("3129"));

    // With no proxy in force the boxes propose an empty address and the usual port.
    m_client->setUseHttpProxy(false);
    m_dialogs = ScriptedDialogs();
    m_dialogs.questionAnswers = {true};
    control<QPushButton>("cmdProxy")->click();
    QCOMPARE(m_dialogs.calls[1].proposed, QString());
    QVERIFY(!m_client->useHttpProxy());
    m_dialogs = ScriptedDialogs();
    m_dialogs.questionAnswers = {true};
    m_dialogs.inputAnswers = {QStringLiteral("proxy.example"), std::nullopt};
    control<QPushButton>("cmdProxy")->click();
    QCOMPARE(m_dialogs.calls[2].proposed, QStringLiteral("8080"));
}

// The running search's name stays on screen whatever the name box says meanwhile.
void ResultsWindowTest::resultsSayWhichName()
{
    makeWindow();
    auto* label = control<QLabel>("lblResultsFor");
    QVERIFY(label->text().isEmpty());
    // The first query is never answered until the search is stopped.
    m_store.setHandler([pages = sf::storefrontHandler()](const sf::Request& request) {
        return ciOf(request) == "570" ? sf::Reply::silent() : pages(request);
    });
    auto* box = control<QLineEdit>("txtDomainName");
    box->setText(QStringLiteral("fastcars"));
    m_window->btnGoClick();
    QVERIFY(m_store.waitForRequests(1, std::chrono::seconds(60)));
    QCOMPARE(label->text(), QStringLiteral("Searching for fastcars\u2026"));
    box->setText(QStringLiteral("slowboats"));
    QTest::keyClick(box, Qt::Key_Return); // ignored while the search runs
    QCOMPARE(label->text(), QStringLiteral("Searching for fastcars\u2026"));
    QCOMPARE(box->text(), QStringLiteral("slowboats"));
    QCOMPARE(m_store.requests().size(), std::size_t(1));
    m_window->cancelSearch();
    QTRY_VERIFY(!m_window->searching());

    m_store.setHandler(sf::storefrontHandler());
    search(QStringLiteral("  slowboats "));
    QCOMPARE(label->text(), QStringLiteral("Results for slowboats"));
    QCOMPARE(rootNode(tree("TreeCommon"))->text(0), QStringLiteral("Common Domains"));
    // What was typed is shown as text, never as markup.
    QCOMPARE(label->textFormat(), Qt::PlainText);
}

void ResultsWindowTest::accessibleNamesAndRoles()
{
    makeWindow();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(m_window.get());
    QVERIFY(window);
    QList<QAccessibleInterface*> all;
    collect(window, all);
    QStringList listing; // every control: object name, role and name, for the log
    QStringList unnamed;
    for (QAccessibleInterface* iface : all) {
        const QString name = iface->text(QAccessible::Name);
        listing.append(QStringLiteral("%1 %2 \"%3\"")
                           .arg(iface->object()->objectName())
                           .arg(int(iface->role()))
                           .arg(name));
        if (name.trimmed().isEmpty() &&
            iface->object()->objectName() != QLatin1String("lblResultsFor"))
            unnamed.append(iface->object()->objectName() + ' ' +
                           QString::number(int(iface->role())));
    }
    qInfo().noquote() << listing.join(QLatin1Char('\n'));
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));

    const struct {
        const char* object;
        QAccessible::Role role;
        QString name;
    } expected[] = {
        {"txtDomainName", QAccessible::EditableText, "Domain name"},
        {"cbocur", QAccessible::ComboBox, "Currency"},
        {"btnGo", QAccessible::Button, "Search"},
        {"TreeCommon", QAccessible::Tree, "Common Domains"},
        {"TreeViewInt", QAccessible::Tree, "International Domains"},
        {"TreeViewPrem", QAccessible::Tree, "Premium Domains"},
        {"TreeSmartSearch", QAccessible::Tree, "Smart Search Domains"},
        {"cmdProxy", QAccessible::Button, "Proxy Settings"},
        {"cmdAllResults", QAccessible::Button, "All Results"},
        {"Label9", QAccessible::Link, builtInPromoLinks()[0].caption},
        {"Label4", QAccessible::StaticText, "Search for a domain name:"},
        {"lblResultsFor", QAccessible::StaticText, "No results yet"},
    };
    for (const auto& [object, role, name] : expected) {
        QAccessibleInterface* iface =
            QAccessible::queryAccessibleInterface(control<QWidget>(object));
        QVERIFY2(iface, object);
        QCOMPARE(iface->role(), role);
        if (role == QAccessible::ComboBox) {
            // Where the platform names a combo box by its value, its label names it.
            QCOMPARE(control<QWidget>(object)->accessibleName(), name);
            bool labelled = false;
            for (const auto& [other, relation] : iface->relations(QAccessible::Label))
                labelled = labelled || other->text(QAccessible::Name) == name;
            QVERIFY(labelled || iface->text(QAccessible::Name) == name);
        } else if (!name.isEmpty()) {
            QCOMPARE(iface->text(QAccessible::Name), name);
        }
    }

    // The trees hide their header, and it names no stray column either.
    search(QStringLiteral("fastcars"));
    for (const char* name : {"TreeCommon", "TreeViewInt", "TreeViewPrem", "TreeSmartSearch"}) {
        QAccessibleInterface* t = QAccessible::queryAccessibleInterface(tree(name));
        for (int i = 0; i < t->childCount(); ++i)
            QVERIFY(t->child(i)->text(QAccessible::Name) != QLatin1String("1"));
    }

    // A link is pressed through its accessible action.
    QAccessibleInterface* link = QAccessible::queryAccessibleInterface(control<QWidget>("Label10"));
    QVERIFY(link->actionInterface());
    QVERIFY(
        link->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    const QString address = builtInPromoLinks()[1].address;
    QCOMPARE(m_opener.opened, address.isEmpty() ? QStringList() : QStringList{address});
}

// A row's description holds its whole caption and its verdict once; where the storefront
// offers a back-order and the registry says not registered, the row says so.
void ResultsWindowTest::rowsDescribeTheirVerdict()
{
    m_registry.setScenario("fastcars.org", Scenario::registered("2027-03-01T00:00:00Z", {}));
    makeWindow(true);
    search(QStringLiteral("fastcars"));
    waitForChecks();
    ResultTreeView* common = tree("TreeCommon");
    TreeNode org = childStartingWith(common, QStringLiteral("fastcars.org - "));
    TreeNode taken = childStartingWith(common, QStringLiteral("fastcars.com-"));
    QVERIFY(org && taken);

    // Through the screen reader's interface: the cell of each row.
    QAccessibleInterface* t = QAccessible::queryAccessibleInterface(common);
    QString orgDescription;
    QString takenDescription;
    for (int i = 0; i < t->childCount(); ++i) {
        QAccessibleInterface* cell = t->child(i);
        if (cell->text(QAccessible::Name) == org->text(0))
            orgDescription = cell->text(QAccessible::Description);
        if (cell->text(QAccessible::Name) == taken->text(0))
            takenDescription = cell->text(QAccessible::Description);
    }
    QCOMPARE(orgDescription, org->text(0) + "\nRegistry: registered, expires 2027-03-01");
    const QString caption = taken->data(0, CaptionRole).toString();
    QVERIFY(caption.startsWith(QStringLiteral("fastcars.com- Already taken backorder ?: ")));
    QCOMPARE(taken->text(0), caption + " (registry: not registered)");
    QCOMPARE(takenDescription,
             caption + "\nRegistry: not registered (not confirmed by DNS)\n"
                       "The storefront says taken, but the registry says not registered.");
    QCOMPARE(taken->toolTip(0), takenDescription);
    QCOMPARE(resultDomain(taken), QStringLiteral("fastcars.com"));

    // Without a storefront the caption says the verdict; the tooltip does not say it again.
    m_registry.setScenario("fastcars2009.net", Scenario::of(Scenario::Kind::Malformed));
    makeWindow(true, "storefront.vellinor.example");
    search(QStringLiteral("fastcars2009"));
    waitForChecks();
    TreeNode net = childStartingWith(tree("TreeCommon"), QStringLiteral("fastcars2009.net - "));
    QVERIFY(net);
    QVERIFY(net->text(0).startsWith(QStringLiteral("fastcars2009.net - unknown (")));
    QCOMPARE(net->toolTip(0), net->text(0));
    m_registry.setScenario("fastcars2009.net", Scenario::notFound());
}

// A storefront that answers a euro search in dollars: the page does not say which dollar,
// so the row names no currency (the table and the files leave it empty), but it shows the
// dollar sign its caption dropped, and says so in its tooltip.
void ResultsWindowTest::dollarPriceInEuroSearchShowsItsSign()
{
    const sf::Catalog catalog;
    serveCatalogIn(catalog, sf::Currency::USD);
    makeWindow();
    control<QComboBox>("cbocur")->setCurrentIndex(3);
    search(QStringLiteral("fastcars"));
    QCOMPARE(m_window->currencyCode(), std::string("EUR"));

    TreeNode row = childStartingWith(tree("TreeCommon"), QStringLiteral("fastcars.org - "));
    QVERIFY(row);
    const QString caption = row->data(0, CaptionRole).toString();
    QVERIFY2(caption.startsWith(QStringLiteral("fastcars.org - ")) && !caption.contains(u'$'),
             qPrintable(caption));
    QCOMPARE(row->text(0), QString(caption).insert(caption.indexOf(u" - ") + 3, u'$'));
    QVERIFY2(row->toolTip(0).contains(QStringLiteral("Price in dollars; prices were asked in EUR")),
             qPrintable(row->toolTip(0)));
    for (const TableRow& tableRow : m_window->resultRows())
        if (tableRow.caption == caption)
            QVERIFY(tableRow.currency.isEmpty());
}

// A storefront that answers a dollar search in euros: each row shows its price's own sign
// and names the currency in its tooltip, also once its verdict is in; the caption itself,
// which the table and the files carry, stays as the page gave it.
void ResultsWindowTest::otherCurrencyShowsItsSign_data()
{
    QTest::addColumn<QString>("treeName");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("separator"); // what the price follows in the caption
    QTest::addColumn<bool>("signDropped");  // the page's sign is not in the caption
    QTest::addColumn<bool>("checked");      // the row gets a registry verdict
    QTest::newRow("common row") << "TreeCommon"
                                << "fastcars.org - "
                                << " - " << true << true;
    QTest::newRow("common back-order row") << "TreeCommon"
                                           << "fastcars.com- "
                                           << "?: " << true << true;
    QTest::newRow("international row") << "TreeViewInt"
                                       << "fastcars.de - "
                                       << " - " << false << true;
    QTest::newRow("premium row") << "TreeViewPrem"
                                 << "fastcars.tv - "
                                 << " - " << false << false;
}

void ResultsWindowTest::otherCurrencyShowsItsSign()
{
    QFETCH(QString, treeName);
    QFETCH(QString, prefix);
    QFETCH(QString, separator);
    QFETCH(bool, signDropped);
    QFETCH(bool, checked);
    const sf::Catalog catalog;
    serveCatalogIn(catalog, sf::Currency::EUR);
    makeWindow(true);
    search(QStringLiteral("fastcars"));
    waitForChecks();
    QCOMPARE(m_window->currencyCode(), std::string("USD"));

    TreeNode row = childStartingWith(tree(qPrintable(treeName)), prefix);
    QVERIFY(row);
    const QString caption = row->data(0, CaptionRole).toString();
    QVERIFY(caption.startsWith(prefix));
    const qsizetype price = caption.lastIndexOf(separator) + separator.size();
    QString shown = caption;
    if (signDropped)
        shown.insert(price, QChar(0x20AC));
    QVERIFY2(shown.mid(price).startsWith(QChar(0x20AC)), qPrintable(shown));
    QVERIFY(row->text(0).startsWith(shown));
    const QString note = QStringLiteral("Price in EUR; prices were asked in USD");
    QVERIFY2(row->toolTip(0).startsWith(shown + QLatin1Char('\n') + note),
             qPrintable(row->toolTip(0)));
    QCOMPARE(row->toolTip(0).contains(QStringLiteral("\nRegistry: ")), checked);
    QCOMPARE(row->data(0, Qt::AccessibleDescriptionRole).toString(), row->toolTip(0));

    // The row's caption, in the table and the files, is the one the reader made.
    const MainPageTrees read = readMainPage(
        sf::mainResultPage(catalog, "fastcars", sf::Currency::EUR), kShownResults, "USD");
    QStringList captions;
    for (const ResultTree* tree : {&read.common, &read.international, &read.premium})
        for (const std::string& child : tree->children)
            captions.append(displayText(child));
    QVERIFY2(captions.contains(caption), qPrintable(caption));
    bool inTheTable = false;
    for (const TableRow& tableRow : m_window->resultRows())
        inTheTable = inTheTable || (tableRow.caption == caption && tableRow.currency == "EUR");
    QVERIFY(inTheTable);
}

void ResultsWindowTest::windowOpensInsideTheScreen_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QPoint>("at");
    QTest::newRow("fits: centred")
        << QRect(0, 0, 1920, 1040) << QSize(867, 478) << QPoint(526, 281);
    QTest::newRow("fits beside a panel on the left")
        << QRect(64, 0, 1856, 1080) << QSize(867, 478) << QPoint(558, 301);
    QTest::newRow("twice the scale on 1600 pixels: top left")
        << QRect(0, 0, 800, 450) << QSize(867, 478) << QPoint(0, 0);
    QTest::newRow("too wide only: top left")
        << QRect(10, 20, 800, 900) << QSize(867, 478) << QPoint(10, 20);
    QTest::newRow("too high only: top left")
        << QRect(0, 0, 1280, 400) << QSize(867, 478) << QPoint(0, 0);
    QTest::newRow("a second screen to the right")
        << QRect(1920, 0, 1280, 1024) << QSize(867, 478) << QPoint(2126, 273);
}

void ResultsWindowTest::windowOpensInsideTheScreen()
{
    QFETCH(QRect, available);
    QFETCH(QSize, frame);
    QFETCH(QPoint, at);
    const QPoint placed = frmHTTP::placeInside(available, frame);
    QCOMPARE(placed, at);
    if (frame.width() <= available.width() && frame.height() <= available.height())
        QVERIFY(available.contains(QRect(placed, frame)));

    // The window itself, on this screen, whatever its size.
    makeWindow();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect window = m_window->frameGeometry();
    if (window.width() > screen.width() || window.height() > screen.height())
        QCOMPARE(window.topLeft(), screen.topLeft());
    else
        QVERIFY(screen.contains(window));
    QCOMPARE(m_window->size(), QSize(867, 478)); // the written frame is kept
}

void ResultsWindowTest::noDisplay_data()
{
    QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM, empty: not set
    QTest::addColumn<QString>("display");  // DISPLAY, empty: not set
    QTest::addColumn<int>("status");
    QTest::newRow("no display at all") << QString() << QString() << 1;
    QTest::newRow("an X display that is not there") << "xcb"
                                                    << ":4217" << 1;
    QTest::newRow("a platform without a display") << "offscreen" << QString() << 0;
}

void ResultsWindowTest::noDisplay()
{
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QFETCH(int, status);
    if (!display.isEmpty() && QFile::exists(QStringLiteral("/tmp/.X11-unix/X4217")))
        QSKIP("an X server listens on display :4217");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    if (!platform.isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("VELLINOR_QUIT_AT_FIRST_PAINT"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), m_dir.filePath(QStringLiteral("state")));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VELLINOR_WINDOW_PROGRAM), {});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    const QByteArray err = program.readAllStandardError();
    if (status == 1) {
        // One line of ours, nothing of the toolkit's before or after it.
        QCOMPARE(err.count('\n'), 1);
        QVERIFY2(err.startsWith("vellinor: The window needs a display"), err.constData());
        QVERIFY(err.contains("vellinor-cli NAME"));
    } else {
        QVERIFY2(!err.contains("display"), err.constData());
    }
}

void ResultsWindowTest::allResultsTable()
{
    m_registry.setScenario("fastcars.org", Scenario::registered("2027-03-01T00:00:00Z", {}));
    makeWindow(true);
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // Before any search the table is empty and says so.
    QTest::keyClick(control<QLineEdit>("txtDomainName"), Qt::Key_L, Qt::ControlModifier);
    AllResultsWindow& all = m_window->allResults();
    QVERIFY(all.isVisible());
    QCOMPARE(all.shown().rowCount(), 0);
    QCOMPARE(all.findChild<QLabel*>(QStringLiteral("count"))->text(),
             QStringLiteral("No search yet."));
    all.close();

    search(QStringLiteral("fastcars"));
    waitForChecks();
    control<QPushButton>("cmdAllResults")->click();
    QVERIFY(all.isVisible());
    const QList<TableRow> rows = m_window->resultRows();
    int expected = 0;
    for (const char* name : {"TreeCommon", "TreeViewInt", "TreeViewPrem", "TreeSmartSearch"}) {
        TreeNode root = rootNode(tree(name));
        for (int i = 0; i < root->childCount(); ++i)
            expected += isResultRow(root->child(i));
    }
    QCOMPARE(rows.size(), expected);
    QTRY_COMPARE(all.shown().rowCount(), expected);
    for (const TableRow& row : rows) {
        QVERIFY(!row.domain.isEmpty());
        if (row.section != QLatin1String("smart")) {
            QVERIFY2(!row.price.isEmpty() && !row.price.contains(QLatin1Char(',')),
                     qPrintable(row.caption));
            QCOMPARE(row.currency, QStringLiteral("USD"));
        }
    }
    const auto org = std::find_if(rows.begin(), rows.end(), [](const TableRow& row) {
        return row.domain == QLatin1String("fastcars.org") &&
               row.section == QLatin1String("common");
    });
    QVERIFY(org != rows.end());
    QCOMPARE(org->verdict, QStringLiteral("registered"));
    QCOMPARE(org->expires, QStringLiteral("2027-03-01"));

    // Sorted by price through the header: numbers, not text.
    auto* table = all.findChild<QTableView*>(QStringLiteral("table"));
    table->sortByColumn(ResultRowsModel::Price, Qt::AscendingOrder);
    double last = -1;
    for (const TableRow& row : all.shown().shownRows()) {
        if (row.price.isEmpty())
            break;
        QVERIFY2(row.price.toDouble() >= last, qPrintable(row.price));
        last = row.price.toDouble();
    }
    // Ctrl+F reaches the filter box; free only leaves out taken and registered names.
    all.activateWindow();
    QTest::keyClick(table, Qt::Key_F, Qt::ControlModifier);
    auto* filter = all.findChild<QLineEdit*>(QStringLiteral("filter"));
    QVERIFY(filter->hasFocus() || QApplication::focusWidget() == filter);
    QTest::keyClicks(filter, QStringLiteral(".org"));
    for (const TableRow& row : all.shown().shownRows())
        QVERIFY(row.domain.contains(QStringLiteral(".org")));
    QVERIFY(all.shown().rowCount() > 0);
    filter->clear();
    all.findChild<QCheckBox*>(QStringLiteral("freeOnly"))->setChecked(true);
    QVERIFY(all.shown().rowCount() > 0);
    for (const TableRow& row : all.shown().shownRows())
        QVERIFY(!row.taken && row.verdict != QLatin1String("registered"));
}

void ResultsWindowTest::allResultsSaveAndCopy()
{
    makeWindow();
    search(QStringLiteral("fastcars"));
    m_window->showAllResults();
    AllResultsWindow& all = m_window->allResults();
    QTRY_VERIFY(all.shown().rowCount() > 0);
    const int shown = all.shown().rowCount();

    m_dialogs.savePath = m_dir.filePath(QStringLiteral("results.csv"));
    all.findChild<QPushButton*>(QStringLiteral("save"))->click();
    QCOMPARE(m_dialogs.calls.last().proposed, QStringLiteral("fastcars-results.csv"));
    QFile csv(m_dialogs.savePath);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    QCOMPARE(lines.size(), shown + 2);
    // The command line's --registry form, line ends and all.
    QCOMPARE(lines[0],
             QByteArray(
                 "name,tree,caption,registry,status,domain,price,currency,taken,verdict,expires"));

    m_dialogs.savePath = m_dir.filePath(QStringLiteral("results.json"));
    all.findChild<QPushButton*>(QStringLiteral("save"))->click();
    QFile json(m_dialogs.savePath);
    QVERIFY(json.open(QIODevice::ReadOnly));
    const QJsonDocument document = QJsonDocument::fromJson(json.readAll());
    QCOMPARE(document.object().value(QLatin1String("results")).toArray().size(), shown);

    // A file that cannot be written is said so, once.
    m_dialogs.savePath = m_dir.filePath(QStringLiteral("no/such/folder/results.csv"));
    all.findChild<QPushButton*>(QStringLiteral("save"))->click();
    QCOMPARE(m_dialogs.count("message"), 1);
    QVERIFY(
        m_dialogs.calls.last().text.startsWith(QStringLiteral("The results could not be saved")));

    all.findChild<QPushButton*>(QStringLiteral("copy"))->click();
    const QStringList copied =
        QGuiApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(copied.size(), shown + 1);
    QCOMPARE(copied[1].count(QLatin1Char('\t')), 10); // the CSV's eleven columns
}

void ResultsWindowTest::allResultsKeepsItsSizeAndFollowsThePalette()
{
    const QString statePath = m_dir.filePath(QStringLiteral("size/state.conf"));
    makeWindow();
    keepWindowState(*m_window, statePath);
    m_window->showAllResults();
    m_window->allResults().resize(901, 502);
    m_window->allResults().close();
    m_window.reset();

    makeWindow();
    keepWindowState(*m_window, statePath);
    QCOMPARE(m_window->allResults().size(), QSize(901, 502));

    QPalette dark = m_window->palette();
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    m_window->setPalette(dark);
    m_window->showAllResults();
    auto* table = m_window->allResults().findChild<QTableView*>(QStringLiteral("table"));
    QCOMPARE(table->palette().color(QPalette::Base), QColor(30, 30, 30));
    QCOMPARE(m_window->allResults().palette().color(QPalette::Window), QColor(45, 45, 48));
}

void ResultsWindowTest::stateFileKeepsCurrencyAndNames()
{
    // A currency that an earlier version kept in the settings file is taken over once; the
    // settings file, comments and all, is never written.
    const QString settingsPath = m_dir.filePath(QStringLiteral("config/Vellinor.conf"));
    const QString statePath = m_dir.filePath(QStringLiteral("state/Vellinor/state.conf"));
    QVERIFY(QDir().mkpath(QFileInfo(settingsPath).path()));
    const QByteArray settingsText = "; my storefront\n[Window]\nCurrency=EUR\n";
    {
        QFile file(settingsPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settingsText);
    }
    QStringList problems;
    makeWindow();
    keepCurrencyBetweenRuns(*m_window, statePath, problems, settingsPath);
    keepWindowState(*m_window, statePath);
    QCOMPARE(m_window->currencyCode(), std::string("EUR"));
    control<QComboBox>("cbocur")->setCurrentIndex(4); // GBP
    m_window->cancelSearch();
    for (int i = 0; i < kRecentNames + 3; ++i)
        emit m_window->searchStarted(QStringLiteral("name%1").arg(i));
    m_window.reset();

    makeWindow();
    keepCurrencyBetweenRuns(*m_window, statePath, problems, settingsPath);
    keepWindowState(*m_window, statePath);
    QCOMPARE(m_window->currencyCode(), std::string("GBP"));
    QVERIFY(problems.isEmpty());
    QFile settings(settingsPath);
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QCOMPARE(settings.readAll(), settingsText);

    // The last names searched, newest first, offered by the name box.
    QCompleter* completer = control<QLineEdit>("txtDomainName")->completer();
    QVERIFY(completer);
    const QStringList offered = qobject_cast<QStringListModel*>(completer->model())->stringList();
    QCOMPARE(offered.size(), kRecentNames);
    QCOMPARE(offered.first(), QStringLiteral("name%1").arg(kRecentNames + 2));
    QCOMPARE(offered.last(), QStringLiteral("name3"));
    QCOMPARE(withRecentName({"a", "b", "c"}, QStringLiteral("b")), (QStringList{"b", "a", "c"}));
}

void ResultsWindowTest::promoCaptionsArePlainText()
{
    makeWindow();
    const QString markup = QStringLiteral("<img src=\"/etc/hostname\"><b>Shop</b>");
    m_window->setPromoLinks(parsePromoLinks(
        (markup + "|https://shop.example/;Help|https://shop.example/h;Mail|https://shop.example/m")
            .toStdString()));
    auto* label = control<QLabel>("Label9");
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), markup);
    QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), markup);
}

QTEST_MAIN(ResultsWindowTest)
#include "tst_results_window.moc"
