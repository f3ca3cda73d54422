// The command line's batch in-process: what waits to be told stays bounded by bytes when
// the first name stalls, and by count when the registries fall behind; the storefront is
// given up after names in a row that could not reach it. Real loopback TLS against the
// local storefront and registry.
#include "cli/batch_runner.h"
#include "net/https_client.h"
#include "registry/local_registry.h"
#include "registry/registry_checker.h"
#include "storefront/local_storefront.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vellinor;
using namespace vellinor::storefront;

namespace {

std::vector<std::string> numberedNames(int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(QStringLiteral("heldname%1").arg(i, 3, 10, QLatin1Char('0')).toStdString());
    return names;
}

} // namespace

class TestBatchRunner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void stalledFirstNameHoldsBoundedBytes();
    void registriesFallingBehindHoldTheSearches();
    void unreachableStorefrontIsGivenUp();

private:
    BatchSettings settings() const;

    QTemporaryDir m_dir;
    LocalStorefront m_store;
    HttpsClient m_client;
};

void TestBatchRunner::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_store.start());
    const QString ca = m_dir.filePath(QStringLiteral("ca.pem"));
    QVERIFY(m_store.writeAuthorityFile(ca));
    QVERIFY(m_client.addCaFile(ca));
}

BatchSettings TestBatchRunner::settings() const
{
    BatchSettings settings;
    settings.storefront = builtInStorefront();
    settings.storefront.host = m_store.hostAndPort().toStdString();
    settings.jobs = 2;
    return settings;
}

// The first name never gets an answer; the others bring pages of many results. The batch
// takes no new name while the reports waiting behind the first pass the bound.
void TestBatchRunner::stalledFirstNameHoldsBoundedBytes()
{
    const Handler standard = storefrontHandler();
    m_store.setHandler([standard](const Request& request) {
        const QByteArray name = request.queryItem("domainToCheck").value_or("");
        if (name.startsWith("heldname000")) {
            Reply reply = standard(request);
            reply.fault = Reply::Fault::Silent;
            return reply;
        }
        const std::string label = name.left(name.indexOf('.')).toStdString();
        return Reply::html(QByteArray::fromStdString(
            request.queryItem("ci") == "570" ? sizedMainResultPage(label, Currency::USD, 256 * 1024)
                                             : sizedSuggestionPage(label, Currency::USD, 4096)));
    });
    m_store.clearRequests();

    BatchSettings batch = settings();
    batch.heldBytesBound = 512 * 1024;
    std::string problem;
    const auto names = NameSource::open(numberedNames(60), {}, &problem);
    QVERIFY(names);
    BatchRunner runner(m_client, nullptr, batch, *names);
    int startedOverBound = 0;
    connect(&runner, &BatchRunner::sessionStarting, this,
            [&] { startedOverBound += runner.heldBytes() > batch.heldBytesBound ? 1 : 0; });
    QSignalSpy searched(&runner, &BatchRunner::searched);
    QSignalSpy finished(&runner, &BatchRunner::finished);
    runner.start();

    // The reports behind the first name pass the bound, and then no name starts.
    QTRY_VERIFY_WITH_TIMEOUT(runner.heldBytes() > batch.heldBytesBound, 60000);
    QVERIFY(runner.waiting() < 60);
    QCOMPARE(startedOverBound, 0);
    QVERIFY(searched.isEmpty()); // the first name holds the order
    runner.abort();
    QVERIFY(finished.wait(60000) || !finished.isEmpty());
    QCOMPARE(finished.constFirst().constFirst().toBool(), true);
}

// The registries answer slowly: the searches stop once as many names as the batch holds
// wait for their checks, so memory stays flat for any length of list.
void TestBatchRunner::registriesFallingBehindHoldTheSearches()
{
    m_store.setHandler(storefrontHandler());
    m_store.clearRequests();
    registry::LocalRegistry local;
    QVERIFY(local.start());
    registry::Scenario slow;
    slow.delay = std::chrono::milliseconds(120000);
    local.setFallback(slow);
    auto bootstrap = registry::Bootstrap::parse(local.bootstrapFor(
        {"com", "net", "org", "info", "biz", "us", "uk", "ca", "de", "eu", "au", "mx"}));
    QVERIFY(bootstrap);
    QVERIFY(local.writeAuthorityFile(m_dir.filePath(QStringLiteral("registry.pem"))));
    HttpsClient registryClient;
    QVERIFY(registryClient.addCaFile(m_dir.filePath(QStringLiteral("registry.pem"))));
    registry::CheckerSettings checkerSettings;
    checkerSettings.requestTimeoutMs = 120000;
    registry::RegistryChecker checker(*bootstrap, registryClient, checkerSettings);

    std::string problem;
    const auto names = NameSource::open(numberedNames(300), {}, &problem);
    QVERIFY(names);
    BatchRunner runner(m_client, &checker, settings(), *names);
    std::size_t mostWaiting = 0;
    connect(&runner, &BatchRunner::sessionStarting, this,
            [&] { mostWaiting = std::max(mostWaiting, runner.waiting()); });
    QSignalSpy finished(&runner, &BatchRunner::finished);
    runner.start();

    // As many names as the batch holds are searched, and wait for their verdicts.
    const std::size_t bound = runner.waitingBound();
    QTRY_COMPARE_WITH_TIMEOUT(m_store.requests().size(), 2 * bound, 60000);
    QVERIFY(checker.pending() > 0);
    QCOMPARE(mostWaiting, bound);
    QVERIFY(bound < 300);
    runner.abort();
    QVERIFY(finished.wait(60000) || !finished.isEmpty());
    checker.cancelAll();
    QVERIFY(local.stop());
}

// A storefront that refuses every connection is asked about five names in a row, then
// no more: the names after them are told failed at once, not asked.
void TestBatchRunner::unreachableStorefrontIsGivenUp()
{
    LocalStorefront closed;
    QVERIFY(closed.start());
    BatchSettings batch = settings();
    batch.storefront.host = closed.hostAndPort().toStdString();
    batch.jobs = 1;
    QVERIFY(closed.stop());

    std::string problem;
    const auto names = NameSource::open(numberedNames(12), {}, &problem);
    QVERIFY(names);
    BatchRunner runner(m_client, nullptr, batch, *names);
    QSignalSpy searched(&runner, &BatchRunner::searched);
    QSignalSpy givenUp(&runner, &BatchRunner::storefrontGivenUp);
    QSignalSpy started(&runner, &BatchRunner::sessionStarting);
    QSignalSpy finished(&runner, &BatchRunner::finished);
    runner.start();
    QVERIFY(finished.wait(120000) || !finished.isEmpty());

    QCOMPARE(started.size(), 5);
    QCOMPARE(givenUp.size(), 1);
    QVERIFY(givenUp.constFirst().constFirst().value<std::string>().find("5 names in a row") !=
            std::string::npos);
    QCOMPARE(searched.size(), 12);
    for (int i = 0; i < searched.size(); ++i) {
        const auto report = searched.at(i).constFirst().value<SessionReport>();
        QCOMPARE(report.name, numberedNames(12)[std::size_t(i)]);
        QCOMPARE(report.search.status(), std::string_view("failed"));
        QCOMPARE(report.search.errorKinds.size(), std::size_t(1));
        QCOMPARE(report.search.errorKinds.front(),
                 i < 5 ? FetchError::Refused : FetchError::NotAsked);
    }
}

QTEST_GUILESS_MAIN(TestBatchRunner)
#include "tst_batch_runner.moc"
