// The registry check over real loopback TLS: local registries answering from scenario
// tables, a local DNS server where one can listen, and the checker on the network layer.
#include "net/https_client.h"
#include "registry/bootstrap_store.h"
#include "registry/local_dns.h"
#include "registry/local_registry.h"
#include "registry/local_whois.h"
#include "registry/pacing.h"
#include "registry/registry_checker.h"
#include "support/rdap_record.h"
#include "support/tinyproxy_process.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace vellinor;
using namespace vellinor::registry;
using Kind = Scenario::Kind;

class RegistryCheckTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void dnsWithoutAnAnswerIsNoDelegation();

    void verdicts_data();
    void verdicts();
    void confirmations_data();
    void confirmations();
    void recordOfARegisteredName();
    void confirmingComesBeforeTheVerdict();
    void noPathWithoutAClear404IsNotRegistered();
    void nothingOfTheStorefrontReachesTheRegistry();
    void retryAfterIsNeverViolated();
    void startsAreSpacedPerHost();
    void idnNamesArriveInAceForm();
    void httpBaseUrlsAreNeverContacted();
    void throughTheProxy();
    void cancelledChecksTellNothing();
    void searchChecksGoAheadOfBackgroundOnes();
    void aLongWaitEndsOnlyItsRegistrysChecks();
    void bootstrapRefresh();
    void bootstrapRefreshCutOffIsTriedAgain();
    void namedBootstrapFile();

private:
    // Runs the checker over domains and returns their results in order.
    std::vector<RegistryResult> run(const QStringList& domains, CheckerSettings settings = {},
                                    HttpsClient* client = nullptr);
    CheckerSettings settings() const;
    std::vector<LoggedRequest> allRequests() const;

    QTemporaryDir m_dir;
    LocalRegistry m_first;
    LocalRegistry m_second;
    LocalRegistry m_untrusted;
    LocalDns m_dns{QHostAddress(QHostAddress::LocalHost), 0}; // a port of its own
    LocalWhois m_whois;
    std::shared_ptr<const WhoisServers> m_whoisServers;
    bool m_dnsRunning = false;
    HttpsClient m_client; // trusts the first and the second registry
    Bootstrap m_bootstrap;
    quint16 m_closedPort = 0;
    std::vector<std::pair<QString, Scenario>> m_rows; // scenarios set on the first registry
};

void RegistryCheckTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_first.start());
    QVERIFY(m_second.start());
    QVERIFY(m_untrusted.start());
    QVERIFY(m_first.writeAuthorityFile(m_dir.filePath("first.pem")));
    QVERIFY(m_second.writeAuthorityFile(m_dir.filePath("second.pem")));
    QVERIFY(m_client.addCaFile(m_dir.filePath("first.pem")));
    QVERIFY(m_client.addCaFile(m_dir.filePath("second.pem")));
    m_closedPort = testing::closedLoopbackPort();
    m_dnsRunning = m_dns.start();
    m_dns.addDelegation("delegated.nordap");
    m_dns.setReply("other-owner.nordap", LocalDns::Reply::OtherOwner);
    m_dns.setReply("alias.nordap", LocalDns::Reply::Cname);
    m_dns.setReply("servfail.nordap", LocalDns::Reply::ServerFailure);
    m_dns.setReply("refused.nordap", LocalDns::Reply::Refused);
    m_dns.setReply("silent.nordap", LocalDns::Reply::Silent);
    m_dns.setReply("garbage.nordap", LocalDns::Reply::Garbage);

    QVERIFY(m_whois.start());
    m_whois.setScenario("free.whois", WhoisScenario::Free);
    m_whois.setScenario("taken.whois", WhoisScenario::Registered);
    m_whois.setScenario("busy.whois", WhoisScenario::RateLimited);
    m_whois.setScenario("silent.whois", WhoisScenario::Silent);
    m_whois.setScenario("endless.whois", WhoisScenario::Endless);
    m_whois.setScenario("latin.whois", WhoisScenario::Latin1);
    m_whois.setScenario("open.whois", WhoisScenario::KeptOpen);
    m_whois.setScenario("xn--strae-oqa.whois", WhoisScenario::Registered);
    m_whois.setScenario("strasse.whois", WhoisScenario::Free);
    std::optional<WhoisServers> whoisTable;
    QByteArray whoisFile = m_whois.serversFileFor({"whois"});
    whoisFile.chop(whoisFile.size() - whoisFile.lastIndexOf('}'));
    whoisFile +=
        QStringLiteral(R"(, "closed": {"whois": "127.0.0.1:%1"}, "nohint": {"whois": "%2"}})")
            .arg(m_closedPort)
            .arg(m_whois.hostAndPort())
            .toLatin1();
    whoisTable = WhoisServers::parse(whoisFile);
    QVERIFY2(whoisTable, whoisFile.constData());
    m_whoisServers = std::make_shared<const WhoisServers>(*whoisTable);

    const QByteArray bootstrap = LocalRegistry::bootstrapFile({
        {{"test"}, {QString::fromLatin1(m_first.baseUrl())}},
        {{"second"}, {QString::fromLatin1(m_second.baseUrl())}},
        {{"plain"}, {QStringLiteral("http://127.0.0.1:%1/rdap/").arg(m_first.port())}},
        {{"down"}, {QStringLiteral("https://127.0.0.1:%1/rdap/").arg(m_closedPort)}},
        {{"badtls"}, {QString::fromLatin1(m_untrusted.baseUrl())}},
    });
    auto table = Bootstrap::parse(bootstrap);
    QVERIFY(table);
    m_bootstrap = *table;

    const Scenario registered =
        Scenario::registered("2027-03-01T04:00:00Z", {"client transfer prohibited"});
    m_first.setScenario("free.test", Scenario::notFound());
    m_first.setScenario("taken.test", registered);
    m_first.setScenario("moved-free.test", Scenario::redirect(m_second.baseUrl()));
    m_second.setScenario("moved-free.test", Scenario::notFound());
    m_first.setScenario("moved-taken.test", Scenario::redirect(m_second.baseUrl()));
    m_second.setScenario("moved-taken.test", registered);
    m_first.setScenario("moved-away.test", Scenario::redirect(m_second.baseUrl()));
    m_second.setScenario("moved-away.test", Scenario::of(Kind::Unavailable));
    m_first.setScenario("loop.test", Scenario::redirect(m_first.baseUrl()));
    Scenario elsewhere = Scenario::redirect(m_second.baseUrl());
    elsewhere.redirectName = "notfound-zzz.test";
    m_first.setScenario("fastcars.test", elsewhere);
    m_second.setScenario("notfound-zzz.test", Scenario::notFound());
    m_first.setScenario(
        "downgrade.test",
        Scenario::redirect("http://127.0.0.1:" + QByteArray::number(m_second.port()) + "/rdap/"));
    m_first.setScenario("busy-then-free.test", Scenario::busy(1, 429, "1", Scenario::notFound()));
    m_first.setScenario("busy-no-wait.test", Scenario::busy(2, 429, {}, registered));
    m_first.setScenario("busy-date.test",
                        Scenario::busy(1, 503,
                                       QLocale::c()
                                               .toString(QDateTime::currentDateTimeUtc().addSecs(2),
                                                         "ddd, dd MMM yyyy hh:mm:ss")
                                               .toLatin1() +
                                           " GMT",
                                       Scenario::notFound()));
    m_first.setScenario("wait-too-long.test", Scenario::busy(1, 429, "120", Scenario::notFound()));
    m_first.setScenario("always-busy.test", Scenario::busy(100, 429, "0", Scenario::notFound()));
    m_first.setScenario("down-for-good.test", Scenario::of(Kind::Unavailable));
    m_first.setScenario("malformed.test", Scenario::of(Kind::Malformed));
    m_first.setScenario("entity.test", Scenario::of(Kind::OtherClass));
    // Slower than any time-out: the answer never comes while a test runs.
    Scenario slow = Scenario::notFound();
    slow.delay = std::chrono::milliseconds(600000);
    m_first.setScenario("slow.test", slow);
    m_first.setScenario("xn--caf-dma.test", registered);
    m_first.setFallback(Scenario::notFound());
}

