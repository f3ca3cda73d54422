// A name's search session: the domains its answer gives the registries, and the order of
// what it reports, against the local storefront and registry over loopback TLS.
#include "net/https_client.h"
#include "registry/local_registry.h"
#include "registry/registry_checker.h"
#include "session/search_session.h"
#include "storefront/local_storefront.h"
#include "support/tree_of_captions.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vellinor;
using Tree = CheckedDomain::Tree;

Q_DECLARE_METATYPE(std::vector<CheckedDomain>)

class TestSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void domainsOfAReport_data();
    void domainsOfAReport();
    void searchThenVerdicts();
    void cancelDuringTheChecksTellsNoMore();
    void withoutAStorefrontTheNameIsCheckedUnderExtensions();
    void startNeverFinishesInsideItself();

private:
    std::unique_ptr<registry::RegistryChecker> checker();

    QTemporaryDir m_dir;
    storefront::LocalStorefront m_store;
    registry::LocalRegistry m_registry;
    HttpsClient m_client;
};

void TestSession::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_store.start());
    QVERIFY(m_registry.start());
    QFile both(m_dir.filePath("both.pem"));
    QVERIFY(both.open(QIODevice::WriteOnly));
    both.write(m_registry.authorityPem() + m_store.authority().toPem());
    both.close();
    QVERIFY(m_client.addCaFile(m_dir.filePath("both.pem")));
    m_registry.setFallback(registry::Scenario::notFound());
    m_registry.setScenario("fastcars2009.com",
                           registry::Scenario::registered("2027-03-01T00:00:00Z", {}));
}

void TestSession::cleanupTestCase()
{
    QVERIFY(m_store.stop());
    QVERIFY(m_registry.stop());
}

std::unique_ptr<registry::RegistryChecker> TestSession::checker()
{
    auto bootstrap = registry::Bootstrap::parse(m_registry.bootstrapFor({"com", "net", "org"}));
    return std::make_unique<registry::RegistryChecker>(*bootstrap, m_client);
}

void TestSession::domainsOfAReport_data()
{
    QTest::addColumn<std::vector<std::string>>("common");
    QTest::addColumn<std::string>("commonNotice");
    QTest::addColumn<std::vector<std::string>>("international");
    QTest::addColumn<std::vector<CheckedDomain>>("expected");

    QTest::newRow("offered and back-order results, in tree order")
        << std::vector<std::string>{"fast.com - $9.99",
                                    "fast.net- Already taken backorder ?: 18.99"}
        << std::string() << std::vector<std::string>{"fast.co.uk - $7.99"}
        << std::vector<CheckedDomain>{{Tree::Common, 0, "fast.com", true},
                                      {Tree::Common, 1, "fast.net", false},
                                      {Tree::International, 0, "fast.co.uk", true}};
    QTest::newRow("the storefront's fallback names no domain")
        << std::vector<std::string>{"No available domains found"} << std::string()
        << std::vector<std::string>{"fast.de - \x80"
                                    "9.49"}
        << std::vector<CheckedDomain>{{Tree::International, 0, "fast.de", true}};
    QTest::newRow("a tree with a notice gives none")
        << std::vector<std::string>{} << std::string("No answer from the storefront")
        << std::vector<std::string>{} << std::vector<CheckedDomain>{};
}

void TestSession::domainsOfAReport()
{
    QFETCH(std::vector<std::string>, common);
    QFETCH(std::string, commonNotice);
    QFETCH(std::vector<std::string>, international);
    QFETCH(std::vector<CheckedDomain>, expected);
    SearchReport report;
    report.main.common = testing::treeOfCaptions("Common Domains", common, commonNotice);
    report.main.international = testing::treeOfCaptions("International Domains", international);
    report.main.premium = testing::treeOfCaptions("Premium Domains", {"fastcars.tv - $1,899.00"});
    QVERIFY(domainsToCheck(report) == expected);
}

