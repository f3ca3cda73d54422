// The window's registry check: tooltips and struck-out results after a search against
// the local storefront, the no-storefront mode with verdicts in the Common tree, a new
// search cancelling the checks still running, no check without a checker, the rows'
// verdict marks and the Details dialog.
#include "app/details_dialog.h"
#include "app/details_text.h"
#include "app/frmhttp.h"
#include "net/https_client.h"
#include "platform/url_opener.h"
#include "registry/local_dns.h"
#include "registry/local_registry.h"
#include "registry/registry_checker.h"
#include "results/all_results_window.h"
#include "results/result_tree.h"
#include "results/theme.h"
#include "results/verdict_mark.h"
#include "storefront/latch.h"
#include "storefront/local_storefront.h"
#include "support/quiet_window.h"
#include "support/rdap_record.h"
#include "support/tree_rows.h"

#include <QAccessible>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

using namespace vellinor;
using namespace vellinor::testing;
using testing::NoOpener;
using testing::SilentDialogs;
using namespace vellinor::registry;

namespace {

// WHOIS questions go nowhere: the table names a closed port for an unused extension.
constexpr char kWhoisServers[] = R"({"whoisonly": {"whois": "127.0.0.1:9"}})";

} // namespace

class RegistryWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void tooltipsAndStrikeOut();
    void noStorefront();
    void newSearchCancelsChecks();
    void noRegistryChecksNothing();
    void savedFilesEqualTheCommandLine_data();
    void savedFilesEqualTheCommandLine();
    void verdictMarks_data();
    void verdictMarks();
    void pendingVerdictShows();
    void detailsShowTheWholeRecord();
    void statusWordsAndEscapes_data();
    void statusWordsAndEscapes();

private:
    // dns: the DNS server the checks confirm with; none: a loopback address where none
    // answers.
    std::unique_ptr<frmHTTP> makeWindow(const std::string& host, bool withChecker,
                                        const LocalDns* dns = nullptr);
    void search(frmHTTP& window, const QString& name);
    TreeNode child(frmHTTP& window, const char* tree, const QString& prefix);

    QTemporaryDir m_dir;
    LocalRegistry m_registry;
    storefront::LocalStorefront m_storefront;
    std::unique_ptr<HttpsClient> m_client;
    NoOpener m_opener;
    SilentDialogs m_dialogs;
    Bootstrap m_bootstrap;
};

void RegistryWindowTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_registry.start());
    QVERIFY(m_storefront.start());
    QVERIFY(m_storefront.writeAuthorityFile(m_dir.filePath("storefront.pem")));
    QVERIFY(m_registry.writeAuthorityFile(m_dir.filePath("registry.pem")));
    m_client = std::make_unique<HttpsClient>();
    QVERIFY(m_client->addCaFile(m_dir.filePath("storefront.pem")));
    // Both programs ask the registries through the storefront's client.
    QVERIFY(m_client->addCaFile(m_dir.filePath("registry.pem")));
    QFile both(m_dir.filePath("both.pem"));
    QVERIFY(both.open(QIODevice::WriteOnly));
    both.write(m_registry.authorityPem() + m_storefront.authority().toPem());
    both.close();
    QFile bootstrapFile(m_dir.filePath("bootstrap.json"));
    QVERIFY(bootstrapFile.open(QIODevice::WriteOnly));
    bootstrapFile.write(m_registry.bootstrapFor({"com", "net", "org", "de"}));
    bootstrapFile.close();
    QFile whoisFile(m_dir.filePath("whois.json"));
    QVERIFY(whoisFile.open(QIODevice::WriteOnly));
    whoisFile.write(kWhoisServers);
    whoisFile.close();
    auto table = Bootstrap::parse(m_registry.bootstrapFor({"com", "net", "org", "de"}));
    QVERIFY(table);
    m_bootstrap = *table;
    m_registry.setScenario("fastcars2009.com", Scenario::registered("2027-03-01T00:00:00Z", {}));
    m_registry.setScenario("fastcars2009.de", Scenario::registered("2029-05-06T00:00:00Z", {}));
    m_registry.setScenario("fastcars2009.org",
                           Scenario::registered("2027-03-01T00:00:00Z", {"active"}));
    m_registry.setFallback(Scenario::notFound());
}

void RegistryWindowTest::cleanupTestCase()
{
    QVERIFY(m_registry.stop());
    QVERIFY(m_storefront.stop());
}