void RegistryCheckTest::cleanupTestCase()
{
    QVERIFY(m_first.stop());
    QVERIFY(m_second.stop());
    QVERIFY(m_untrusted.stop());
}

CheckerSettings RegistryCheckTest::settings() const
{
    CheckerSettings s;
    // The local DNS server on a port of its own, so that no question leaves the machine and
    // no other run's server answers in its place.
    s.dnsServer = m_dns.address();
    s.dnsPort = m_dns.port();
    // The product's request time-out: only the slow scenario, which never answers, meets it.
    s.whoisServers = m_whoisServers;
    return s;
}

std::vector<RegistryResult> RegistryCheckTest::run(const QStringList& domains,
                                                   CheckerSettings checkerSettings,
                                                   HttpsClient* client)
{
    RegistryChecker checker(m_bootstrap, client ? *client : m_client, std::move(checkerSettings));
    QHash<int, RegistryResult> results;
    QList<int> ids;
    connect(&checker, &RegistryChecker::checked, this, [&](int id, const RegistryResult& result) {
        if (results.contains(id))
            QTest::qFail("a check told twice", __FILE__, __LINE__);
        results.insert(id, result);
    });
    QSignalSpy done(&checker, &RegistryChecker::allChecked);
    for (const QString& domain : domains)
        ids.append(checker.check(domain));
    if (!done.wait(300000)) {
        qWarning("the checks did not end");
        for (int i = 0; i < ids.size(); ++i)
            if (!results.contains(ids[i]))
                qWarning() << "no result for" << domains[i];
    }
    std::vector<RegistryResult> ordered;
    for (int id : ids)
        ordered.push_back(results.value(id));
    return ordered;
}

std::vector<LoggedRequest> RegistryCheckTest::allRequests() const
{
    std::vector<LoggedRequest> all = m_first.requests();
    for (const LoggedRequest& r : m_second.requests())
        all.push_back(r);
    for (const LoggedRequest& r : m_untrusted.requests())
        all.push_back(r);
    return all;
}

