// vellinor-cli as a script runs it: a real process against the local storefront.
#include "local_storefront.h"
#include "tinyproxy_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace vellinor::storefront;

namespace {

struct Run {
    int exitCode = -1; // -1: did not start, crashed or hung
    QByteArray out;
    QByteArray err;
    QString problem;
};

// Compares the exit status and, when it differs, shows what the program said.
#define QCOMPARE_EXIT(run, expected)                                                       \
    QVERIFY2((run).exitCode == (expected),                                                 \
             qPrintable(QStringLiteral("exit status %1, expected %2 %3\n%4")               \
                            .arg((run).exitCode)                                           \
                            .arg(expected)                                                 \
                            .arg((run).problem, QString::fromUtf8((run).err))))

} // namespace

class TestCli : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init()
    {
        m_store.setHandler(storefrontHandler());
        m_store.clearRequests();
    }

    void jsonGivesOneObjectPerName();
    void csvQuotesWhereNeeded();
    void textIndentsChildren();
    void namesFromStandardInput();
    void currencyInAnyLetterCaseReachesTheCookie();
    void proxyCarriesTheQueries();
    void failedQueriesExitWithOne();
    void hostilePageTextStaysInert();
    void undecodableNameStillGivesValidJson();
    void usageErrors_data();
    void usageErrors();

private:
    Run run(QStringList arguments, const QByteArray& input = {});
    QStringList storefrontArguments() const;

    LocalStorefront m_store;
    QTemporaryDir m_dir;
    QString m_caFile;
};

void TestCli::initTestCase()
{
    QVERIFY(m_store.start());
    m_caFile = m_dir.filePath(QStringLiteral("ca.pem"));
    QVERIFY(m_store.writeAuthorityFile(m_caFile));
}

void TestCli::cleanupTestCase()
{
    QVERIFY(m_store.stop());
}

QStringList TestCli::storefrontArguments() const
{
    return {QStringLiteral("--storefront"), m_store.hostAndPort(), QStringLiteral("--ca-file"),
            m_caFile};
}