std::unique_ptr<frmHTTP> RegistryWindowTest::makeWindow(const std::string& host, bool withChecker,
                                                        const LocalDns* dns)
{
    StorefrontSettings settings = builtInStorefront();
    settings.host = host;
    auto window = std::make_unique<frmHTTP>(*m_client, m_opener, settings, &m_dialogs);
    if (withChecker) {
        CheckerSettings checkerSettings;
        // Where the bootstrap names no service, DNS is asked at a loopback address where
        // none listens: nothing leaves the machine.
        checkerSettings.dnsServer = QHostAddress::LocalHost;
        if (dns) {
            checkerSettings.dnsServer = dns->address();
            checkerSettings.dnsPort = dns->port();
        }
        // Nor do WHOIS questions: the table names a closed port for an unused extension.
        checkerSettings.whoisServers =
            std::make_shared<const WhoisServers>(*WhoisServers::parse(kWhoisServers));
        window->setRegistryChecker(
            std::make_unique<RegistryChecker>(m_bootstrap, *m_client, checkerSettings));
    }
    window->show();
    return window;
}

void RegistryWindowTest::search(frmHTTP& window, const QString& name)
{
    window.findChild<QLineEdit*>("txtDomainName")->setText(name);
    QSignalSpy ended(&window, &frmHTTP::searchEnded);
    window.btnGoClick();
    QVERIFY(!ended.isEmpty() || ended.wait(60000));
}

TreeNode RegistryWindowTest::child(frmHTTP& window, const char* tree, const QString& prefix)
{
    auto* widget = window.findChild<QTreeView*>(QLatin1String(tree));
    TreeNode root = widget ? rootNode(widget) : TreeNode();
    for (int i = 0; root && i < root->childCount(); ++i)
        if (root->child(i)->text(0).startsWith(prefix))
            return root->child(i);
    return {};
}

void RegistryWindowTest::tooltipsAndStrikeOut()
{
    auto window = makeWindow(m_storefront.hostAndPort().toStdString(), true);
    QSignalSpy done(window->registryChecker(), &RegistryChecker::allChecked);
    search(*window, "fastcars2009");
    QVERIFY(done.wait(300000));

    TreeNode com = child(*window, "TreeCommon", "fastcars2009.com - ");
    TreeNode net = child(*window, "TreeCommon", "fastcars2009.net - ");
    TreeNode us = child(*window, "TreeCommon", "fastcars2009.us - ");
    TreeNode de = child(*window, "TreeViewInt", "fastcars2009.de - ");
    QVERIFY(com && net && us && de);
    // The tooltip keeps the caption above the verdict.
    QCOMPARE(com->toolTip(0),
             QString("fastcars2009.com - 11.99\nRegistry: registered, expires 2027-03-01"));
    QVERIFY(com->font(0).strikeOut());
    QCOMPARE(com->text(0), QString("fastcars2009.com - 11.99")); // the caption stays as written
    // DNS, asked to confirm the 404, does not answer here.
    QCOMPARE(net->toolTip(0), QString("fastcars2009.net - 12.99\nRegistry: not registered (not "
                                      "confirmed by DNS)"));
    QVERIFY(!net->font(0).strikeOut());
    QCOMPARE(us->toolTip(0), QString("fastcars2009.us - 8.99\nRegistry: no answer (no RDAP "
                                     "service; the DNS server could not be reached)"));
    QVERIFY(!us->font(0).strikeOut());
    QCOMPARE(de->toolTip(0),
             QString("fastcars2009.de - $9.49\nRegistry: registered, expires 2029-05-06"));
    QVERIFY(de->font(0).strikeOut());
    // Premium and suggested names are not the storefront's answer for this name.
    TreeNode premium = child(*window, "TreeViewPrem", "fastcars.com");
    QVERIFY(premium && !premium->toolTip(0).contains("Registry:"));
}