void RegistryCheckTest::verdicts_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("expires");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("reason"); // a piece of the reason
    QTest::addColumn<bool>("needsDns");

    QTest::newRow("404 from the registry") << "free.test"
                                           << "not registered"
                                           << ""
                                           << "rdap"
                                           << "" << false;
    QTest::newRow("domain object with events and status") << "taken.test"
                                                          << "registered"
                                                          << "2027-03-01"
                                                          << "rdap"
                                                          << "" << false;
    QTest::newRow("name in capitals") << "TAKEN.test"
                                      << "registered"
                                      << "2027-03-01"
                                      << "rdap"
                                      << "" << false;
    QTest::newRow("redirect to a second host that answers 404") << "moved-free.test"
                                                                << "not registered"
                                                                << ""
                                                                << "rdap"
                                                                << "" << false;
    QTest::newRow("redirect to a second host that answers a domain") << "moved-taken.test"
                                                                     << "registered"
                                                                     << "2027-03-01"
                                                                     << "rdap"
                                                                     << "" << false;
    QTest::newRow("redirect to a second host that answers 503") << "moved-away.test"
                                                                << "unknown"
                                                                << ""
                                                                << "rdap"
                                                                << "status 503" << false;
    QTest::newRow("redirect to another name that answers 404") << "fastcars.test"
                                                               << "unknown"
                                                               << ""
                                                               << "rdap"
                                                               << "another domain" << false;
    QTest::newRow("redirect loop") << "loop.test"
                                   << "unknown"
                                   << ""
                                   << ""
                                   << "too many redirects" << false;
    QTest::newRow("redirect to plain http") << "downgrade.test"
                                            << "unknown"
                                            << ""
                                            << ""
                                            << "not https" << false;
    QTest::newRow("429 with Retry-After, then 404") << "busy-then-free.test"
                                                    << "not registered"
                                                    << ""
                                                    << "rdap"
                                                    << "" << false;
    QTest::newRow("429 twice without Retry-After, then a domain") << "busy-no-wait.test"
                                                                  << "registered"
                                                                  << "2027-03-01"
                                                                  << "rdap"
                                                                  << "" << false;
    QTest::newRow("503 with an HTTP date, then 404") << "busy-date.test"
                                                     << "not registered"
                                                     << ""
                                                     << "rdap"
                                                     << "" << false;
    QTest::newRow("429 asking to wait longer than a minute")
        << "wait-too-long.test"
        << "unknown"
        << ""
        << ""
        << "asked to wait 120 seconds" << false;
    QTest::newRow("429 beyond the retries") << "always-busy.test"
                                            << "unknown"
                                            << ""
                                            << "rdap"
                                            << "429 after 3 retries" << false;
    QTest::newRow("503 beyond the retries") << "down-for-good.test"
                                            << "unknown"
                                            << ""
                                            << "rdap"
                                            << "503 after 3 retries" << false;
    QTest::newRow("malformed JSON") << "malformed.test"
                                    << "unknown"
                                    << ""
                                    << "rdap"
                                    << "not an RDAP domain object" << false;
    QTest::newRow("object of another class") << "entity.test"
                                             << "unknown"
                                             << ""
                                             << "rdap"
                                             << "not an RDAP domain object" << false;
    QTest::newRow("answer slower than the time-out") << "slow.test"
                                                     << "unknown"
                                                     << ""
                                                     << ""
                                                     << "did not answer" << false;
    QTest::newRow("registry refuses the connection") << "name.down"
                                                     << "unknown"
                                                     << ""
                                                     << ""
                                                     << "refused the connection" << false;
    QTest::newRow("registry certificate not trusted") << "name.badtls"
                                                      << "unknown"
                                                      << ""
                                                      << ""
                                                      << "TLS refused" << false;
    QTest::newRow("IDN name") << "café.test"
                              << "registered"
                              << "2027-03-01"
                              << "rdap"
                              << "" << false;
    QTest::newRow("extension served over http only, no delegation")
        << "name.plain"
        << "unknown"
        << ""
        << ""
        << "no RDAP service; DNS shows no delegation" << true;
    QTest::newRow("extension without service, no delegation")
        << "missing.nordap"
        << "unknown"
        << ""
        << ""
        << "no RDAP service; DNS shows no delegation" << true;
    QTest::newRow("extension without service, delegated in DNS") << "delegated.nordap"
                                                                 << "registered"
                                                                 << ""
                                                                 << "dns"
                                                                 << "" << true;
    QTest::newRow("extension without service, DNS says no such name")
        << "nx.nordap"
        << "unknown"
        << ""
        << ""
        << "no RDAP service; DNS shows no delegation" << true;
    QTest::newRow("NS record owned by another name") << "other-owner.nordap"
                                                     << "unknown"
                                                     << ""
                                                     << ""
                                                     << "DNS shows no delegation" << true;
    QTest::newRow("CNAME to a delegated name") << "alias.nordap"
                                               << "unknown"
                                               << ""
                                               << ""
                                               << "DNS shows no delegation" << true;
    QTest::newRow("DNS server failure") << "servfail.nordap"
                                        << "unknown"
                                        << ""
                                        << ""
                                        << "the DNS server failed" << true;
    QTest::newRow("DNS server refuses") << "refused.nordap"
                                        << "unknown"
                                        << ""
                                        << ""
                                        << "refused the question" << true;
    QTest::newRow("DNS server silent") << "silent.nordap"
                                       << "unknown"
                                       << ""
                                       << ""
                                       << "DNS did not answer within 10 seconds" << true;
    QTest::newRow("DNS answer that cannot be read") << "garbage.nordap"
                                                    << "unknown"
                                                    << ""
                                                    << ""
                                                    << "could not be read" << true;
    QTest::newRow("WHOIS: free with the hint") << "free.whois"
                                               << "not registered"
                                               << ""
                                               << "whois"
                                               << "" << false;
    QTest::newRow("WHOIS: registered, key: value") << "taken.whois"
                                                   << "registered"
                                                   << "2027-03-01"
                                                   << "whois"
                                                   << "" << false;
    QTest::newRow("WHOIS: registered, Latin-1") << "latin.whois"
                                                << "registered"
                                                << ""
                                                << "whois"
                                                << "" << false;
    QTest::newRow("WHOIS: rate limited") << "busy.whois"
                                         << "unknown"
                                         << ""
                                         << "whois"
                                         << "asked to slow down" << false;
    QTest::newRow("WHOIS: silent server") << "silent.whois"
                                          << "unknown"
                                          << ""
                                          << ""
                                          << "did not answer within 10 seconds" << false;
    QTest::newRow("WHOIS: whole answer, connection kept open")
        << "open.whois"
        << "unknown"
        << ""
        << ""
        << "sent an answer but did not end the connection within 10 seconds" << false;
    QTest::newRow("WHOIS: endless answer") << "endless.whois"
                                           << "unknown"
                                           << ""
                                           << ""
                                           << "answer too large" << false;
    QTest::newRow("WHOIS: server refuses the connection") << "name.closed"
                                                          << "unknown"
                                                          << ""
                                                          << ""
                                                          << "refused the connection" << false;
    QTest::newRow("WHOIS: free answer without a hint") << "free.nohint"
                                                       << "unknown"
                                                       << ""
                                                       << "whois"
                                                       << "could not read" << false;
    QTest::newRow("WHOIS: ß asked as itself") << "straße.whois"
                                              << "registered"
                                              << "2027-03-01"
                                              << "whois"
                                              << "" << false;
    QTest::newRow("not a domain name") << "bad..name"
                                       << "unknown"
                                       << ""
                                       << ""
                                       << "not a valid domain name" << false;
}

