// The Find names window against the local registry: a pattern under two extensions fills
// the table in order with each domain's verdict and source, "free only" and Copy show the
// free ones, Stop stops (no check left queued, no row added after it), and "Search prices"
// runs the main window's search for the row's name; a result's menu opens it; a domain a
// held zone lists is registered from the zone, asked of no registry.
#include "app/find_names_window.h"
#include "app/frmhttp.h"
#include "net/https_client.h"
#include "registry/local_registry.h"
#include "registry/registry_checker.h"
#include "registry/whois_servers.h"
#include "support/quiet_window.h"
#include "zone/zone_index.h"
#include "zone/zone_store.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace vellinor;
using namespace vellinor::registry;

class FindNamesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void fillsTheTable();
    void heldZonesSettleWhatTheyList();
    void stopStops();
    void searchPricesAsksTheMainWindow();
    void aResultsMenuOpensItWithThatName();

private:
    std::unique_ptr<RegistryChecker> makeChecker();
    void choose(FindNamesWindow& window, const QString& pattern);

    QTemporaryDir m_dir;
    LocalRegistry m_registry;
    std::unique_ptr<HttpsClient> m_client;
    testing::SilentDialogs m_dialogs;
    testing::NoOpener m_opener;
};

void FindNamesTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_registry.start());
    QVERIFY(m_registry.writeAuthorityFile(m_dir.filePath("registry.pem")));
    m_client = std::make_unique<HttpsClient>();
    QVERIFY(m_client->addCaFile(m_dir.filePath("registry.pem")));
    m_registry.setScenario("fastab.test", Scenario::registered("2027-03-01T00:00:00Z", {}));
    m_registry.setScenario("fastba.other", Scenario::registered("2028-01-02T00:00:00Z", {}));
    m_registry.setFallback(Scenario::notFound());
}

void FindNamesTest::cleanupTestCase()
{
    QVERIFY(m_registry.stop());
}

std::unique_ptr<RegistryChecker> FindNamesTest::makeChecker()
{
    auto table = Bootstrap::parse(m_registry.bootstrapFor({"test", "other"}));
    CheckerSettings settings;
    // DNS at a loopback address where none listens, WHOIS at a closed port: nothing leaves
    // the machine.
    settings.dnsServer = QHostAddress::LocalHost;
    settings.whoisServers = std::make_shared<const WhoisServers>(
        *WhoisServers::parse(R"({"whoisonly": {"whois": "127.0.0.1:9"}})"));
    return std::make_unique<RegistryChecker>(*table, *m_client, settings);
}

// The pattern, and the two extensions of the local registry in place of the common ones.
void FindNamesTest::choose(FindNamesWindow& window, const QString& pattern)
{
    for (QCheckBox* box : window.findChildren<QCheckBox*>())
        if (box->objectName().startsWith(QLatin1String("extension ")))
            box->setChecked(false);
    window.findChild<QLineEdit*>("moreExtensions")->setText(QStringLiteral("test, .other"));
    window.findChild<QLineEdit*>("pattern")->setText(pattern);
}

