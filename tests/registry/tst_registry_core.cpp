// The pure parts of the registry check: bootstrap lookup, verdicts from RDAP answers,
// Retry-After, and the per-host pacing driven by a clock of the test's own.
#include "registry/bootstrap.h"
#include "registry/pacing.h"
#include "registry/verdict.h"

#include <QtTest>

using namespace vellinor::registry;

class RegistryCoreTest : public QObject {
    Q_OBJECT

private slots:
    void checkStates_data();
    void checkStates();
    void lookup_data();
    void lookup();
    void invalidBootstrap_data();
    void invalidBootstrap();
    void builtInFile();

    void verdict_data();
    void verdict();
    void eventDates_data();
    void eventDates();
    void retryAfter_data();
    void retryAfter();

    void pacingSpacesStartsAndBoundsInFlight();
    void pacingWaitsForRetryAfter();
    void pacingDoublesGapUpToTenSeconds();
    void pacingHalvesGapAfterCalmAnswers();
    void pacingBoundsAllHosts();
};

// Raw strings come after the class: moc reads no further than an odd one.
namespace {

const QByteArray kSmallBootstrap = R"({
  "description": "test",
  "publication": "2025-11-06T23:00:01Z",
  "services": [
    [["com", "NET"], ["https://rdap.example-one.test/v1/"]],
    [["uk"], ["https://rdap.uk.test/"]],
    [["co.uk"], ["https://rdap.co-uk.test/base"]],
    [["kg"], ["http://rdap.kg.test/"]],
    [["mixed"], ["http://plain.test/", "https://secure.test/"]],
    [["xn--p1ai"], ["https://rdap.rf.test/"]]
  ],
  "version": "1.0"
})";

} // namespace

void RegistryCoreTest::lookup_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("base");

    QTest::newRow("plain extension") << "name.com"
                                     << "https://rdap.example-one.test/v1/";
    QTest::newRow("extension written in capitals in the file")
        << "name.net"
        << "https://rdap.example-one.test/v1/";
    QTest::newRow("name in capitals") << "NAME.COM"
                                      << "https://rdap.example-one.test/v1/";
    QTest::newRow("longest label suffix wins") << "name.co.uk"
                                               << "https://rdap.co-uk.test/base/";
    QTest::newRow("shorter suffix when the longer is not listed") << "name.org.uk"
                                                                  << "https://rdap.uk.test/";
    QTest::newRow("suffix must be whole labels") << "name.xcom"
                                                 << "";
    QTest::newRow("trailing dot") << "name.com."
                                  << "https://rdap.example-one.test/v1/";
    QTest::newRow("http-only service counts as none") << "name.kg"
                                                      << "";
    QTest::newRow("https taken beside an http base") << "name.mixed"
                                                     << "https://secure.test/";
    QTest::newRow("ACE extension") << "xn--80ak6aa92e.xn--p1ai"
                                   << "https://rdap.rf.test/";
    QTest::newRow("unlisted extension") << "name.zz"
                                        << "";
    QTest::newRow("empty name") << ""
                                << "";
}

void RegistryCoreTest::lookup()
{
    QFETCH(QString, domain);
    QFETCH(QString, base);
    const auto table = Bootstrap::parse(kSmallBootstrap);
    QVERIFY(table);
    QCOMPARE(table->baseUrlFor(domain).toString(), base);
}