void RegistryCheckTest::verdicts()
{
    QFETCH(QString, domain);
    QFETCH(QString, verdict);
    QFETCH(QString, expires);
    QFETCH(QString, source);
    QFETCH(QString, reason);
    QFETCH(bool, needsDns);
    if (needsDns && !m_dnsRunning)
        QSKIP("the local DNS server could not start");

    CheckerSettings s = settings();
    // The answer that never comes need not be waited for as long as the product would.
    if (domain == QLatin1String("slow.test"))
        s.requestTimeoutMs = 1500;
    const auto results = run({domain}, s);
    QCOMPARE(results.size(), 1u);
    const RegistryResult& result = results.front();
    QCOMPARE(result.domain, domain);
    QCOMPARE(verdictName(result.verdict), verdict);
    QCOMPARE(result.expires, expires);
    QCOMPARE(result.source, source);
    if (reason.isEmpty())
        QVERIFY2(result.reason.isEmpty(), qPrintable(result.reason));
    else
        QVERIFY2(result.reason.contains(reason), qPrintable(result.reason));
    if (result.verdict == Verdict::Registered && result.source == "rdap")
        QCOMPARE(result.status, QStringList{"client transfer prohibited"});
    if (result.verdict == Verdict::Registered && domain == "taken.whois")
        QCOMPARE(result.status, QStringList{"clientTransferProhibited"});
}

// A DNS server that does not answer says nothing about a delegation: the reason tells that
// the lookup got no answer, and the local DNS server's no-such-name answer is told apart.
void RegistryCheckTest::dnsWithoutAnAnswerIsNoDelegation()
{
    CheckerSettings silent = settings();
    silent.dnsServer = QHostAddress(QStringLiteral("127.0.83.2")); // nothing listens there
    const auto results = run({"missing.nordap"}, silent);
    QCOMPARE(results.size(), 1u);
    QCOMPARE(results.front().verdict, Verdict::Unknown);
    const QString reason = results.front().reason;
    QVERIFY2(reason.startsWith(u"no RDAP service; ") &&
                 reason != QString::fromUtf16(reasons::kNoServiceNoDelegation),
             qPrintable(reason));
    if (!m_dnsRunning)
        QSKIP("the local DNS server could not start");
    const auto answered = run({"nx.nordap"}, settings());
    QCOMPARE(answered.front().reason, QString::fromUtf16(reasons::kNoServiceNoDelegation));
}

// A registry's "not registered" against what DNS shows of the name: only a DNS answer that
// shows no delegation confirms it, a delegation makes it unknown, and any answer DNS gives
// that cannot be read (or none) leaves it unconfirmed, never "no delegation".
void RegistryCheckTest::confirmations_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QByteArray>("body"); // of the registry's 404
    QTest::addColumn<QString>("dns");     // how the local DNS server answers for the name
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("confirmed");
    QTest::addColumn<QString>("reason");

    const QByteArray plain = R"({"errorCode": 404, "title": "Not Found"})";
    const auto notice = [](const char* title, const char* line) {
        return QByteArray(R"({"errorCode": 404, "notices": [{"title": "Terms of Use", )"
                          R"("description": ["All rights reserved. You will be blocked if you )"
                          R"(query too often."]}, {"title": ")") +
               title + R"(", "description": [")" + line + R"("]}]})";
    };
    QTest::newRow("404, NXDOMAIN: confirmed") << "conf-nx.test" << plain << "nxdomain"
                                              << "not registered"
                                              << "true"
                                              << "";
    QTest::newRow("404, no NS and the zone's SOA: confirmed")
        << "conf-soa.test" << plain << "nodata-soa"
        << "not registered"
        << "true"
        << "";
    QTest::newRow("404, DNS shows a delegation: unknown")
        << "conf-delegated.test" << plain << "delegated"
        << "unknown"
        << "null"
        << "the registry says not registered but DNS shows a delegation";
    QTest::newRow("404, an NS target whose pointers loop: not confirmed")
        << "conf-loop.test" << plain << "loop"
        << "not registered"
        << "false"
        << "the DNS answer could not be read";
    QTest::newRow("404, a pointer forward: not confirmed")
        << "conf-forward.test" << plain << "forward"
        << "not registered"
        << "false"
        << "the DNS answer could not be read";
    QTest::newRow("404, the name's NS past the 256th record: not confirmed")
        << "conf-cap.test" << plain << "pastcap"
        << "not registered"
        << "false"
        << "the DNS answer could not be read";
    QTest::newRow("404, an answer that cannot be read: not confirmed")
        << "conf-garbage.test" << plain << "garbage"
        << "not registered"
        << "false"
        << "the DNS answer could not be read";
    QTest::newRow("404, an answer without NS or SOA: not confirmed")
        << "conf-bare.test" << plain << "nodata-bare"
        << "not registered"
        << "false"
        << "neither a delegation nor the zone above";
    QTest::newRow("404, DNS server failure: not confirmed")
        << "conf-servfail.test" << plain << "servfail"
        << "not registered"
        << "false"
        << "the DNS server failed to answer";
    QTest::newRow("404, silent DNS: not confirmed after the time-out")
        << "conf-silent.test" << plain << "silent"
        << "not registered"
        << "false"
        << "DNS did not answer within 2 seconds";
    QTest::newRow("404 with an empty body") << "conf-empty.test" << QByteArray() << "nxdomain"
                                            << "not registered"
                                            << "true"
                                            << "";
    QTest::newRow("404 with a body that is not JSON")
        << "conf-html.test" << QByteArray("<html>not found</html>") << "nxdomain"
        << "not registered"
        << "true"
        << "";
    QTest::newRow("404 with terms of use only")
        << "conf-terms.test" << notice("Status Codes", "For more on status codes, see the site.")
        << "nxdomain"
        << "not registered"
        << "true"
        << "";
    QTest::newRow("404 with an early access notice")
        << "conf-eap.test"
        << notice("Early Access Period", "This name may be registered during the EAP.")
        << "nxdomain"
        << "unknown"
        << "null"
        << "in an early access period";
    QTest::newRow("404 with a reserved remark")
        << "conf-reserved.test" << notice("Reserved Name", "This name is reserved by the registry.")
        << "nxdomain"
        << "unknown"
        << "null"
        << "the registry says the name is reserved";
    QTest::newRow("404 with a premium notice")
        << "conf-premium.test" << notice("Availability", "This is a premium name.") << "nxdomain"
        << "unknown"
        << "null"
        << "the registry says the name is a premium name";
    QTest::newRow("404 with a blocked notice")
        << "conf-blocked.test" << notice("Blocked", "The name is blocked from registration.")
        << "nxdomain"
        << "unknown"
        << "null"
        << "the registry says the name is blocked";
    QTest::newRow("WHOIS free-name answer, no delegation: confirmed")
        << "free.whois" << QByteArray() << "nxdomain"
        << "not registered"
        << "true"
        << "";
    QTest::newRow("WHOIS free-name answer, DNS shows a delegation: unknown")
        << "freebutdelegated.whois" << QByteArray() << "delegated"
        << "unknown"
        << "null"
        << "the registry says not registered but DNS shows a delegation";
}