// The trees come first, then the end of the storefront's part, then the domains asked
// about and one verdict each, then the whole report once.
void TestSession::searchThenVerdicts()
{
    StorefrontSettings settings = builtInStorefront();
    settings.host = m_store.hostAndPort().toStdString();
    PageFetch fetch(m_client, settings);
    const auto registry = checker();
    SearchSession session(&fetch, registry.get(), "fastcars2009", {});
    QStringList order;
    connect(&session, &SearchSession::mainPageRead, this, [&] { order << "main"; });
    connect(&session, &SearchSession::suggestionPageRead, this, [&] { order << "smart"; });
    connect(&session, &SearchSession::searchEnded, this, [&] {
        order << "ended";
        QVERIFY(!fetch.bCapturing());
    });
    connect(&session, &SearchSession::checksStarted, this, [&] { order << "checks"; });
    connect(&session, &SearchSession::verdict, this, [&] {
        if (order.last() != "verdict")
            order << "verdict";
    });
    QSignalSpy finished(&session, &SearchSession::finished);
    session.start();
    QVERIFY(finished.wait(60000));
    QCOMPARE(order, (QStringList{"main", "smart", "ended", "checks", "verdict"}));
    const SessionReport& report = session.report();
    QCOMPARE(report.search.status(), std::string_view("complete"));
    QCOMPARE(report.verdicts.size(), report.checked.size());
    QCOMPARE(report.checked.front().domain, std::string("fastcars2009.com"));
    QCOMPARE(report.verdicts.front().verdict, registry::Verdict::Registered);
    QCOMPARE(report.verdicts.front().domain, QStringLiteral("fastcars2009.com"));
    // Verdicts attach to the rows by domain.
    const registry::RegistryResult* verdict = report.verdictFor("fastcars2009.com");
    QVERIFY(verdict && verdict->verdict == registry::Verdict::Registered);
    const std::vector<ResultRow> rows = report.rows();
    QVERIFY(std::any_of(rows.begin(), rows.end(), [](const ResultRow& row) {
        return row.tree == RowTree::Common && row.domain == "fastcars2009.com" &&
               row.caption == "fastcars2009.com - 11.99" && row.price == "11.99";
    }));
    // Extensions without a service in this bootstrap still get a verdict of their own.
    for (const registry::RegistryResult& verdict : report.verdicts)
        QVERIFY(!verdict.domain.isEmpty());
    QCOMPARE(finished.size(), 1);
}

void TestSession::cancelDuringTheChecksTellsNoMore()
{
    registry::Scenario slow = registry::Scenario::notFound();
    slow.delay = std::chrono::milliseconds(600000);
    m_registry.setScenario("slowsession.com", slow);
    StorefrontSettings settings = builtInStorefront();
    settings.host = m_store.hostAndPort().toStdString();
    PageFetch fetch(m_client, settings);
    const auto registry = checker();
    SearchSession session(&fetch, registry.get(), "slowsession", {});
    QSignalSpy verdicts(&session, &SearchSession::verdict);
    QSignalSpy finished(&session, &SearchSession::finished);
    m_registry.clearRequests();
    session.start();
    QTRY_VERIFY_WITH_TIMEOUT(!m_registry.requests().empty(), 60000);
    QVERIFY(finished.isEmpty());
    session.cancel();
    QCOMPARE(finished.size(), 1);
    QVERIFY(session.report().cancelled);
    // The checks still due are dropped at the checker too: it falls idle with no verdict
    // told for them.
    QTRY_COMPARE_WITH_TIMEOUT(registry->pending(), 0, 60000);
    QCOMPARE(finished.size(), 1);
    m_registry.setScenario("slowsession.com", registry::Scenario::notFound());
}

void TestSession::withoutAStorefrontTheNameIsCheckedUnderExtensions()
{
    StorefrontSettings settings = builtInStorefront();
    settings.host = "storefront.vellinor.example";
    PageFetch fetch(m_client, settings);
    const auto registry = checker();
    SearchSession::Options options;
    options.extensions = {"com", "net"};
    SearchSession session(&fetch, registry.get(), "fastcars2009", options);
    QSignalSpy checks(&session, &SearchSession::checksStarted);
    QSignalSpy finished(&session, &SearchSession::finished);
    m_store.clearRequests();
    session.start();
    QVERIFY(!finished.isEmpty() || finished.wait(60000));
    const SessionReport& report = session.report();
    QVERIFY(report.search.noStorefront);
    QCOMPARE(report.search.errorKinds, std::vector<FetchError>{FetchError::NoStorefront});
    QVERIFY(report.checked == domainsUnder("fastcars2009", {"com", "net"}));
    QCOMPARE(report.verdicts[0].verdict, registry::Verdict::Registered);
    QCOMPARE(report.verdicts[1].verdict, registry::Verdict::NotRegistered);
    QVERIFY(m_store.requests().empty());
    QCOMPARE(checks.size(), 1);
}

// What is known at once still comes from the event loop: no receiver hears of the end
// before start() has returned.
void TestSession::startNeverFinishesInsideItself()
{
    StorefrontSettings settings = builtInStorefront();
    settings.host = "storefront.vellinor.example";
    PageFetch fetch(m_client, settings);
    SearchJob job(fetch, "fastcars2009");
    QSignalSpy jobFinished(&job, &SearchJob::finished);
    job.start();
    QVERIFY(jobFinished.isEmpty());
    QVERIFY(jobFinished.wait(60000));
    QVERIFY(job.report().noStorefront);

    SearchSession::Options options;
    options.askStorefront = false;
    SearchSession session(nullptr, nullptr, "fastcars2009", options);
    QSignalSpy ended(&session, &SearchSession::searchEnded);
    QSignalSpy finished(&session, &SearchSession::finished);
    session.start();
    QVERIFY(ended.isEmpty() && finished.isEmpty());
    QVERIFY(finished.wait(60000));
    QCOMPARE(ended.size(), 1);
    QCOMPARE(finished.size(), 1);
}

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