void RegistryWindowTest::noStorefront()
{
    auto window = makeWindow("storefront.vellinor.example", true);
    QSignalSpy done(window->registryChecker(), &RegistryChecker::allChecked);
    m_dialogs.messages.clear();
    search(*window, "fastcars2009");
    QVERIFY(done.wait(300000));
    QVERIFY(m_dialogs.messages.isEmpty());

    auto* common = window->findChild<QTreeView*>("TreeCommon");
    TreeNode root = rootNode(common);
    QVERIFY(root);
    QCOMPARE(root->text(0), QString("Common Domains"));
    QCOMPARE(root->childCount(), 10);
    QCOMPARE(root->child(0)->text(0), QString("fastcars2009.com - registered, expires 2027-03-01"));
    QCOMPARE(root->child(1)->text(0),
             QString("fastcars2009.net - not registered (not confirmed by DNS)"));
    // The caption says the verdict; the tooltip does not say it again.
    QCOMPARE(root->child(1)->toolTip(0),
             QString("fastcars2009.net - not registered (not confirmed by DNS)"));
    QCOMPARE(root->child(2)->text(0), QString("fastcars2009.org - registered, expires 2027-03-01"));
    QCOMPARE(root->child(5)->text(0),
             QString("fastcars2009.io - unknown (no RDAP service; the DNS server could not be "
                     "reached)"));
    for (const char* name : {"TreeViewInt", "TreeViewPrem", "TreeSmartSearch"}) {
        TreeNode other = rootNode(window->findChild<QTreeView*>(name));
        QVERIFY(other && other->childCount() == 1);
        QCOMPARE(other->child(0)->text(0), QString("No storefront set"));
    }
}

void RegistryWindowTest::newSearchCancelsChecks()
{
    // The slow answers are held until the second search's checks are shown.
    Scenario slow = Scenario::notFound();
    slow.heldUntil = std::make_shared<storefront::Latch>();
    m_registry.setScenario("slowname.com", slow);
    m_registry.setScenario("slowname.net", slow);
    const auto restore = qScopeGuard([this] {
        m_registry.setScenario("slowname.com", Scenario::notFound());
        m_registry.setScenario("slowname.net", Scenario::notFound());
    });
    auto window = makeWindow("storefront.vellinor.example", true);
    search(*window, "slowname");
    QVERIFY(window->registryChecker()->pending() > 0);
    QSignalSpy done(window->registryChecker(), &RegistryChecker::allChecked);
    search(*window, "fastcars2009"); // the first search's checks are dropped, not shown
    QVERIFY(done.wait(300000));
    TreeNode root = rootNode(window->findChild<QTreeView*>("TreeCommon"));
    for (int i = 0; i < root->childCount(); ++i)
        QVERIFY2(root->child(i)->text(0).startsWith("fastcars2009."),
                 qPrintable(root->child(i)->text(0)));
    // The slow answers go out now; a check asked after them of the same registry is told
    // after they would have been.
    slow.heldUntil->release();
    QSignalSpy told(window->registryChecker(), &RegistryChecker::checked);
    window->registryChecker()->check(QStringLiteral("fastcars2010.com"));
    QVERIFY(told.wait(300000));
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.front().at(1).value<RegistryResult>().domain, QString("fastcars2010.com"));
    QCOMPARE(root->child(0)->text(0), QString("fastcars2009.com - registered, expires 2027-03-01"));
    for (int i = 0; i < root->childCount(); ++i)
        QVERIFY2(root->child(i)->text(0).startsWith("fastcars2009."),
                 qPrintable(root->child(i)->text(0)));
}

void RegistryWindowTest::noRegistryChecksNothing()
{
    m_registry.clearRequests();
    auto window = makeWindow(m_storefront.hostAndPort().toStdString(), false);
    search(*window, "fastcars2009");
    QVERIFY(m_registry.requests().empty());
    TreeNode com = child(*window, "TreeCommon", "fastcars2009.com - ");
    QVERIFY(com && !com->toolTip(0).contains("Registry:"));

    // A window with a checker, beside it, asks the registry once for each name: by the
    // end of its checks, none of the requests came from the window without one.
    auto checking = makeWindow(m_storefront.hostAndPort().toStdString(), true);
    QSignalSpy done(checking->registryChecker(), &RegistryChecker::allChecked);
    search(*checking, "fastcars2009");
    QVERIFY(done.wait(300000));
    const auto requests = m_registry.requests();
    QVERIFY(!requests.empty());
    QSet<QByteArray> asked;
    for (const LoggedRequest& request : requests) {
        QVERIFY2(!asked.contains(request.domain), request.domain.constData());
        asked.insert(request.domain);
    }
    QVERIFY(com && !com->toolTip(0).contains("Registry:"));
}

void RegistryWindowTest::savedFilesEqualTheCommandLine_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("JSON") << "json";
    QTest::newRow("CSV") << "csv";
}