void RegistryCoreTest::invalidBootstrap_data()
{
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("not JSON") << QByteArray("<html>maintenance</html>");
    QTest::newRow("cut short") << kSmallBootstrap.left(kSmallBootstrap.size() / 2);
    QTest::newRow("array at the top") << QByteArray("[]");
    QTest::newRow("no services") << QByteArray(R"({"version": "1.0"})");
    QTest::newRow("empty services") << QByteArray(R"({"services": []})");
    QTest::newRow("service not a pair") << QByteArray(R"({"services": [["com"]]})");
    QTest::newRow("extensions not a list")
        << QByteArray(R"({"services": [["com", ["https://a.test/"]]]})");
    QTest::newRow("empty extension")
        << QByteArray(R"({"services": [[[""], ["https://a.test/"]]]})");
    QTest::newRow("larger than any bootstrap file")
        << QByteArray(R"({"services": [[["com"], ["https://a.test/"]]], "pad": ")") +
               QByteArray(Bootstrap::kMaxFileBytes, 'x') + QByteArray("\"}");
}

void RegistryCoreTest::invalidBootstrap()
{
    QFETCH(QByteArray, json);
    QVERIFY(!Bootstrap::parse(json));
}

void RegistryCoreTest::builtInFile()
{
    const Bootstrap& table = Bootstrap::builtIn();
    QCOMPARE(table.extensionCount(), 1192);
    QCOMPARE(table.publication(), QDateTime(QDate(2025, 11, 6), QTime(23, 0, 1), Qt::UTC));
    QVERIFY(table.baseUrlFor("name.com").toString().startsWith("https://"));
    QVERIFY(table.baseUrlFor("name.kg").isEmpty()); // listed with an http base only
}

void RegistryCoreTest::verdict_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("expires");
    QTest::addColumn<QStringList>("statusValues");

    const QByteArray domain = R"({"objectClassName": "domain", "ldhName": "NAME.COM",
        "status": ["client transfer prohibited", "active"],
        "events": [{"eventAction": "registration", "eventDate": "2001-02-03T00:00:00Z"},
                   {"eventAction": "expiration", "eventDate": "2027-03-01T04:00:00Z"}]})";
    QTest::newRow("domain object")
        << 200 << domain << "registered"
        << "2027-03-01" << QStringList{"client transfer prohibited", "active"};
    QTest::newRow("expiry given with an offset is told in UTC")
        << 200 << QByteArray(R"({"objectClassName": "domain", "events": [{"eventAction":
               "expiration", "eventDate": "2027-02-28T23:30:00-05:00"}]})")
        << "registered"
        << "2027-03-01" << QStringList{};
    QTest::newRow("domain object without events or status")
        << 200 << QByteArray(R"({"objectClassName": "domain"})") << "registered"
        << "" << QStringList{};
    QTest::newRow("expiry that is not a date")
        << 200 << QByteArray(R"({"objectClassName": "domain", "events": [{"eventAction":
               "expiration", "eventDate": "soon"}]})")
        << "registered"
        << "" << QStringList{};
    QTest::newRow("404") << 404 << QByteArray("not here") << "not registered"
                         << "" << QStringList{};
    QTest::newRow("404 even with a domain object in the body") << 404 << domain << "not registered"
                                                               << "" << QStringList{};
    QTest::newRow("object of another class")
        << 200 << QByteArray(R"({"objectClassName": "entity", "handle": "X"})") << "unknown"
        << "" << QStringList{};
    QTest::newRow("malformed JSON")
        << 200 << QByteArray(R"({"objectClassName": "domain",)") << "unknown"
        << "" << QStringList{};
    QTest::newRow("answer about another name")
        << 200 << QByteArray(R"({"objectClassName": "domain", "ldhName": "other.com"})")
        << "unknown"
        << "" << QStringList{};
    QTest::newRow("empty 200") << 200 << QByteArray() << "unknown"
                               << "" << QStringList{};
    QTest::newRow("server error") << 500 << QByteArray() << "unknown"
                                  << "" << QStringList{};
    QTest::newRow("400 bad request") << 400 << QByteArray() << "unknown"
                                     << "" << QStringList{};
    QTest::newRow("410 gone") << 410 << QByteArray() << "unknown"
                              << "" << QStringList{};
}

