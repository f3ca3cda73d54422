// vellinor-cli --registry-only against the local registry: the verdicts in each output
// format, the exit statuses, and the usage errors.
#include "registry/local_dns.h"
#include "registry/local_registry.h"
#include "registry/local_whois.h"
#include "storefront/local_storefront.h"
#include "watch/watch_store.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <csignal>

using namespace vellinor::registry;
namespace watch = vellinor::watch;

class RegistryCliTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void output_data();
    void output();
    void usageErrors_data();
    void usageErrors();
    void besideTheStorefront_data();
    void besideTheStorefront();
    void namesAreTrimmedAsForASearch();
    void searchesFeedTheWatchlist();
    void rawAnswerOnlyWithDetails();
    void stopSignalEndsTheRun_data();
    void stopSignalEndsTheRun();

private:
    struct Run {
        int exitCode = -1;
        QString out;
        QString err;
    };
    Run run(const QStringList& arguments);

    QTemporaryDir m_dir;
    LocalRegistry m_registry;
    LocalWhois m_whois;
    LocalDns m_dns{QHostAddress(QHostAddress::LocalHost), 0}; // confirms the registries' 404s
    vellinor::storefront::LocalStorefront m_storefront;
};

void RegistryCliTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_registry.start());
    QVERIFY(m_registry.writeAuthorityFile(m_dir.filePath("ca.pem")));
    QFile bootstrap(m_dir.filePath("bootstrap.json"));
    QVERIFY(bootstrap.open(QIODevice::WriteOnly));
    bootstrap.write(m_registry.bootstrapFor({"test", "other", "co", "t"}));
    bootstrap.close();
    m_registry.setScenario("fastcars.test",
                           Scenario::registered("2027-03-01T00:00:00Z", {"active", "client hold"}));
    m_registry.setScenario("xn--caf-dma.test", Scenario::registered("2028-01-02T00:00:00Z", {}));
    m_registry.setScenario("broken.test", Scenario::of(Scenario::Kind::Malformed));
    // Status values with a right-to-left override and an isolate in them.
    m_registry.setScenario(
        "sneaky.test",
        Scenario::registered("2027-03-01T00:00:00Z", {QString::fromUtf8("active\xE2\x80\xAE"
                                                                        "evil"),
                                                      QString::fromUtf8("ok\xE2\x81\xA6")}));
    m_registry.setFallback(Scenario::notFound());

    QVERIFY(m_storefront.start());
    QVERIFY(m_storefront.writeAuthorityFile(m_dir.filePath("storefront.pem")));
    QFile both(m_dir.filePath("both.pem"));
    QVERIFY(both.open(QIODevice::WriteOnly));
    both.write(m_registry.authorityPem() + m_storefront.authority().toPem());
    both.close();
    QFile common(m_dir.filePath("common.json"));
    QVERIFY(common.open(QIODevice::WriteOnly));
    common.write(m_registry.bootstrapFor({"com", "net"}));
    common.close();
    m_registry.setScenario("fastcars2009.com", Scenario::registered("2027-03-01T00:00:00Z", {}));

    QVERIFY(m_dns.start());
    QVERIFY(m_whois.start());
    m_whois.setExtensionScenario("io", WhoisScenario::Free);
    m_whois.setExtensionScenario("de", WhoisScenario::Latin1);
    m_whois.setExtensionScenario("eu", WhoisScenario::RateLimited);
    QFile whois(m_dir.filePath("whois.json"));
    QVERIFY(whois.open(QIODevice::WriteOnly));
    whois.write(m_whois.serversFileFor({"io", "de", "eu"}));
    whois.close();
}

void RegistryCliTest::cleanupTestCase()
{
    QVERIFY(m_registry.stop());
    QVERIFY(m_storefront.stop());
}

RegistryCliTest::Run RegistryCliTest::run(const QStringList& arguments)
{
    QProcess process;
    // DNS questions (the confirmation of a 404, extensions with no other source) go to the
    // local DNS server, never the outside world.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VELLINOR_DNS_SERVER", QStringLiteral("127.0.0.1:%1").arg(m_dns.port()));
    // A watchlist of the test's own, never the person's.
    environment.insert("XDG_DATA_HOME", m_dir.filePath("data"));
    process.setProcessEnvironment(environment);
    // Likewise extensions with a WHOIS server in the built-in table ask the local one.
    QStringList all = arguments;
    if ((all.contains("--registry") || all.contains("--registry-only")) &&
        !all.contains("--whois-servers"))
        all << "--whois-servers" << m_dir.filePath("whois.json");
    // The local DNS server answers from this event loop while the program runs.
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(VELLINOR_CLI), all);
    Run result;
    if (!finished.wait(60000))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // The registry's port changes from run to run; the address asked is written with it.
    result.out = QString::fromUtf8(process.readAllStandardOutput())
                     .replace(QString::fromLatin1(m_registry.baseUrl()),
                              QStringLiteral("https://registry/"));
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