// The same search, written by vellinor-cli --registry and saved from the All results
// window, gives the same file.
void RegistryWindowTest::savedFilesEqualTheCommandLine()
{
    QFETCH(QString, format);
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VELLINOR_DNS_SERVER", "127.0.0.1");
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(VELLINOR_CLI),
              {"--storefront", m_storefront.hostAndPort(), "--ca-file", m_dir.filePath("both.pem"),
               "--registry", "--rdap-bootstrap", m_dir.filePath("bootstrap.json"),
               "--whois-servers", m_dir.filePath("whois.json"), "--format", format,
               "fastcars2009"});
    QVERIFY(cli.waitForFinished(120000));
    QCOMPARE(cli.exitCode(), 0);
    const QByteArray written = cli.readAllStandardOutput();
    QVERIFY(written.contains("fastcars2009.com"));

    auto window = makeWindow(m_storefront.hostAndPort().toStdString(), true);
    QSignalSpy checked(window.get(), &frmHTTP::checksEnded);
    search(*window, "fastcars2009");
    QVERIFY(!checked.isEmpty() || checked.wait(60000));
    window->showAllResults();
    const QString path = m_dir.filePath(QStringLiteral("saved.") + format);
    QString problem;
    QVERIFY2(window->allResults().saveTo(path,
                                         format == QLatin1String("json")
                                             ? AllResultsWindow::Format::Json
                                             : AllResultsWindow::Format::Csv,
                                         &problem),
             qPrintable(problem));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), written);
}

void RegistryWindowTest::verdictMarks_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("mark");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("tip");
    QTest::newRow("registered, offered")
        << "fastcars2009.com - " << int(VerdictMark::Registered) << "registered, expires 2027-03-01"
        << "Struck out: the storefront offers it, but the "
           "registry says it is registered.\n"
           "Registry: registered, expires 2027-03-01";
    QTest::newRow("not registered, confirmed by DNS")
        << "fastcars2009.org - " << int(VerdictMark::NotRegistered) << "not registered"
        << "Registry: not registered";
    QTest::newRow("not registered, not confirmed by DNS")
        << "fastcars2009.net - " << int(VerdictMark::NotConfirmed)
        << "not registered (not confirmed by DNS)"
        << "Registry: not registered (not confirmed by DNS)";
    QTest::newRow("unknown, with its reason")
        << "fastcars2009.us - " << int(VerdictMark::Unknown)
        << "unknown (no RDAP service; DNS shows no delegation)"
        << "Registry: unknown (no RDAP service; DNS shows no delegation)";
}

// Each checked row's mark says its verdict in the state table's words, to a screen reader
// too; the caption column is left as it was.
void RegistryWindowTest::verdictMarks()
{
    QFETCH(QString, prefix);
    QFETCH(int, mark);
    QFETCH(QString, words);
    QFETCH(QString, tip);
    LocalDns dns(QHostAddress::LocalHost, 0);
    QVERIFY(dns.start());
    dns.setReply("fastcars2009.net", LocalDns::Reply::ServerFailure);
    m_registry.setScenario("fastcars2009.org", Scenario::notFound());
    const auto restore = qScopeGuard([this] {
        m_registry.setScenario("fastcars2009.org",
                               Scenario::registered("2027-03-01T00:00:00Z", {"active"}));
    });
    auto window = makeWindow(m_storefront.hostAndPort().toStdString(), true, &dns);
    QSignalSpy done(window->registryChecker(), &RegistryChecker::allChecked);
    search(*window, "fastcars2009");
    QVERIFY(done.wait(300000));

    TreeNode row = child(*window, "TreeCommon", prefix);
    QVERIFY(row);
    row->treeWidget()->scrollTo(row);
    QCOMPARE(int(verdictMarkOf(row)), mark);
    QCOMPARE(row->text(kMarkColumn), words);
    QCOMPARE(row->toolTip(kMarkColumn), tip);
    QVERIFY(row->text(0).startsWith(prefix));
    QVERIFY(!row->text(0).contains(words));

    // The screen reader's tree: the row's caption cell, then its mark's cell.
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(row->treeWidget());
    QAccessibleInterface* markCell = nullptr;
    for (int i = 0; i + 1 < tree->childCount(); ++i)
        if (tree->child(i)->text(QAccessible::Name) == row->text(0))
            markCell = tree->child(i + 1);
    QVERIFY(markCell);
    QCOMPARE(markCell->text(QAccessible::Name), words);
    QCOMPARE(markCell->text(QAccessible::Description), tip);

    // Drawn, the mark is the colour of its kind, in the room left of the row's picture, on
    // the desktop's palette and on a dark one, at whatever scale the test runs.
    auto* widget = qobject_cast<ResultTreeView*>(row->treeWidget());
    const QRect slot = widget->markSlot(row);
    QVERIFY(slot.isValid() && widget->viewport()->rect().contains(slot));
    QVERIFY(slot.right() < widget->visualRect(row).left());
    QPalette dark = widget->palette();
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    for (const QPalette& palette : {widget->palette(), dark}) {
        widget->setPalette(palette);
        const QColor colour = markColour(VerdictMark(mark), palette);
        QVERIFY2(contrastRatio(colour, palette.color(QPalette::Base)) >= 3.0,
                 qPrintable(colour.name()));
        const QImage shot = widget->viewport()->grab().toImage();
        const qreal scale = shot.devicePixelRatio();
        bool drawn = false;
        for (int y = int(slot.top() * scale); y <= int(slot.bottom() * scale) && !drawn; ++y)
            for (int x = int(slot.left() * scale); x <= int(slot.right() * scale) && !drawn; ++x) {
                const QColor seen = shot.pixelColor(x, y);
                drawn = std::abs(seen.red() - colour.red()) +
                            std::abs(seen.green() - colour.green()) +
                            std::abs(seen.blue() - colour.blue()) <
                        60;
            }
        QVERIFY2(drawn, qPrintable(colour.name()));
    }
}