Run TestCli::run(QStringList arguments, const QByteArray& input)
{
    QProcess process;
    process.start(QStringLiteral(VELLINOR_CLI), arguments);
    Run result;
    if (!process.waitForStarted(30000)) {
        result.problem = QStringLiteral("(did not start: %1)").arg(process.errorString());
        return result;
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        result.problem = QStringLiteral("(hung)");
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (process.exitStatus() != QProcess::NormalExit)
        result.problem = QStringLiteral("(crashed: %1)").arg(process.errorString());
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

void TestCli::jsonGivesOneObjectPerName()
{
    const Run r = run(storefrontArguments() + QStringList{"--format", "json", "fastcars2009", "fastcars"});
    QCOMPARE_EXIT(r, 0);
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith(R"({"name": "fastcars2009", "currency": "USD", "common": [)"),
             lines[0].constData());

    QJsonParseError error{};
    const QJsonObject second = QJsonDocument::fromJson(lines[1], &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(second.keys().size(), 7);
    QCOMPARE(second.value("name").toString(), QStringLiteral("fastcars"));
    // A taken name carries the back-order note; the tree arrays hold the children only.
    QCOMPARE(second.value("common").toArray().first().toString(),
             QStringLiteral("fastcars.com- Already taken backorder ?: 18.99"));
    for (const char* tree : {"international", "premium", "smart"})
        QVERIFY(!second.value(tree).toArray().isEmpty());
    QVERIFY(second.value("errors").toArray().isEmpty());
}

void TestCli::csvQuotesWhereNeeded()
{
    const Run r = run(storefrontArguments() + QStringList{"--format=csv", "fastcars"});
    QCOMPARE_EXIT(r, 0);
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    QCOMPARE(lines.first(), QByteArray("name,tree,caption"));
    QVERIFY(lines.contains("fastcars,common,fastcars.org - 13.99"));
    // Premium prices carry thousands commas, so the caption is quoted.
    QVERIFY2(r.out.contains("fastcars,premium,\"bestfastcars.com - $3,199.00\"\n"), r.out.constData());
    QVERIFY(r.out.contains("fastcars,smart,myfastcars.com\n"));
}

void TestCli::textIndentsChildren()
{
    const Run r = run(storefrontArguments() + QStringList{"--currency", "GBP", "fastcars2009"});
    QCOMPARE_EXIT(r, 0);
    const QString out = QString::fromUtf8(r.out);
    QVERIFY(out.startsWith(QStringLiteral("Common Domains\n  fastcars2009.com - ")));
    QVERIFY(out.contains(QStringLiteral("\nInternational Domains\n  fastcars2009.co.uk - \u00A3")));
    QVERIFY(out.contains(QStringLiteral("\nPremium Domains\n  ")));
    QVERIFY(out.contains(QStringLiteral("\nSmart Search Domains\n  myfastcars2009.com\n")));
}

void TestCli::namesFromStandardInput()
{
    const Run r = run(storefrontArguments() + QStringList{"--format", "json", "-"},
                      "  fastcars  \r\nab\n\nfastcars2009\n");
    QCOMPARE_EXIT(r, 2); // the short name is a usage error; the others are searched
    QVERIFY(r.err.contains("Domain name has to be at least 3 characters"));
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith(R"({"name": "fastcars",)"));
    QVERIFY(lines[1].startsWith(R"({"name": "fastcars2009",)"));
    QCOMPARE(m_store.requests().size(), std::size_t(4));
}

void TestCli::currencyInAnyLetterCaseReachesTheCookie()
{
    const Run r = run(storefrontArguments() + QStringList{"--currency", "eUr", "fastcars"});
    QCOMPARE_EXIT(r, 0);
    const auto requests = m_store.requests();
    QCOMPARE(requests.size(), std::size_t(2));
    for (const auto& request : requests)
        QCOMPARE(request.header("Cookie"), QByteArray("currency483021=potableSourceStr=EUR"));
}

void TestCli::proxyCarriesTheQueries()
{
    if (!vellinor::testing::TinyproxyProcess::available())
        QSKIP("tinyproxy is not installed");
    vellinor::testing::TinyproxyProcess proxy;
    QVERIFY(proxy.start());
    const Run r = run(storefrontArguments() +
                      QStringList{"--proxy", QStringLiteral("127.0.0.1:%1").arg(proxy.port()), "fastcars"});
    QCOMPARE_EXIT(r, 0);
    QVERIFY(proxy.log().contains(QStringLiteral("CONNECT 127.0.0.1:%1").arg(m_store.port())));
}

void TestCli::failedQueriesExitWithOne()
{
    const quint16 closed = vellinor::testing::closedLoopbackPort();
    const Run r = run({"--storefront", QStringLiteral("127.0.0.1:%1").arg(closed), "--format",
                       "json", "fastcars"});
    QCOMPARE_EXIT(r, 1);
    const QJsonObject object = QJsonDocument::fromJson(r.out).object();
    QCOMPARE(object.value("errors").toArray().size(), 2);
    QVERIFY(object.value("errors").toArray().first().toString().contains(QStringLiteral("refused")));
    QVERIFY(object.value("common").toArray().isEmpty());
    QCOMPARE(object.value("smart").toArray().first().toString(),
             QStringLiteral("No available domains found"));
}

void TestCli::hostilePageTextStaysInert()
{
    // A caption carrying a terminal escape sequence and a line break.
    const QByteArray main =
        "<a class=\"subText\" href=\"javascript: checkaltsDomains();\">x</a>"
        "<label for=\"a\">evil\x1B]0;owned\x07.com\nnext<span class=\"p\">$1.00</span></label>"
        "<input type=\"hidden\" name=\"checkaltsStatus\" value=\"0\">";
    m_store.setHandler(fixedPagesHandler(main, QByteArray()));

    const Run text = run(storefrontArguments() + QStringList{"fastcars"});
    QCOMPARE_EXIT(text, 0);
    QVERIFY(!text.out.contains('\x1B') && !text.out.contains('\x07'));
    QVERIFY2(text.out.contains("International Domains\n  evil\\x1B]0;owned\\x07.com\\x0Anext - $1.00\n"),
             text.out.constData());

    const Run json = run(storefrontArguments() + QStringList{"--format", "json", "fastcars"});
    QCOMPARE_EXIT(json, 0);
    QJsonParseError error{};
    const QJsonObject object = QJsonDocument::fromJson(json.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(object.value("international").toArray().first().toString(),
             QStringLiteral("evil\x1B]0;owned\x07.com\nnext - $1.00"));
}

void TestCli::undecodableNameStillGivesValidJson()
{
    const Run r = run(storefrontArguments() + QStringList{"--format", "json", "-"}, "fast\xFF" "cars\n");
    QCOMPARE_EXIT(r, 0);
    QJsonParseError error{};
    const QJsonObject object = QJsonDocument::fromJson(r.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(object.value("name").toString(), QStringLiteral("fast\uFFFDcars"));
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown option") << QStringList{"--colour", "red", "fastcars"} << "unknown option --colour";
    QTest::newRow("unknown currency") << QStringList{"--currency", "YEN", "fastcars"} << "unknown currency";
    QTest::newRow("unknown format") << QStringList{"--format", "xml", "fastcars"} << "unknown format";
    QTest::newRow("proxy without port") << QStringList{"--proxy", "proxyhost", "fastcars"} << "HOST:PORT";
    QTest::newRow("proxy port out of range") << QStringList{"--proxy", "h:70000", "fastcars"} << "1 to 65535";
    QTest::newRow("time-out not a number") << QStringList{"--timeout", "soon", "fastcars"} << "time-out";
    QTest::newRow("option without value") << QStringList{"fastcars", "--currency"} << "needs a value";
    QTest::newRow("storefront with a path") << QStringList{"--storefront", "h.example/x?a=1", "fastcars"} << "HOST[:PORT]";
    QTest::newRow("storefront port zero") << QStringList{"--storefront", "h.example:0", "fastcars"} << "HOST[:PORT]";
    QTest::newRow("no name") << QStringList{} << "no name";
    QTest::newRow("name too short") << QStringList{" ab "} << "Domain name has to be at least 3 characters";
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Run r = run(storefrontArguments() + arguments);
    QCOMPARE_EXIT(r, 2);
    QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
    QVERIFY(r.out.isEmpty());
    QVERIFY(m_store.requests().empty());
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