void RegistryCliTest::output_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");

    QTest::newRow("JSON line with every verdict known")
        << QStringList{"--format", "json", "--tlds", "test,other", "fastcars"} << 0
        << R"({"name": "fastcars", "registry": [{"domain": "fastcars.test", "verdict": "registered", "expires": "2027-03-01", "status": ["active", "client hold"], "source": "rdap", "reason": null, "confirmed": null, "registrar": null, "registrar_iana_id": null, "created": "2001-02-03", "changed": null, "name_servers": [], "dnssec": null, "asked": "https://registry/domain/fastcars.test", "raw": null}, {"domain": "fastcars.other", "verdict": "not registered", "expires": null, "status": [], "source": "rdap", "reason": null, "confirmed": true, "registrar": null, "registrar_iana_id": null, "created": null, "changed": null, "name_servers": [], "dnssec": null, "asked": "https://registry/domain/fastcars.other", "raw": null}], "errors": [], "error_kinds": []})"
           "\n";
    QTest::newRow("text, one row per domain, names in order")
        << QStringList{"--tlds", ".test", "fastcars", "café"} << 0
        << "fastcars.test - registered, expires 2027-03-01\ncafé.test - registered, expires "
           "2028-01-02\n";
    QTest::newRow("names of one and two letters, as a registry holds them")
        << QStringList{"--tlds", "co,t", "x", "t", "xy"} << 0
        << "x.co - not registered\nx.t - not registered\nt.co - not registered\n"
           "t.t - not registered\nxy.co - not registered\nxy.t - not registered\n";
    QTest::newRow("details: the record under each domain")
        << QStringList{"--details", "--tlds", "test,other", "fastcars"} << 0
        << "fastcars.test - registered, expires 2027-03-01\n    created: 2001-02-03\n"
           "    expires: 2027-03-01\n    status: active, client hold\n    source: rdap\n"
           "    asked: https://registry/domain/fastcars.test\n"
           "fastcars.other - not registered\n    source: rdap\n"
           "    asked: https://registry/domain/fastcars.other\n";
    QTest::newRow("CSV") << QStringList{"--format", "csv", "--tlds", "other", "fastcars"} << 0
                         << "domain,verdict,expires,status,source,reason,confirmed\nfastcars.other,"
                            "not registered,,,rdap,,true\n";
    QTest::newRow("CSV: bidirectional controls of a registry as escapes")
        << QStringList{"--format", "csv", "--tlds", "test", "sneaky"} << 0
        << "domain,verdict,expires,status,source,reason,confirmed\nsneaky.test,registered,2027-03-"
           "01,"
           "active\\u202Eevil ok\\u2066,rdap,,\n";
    QTest::newRow("JSON: bidirectional controls of a registry as \\u escapes")
        << QStringList{"--format", "json", "--tlds", "test", "sneaky"} << 0
        << R"({"name": "sneaky", "registry": [{"domain": "sneaky.test", "verdict": "registered", "expires": "2027-03-01", "status": ["active\u202eevil", "ok\u2066"], "source": "rdap", "reason": null, "confirmed": null, "registrar": null, "registrar_iana_id": null, "created": "2001-02-03", "changed": null, "name_servers": [], "dnssec": null, "asked": "https://registry/domain/sneaky.test", "raw": null}], "errors": [], "error_kinds": []})"
           "\n";
    QTest::newRow("only free: a registered domain is left out, one not registered stays")
        << QStringList{"--only-free", "--tlds", "test,other", "fastcars"} << 0
        << "fastcars.other - not registered\n";
    QTest::newRow("WHOIS for extensions without RDAP, DNS for those with neither")
        << QStringList{"--format",         "csv",
                       "--rdap-bootstrap", m_dir.filePath("common.json"),
                       "--tlds",           "io,de,eu,co,com",
                       "fastcars2009"}
        << 1
        << "domain,verdict,expires,status,source,reason,confirmed\n"
           "fastcars2009.io,not registered,,,whois,,true\n"
           "fastcars2009.de,registered,,connect,whois,,\n"
           "fastcars2009.eu,unknown,,,whois,the WHOIS server asked to slow down,\n"
           "fastcars2009.co,unknown,,,,no RDAP service; DNS shows no delegation,\n"
           "fastcars2009.com,registered,2027-03-01,,rdap,,\n";
    QTest::newRow("an unknown verdict makes the status 1")
        << QStringList{"--format", "json", "--tlds", "test", "broken"} << 1
        << R"({"name": "broken", "registry": [{"domain": "broken.test", "verdict": "unknown", "expires": null, "status": [], "source": "rdap", "reason": "the answer is not an RDAP domain object", "confirmed": null, "registrar": null, "registrar_iana_id": null, "created": null, "changed": null, "name_servers": [], "dnssec": null, "asked": "https://registry/domain/broken.test", "raw": null}], "errors": ["broken.test: the answer is not an RDAP domain object"], "error_kinds": ["registry"]})"
           "\n";
}