void FindNamesTest::fillsTheTable()
{
    const auto checker = makeChecker();
    FindNamesWindow window(checker.get(), m_dialogs);
    window.show();
    choose(window, QStringLiteral("fast{a-b}{2}"));
    QCOMPARE(window.extensions(), (QStringList{"test", "other"}));
    QCOMPARE(window.findChild<QLabel*>("count")->text(),
             QStringLiteral("4 names under 2 extensions: 8 domains."));
    QSignalSpy finished(&window, &FindNamesWindow::finished);
    QTest::mouseClick(window.findChild<QPushButton*>("start"), Qt::LeftButton);
    QVERIFY(finished.wait(60000));

    QStringList found;
    for (const TableRow& row : window.rows())
        found << row.domain + QLatin1Char(' ') + row.verdict + QLatin1Char(' ') + row.expires;
    found.sort();
    QCOMPARE(found,
             (QStringList{"fastaa.other not registered ", "fastaa.test not registered ",
                          "fastab.other not registered ", "fastab.test registered 2027-03-01",
                          "fastba.other registered 2028-01-02", "fastba.test not registered ",
                          "fastbb.other not registered ", "fastbb.test not registered "}));
    auto* table = window.findChild<QTableView*>("table");
    QTRY_COMPARE(table->model()->rowCount(), 8);
    QCOMPARE(table->model()->headerData(ResultRowsModel::Note, Qt::Horizontal).toString(),
             QStringLiteral("Source"));
    QCOMPARE(table->model()->index(0, ResultRowsModel::Note).data().toString(),
             QStringLiteral("rdap"));
    QVERIFY(window.findChild<QLabel*>("status")->text().startsWith(
        QStringLiteral("Done: 8 of 8 domains checked")));

    window.findChild<QCheckBox*>("freeOnly")->setChecked(true);
    QCOMPARE(table->model()->rowCount(), 6);
    window.copyShown();
    const QString copied = QGuiApplication::clipboard()->text();
    QVERIFY(!copied.contains(QLatin1String("fastab.test")));
    QVERIFY(copied.contains(QLatin1String("fastbb.test")));
    QString problem;
    const QString saved = m_dir.filePath("found.csv");
    QVERIFY2(window.saveTo(saved, false, &problem), qPrintable(problem));
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().count("\n"), 7); // the header and the six free rows
    // A folder that is not there: nothing written, and the message says where and why.
    const QString nowhere = m_dir.filePath("missing/found.json");
    QVERIFY(!window.saveTo(nowhere, true, &problem));
    QVERIFY2(
        problem.startsWith(QStringLiteral("The domains could not be saved to \"found.json\": ")),
        qPrintable(problem));
    QVERIFY(!QFileInfo::exists(nowhere));
}

void FindNamesTest::heldZonesSettleWhatTheyList()
{
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", dataHome); });
    qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toLocal8Bit());
    // The local registry would call fastaa.test free: the zone says it is delegated.
    const QString file = m_dir.filePath(QStringLiteral("test.zone"));
    QFile zoneFile(file);
    QVERIFY(zoneFile.open(QIODevice::WriteOnly));
    zoneFile.write("test.\t900\tin\tsoa\ta.nic. h.nic. 2026121900 1 1 1 1\n"
                   "test.\t172800\tin\tns\ta.nic.\n"
                   "fastaa.test.\t172800\tin\tns\tns1.h.net.\n");
    zoneFile.close();
    zone::ImportReport report;
    std::string error;
    QVERIFY2(zone::importZoneFile(zone::zonesFolder(), file.toStdString(), {}, report, &error),
             error.c_str());

    const auto checker = makeChecker();
    FindNamesWindow window(checker.get(), m_dialogs);
    window.show();
    choose(window, QStringLiteral("fast{a-b}{2}"));
    const std::size_t askedBefore = m_registry.requests().size();
    QSignalSpy finished(&window, &FindNamesWindow::finished);
    QTest::mouseClick(window.findChild<QPushButton*>("start"), Qt::LeftButton);
    QVERIFY(finished.wait(60000));

    QCOMPARE(window.rows().size(), 8);
    auto* table = window.findChild<QTableView*>("table");
    QTRY_COMPARE(table->model()->rowCount(), 8);
    QStringList settled;
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        const QString source = table->model()->index(row, ResultRowsModel::Note).data().toString();
        if (source == QLatin1String("zone"))
            settled << table->model()->index(row, ResultRowsModel::Domain).data().toString() +
                           QLatin1Char(' ') +
                           table->model()->index(row, ResultRowsModel::Verdict).data().toString();
    }
    QCOMPARE(settled, QStringList{QStringLiteral("fastaa.test registered")});
    const QString status = window.findChild<QLabel*>("status")->text();
    QVERIFY2(status.startsWith(QStringLiteral("Done: 8 of 8 domains checked")), qPrintable(status));
    QVERIFY2(status.contains(QStringLiteral("1 settled by zones, 7 asked")), qPrintable(status));
    const std::vector<LoggedRequest> requests = m_registry.requests();
    QCOMPARE(requests.size() - askedBefore, std::size_t(7));
    for (std::size_t i = askedBefore; i < requests.size(); ++i)
        QVERIFY(requests[i].domain != "fastaa.test");
    // The zone's date goes with the verdict, as the command line gives it.
    for (const TableRow& row : window.rows())
        if (row.domain == QLatin1String("fastaa.test")) {
            QVERIFY(row.result);
            QCOMPARE(row.result->record.asked, QStringLiteral("zone://test/2026-12-19"));
        }
}

