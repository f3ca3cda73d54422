// vellinor-cli --registry-only against the local registry: the verdicts in each output
// format, the exit statuses, and the usage errors.
#include "local_registry.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace vellinor::registry;

class RegistryCliTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void output_data();
    void output();
    void usageErrors_data();
    void usageErrors();

private:
    struct Run {
        int exitCode = -1;
        QString out;
        QString err;
    };
    Run run(const QStringList& arguments);

    QTemporaryDir m_dir;
    LocalRegistry m_registry;
};

void RegistryCliTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_registry.start());
    QVERIFY(m_registry.writeAuthorityFile(m_dir.filePath("ca.pem")));
    QFile bootstrap(m_dir.filePath("bootstrap.json"));
    QVERIFY(bootstrap.open(QIODevice::WriteOnly));
    bootstrap.write(m_registry.bootstrapFor({"test", "other"}));
    bootstrap.close();
    m_registry.setScenario("fastcars.test", Scenario::registered("2027-03-01T00:00:00Z",
                                                                  {"active", "client hold"}));
    m_registry.setScenario("xn--caf-dma.test", Scenario::registered("2028-01-02T00:00:00Z", {}));
    m_registry.setScenario("broken.test", Scenario::of(Scenario::Kind::Malformed));
    m_registry.setFallback(Scenario::notFound());
}

void RegistryCliTest::cleanupTestCase()
{
    QVERIFY(m_registry.stop());
}

RegistryCliTest::Run RegistryCliTest::run(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(VELLINOR_CLI), arguments);
    Run result;
    if (!process.waitForFinished(60000))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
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
        << R"({"name": "fastcars", "registry": [{"domain": "fastcars.test", "verdict": "registered", "expires": "2027-03-01", "status": ["active", "client hold"], "source": "rdap", "reason": null}, {"domain": "fastcars.other", "verdict": "not registered", "expires": null, "status": [], "source": "rdap", "reason": null}], "errors": []})"
           "\n";
    QTest::newRow("text, one row per domain, names in order")
        << QStringList{"--tlds", ".test", "fastcars", "café"} << 0
        << "fastcars.test - registered, expires 2027-03-01\ncafé.test - registered, expires "
           "2028-01-02\n";
    QTest::newRow("CSV")
        << QStringList{"--format", "csv", "--tlds", "other", "fastcars"} << 0
        << "domain,verdict,expires,status,source,reason\nfastcars.other,not registered,,,rdap,\n";
    QTest::newRow("an unknown verdict makes the status 1")
        << QStringList{"--format", "json", "--tlds", "test", "broken"} << 1
        << R"({"name": "broken", "registry": [{"domain": "broken.test", "verdict": "unknown", "expires": null, "status": [], "source": "rdap", "reason": "the answer is not an RDAP domain object"}], "errors": ["broken.test: the answer is not an RDAP domain object"]})"
           "\n";
}

void RegistryCliTest::output()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    const Run result = run(QStringList{"--registry-only", "--rdap-bootstrap",
                                       m_dir.filePath("bootstrap.json"), "--ca-file",
                                       m_dir.filePath("ca.pem")} +
                           arguments);
    QCOMPARE(result.out, out);
    QVERIFY2(result.exitCode == exitCode, qPrintable(result.err));
}

void RegistryCliTest::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("--tlds without --registry-only")
        << QStringList{"--tlds", "com", "name"} << "--tlds goes with --registry-only";
    QTest::newRow("--registry beside --registry-only")
        << QStringList{"--registry", "--registry-only", "name"} << "exclude each other";
    QTest::newRow("extension with a blank")
        << QStringList{"--registry-only", "--tlds", "c m", "name"} << "--tlds takes extensions";
    QTest::newRow("empty extension")
        << QStringList{"--registry-only", "--tlds", "com,,net", "name"} << "--tlds takes extensions";
    QTest::newRow("bootstrap file missing")
        << QStringList{"--registry-only", "--rdap-bootstrap", "no-such-file.json", "name"}
        << "cannot read the bootstrap file";
    QTest::newRow("bootstrap file that is not one")
        << QStringList{"--registry-only", "--rdap-bootstrap", "CA", "name"}
        << "is not an RDAP bootstrap file";
    QTest::newRow("name that cannot be a domain")
        << QStringList{"--registry-only", "--rdap-bootstrap", "BOOTSTRAP", "a/b"} << "\"a/b\"";
}

void RegistryCliTest::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    arguments.replaceInStrings(QRegularExpression("^CA$"), m_dir.filePath("ca.pem"));
    arguments.replaceInStrings(QRegularExpression("^BOOTSTRAP$"),
                               m_dir.filePath("bootstrap.json"));
    const Run result = run(arguments);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
}

QTEST_GUILESS_MAIN(RegistryCliTest)
#include "tst_registry_cli.moc"