void RegistryCliTest::output()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    const Run result =
        run(QStringList{"--registry-only", "--rdap-bootstrap", m_dir.filePath("bootstrap.json"),
                        "--ca-file", m_dir.filePath("ca.pem")} +
            arguments);
    QCOMPARE(result.out, out);
    QVERIFY2(result.exitCode == exitCode, qPrintable(result.err));
}

// A verdict about a watched name is the watchlist's answer for it, as a search in the
// window is; other names are not added.
void RegistryCliTest::searchesFeedTheWatchlist()
{
    const QString path = m_dir.filePath("data/Vellinor/watch.sqlite");
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    {
        watch::WatchStore store;
        QString error;
        QVERIFY2(store.open(path, &error), qPrintable(error));
        QVERIFY(store.add("fastcars.test", "fastcars.test", QDateTime::currentMSecsSinceEpoch()));
    }
    const Run result =
        run({"--registry-only", "--rdap-bootstrap", m_dir.filePath("bootstrap.json"), "--ca-file",
             m_dir.filePath("ca.pem"), "--tlds", "test,other", "fastcars"});
    QCOMPARE(result.exitCode, 0);
    watch::WatchStore store;
    QString error;
    QVERIFY2(store.open(path, &error), qPrintable(error));
    const auto name = store.find("fastcars.test");
    QVERIFY(name);
    const auto answers = store.answers(name->id);
    QCOMPARE(answers.size(), std::size_t(1));
    QCOMPARE(answers.front().askedBy, QString("search"));
    QCOMPARE(answers.front().answer.verdict, Verdict::Registered);
    QCOMPARE(name->state.state, watch::WatchState::Registered);
    QCOMPARE(store.names().size(), std::size_t(1));
    QVERIFY(QFile::remove(path));
}

// The raw answer is written only when asked for, as JSON text.
void RegistryCliTest::rawAnswerOnlyWithDetails()
{
    const QStringList arguments{"--registry-only",
                                "--rdap-bootstrap",
                                m_dir.filePath("bootstrap.json"),
                                "--ca-file",
                                m_dir.filePath("ca.pem"),
                                "--format",
                                "json",
                                "--tlds",
                                "test",
                                "fastcars"};
    const Run plain = run(arguments);
    QVERIFY2(plain.out.contains(R"("raw": null)"), qPrintable(plain.out));
    const Run detailed = run(QStringList{"--details"} + arguments);
    QVERIFY2(detailed.out.contains(R"("raw": "{\")"), qPrintable(detailed.out));
    QVERIFY(!detailed.out.contains(R"("raw": null)"));
    QCOMPARE(run({"--details", "name"}).exitCode, 2); // without the registries
}

void RegistryCliTest::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("--tlds without --registry-only")
        << QStringList{"--tlds", "com", "name"} << "--tlds goes with --registry-only";
    QTest::newRow("--zones without the registries")
        << QStringList{"--zones", "name"}
        << "--zones goes with --registry, --registry-only or --mcp";
    QTest::newRow("--registry beside --registry-only")
        << QStringList{"--registry", "--registry-only", "name"} << "exclude each other";
    QTest::newRow("extension with a blank")
        << QStringList{"--registry-only", "--tlds", "c m", "name"} << "--tlds takes extensions";
    QTest::newRow("empty extension") << QStringList{"--registry-only", "--tlds", "com,,net", "name"}
                                     << "--tlds takes extensions";
    QTest::newRow("bootstrap file missing")
        << QStringList{"--registry-only", "--rdap-bootstrap", "no-such-file.json", "name"}
        << "Cannot read the bootstrap file no-such-file.json: No such file or directory.";
    QTest::newRow("bootstrap file that is not one")
        << QStringList{"--registry-only", "--rdap-bootstrap", "CA", "name"}
        << "is not an RDAP bootstrap file";
    QTest::newRow("bootstrap file that is a named pipe")
        << QStringList{"--registry-only", "--rdap-bootstrap", "FIFO", "name"}
        << "it is not a regular file";
    QTest::newRow("WHOIS servers file missing")
        << QStringList{"--registry-only", "--whois-servers", "no-such-file.json", "name"}
        << "Cannot read the WHOIS servers file";
    QTest::newRow("WHOIS servers file that is not one")
        << QStringList{"--registry-only", "--whois-servers", "BOOTSTRAP", "name"}
        << "is not a WHOIS servers file";
    QTest::newRow("WHOIS servers file that is a named pipe")
        << QStringList{"--registry-only", "--whois-servers", "FIFO", "name"}
        << "it is not a regular file";
    QTest::newRow("name that cannot be a domain")
        << QStringList{"--registry-only", "--rdap-bootstrap", "BOOTSTRAP", "a/b"} << "\"a/b\"";
}