void RegistryCoreTest::verdict()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, verdict);
    QFETCH(QString, expires);
    QFETCH(QStringList, statusValues);
    const RegistryResult result = verdictFromRdap(status, body, "name.com");
    QCOMPARE(verdictName(result.verdict), verdict);
    QCOMPARE(result.expires, expires);
    QCOMPARE(result.status, statusValues);
    QCOMPARE(result.source, QString("rdap"));
    QCOMPARE(result.reason.isEmpty(), result.verdict != Verdict::Unknown);
}

void RegistryCoreTest::eventDates_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("utc");
    QTest::newRow("UTC") << "2027-03-01T00:00:00Z"
                         << "2027-03-01";
    QTest::newRow("fractions of a second") << "2027-03-01T00:00:00.123Z"
                                           << "2027-03-01";
    QTest::newRow("offset east of UTC") << "2027-03-01T01:00:00+02:00"
                                        << "2027-02-28";
    QTest::newRow("not a date") << "next year"
                                << "";
    QTest::newRow("empty") << ""
                           << "";
}

void RegistryCoreTest::eventDates()
{
    QFETCH(QString, date);
    QFETCH(QString, utc);
    QCOMPARE(utcDateOf(date), utc);
}

void RegistryCoreTest::retryAfter_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("ms"); // -1: no wait understood

    QTest::newRow("seconds") << QByteArray("2") << qint64(2000);
    QTest::newRow("seconds with blanks") << QByteArray(" 3 ") << qint64(3000);
    QTest::newRow("zero") << QByteArray("0") << qint64(0);
    QTest::newRow("HTTP date ahead") << QByteArray("Tue, 15 Dec 2026 10:00:05 GMT") << qint64(5000);
    QTest::newRow("HTTP date past") << QByteArray("Tue, 15 Dec 2026 09:59:00 GMT") << qint64(0);
    QTest::newRow("huge number held at a day")
        << QByteArray("99999999999999999999") << qint64(86400000);
    QTest::newRow("negative") << QByteArray("-5") << qint64(-1);
    QTest::newRow("fraction") << QByteArray("1.5") << qint64(-1);
    QTest::newRow("words") << QByteArray("later") << qint64(-1);
    QTest::newRow("empty") << QByteArray() << qint64(-1);
}

void RegistryCoreTest::retryAfter()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, ms);
    const QDateTime now(QDate(2026, 12, 15), QTime(10, 0, 0), Qt::UTC);
    const auto wait = retryAfterMs(value, now);
    QCOMPARE(wait.value_or(-1), ms);
}

void RegistryCoreTest::pacingSpacesStartsAndBoundsInFlight()
{
    HostPacing host;
    qint64 now = 1000;
    QVERIFY(host.mayStart(now));
    host.started(now);
    QVERIFY(!host.mayStart(now + 99));
    now += 100;
    QVERIFY(host.mayStart(now));
    host.started(now);
    now += 1000;
    QVERIFY(!host.mayStart(now)); // two in flight
    host.answered(now, 200, std::nullopt);
    QVERIFY(host.mayStart(now));
    host.ended();
    QCOMPARE(host.inFlight, 0);
    host.ended(); // an extra end leaves the count at zero
    QCOMPARE(host.inFlight, 0);
}

void RegistryCoreTest::pacingWaitsForRetryAfter()
{
    HostPacing host;
    host.started(0);
    host.answered(50, 429, 2000);
    QVERIFY(!host.mayStart(2049));
    QVERIFY(host.mayStart(2050));
    QCOMPARE(host.gapMs, HostPacing::kMinGapMs); // a stated wait leaves the gap alone

    host.started(2050);
    host.answered(2060, 503, 0);
    QVERIFY(host.mayStart(2150)); // the gap from the last start still holds
    QVERIFY(!host.mayStart(2149));
}

