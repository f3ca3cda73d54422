// vellinor-cli --generate and --hacks: --count, --max-names, faults in a pattern, and the
// made names checked at the local registry in order, after the names given.
#include "registry/local_registry.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace vellinor::registry;

class GenerateTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void counts_data();
    void counts();
    void refused_data();
    void refused();
    void checked_data();
    void checked();

private:
    struct Run {
        int exitCode = -1;
        QString out;
        QString err;
    };
    Run run(QStringList arguments);

    QTemporaryDir m_dir;
    LocalRegistry m_registry;
};

void GenerateTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_registry.start());
    QVERIFY(m_registry.writeAuthorityFile(m_dir.filePath("ca.pem")));
    QFile bootstrap(m_dir.filePath("bootstrap.json"));
    QVERIFY(bootstrap.open(QIODevice::WriteOnly));
    bootstrap.write(m_registry.bootstrapFor({"test", "us", "ly"}));
    bootstrap.close();
    // An empty WHOIS table: only the bootstrap's extensions make hacks.
    QFile whois(m_dir.filePath("whois.json"));
    QVERIFY(whois.open(QIODevice::WriteOnly));
    whois.write(R"({"zz": {"whois": "127.0.0.1:9"}})");
    whois.close();
    m_registry.setScenario("fastab.test", Scenario::registered("2027-03-01T00:00:00Z", {}));
    m_registry.setFallback(Scenario::notFound());
}

void GenerateTest::cleanupTestCase()
{
    QVERIFY(m_registry.stop());
}

GenerateTest::Run GenerateTest::run(QStringList arguments)
{
    arguments.replaceInStrings("BOOTSTRAP", m_dir.filePath("bootstrap.json"));
    arguments << "--whois-servers" << m_dir.filePath("whois.json");
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VELLINOR_DNS_SERVER", "127.0.0.1");
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELLINOR_CLI), arguments);
    Run result;
    if (!process.waitForFinished(120000))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

void GenerateTest::counts_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("out");

    QTest::newRow("one pattern") << QStringList{"--generate", "fast{a-z}{2}"} << "676\n";
    QTest::newRow("two patterns and a hack, together")
        << QStringList{"--generate", "{0-9}{3}",  "--generate",       "x{a-b}",
                       "--hacks",    "delicious", "--rdap-bootstrap", "BOOTSTRAP"}
        << "1003\n";
    QTest::newRow("more than --max-names, counted all the same")
        << QStringList{"--generate", "{a-z}{4}"} << "456976\n";
    QTest::newRow("more than 64 bits hold")
        << QStringList{"--generate", "{a-z}{40}"} << "more than 18446744073709551615\n";
}

void GenerateTest::counts()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, out);
    const Run result = run(arguments << "--count");
    QCOMPARE(result.out, out);
    QCOMPARE(result.exitCode, 0);
}

void GenerateTest::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("more than the default of 100,000, with the count")
        << QStringList{"--registry-only", "--generate", "{a-z}{4}"}
        << "The patterns make 456,976 names, more than 100,000; give --max-names 456976";
    QTest::newRow("more than a lower --max-names")
        << QStringList{"--registry-only", "--max-names", "100", "--generate", "{a-z}{2}x"}
        << "The patterns make 676 names, more than 100;";
    QTest::newRow("two patterns over the limit together")
        << QStringList{"--registry-only", "--max-names", "100",       "--generate",
                       "{a-z}{0-1}",      "--generate",  "{0-1}{a-z}"}
        << "The patterns make 104 names, more than 100;";
    QTest::newRow("a --max-names that is no number")
        << QStringList{"--generate", "x", "--max-names", "many"}
        << "--max-names takes a whole number above 0";
    QTest::newRow("a pattern that does not parse, with the place")
        << QStringList{"--registry-only", "--generate", "fast{a-z"}
        << "The pattern \"fast{a-z\" cannot be read at character 5: the brace opened here is "
           "not closed";
    QTest::newRow("a word with no hack")
        << QStringList{"--registry-only", "--rdap-bootstrap", "BOOTSTRAP", "--hacks", "abcdef"}
        << "\"abcdef\" ends in no extension";
    QTest::newRow("--count without a pattern")
        << QStringList{"--count", "name"} << "--count goes with --generate or --hacks";
    QTest::newRow("every made name refused by the name rules")
        << QStringList{"--registry-only", "--rdap-bootstrap", "BOOTSTRAP", "--tlds", "test",
                       "--generate",      "{a-b}{2}_"}
        << "4 made names were left out by the name rules, the first \"aa_\": \"_\" has no place "
           "in a domain name, which holds only letters, digits, hyphens and dots.";
}

void GenerateTest::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Run result = run(arguments);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    QCOMPARE(result.out, QString());
}

void GenerateTest::checked_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("domains"); // the lines of the output, in order
    QTest::addColumn<QString>("err");

    QTest::newRow("a pattern's names in order, one registered")
        << QStringList{"--generate", "fast{a-b}{2}"}
        << QStringList{"fastaa.test - not registered",
                       "fastab.test - registered, expires 2027-03-01",
                       "fastba.test - not registered", "fastbb.test - not registered"}
        << "";
    QTest::newRow("after the names given")
        << QStringList{"--generate", "x{a-b}y", "given"}
        << QStringList{"given.test - not registered", "xay.test - not registered",
                       "xby.test - not registered"}
        << "";
    // Asked only of the registries, a name of one or two letters is a name like any other.
    QTest::newRow("names the rules refuse left out, with one line")
        << QStringList{"--generate", "{a-b}x", "--generate", "{a-b}_x"}
        << QStringList{"ax.test - not registered", "bx.test - not registered"}
        << "vellinor-cli: 2 made names were left out by the name rules, the first \"a_x\": "
           "\"_\" has no place in a domain name, which holds only letters, digits, hyphens and "
           "dots.\n";
    QTest::newRow("hacks checked as the domains they are, not under --tlds")
        << QStringList{"--hacks", "delicious", "--hacks", "bitly"}
        << QStringList{"delicio.us - not registered", "bit.ly - not registered"} << "";
}

void GenerateTest::checked()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, domains);
    QFETCH(QString, err);
    const Run result =
        run(QStringList{"--registry-only", "--quiet", "--tlds", "test", "--rdap-bootstrap",
                        "BOOTSTRAP", "--ca-file", m_dir.filePath("ca.pem")} +
            arguments);
    // No DNS server answers the test's questions: every "not registered" stays unconfirmed.
    domains.replaceInStrings(QRegularExpression(QStringLiteral(" - not registered$")),
                             QStringLiteral(" - not registered (not confirmed by DNS)"));
    QCOMPARE(result.out, domains.join('\n') + '\n');
    QCOMPARE(result.err, err);
    QCOMPARE(result.exitCode, 0);
}

QTEST_GUILESS_MAIN(GenerateTest)
#include "tst_generate.moc"