void RegistryCliTest::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    arguments.replaceInStrings(QRegularExpression("^CA$"), m_dir.filePath("ca.pem"));
    arguments.replaceInStrings(QRegularExpression("^BOOTSTRAP$"), m_dir.filePath("bootstrap.json"));
    // Nobody ever writes into it: reading it would wait for ever.
    const QString fifo = m_dir.filePath("bootstrap.fifo");
    if (!QFile::exists(fifo))
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    arguments.replaceInStrings(QRegularExpression("^FIFO$"), fifo);
    const Run result = run(arguments);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
}

void RegistryCliTest::besideTheStorefront_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("expected"); // pieces of the output

    QTest::newRow("text: the verdict beside each caption")
        << "text"
        << QStringList{"  fastcars2009.com - 11.99  [registry: registered, expires 2027-03-01]\n",
                       "  fastcars2009.net - 12.99  [registry: not registered]\n",
                       "  fastcars2009.de - $9.49  [registry: registered]\n",
                       "  fastcars.com - $4,799.00\n"};
    QTest::newRow("JSON: a registry list in the line")
        << "json"
        << QStringList{
               R"("registry": [{"domain": "fastcars2009.com", "verdict": "registered", "expires": "2027-03-01", "status": [], "source": "rdap", "reason": null, "confirmed": null, "registrar": null, "registrar_iana_id": null, "created": "2001-02-03", "changed": null, "name_servers": [], "dnssec": null, "asked": "https://registry/domain/fastcars2009.com", "raw": null}, {"domain": "fastcars2009.net", "verdict": "not registered")",
               R"({"domain": "fastcars2009.co.uk", "verdict": "unknown", "expires": null, "status": [], "source": null, "reason": "no RDAP service; DNS shows no delegation", "confirmed": null, "registrar": null, "registrar_iana_id": null, "created": null, "changed": null, "name_servers": [], "dnssec": null, "asked": "dns:fastcars2009.co.uk", "raw": null})",
               R"({"tree": "common", "caption": "fastcars2009.com - 11.99", "domain": "fastcars2009.com", "price": "11.99", "currency": "USD", "taken": false, "verdict": "registered", "expires": "2027-03-01", "registry": {"verdict": "registered", "expires": "2027-03-01", "source": "rdap", "reason": null, "confirmed": null}})"};
    QTest::newRow("CSV: a registry column")
        << "csv"
        << QStringList{"name,tree,caption,registry,status,domain,price,currency,taken,verdict,"
                       "expires\n",
                       "fastcars2009,common,fastcars2009.net - 12.99,not registered,complete,"
                       "fastcars2009.net,12.99,USD,false,not registered,\n",
                       "fastcars2009,common,fastcars2009.com - 11.99,\"registered, expires "
                       "2027-03-01\",complete,fastcars2009.com,11.99,USD,false,registered,"
                       "2027-03-01\n",
                       "fastcars2009,premium,\"fastcars.com - $4,799.00\",,complete,fastcars.com,"
                       "4799.00,USD,false,,\n"};
    QTest::newRow("text, only free: the registered name is left out")
        << "text --only-free"
        << QStringList{"  fastcars2009.net - 12.99  [registry: not registered]\n",
                       "  fastcars.com - $4,799.00\n"};
}