void RegistryCoreTest::pacingDoublesGapUpToTenSeconds()
{
    HostPacing host;
    qint64 now = 0;
    const qint64 expected[] = {200, 400, 800, 1600, 3200, 6400, 10000, 10000};
    for (qint64 gap : expected) {
        host.started(now);
        host.answered(now, 429, std::nullopt);
        QCOMPARE(host.gapMs, gap);
        QVERIFY(!host.mayStart(now + gap - 1));
        now += gap;
        QVERIFY(host.mayStart(now));
    }
}

void RegistryCoreTest::pacingHalvesGapAfterCalmAnswers()
{
    HostPacing host;
    for (int i = 0; i < 3; ++i) {
        host.started(0);
        host.answered(0, 503, std::nullopt);
    }
    QCOMPARE(host.gapMs, 800);
    qint64 now = 10000;
    auto calm = [&](int answers) {
        for (int i = 0; i < answers; ++i) {
            host.started(now);
            host.answered(now, 200, std::nullopt);
            now += host.gapMs;
        }
    };
    calm(19);
    QCOMPARE(host.gapMs, 800);
    calm(1);
    QCOMPARE(host.gapMs, 400);
    calm(10);
    host.started(now);
    host.answered(now, 429, 100); // a 429 starts the count again
    now += 100;
    calm(19);
    QCOMPARE(host.gapMs, 400);
    calm(1 + 20 + 20 + 20);
    QCOMPARE(host.gapMs, HostPacing::kMinGapMs); // never below the least gap
}

void RegistryCoreTest::pacingBoundsAllHosts()
{
    Pacer pacer;
    qint64 now = 0;
    for (int i = 0; i < Pacer::kMaxInFlight; ++i) {
        const QString host = QStringLiteral("rdap%1.test").arg(i / 2);
        QVERIFY(pacer.mayStart(host, now));
        pacer.started(host, now);
        now += 100;
    }
    QVERIFY(!pacer.mayStart("another.test", now));
    pacer.answered("rdap0.test", now, 404, std::nullopt);
    QVERIFY(pacer.mayStart("another.test", now));
    QVERIFY(pacer.mayStart("rdap0.test", now));
    QVERIFY(!pacer.mayStart("rdap1.test", now)); // still two in flight there
    QCOMPARE(pacer.inFlight(), Pacer::kMaxInFlight - 1);
}

// One table of state words, whoever shows the verdict.
void RegistryCoreTest::checkStates_data()
{
    QTest::addColumn<int>("verdict");
    QTest::addColumn<int>("confirmed"); // -1: not said, 0: false, 1: true
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("described");
    QTest::newRow("registered") << int(Verdict::Registered) << -1 << "registered"
                                << "registered, expires 2027-03-01";
    QTest::newRow("not registered, confirmed by DNS")
        << int(Verdict::NotRegistered) << 1 << "not registered"
        << "not registered";
    QTest::newRow("not registered, DNS gave no usable answer")
        << int(Verdict::NotRegistered) << 0 << "not registered (not confirmed by DNS)"
        << "not registered (not confirmed by DNS)";
    QTest::newRow("not registered, DNS still asked")
        << int(Verdict::NotRegistered) << -1 << "checking"
        << QString::fromUtf8("not registered (confirming\u2026)");
    QTest::newRow("unknown") << int(Verdict::Unknown) << -1 << "unknown"
                             << "unknown (why)";
}

void RegistryCoreTest::checkStates()
{
    QFETCH(int, verdict);
    QFETCH(int, confirmed);
    QFETCH(QString, state);
    QFETCH(QString, described);
    RegistryResult result;
    result.verdict = Verdict(verdict);
    if (confirmed >= 0)
        result.confirmed = confirmed == 1;
    if (result.verdict == Verdict::Registered)
        result.expires = "2027-03-01";
    if (result.verdict == Verdict::Unknown)
        result.reason = "why";
    QCOMPARE(stateWords(checkState(result)), state);
    QCOMPARE(result.describe(), described);
}

QTEST_APPLESS_MAIN(RegistryCoreTest)
#include "tst_registry_core.moc"