// A row whose check has no answer yet shows it as pending, and its verdict when it comes.
void RegistryWindowTest::pendingVerdictShows()
{
    Scenario held = Scenario::registered("2027-03-01T00:00:00Z", {});
    held.heldUntil = std::make_shared<storefront::Latch>();
    m_registry.setScenario("fastcars2009.com", held);
    const auto restore = qScopeGuard([this, held] {
        held.heldUntil->release();
        m_registry.setScenario("fastcars2009.com",
                               Scenario::registered("2027-03-01T00:00:00Z", {}));
    });
    auto window = makeWindow(m_storefront.hostAndPort().toStdString(), true);
    QSignalSpy done(window->registryChecker(), &RegistryChecker::allChecked);
    search(*window, "fastcars2009");
    TreeNode com = child(*window, "TreeCommon", "fastcars2009.com - ");
    QVERIFY(com);
    QCOMPARE(verdictMarkOf(com), VerdictMark::Checking);
    QCOMPARE(com->text(kMarkColumn), QString("checking"));
    QCOMPARE(com->toolTip(kMarkColumn), QString::fromUtf8("Registry: checking\u2026"));
    QCOMPARE(com->text(0), QString("fastcars2009.com - 11.99"));
    held.heldUntil->release();
    QVERIFY(done.wait(300000));
    QCOMPARE(verdictMarkOf(com), VerdictMark::Registered);
    QCOMPARE(com->text(kMarkColumn), QString("registered, expires 2027-03-01"));
}