void RegistryCheckTest::confirmations()
{
    QFETCH(QString, domain);
    QFETCH(QByteArray, body);
    QFETCH(QString, dns);
    QFETCH(QString, verdict);
    QFETCH(QString, confirmed);
    QFETCH(QString, reason);
    if (!m_dnsRunning)
        QSKIP("the local DNS server could not start");
    if (domain.endsWith(u".test")) {
        Scenario notFound = Scenario::notFound();
        notFound.body = body;
        m_first.setScenario(domain, notFound);
    } else {
        m_whois.setScenario(domain, WhoisScenario::Free);
    }
    const QHash<QString, LocalDns::Reply> replies{
        {"loop", LocalDns::Reply::PointerLoop},       {"forward", LocalDns::Reply::ForwardPointer},
        {"pastcap", LocalDns::Reply::PastCap},        {"nodata-soa", LocalDns::Reply::NoDataSoa},
        {"nodata-bare", LocalDns::Reply::NoDataBare}, {"garbage", LocalDns::Reply::Garbage},
        {"servfail", LocalDns::Reply::ServerFailure}, {"silent", LocalDns::Reply::Silent}};
    if (dns == u"delegated")
        m_dns.addDelegation(domain);
    else if (replies.contains(dns))
        m_dns.setReply(domain, replies.value(dns));

    CheckerSettings s = settings();
    // The DNS time-out of the silent row, which the registry's quick 404 never meets.
    s.requestTimeoutMs = 2000;
    const auto results = run({domain}, s);
    QCOMPARE(results.size(), 1u);
    const RegistryResult& result = results.front();
    QCOMPARE(verdictName(result.verdict), verdict);
    const QString told = !result.confirmed ? "null" : *result.confirmed ? "true" : "false";
    QCOMPARE(told, confirmed);
    if (reason.isEmpty())
        QVERIFY2(result.reason.isEmpty(), qPrintable(result.reason));
    else
        QVERIFY2(result.reason.contains(reason), qPrintable(result.reason));
    // The one table of words says whether DNS confirmed it.
    if (verdict == u"not registered")
        QCOMPARE(result.describe(), confirmed == u"true"
                                        ? QString("not registered")
                                        : QString("not registered (not confirmed by DNS)"));
}

// A registered name's whole record, as its registry gives it.
void RegistryCheckTest::recordOfARegisteredName()
{
    Scenario registered = Scenario::of(Kind::Registered);
    registered.body = testing::wholeRdapRecord("RECORD.TEST");
    m_first.setScenario("record.test", registered);
    const auto results = run({"record.test"}, settings());
    QCOMPARE(results.size(), 1u);
    const RegistryResult& result = results.front();
    QCOMPARE(result.verdict, Verdict::Registered);
    QCOMPARE(result.expires, QString("2028-09-14"));
    QCOMPARE(result.status, (QStringList{"active", "client transfer prohibited"}));
    QCOMPARE(result.record.registrar, QString("Example Registrar, Inc."));
    QCOMPARE(result.record.registrarIanaId, QString("292"));
    QCOMPARE(result.record.created, QString("1997-09-15"));
    QCOMPARE(result.record.changed, QString("2024-08-14"));
    QCOMPARE(result.record.nameServers, (QStringList{"ns1.example.net", "ns2.example.net"}));
    QCOMPARE(result.record.dnssec, std::optional<bool>(false));
    QCOMPARE(result.record.asked, QString::fromLatin1(m_first.baseUrl() + "domain/record.test"));
    QCOMPARE(result.record.raw, registered.body);
    QVERIFY(!result.confirmed);
}