void FindNamesTest::stopStops()
{
    const auto checker = makeChecker();
    FindNamesWindow window(checker.get(), m_dialogs);
    window.show();
    choose(window, QStringLiteral("{a-z}{3}x"));
    QSignalSpy finished(&window, &FindNamesWindow::finished);
    window.start();
    QVERIFY(window.running());
    QTRY_VERIFY_WITH_TIMEOUT(!window.rows().isEmpty(), 60000);
    QTest::mouseClick(window.findChild<QPushButton*>("stop"), Qt::LeftButton);
    QVERIFY(!window.running());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(checker->pending(), 0);
    const qsizetype rows = window.rows().size();
    QVERIFY(rows < 2 * 26 * 26 * 26);
    // Answers still on their way are dropped: the table stays as it was.
    QTest::qWait(300);
    QCOMPARE(window.rows().size(), rows);
    QVERIFY(window.findChild<QLabel*>("status")->text().startsWith(QStringLiteral("Stopped: ")));
    QVERIFY(window.findChild<QPushButton*>("start")->isEnabled());
}

void FindNamesTest::searchPricesAsksTheMainWindow()
{
    frmHTTP main(*m_client, m_opener, builtInStorefront(), &m_dialogs);
    main.setRegistryChecker(makeChecker());
    main.show();
    main.showFindNames(QStringLiteral("fast{a-a}{2}"));
    FindNamesWindow& window = main.findNames();
    QVERIFY(window.isVisible());
    choose(window, QStringLiteral("fast{a-a}{2}"));
    QSignalSpy finished(&window, &FindNamesWindow::finished);
    window.start();
    QVERIFY(finished.wait(60000));
    auto* table = window.findChild<QTableView*>("table");
    QTRY_COMPARE(table->model()->rowCount(), 2);
    table->selectRow(0);
    QSignalSpy started(&main, &frmHTTP::searchStarted);
    QTest::mouseClick(window.findChild<QPushButton*>("searchPrices"), Qt::LeftButton);
    QCOMPARE(main.findChild<QLineEdit*>("txtDomainName")->text(), QStringLiteral("fastaa"));
    QTRY_COMPARE(started.size(), 1);
    QCOMPARE(started.first().first().toString(), QStringLiteral("fastaa"));
}

void FindNamesTest::aResultsMenuOpensItWithThatName()
{
    frmHTTP main(*m_client, m_opener, builtInStorefront(), &m_dialogs);
    offerFindNamesInResultMenus(main);
    QMenu menu;
    emit main.resultMenuAboutToShow(&menu, QStringLiteral("fastcars.com"));
    auto* entry = menu.findChild<QAction*>(QStringLiteral("findNames"));
    QVERIFY(entry);
    QCOMPARE(entry->text(), QStringLiteral("&Find Names Like This..."));
    entry->trigger();
    QVERIFY(main.findNames().isVisible());
    QCOMPARE(main.findNames().findChild<QLineEdit*>("pattern")->text(),
             QStringLiteral("fastcars-?{suffix}"));
}

QTEST_MAIN(FindNamesTest)
#include "tst_find_names.moc"