// Details… shows the whole record of a row's registry answer; Copy takes it all; Escape
// closes it.
void RegistryWindowTest::detailsShowTheWholeRecord()
{
    Scenario whole = Scenario::registered("2028-09-14T04:00:00Z", {});
    whole.body = testing::wholeRdapRecord("FASTCARS2009.COM");
    m_registry.setScenario("fastcars2009.com", whole);
    const auto restore = qScopeGuard([this] {
        m_registry.setScenario("fastcars2009.com",
                               Scenario::registered("2027-03-01T00:00:00Z", {}));
    });
    auto window = makeWindow(m_storefront.hostAndPort().toStdString(), true);
    QSignalSpy done(window->registryChecker(), &RegistryChecker::allChecked);
    search(*window, "fastcars2009");
    QVERIFY(done.wait(300000));
    TreeNode com = child(*window, "TreeCommon", "fastcars2009.com - ");
    QVERIFY(com);
    com->treeWidget()->setCurrentIndex(com);
    QMenu* menu = window->openResultMenu(com, QPoint());
    QVERIFY(menu);
    QAction* details = menu->findChild<QAction*>(QStringLiteral("details"));
    QVERIFY(details && details->isEnabled());
    details->trigger();
    menu->close();

    auto* dialog = window->findChild<DetailsDialog*>();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->parentWidget(), window.get());
    const auto field = [dialog](const char* name) {
        auto* label = dialog->findChild<QLabel*>(QLatin1String(name));
        return label ? label->text() : QStringLiteral("(no such field)");
    };
    QCOMPARE(field("detailsDomain"), QString("fastcars2009.com"));
    QCOMPARE(field("detailsRegistrar"), QString("Example Registrar, Inc. (IANA id 292)"));
    QCOMPARE(field("detailsCreated"), QString("1997-09-15"));
    QCOMPARE(field("detailsChanged"), QString("2024-08-14"));
    QCOMPARE(field("detailsExpires"), QString("2028-09-14"));
    QCOMPARE(field("detailsStatus"),
             QString("active, no restrictions (active)\n"
                     "transfer locked by the registrar (client transfer prohibited)"));
    QCOMPARE(field("detailsNameservers"), QString("ns1.example.net\nns2.example.net"));
    QCOMPARE(field("detailsDNSSEC"), QString("not signed"));
    QCOMPARE(field("detailsSource"), QString("rdap"));
    QCOMPARE(field("detailsAsked"),
             QString::fromLatin1(m_registry.baseUrl() + "domain/fastcars2009.com"));
    auto* answer = dialog->findChild<QPlainTextEdit*>(QStringLiteral("detailsAnswer"));
    QVERIFY(answer && answer->isReadOnly());
    QCOMPARE(answer->toPlainText(), QString::fromUtf8(whole.body));

    QGuiApplication::clipboard()->clear();
    auto* copy = dialog->findChild<QPushButton*>(QStringLiteral("detailsCopy"));
    QVERIFY(copy);
    copy->click();
    const QString copied = QGuiApplication::clipboard()->text();
    QCOMPARE(copied, dialog->text());
    QVERIFY(copied.contains("Registrar: Example Registrar, Inc. (IANA id 292)\n"));
    QVERIFY(copied.contains("Name servers: ns1.example.net\n    ns2.example.net\n"));
    QVERIFY(copied.endsWith(QString::fromUtf8(whole.body) + '\n'));

    const QPointer<DetailsDialog> open(dialog);
    // The dialog is the active window, as the desktop makes it when it opens.
    QApplication::setActiveWindow(dialog);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    QTRY_VERIFY(!open);
}

void RegistryWindowTest::statusWordsAndEscapes_data()
{
    QTest::addColumn<bool>("isStatus"); // a status value, else an answer as received
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<QString>("shown");
    QTest::newRow("EPP code") << true << QByteArray("clientTransferProhibited")
                              << "transfer locked by the registrar (clientTransferProhibited)";
    QTest::newRow("RDAP's spaced form")
        << true << QByteArray("client transfer prohibited")
        << "transfer locked by the registrar (client transfer prohibited)";
    QTest::newRow("held by the registry")
        << true << QByteArray("serverHold") << "held by the registry (not in DNS) (serverHold)";
    QTest::newRow("pending delete")
        << true << QByteArray("pendingDelete") << "about to be deleted (pendingDelete)";
    QTest::newRow("redemption period")
        << true << QByteArray("redemption period")
        << "expired, the holder can still restore it (redemption period)";
    QTest::newRow("auto-renew period")
        << true << QByteArray("autoRenewPeriod")
        << "renewed automatically, can still be undone (autoRenewPeriod)";
    QTest::newRow("ok") << true << QByteArray("ok") << "active, no restrictions (ok)";
    QTest::newRow("a value no table knows")
        << true << QByteArray("someNewStatus") << "someNewStatus";
    QTest::newRow("terminal escape")
        << false << QByteArray("a\x1b[31mb\r\nc\td") << "a\\x1b[31mb\nc\td";
    QTest::newRow("carriage return alone") << false << QByteArray("a\rb") << "a\\x0db";
    QTest::newRow("bidirectional override") << false
                                            << QByteArray("a\xe2\x80\xae"
                                                          "b")
                                            << "a\\u{202e}b";
    QTest::newRow("bytes that are not UTF-8") << false
                                              << QByteArray("a\xff"
                                                            "b")
                                              << QString::fromUtf8("a\xef\xbf\xbd"
                                                                   "b");
}

// Statuses in plain words with the code beside; nothing in an answer moves what is shown.
void RegistryWindowTest::statusWordsAndEscapes()
{
    QFETCH(bool, isStatus);
    QFETCH(QByteArray, given);
    QFETCH(QString, shown);
    QCOMPARE(isStatus ? statusWords(QString::fromUtf8(given)) : escapedAnswer(given), shown);
}

QTEST_MAIN(RegistryWindowTest)
#include "tst_registry_window.moc"