// The check's own object tells a 404 as confirming first, then its confirmed verdict.
void RegistryCheckTest::confirmingComesBeforeTheVerdict()
{
    if (!m_dnsRunning)
        QSKIP("the local DNS server could not start");
    RegistryChecker checker(m_bootstrap, m_client, settings());
    RegistryCheck* check = checker.start("free.test");
    QStringList told;
    connect(check, &RegistryCheck::confirming, this,
            [&](const RegistryResult& result) { told << result.describe(); });
    connect(check, &RegistryCheck::finished, this,
            [&](const RegistryResult& result) { told << result.describe(); });
    QSignalSpy done(&checker, &RegistryChecker::allChecked);
    QVERIFY(done.wait(60000));
    QCOMPARE(told, (QStringList{QString::fromUtf8("not registered (confirming\u2026)"),
                                "not registered"}));
    QCOMPARE(checkState(RegistryResult{}), CheckState::Unknown);
}

void RegistryCheckTest::noPathWithoutAClear404IsNotRegistered()
{
    // The table's domains at once: only those whose chain ends in a 404 are "not
    // registered". (A 503 without Retry-After would slow the host down to a request every
    // ten seconds, as it should; its row above covers it.)
    const QStringList domains{
        "free.test",        "moved-free.test", "moved-away.test", "loop.test", "downgrade.test",
        "always-busy.test", "malformed.test",  "entity.test",     "slow.test", "name.down",
        "name.badtls",      "name.plain",      "missing.nordap",  "nx.nordap", "fastcars.test"};
    const QSet<QString> clear404{"free.test", "moved-free.test"};
    const auto results = run(domains, settings());
    QCOMPARE(results.size(), std::size_t(domains.size()));
    for (const RegistryResult& result : results) {
        QVERIFY2(!result.domain.isEmpty(), "a check without result");
        QCOMPARE(result.verdict == Verdict::NotRegistered, clear404.contains(result.domain));
    }
}

void RegistryCheckTest::nothingOfTheStorefrontReachesTheRegistry()
{
    m_first.clearRequests();
    m_second.clearRequests();
    // The storefront's client with its cookie and headers is busy beside the checker.
    HttpsClient storefrontClient;
    QVERIFY(storefrontClient.addCaFile(m_dir.filePath("first.pem")));
    auto storefrontRequest = storefrontClient.newRequest(
        m_first.baseUrl() + "storefront-page", {{"Cookie", "currency=EUR"}, {"X-Storefront", "1"}},
        1024 * 1024);
    storefrontRequest->start();
    run({"taken.test", "moved-free.test", "café.test"}, settings());

    const auto requests = allRequests();
    QVERIFY(requests.size() >= 4);
    for (const LoggedRequest& request : requests) {
        if (!request.path.startsWith("/rdap/domain/"))
            continue;
        for (const auto& [name, value] : request.headers) {
            const QByteArray lower = name.toLower();
            QVERIFY2(lower != "cookie" && !lower.startsWith("x-storefront"), name.constData());
        }
        bool acceptsRdap = false;
        for (const auto& [name, value] : request.headers)
            acceptsRdap =
                acceptsRdap || (name.toLower() == "accept" && value == "application/rdap+json");
        QVERIFY(acceptsRdap);
    }
}

void RegistryCheckTest::retryAfterIsNeverViolated()
{
    m_first.clearRequests();
    LocalRegistry limited;
    limited.setRateLimit(3);
    limited.setScenario("wait2.test", Scenario::busy(2, 429, "2", Scenario::notFound()));
    QVERIFY(limited.start());
    QVERIFY(limited.writeAuthorityFile(m_dir.filePath("limited.pem")));
    const auto table = Bootstrap::parse(limited.bootstrapFor({"test"}));
    QVERIFY(table);
    HttpsClient client;
    QVERIFY(client.addCaFile(m_dir.filePath("limited.pem")));
    RegistryChecker checker(*table, client, settings());
    QSignalSpy results(&checker, &RegistryChecker::checked);
    QSignalSpy done(&checker, &RegistryChecker::allChecked);
    checker.check("wait2.test");
    for (int i = 0; i < 12; ++i)
        checker.check(QStringLiteral("name%1.test").arg(i));
    QVERIFY(done.wait(60000));
    QCOMPARE(results.size(), 13);
    for (const QList<QVariant>& signal : results)
        QCOMPARE(signal.at(1).value<RegistryResult>().verdict, Verdict::NotRegistered);

    // After each 429 no request arrives before its Retry-After has passed: the retry of
    // the same name never, and no other request either, unless the client had it in
    // flight when the 429 reached it, and a host has at most kMaxInFlight requests in
    // flight. How long such a request takes to arrive is the machine's business.
    const auto log = limited.requests();
    int busy = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].status != 429)
            continue;
        ++busy;
        const qint64 wait = log[i].retryAfter.toLongLong() * 1000;
        int inFlightBefore = 0;
        for (std::size_t j = i + 1; j < log.size(); ++j) {
            const qint64 after = log[j].atMs - log[i].atMs;
            const bool sameName = log[j].domain == log[i].domain;
            const bool wasInFlight =
                !sameName && after < wait && ++inFlightBefore < HostPacing::kMaxInFlight;
            QVERIFY2(after >= wait || wasInFlight,
                     qPrintable(QStringLiteral("%1 arrived %2 ms after a 429 for %3 that asked "
                                               "for %4 ms")
                                    .arg(QString::fromLatin1(log[j].domain))
                                    .arg(after)
                                    .arg(QString::fromLatin1(log[i].domain))
                                    .arg(wait)));
        }
    }
    QVERIFY(busy >= 2);
    QVERIFY(limited.stop());
}