void RegistryCliTest::besideTheStorefront()
{
    QFETCH(QString, format);
    QFETCH(QStringList, expected);
    m_registry.clearRequests();
    const Run result = run(QStringList{"--storefront", m_storefront.hostAndPort(), "--ca-file",
                                       m_dir.filePath("both.pem"), "--registry", "--rdap-bootstrap",
                                       m_dir.filePath("common.json"), "--format"} +
                           format.split(QLatin1Char(' ')) + QStringList{"fastcars2009"});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    for (const QString& piece : expected)
        QVERIFY2(result.out.contains(piece), qPrintable(result.out));
    if (format.contains(QLatin1String("--only-free")))
        QVERIFY2(!result.out.contains(QLatin1String("  fastcars2009.com - ")),
                 qPrintable(result.out));
    // The storefront's cookie never goes to the registry.
    const auto requests = m_registry.requests();
    QCOMPARE(requests.size(), 2u); // .com and .net of Common; premium names are not asked
    for (const LoggedRequest& request : requests)
        for (const auto& [name, value] : request.headers)
            QVERIFY(name.toLower() != "cookie");
}

// A name with blanks around it is checked as a search would search it.
void RegistryCliTest::namesAreTrimmedAsForASearch()
{
    const Run result =
        run({"--registry-only", "--tlds", "test", "--ca-file", m_dir.filePath("ca.pem"),
             "--rdap-bootstrap", m_dir.filePath("bootstrap.json"), " fastcars "});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, QStringLiteral("fastcars.test - registered, expires 2027-03-01\n"));
    QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
}

void RegistryCliTest::stopSignalEndsTheRun_data()
{
    QTest::addColumn<bool>("beside");
    QTest::addColumn<int>("signal");
    QTest::newRow("--registry-only, SIGINT") << false << SIGINT;
    QTest::newRow("--registry-only, SIGTERM") << false << SIGTERM;
    QTest::newRow("--registry, SIGINT") << true << SIGINT;
}

// The registry holds its answer for a name after the first: the signal ends the run while
// it waits, the first name's line is written, and the status says it was interrupted.
void RegistryCliTest::stopSignalEndsTheRun()
{
    QFETCH(bool, beside);
    QFETCH(int, signal);
    Scenario slow = Scenario::notFound();
    slow.delay = std::chrono::milliseconds(600000);
    m_registry.setScenario("slowname.test", slow);
    m_registry.setScenario("slowname.com", slow);
    m_registry.clearRequests();
    const QStringList arguments = beside ? QStringList{"--storefront",
                                                       m_storefront.hostAndPort(),
                                                       "--ca-file",
                                                       m_dir.filePath("both.pem"),
                                                       "--registry",
                                                       "--rdap-bootstrap",
                                                       m_dir.filePath("common.json"),
                                                       "--format",
                                                       "json",
                                                       "--jobs",
                                                       "1",
                                                       "fastcars2009",
                                                       "slowname"}
                                         : QStringList{"--registry-only",
                                                       "--tlds",
                                                       "test",
                                                       "--ca-file",
                                                       m_dir.filePath("ca.pem"),
                                                       "--rdap-bootstrap",
                                                       m_dir.filePath("bootstrap.json"),
                                                       "--format",
                                                       "json",
                                                       "fastcars",
                                                       "slowname"};
    QProcess process;
    process.start(QStringLiteral(VELLINOR_CLI), arguments);
    QVERIFY(process.waitForStarted(30000));
    const auto asked = [this] {
        for (const LoggedRequest& request : m_registry.requests())
            if (request.domain.startsWith("slowname"))
                return true;
        return false;
    };
    QByteArray out;
    QVERIFY(QTest::qWaitFor(
        [&] {
            out += process.readAllStandardOutput();
            return asked() && out.contains('\n');
        },
        60000));
    ::kill(pid_t(process.processId()), signal);
    QVERIFY(QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, 30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    out += process.readAllStandardOutput();
    const QList<QByteArray> lines = out.trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith(beside ? R"({"name": "fastcars2009")" : R"({"name": "fastcars")"),
             lines[0].constData());
}

QTEST_GUILESS_MAIN(RegistryCliTest)
#include "tst_registry_cli.moc"