void RegistryCheckTest::startsAreSpacedPerHost()
{
    // Arrival times on the wall clock: run alone, by the suite's timing entry.
    if (!qEnvironmentVariableIsSet("VELLINOR_TIMING_TESTS"))
        QSKIP("measures arrival times on the wall clock: run by tst_registry_check_timing");
    // Connections set up first, so that their set-up is not measured as spacing.
    run({"warm0.test", "warm1.test"}, settings());
    m_first.clearRequests();
    QStringList domains;
    for (int i = 0; i < 10; ++i)
        domains.append(QStringLiteral("spaced%1.test").arg(i));
    run(domains, settings());
    const auto log = m_first.requests();
    QCOMPARE(log.size(), 10u);
    // The client starts them 100 ms apart; arrival may vary by a connection's set-up
    // (more so on a loaded machine), but never come as a burst.
    QVERIFY(log.back().atMs - log.front().atMs >= 850);
    for (std::size_t i = 1; i < log.size(); ++i)
        QVERIFY2(log[i].atMs - log[i - 1].atMs >= 20,
                 qPrintable(QString::number(log[i].atMs - log[i - 1].atMs)));
}

void RegistryCheckTest::idnNamesArriveInAceForm()
{
    m_first.clearRequests();
    const auto results = run({"café.test", "ÄPFEL.test"}, settings());
    QCOMPARE(results[0].domain, QString("café.test"));
    QCOMPARE(results[0].verdict, Verdict::Registered);
    QSet<QByteArray> paths;
    for (const LoggedRequest& request : m_first.requests())
        paths.insert(request.path);
    QCOMPARE(paths,
             (QSet<QByteArray>{"/rdap/domain/xn--caf-dma.test", "/rdap/domain/xn--pfel-koa.test"}));
}

void RegistryCheckTest::httpBaseUrlsAreNeverContacted()
{
    m_first.clearRequests();
    const auto results = run({"one.plain", "two.plain"}, settings());
    for (const RegistryResult& result : results)
        QCOMPARE(result.verdict, Verdict::Unknown);
    QVERIFY(m_first.requests().empty());
}

void RegistryCheckTest::throughTheProxy()
{
    if (!testing::TinyproxyProcess::available())
        QSKIP("tinyproxy is not installed");
    testing::TinyproxyProcess proxy;
    QVERIFY(proxy.start());
    // The client's proxy applies from the next check on, also to a checker made before.
    HttpsClient client;
    QVERIFY(client.addCaFile(m_dir.filePath("first.pem")));
    RegistryChecker checker(m_bootstrap, client, settings());
    QSignalSpy results(&checker, &RegistryChecker::checked);
    QSignalSpy done(&checker, &RegistryChecker::allChecked);
    const QString tunnel = QStringLiteral("127.0.0.1:%1").arg(m_first.port());
    checker.check("taken.test");
    QVERIFY(done.wait(60000));
    QVERIFY2(!proxy.log().contains(tunnel), qPrintable(proxy.log()));
    client.setUseHttpProxy(true);
    client.setProxyHost("127.0.0.1");
    client.setProxyPort(proxy.port());
    checker.check("taken.test");
    QVERIFY(done.wait(60000));
    QCOMPARE(results.size(), 2);
    for (const QList<QVariant>& signal : results)
        QCOMPARE(signal.at(1).value<RegistryResult>().verdict, Verdict::Registered);
    QVERIFY2(proxy.log().contains(tunnel), qPrintable(proxy.log()));
}

void RegistryCheckTest::cancelledChecksTellNothing()
{
    RegistryChecker checker(m_bootstrap, m_client, settings());
    QSignalSpy results(&checker, &RegistryChecker::checked);
    for (int i = 0; i < 6; ++i)
        checker.check(QStringLiteral("cancel%1.test").arg(i));
    // Some are on the wire by now.
    QVERIFY(QTest::qWaitFor(
        [this] {
            const auto log = m_first.requests();
            return std::any_of(log.begin(), log.end(), [](const LoggedRequest& request) {
                return request.domain.startsWith("cancel");
            });
        },
        300000));
    checker.cancelAll();
    QCOMPARE(checker.pending(), 0);
    const int told = int(results.size());
    // A check asked after the cancel, of the same registry, is told after anything the
    // cancelled ones could still have told.
    checker.check(QStringLiteral("after-cancel.test"));
    QVERIFY(QTest::qWaitFor([&] { return int(results.size()) > told; }, 300000));
    QCOMPARE(int(results.size()), told + 1);
    QCOMPARE(results.last().at(1).value<RegistryResult>().domain, QString("after-cancel.test"));
}

// A registry's search checks start before its background checks queued earlier. The
// background ones hang, so that a search check started after two of them would hold no
// slot of its registry until they ended.
void RegistryCheckTest::searchChecksGoAheadOfBackgroundOnes()
{
    Scenario hang = Scenario::notFound();
    hang.delay = std::chrono::milliseconds(120000);
    for (int i = 0; i < 4; ++i)
        m_first.setScenario(QStringLiteral("hang%1.test").arg(i), hang);
    CheckerSettings s = settings();
    s.requestTimeoutMs = 120000;
    RegistryChecker checker(m_bootstrap, m_client, s);
    QSignalSpy results(&checker, &RegistryChecker::checked);
    for (int i = 0; i < 4; ++i)
        checker.check(QStringLiteral("hang%1.test").arg(i), Priority::Background);
    const int searched = checker.check("taken.test", Priority::Interactive);
    const int alsoSearched = checker.check("free.test");
    QVERIFY(QTest::qWaitFor([&] { return results.size() >= 2; }, 60000));
    QCOMPARE(results.size(), 2);
    QCOMPARE((QSet<int>{results[0][0].toInt(), results[1][0].toInt()}),
             (QSet<int>{searched, alsoSearched}));
    for (const QList<QVariant>& signal : results)
        QVERIFY(signal.at(1).value<RegistryResult>().verdict != Verdict::Unknown);
    checker.cancelAll();
}

// A registry that asks for a longer wait than any ends every check waiting for it, however
// many, each told once; another registry's checks go on.
void RegistryCheckTest::aLongWaitEndsOnlyItsRegistrysChecks()
{
    LocalRegistry distant;
    distant.setFallback(Scenario::busy(1, 429, "120", Scenario::notFound()));
    QVERIFY(distant.start());
    QVERIFY(distant.writeAuthorityFile(m_dir.filePath("distant.pem")));
    const auto table = Bootstrap::parse(LocalRegistry::bootstrapFile({
        {{"far"}, {QString::fromLatin1(distant.baseUrl())}},
        {{"test"}, {QString::fromLatin1(m_first.baseUrl())}},
    }));
    QVERIFY(table);
    HttpsClient client;
    QVERIFY(client.addCaFile(m_dir.filePath("distant.pem")));
    QVERIFY(client.addCaFile(m_dir.filePath("first.pem")));
    RegistryChecker checker(*table, client, settings());
    QHash<int, RegistryResult> results;
    int told = 0;
    connect(&checker, &RegistryChecker::checked, this, [&](int id, const RegistryResult& result) {
        ++told;
        results.insert(id, result);
    });
    QSignalSpy done(&checker, &RegistryChecker::allChecked);
    constexpr int kWaiting = 3000;
    QList<int> far;
    for (int i = 0; i < kWaiting; ++i)
        far.append(checker.check(QStringLiteral("name%1.far").arg(i), Priority::Background));
    const int near = checker.check("taken.test");
    const int nearToo = checker.check("free.test");
    QVERIFY(done.wait(60000));
    QCOMPARE(told, kWaiting + 2);
    QCOMPARE(results.size(), kWaiting + 2);
    QCOMPARE(results.value(near).verdict, Verdict::Registered);
    QCOMPARE(results.value(nearToo).verdict, Verdict::NotRegistered);
    for (int id : far) {
        QCOMPARE(results.value(id).verdict, Verdict::Unknown);
        QVERIFY2(results.value(id).reason.contains("asked to wait 1"),
                 qPrintable(results.value(id).reason));
    }
    // The first answer stopped the rest: a second request may have left before it came.
    QVERIFY(distant.requests().size() <= 2);
    QVERIFY(distant.stop());
}

void RegistryCheckTest::bootstrapRefresh()
{
    QTemporaryDir cache;
    QVERIFY(cache.isValid());
    BootstrapRefresher refresher(m_client, cache.path(), m_first.baseUrl() + "dns.json");
    QSignalSpy finished(&refresher, &BootstrapRefresher::finished);

    // A newer valid file is kept and wins over the built-in one.
    m_first.setBootstrapBody(m_first.bootstrapFor({"com"}));
    QVERIFY(refresher.refreshIfDue());
    QVERIFY(finished.wait(120000));
    QCOMPARE(finished.takeFirst().at(0).toBool(), true);
    QCOMPARE(newestBootstrap(cache.path()).baseUrlFor("name.com").toEncoded(), m_first.baseUrl());
    // Not again within the week.
    QVERIFY(!refresher.refreshIfDue());

    // A download that is not a bootstrap file is ignored and the copy kept.
    QVERIFY(QFile::remove(cache.filePath("iana-rdap-dns.attempted")));
    m_first.setBootstrapBody("<html>maintenance</html>");
    QVERIFY(refresher.refreshIfDue());
    QVERIFY(finished.wait(120000));
    QCOMPARE(finished.takeFirst().at(0).toBool(), false);
    QCOMPARE(newestBootstrap(cache.path()).baseUrlFor("name.com").toEncoded(), m_first.baseUrl());

    // A copy older than the built-in table loses to it.
    QFile old(cache.filePath("iana-rdap-dns.json"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(m_first.bootstrapFor({"com"}).replace("2026-01-01", "2020-01-01"));
    old.close();
    QVERIFY(newestBootstrap(cache.path())
                .baseUrlFor("name.com")
                .toString()
                .startsWith("https://rdap.verisign.com"));
}

void RegistryCheckTest::bootstrapRefreshCutOffIsTriedAgain()
{
    // A server that takes the connection and never answers: the download is in flight
    // once the connection arrives, and the program ends before it does.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QTemporaryDir cache;
    QVERIFY(cache.isValid());
    QSignalSpy arrived(&silent, &QTcpServer::newConnection);
    const QByteArray address =
        "https://127.0.0.1:" + QByteArray::number(silent.serverPort()) + "/dns.json";
    {
        BootstrapRefresher refresher(m_client, cache.path(), address);
        QVERIFY(refresher.refreshIfDue());
        QVERIFY(arrived.wait(30000));
    }
    QVERIFY(!QFile::exists(cache.filePath("iana-rdap-dns.attempted")));

    // So the next run tries again, and a download that ends, even badly, is not retried
    // within the week.
    BootstrapRefresher again(m_client, cache.path(), address);
    QSignalSpy finished(&again, &BootstrapRefresher::finished);
    QVERIFY(again.refreshIfDue());
    QVERIFY(arrived.wait(30000));
    while (QTcpSocket* connection = silent.nextPendingConnection())
        delete connection; // hung up: the download fails
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.takeFirst().at(0).toBool(), false);
    QVERIFY(QFile::exists(cache.filePath("iana-rdap-dns.attempted")));
    QVERIFY(!again.refreshIfDue());
}

void RegistryCheckTest::namedBootstrapFile()
{
    QString error;
    QVERIFY(!loadBootstrapFile(m_dir.filePath("absent.json"), &error));
    QVERIFY(error.contains("cannot read"));
    QFile bad(m_dir.filePath("bad.json"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("{}");
    bad.close();
    QVERIFY(!loadBootstrapFile(bad.fileName(), &error));
    QVERIFY(error.contains("not an RDAP bootstrap file"));
}

QTEST_GUILESS_MAIN(RegistryCheckTest)
#include "tst_registry_check.moc"
