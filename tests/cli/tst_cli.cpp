// vellinor-cli as a script runs it: a real process against the local storefront.
#include "storefront/local_storefront.h"
#include "support/tinyproxy_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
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
#define QCOMPARE_EXIT(run, expected)                                                               \
    QVERIFY2((run).exitCode == (expected),                                                         \
             qPrintable(QStringLiteral("exit status %1, expected %2 %3\n%4")                       \
                            .arg((run).exitCode)                                                   \
                            .arg(expected)                                                         \
                            .arg((run).problem, QString::fromUtf8((run).err))))

} // namespace

Q_DECLARE_METATYPE(Handler)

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
    void hostileBytesInEveryFormat_data();
    void hostileBytesInEveryFormat();
    void hostileNameOnStandardError();
    void csvFormulaSignsAreQuoted();
    void onlyFreeLeavesTakenNamesOut_data();
    void onlyFreeLeavesTakenNamesOut();
    void bidirectionalControlsAreEscaped();
    void unreachableStorefrontIsToldOnce();
    void undecodableNameIsRefused();
    void statusOfEachAnswer_data();
    void statusOfEachAnswer();
    void placeholderStorefrontSaysSo();
    void namesOfOtherScriptsAreSearched();
    void writeFailures();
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
    const Run r =
        run(storefrontArguments() + QStringList{"--format", "json", "fastcars2009", "fastcars"});
    QCOMPARE_EXIT(r, 0);
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY2(
        lines[0].startsWith(
            R"({"name": "fastcars2009", "currency": "USD", "status": "complete", "common": [)"),
        lines[0].constData());

    QJsonParseError error{};
    const QJsonObject second = QJsonDocument::fromJson(lines[1], &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(second.keys().size(), 10);
    // One kind beside each error; a complete answer has neither.
    QCOMPARE(second.value("errors").toArray().size(), 0);
    QCOMPARE(second.value("error_kinds").toArray().size(), 0);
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
    QCOMPARE(lines.first(), QByteArray("name,tree,caption,status,domain,price,currency,taken"));
    QVERIFY2(lines.contains(
                 "fastcars,common,fastcars.org - 13.99,complete,fastcars.org,13.99,USD,false"),
             r.out.constData());
    QVERIFY(
        lines.contains("fastcars,common,fastcars.com- Already taken backorder ?: 18.99,complete,"
                       "fastcars.com,18.99,USD,true"));
    // Premium prices carry thousands commas, so the caption is quoted; the price is not.
    QVERIFY2(r.out.contains("fastcars,premium,\"bestfastcars.com - $3,199.00\",complete,"
                            "bestfastcars.com,3199.00,USD,false\n"),
             r.out.constData());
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
                      "  fastcars  \r\nab\n\n# a comment\n  \nfastcars2009\n");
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
    const Run r =
        run(storefrontArguments() +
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
    // One message: a storefront that refused the first query is not asked the second.
    QCOMPARE(object.value("errors").toArray().size(), 1);
    QVERIFY(
        object.value("errors").toArray().first().toString().contains(QStringLiteral("refused")));
    QCOMPARE(object.value("status").toString(), QStringLiteral("failed"));
    // No tree says "none available" for a storefront that said nothing.
    for (const char* tree : {"common", "international", "premium", "smart"})
        QVERIFY2(object.value(tree).toArray().isEmpty(), tree);
}

void TestCli::statusOfEachAnswer_data()
{
    QTest::addColumn<Handler>("handler");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("emptyTrees");
    // Only the storefront that never answers is waited for less than the product's
    // time-out: the whole answers have all the time they need.
    QTest::addColumn<QStringList>("timeout");

    QTest::newRow("whole answers")
        << storefrontHandler() << "complete" << 0 << false << QStringList();
    QTest::newRow("error status on the suggestion query") << Handler([](const Request& request) {
        if (request.queryItem("ci") == "4538")
            return Reply::html("<html><body>resting</body></html>", 503);
        return storefrontHandler()(request);
    }) << "partial" << 1 << false << QStringList();
    QTest::newRow("accepted but never answered") << Handler([](const Request&) {
        Reply reply;
        reply.fault = Reply::Fault::Silent;
        return reply;
    }) << "failed" << 1 << true << QStringList{"--timeout", "1"};
}

void TestCli::statusOfEachAnswer()
{
    QFETCH(Handler, handler);
    QFETCH(QString, status);
    QFETCH(int, exitCode);
    QFETCH(bool, emptyTrees);
    QFETCH(QStringList, timeout);
    m_store.setHandler(handler);

    const Run json =
        run(storefrontArguments() + timeout + QStringList{"--format", "json", "fastcars"});
    QCOMPARE_EXIT(json, exitCode);
    const QJsonObject object = QJsonDocument::fromJson(json.out).object();
    QCOMPARE(object.value("status").toString(), status);
    for (const char* tree : {"common", "international", "premium"})
        QCOMPARE(object.value(tree).toArray().isEmpty(), emptyTrees);
    // An error page holds no suggestion list: the answer is incomplete, so no fallback.
    QCOMPARE(object.value("smart").toArray().isEmpty(), status != QLatin1String("complete"));
    QVERIFY(!json.out.contains("No available domains found"));

    const Run csv =
        run(storefrontArguments() + timeout + QStringList{"--format", "csv", "fastcars"});
    QCOMPARE_EXIT(csv, exitCode);
    const QList<QByteArray> lines = csv.out.trimmed().split('\n');
    QVERIFY(lines.size() >= 2);
    // The status is the column after the caption, and no other cell of these rows holds it.
    for (qsizetype i = 1; i < lines.size(); ++i)
        QVERIFY2(lines[i].contains("," + status.toUtf8() + ","), lines[i].constData());
    if (emptyTrees)
        QCOMPARE(lines[1], "fastcars,,," + status.toUtf8() + ",,,,");

    // The text output says why a tree is empty or short, on standard output too.
    const Run text =
        run(storefrontArguments() + timeout + QStringList{"--format", "text", "fastcars"});
    QCOMPARE_EXIT(text, exitCode);
    QCOMPARE(text.out.contains("\n" + status.toUtf8() + ": "), status != QLatin1String("complete"));
    if (emptyTrees)
        QVERIFY2(text.out.contains("failed: ") && text.out.contains("1 second"),
                 text.out.constData());
}

void TestCli::placeholderStorefrontSaysSo()
{
    // The build's own storefront is the placeholder: nothing is asked of it.
    const Run r = run({"--ca-file", m_caFile, "fastcars"});
    QCOMPARE_EXIT(r, 1);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.contains("This copy of Vellinor has no storefront set. Start it with "
                            "--storefront HOST, or build it with -DVELLINOR_STOREFRONT_HOST=HOST."),
             r.err.constData());
    const Run invalid = run({"--storefront", "shop.invalid:8443", "fastcars"});
    QCOMPARE_EXIT(invalid, 1);
    QVERIFY(invalid.err.contains("no storefront set"));
}

void TestCli::namesOfOtherScriptsAreSearched()
{
    const Run r = run(storefrontArguments() + QStringList{"--format", "json", "café", "例え例"});
    QCOMPARE_EXIT(r, 0);
    const auto requests = m_store.requests();
    QCOMPARE(requests.size(), std::size_t(4));
    // The two names are searched at once: their queries arrive in either order.
    QSet<QByteArray> asked;
    for (const auto& request : requests)
        if (request.queryItem("ci") == "570")
            asked.insert(request.queryItem("domainToCheck").value_or(""));
    QCOMPARE(asked, (QSet<QByteArray>{"café.COM", "例え例.COM"}));
}

void TestCli::writeFailures()
{
    // Standard output full: said once, exit status 1.
    QProcess full;
    full.setStandardOutputFile(QStringLiteral("/dev/full"));
    full.start(QStringLiteral(VELLINOR_CLI), storefrontArguments() + QStringList{"fastcars"});
    QVERIFY(full.waitForFinished(60000));
    QCOMPARE(full.exitStatus(), QProcess::NormalExit);
    QCOMPARE(full.exitCode(), 1);
    QVERIFY2(full.readAllStandardError().contains("could not be written"), "no message");

    // A reader that goes away early: a quiet end, no crash, no message.
    QProcess piped;
    const QString command =
        QStringLiteral("\"%1\" %2 fastcars fastcars2009 fastcars | head -c 1 >/dev/null; "
                       "echo \"status ${PIPESTATUS[0]}\" >&2")
            .arg(QStringLiteral(VELLINOR_CLI), storefrontArguments().join(QLatin1Char(' ')));
    piped.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
    QVERIFY(piped.waitForFinished(60000));
    const QByteArray err = piped.readAllStandardError();
    QVERIFY2(err == "status 1\n" || err == "status 0\n", err.constData());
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
    QVERIFY2(
        text.out.contains("International Domains\n  evil\\x1B]0;owned\\x07.com\\x0Anext - $1.00\n"),
        text.out.constData());

    const Run json = run(storefrontArguments() + QStringList{"--format", "json", "fastcars"});
    QCOMPARE_EXIT(json, 0);
    QJsonParseError error{};
    const QJsonObject object = QJsonDocument::fromJson(json.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(object.value("international").toArray().first().toString(),
             QStringLiteral("evil\x1B]0;owned\x07.com\nnext - $1.00"));
}

void TestCli::hostileBytesInEveryFormat_data()
{
    QTest::addColumn<QByteArray>("pageBytes"); // as the page sends them (Windows-1252)
    QTest::addColumn<QString>("decoded");      // what they mean
    QTest::addColumn<QByteArray>("visible");   // how text and CSV show them

    QTest::newRow("NUL") << QByteArray("a\0b", 3) << QStringLiteral("a\u0000b")
                         << QByteArray("a\\x00b");
    QTest::newRow("escape sequence")
        << QByteArray("a\x1B[2Jb") << QStringLiteral("a\x1B[2Jb") << QByteArray("a\\x1B[2Jb");
    QTest::newRow("bell and backspace") << QByteArray("a\x07\x08"
                                                      "b")
                                        << QStringLiteral("a\x07\x08"
                                                          "b")
                                        << QByteArray("a\\x07\\x08"
                                                      "b");
    QTest::newRow("DEL") << QByteArray("a\x7F"
                                       "b")
                         << QStringLiteral("a\x7F"
                                           "b")
                         << QByteArray("a\\x7F"
                                       "b");
    // The bytes Windows-1252 leaves undefined stand for the C1 controls of the same value.
    QTest::newRow("C1 controls") << QByteArray("a\x81\x9D"
                                               "b")
                                 << QStringLiteral("a\u0081\u009D"
                                                   "b")
                                 << QByteArray("a\\u0081\\u009D"
                                               "b");
    QTest::newRow("carriage return and line feed")
        << QByteArray("a\r\nb") << QStringLiteral("a\r\nb") << QByteArray("a\\x0D\\x0Ab");
}

void TestCli::hostileBytesInEveryFormat()
{
    QFETCH(QByteArray, pageBytes);
    QFETCH(QString, decoded);
    QFETCH(QByteArray, visible);
    const QByteArray main = "<a class=\"subText\" href=\"javascript: checkaltsDomains();\">x</a>"
                            "<label for=\"a\">" +
                            pageBytes +
                            "<span class=\"p\">$1.00</span></label>"
                            "<input type=\"hidden\" name=\"checkaltsStatus\" value=\"0\">";
    m_store.setHandler(fixedPagesHandler(main, QByteArray()));
    const auto noControls = [](const QByteArray& out) {
        const QString text = QString::fromUtf8(out);
        for (const QChar c : text)
            if ((c.unicode() < 0x20 && c != QLatin1Char('\n')) ||
                (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
                return false;
        return true;
    };

    const Run text = run(storefrontArguments() + QStringList{"fastcars"});
    QCOMPARE_EXIT(text, 0);
    QVERIFY2(noControls(text.out), text.out.constData());
    QVERIFY2(text.out.contains("International Domains\n  " + visible + " - $1.00\n"),
             text.out.constData());

    const Run csv = run(storefrontArguments() + QStringList{"--format", "csv", "fastcars"});
    QCOMPARE_EXIT(csv, 0);
    QVERIFY2(noControls(csv.out), csv.out.constData());
    // Control characters never make a domain: the caption names none, so the row has no
    // parts beside it.
    QVERIFY2(csv.out.contains("fastcars,international," + visible + " - $1.00,complete,,,,\n"),
             csv.out.constData());

    const Run json = run(storefrontArguments() + QStringList{"--format", "json", "fastcars"});
    QCOMPARE_EXIT(json, 0);
    QVERIFY2(noControls(json.out.trimmed()), json.out.constData());
    QJsonParseError error{};
    const QJsonObject object = QJsonDocument::fromJson(json.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(object.value("international").toArray().first().toString(), decoded + " - $1.00");
}

void TestCli::hostileNameOnStandardError()
{
    // A name that would retitle the terminal, and one with an 8-bit CSI, each refused in
    // words that show what they held.
    const Run r = run(storefrontArguments() + QStringList{"-"}, "\x1B]0;TITLE\x07"
                                                                "abc\nab\xC2\x9B"
                                                                "2J\n");
    QCOMPARE_EXIT(r, 2);
    QVERIFY(!r.err.contains('\x1B') && !r.err.contains('\x07') && !r.err.contains("\xC2\x9B"));
    QVERIFY2(r.err.contains("\"\\x1B]0;TITLE\\x07abc\""), r.err.constData());
    QVERIFY2(r.err.contains("\"ab\\u009B2J\""), r.err.constData());
    QVERIFY(r.out.isEmpty());
}

// A quoted formula is still a formula to a spreadsheet: a cell that begins with a sign of
// one is quoted behind an apostrophe, which makes it text. A sign inside a cell is harmless.
void TestCli::csvFormulaSignsAreQuoted()
{
    const QByteArray suggestions =
        "<input type=\"hidden\" name=\"checkOingoStatus\" value=\"1\">"
        "<label >=HYPERLINK(1)</label><label >+1</label><label >-1</label><label >@x</label>"
        "<label >\tx</label><label >\rx</label><label >a=b</label>"
        "<label >-=x.com - $1.00</label>"
        "<a href=\"javascript: checkOingoDomains()\">";
    m_store.setHandler(fixedPagesHandler(QByteArray(), suggestions));
    const Run r = run(storefrontArguments() + QStringList{"--format", "csv", "fastcars"});
    QCOMPARE_EXIT(r, 0);
    for (const char* line :
         {"fastcars,smart,\"'=HYPERLINK(1)\",complete,,,,\n",
          "fastcars,smart,\"'+1\",complete,,,,\n", "fastcars,smart,\"'-1\",complete,,,,\n",
          "fastcars,smart,\"'@x\",complete,,,,\n", "fastcars,smart,\"'\\x09x\",complete,,,,\n",
          "fastcars,smart,\"'\\x0Dx\",complete,,,,\n", "fastcars,smart,a=b,complete,,,,\n",
          // A text that only looks like a result names no domain: its caption alone is written.
          "fastcars,smart,\"'-=x.com - $1.00\",complete,,,,\n"})
        QVERIFY2(r.out.contains(line), qPrintable(QString::fromUtf8(line) + r.out));
}

void TestCli::onlyFreeLeavesTakenNamesOut_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("text") << "text";
    QTest::newRow("JSON") << "json";
    QTest::newRow("CSV") << "csv";
}

// fastcars.com is taken at the local storefront, fastcars.org is free: the first goes,
// the second stays, and without the option both are there.
void TestCli::onlyFreeLeavesTakenNamesOut()
{
    QFETCH(QString, format);
    const QStringList arguments = storefrontArguments() + QStringList{"--format", format};
    const Run all = run(arguments + QStringList{"fastcars"});
    const Run free = run(arguments + QStringList{"--only-free", "fastcars"});
    QCOMPARE_EXIT(all, 0);
    QCOMPARE_EXIT(free, 0);
    QVERIFY2(all.out.contains("fastcars.com- Already taken backorder"), all.out.constData());
    QVERIFY2(all.out.contains("fastcars.org - 13.99"), all.out.constData());
    QVERIFY2(!free.out.contains("Already taken"), free.out.constData());
    QVERIFY2(free.out.contains("fastcars.org - 13.99"), free.out.constData());
    QVERIFY2(free.out.contains("bestfastcars.com - $3,199.00"), free.out.constData());
    if (format == QLatin1String("json")) {
        const QJsonObject line = QJsonDocument::fromJson(free.out).object();
        for (const QJsonValue& result : line.value("results").toArray())
            QVERIFY(!result.toObject().value("taken").toBool());
        QVERIFY(!line.value("results").toArray().isEmpty());
    }
}

// A right-to-left override could make a line read otherwise than it is: a name typed with
// one is refused, and the message shows it as an escape.
void TestCli::bidirectionalControlsAreEscaped()
{
    const Run r = run(storefrontArguments() + QStringList{QString::fromUtf8("fast\u202Ecars")});
    QCOMPARE_EXIT(r, 2);
    QVERIFY2(r.err.contains("\"fast\\u202Ecars\": \"\\u202E\" has no place in a domain name"),
             r.err.constData());
    QVERIFY(!r.err.contains("\xE2\x80\xAE"));
}

// Five names in a row that cannot reach the storefront: it is asked no more, every name
// after them is written failed, and one message says why instead of one a name.
void TestCli::unreachableStorefrontIsToldOnce()
{
    LocalStorefront closed;
    QVERIFY(closed.start());
    const QString address = closed.hostAndPort();
    QVERIFY(closed.stop());
    QStringList names;
    for (int i = 1; i <= 8; ++i)
        names.append(QStringLiteral("name%1").arg(i));
    const Run r = run(QStringList{"--storefront", address, "--ca-file", m_caFile, "--jobs", "1",
                                  "--format", "csv"} +
                      names);
    QCOMPARE_EXIT(r, 1);
    const QList<QByteArray> rows = r.out.trimmed().split('\n');
    QCOMPARE(rows.size(), 1 + 8);
    for (qsizetype i = 1; i < rows.size(); ++i)
        QVERIFY2(rows[i].startsWith(names[i - 1].toUtf8() + ",,,failed,"), rows[i].constData());
    const QList<QByteArray> messages = r.err.trimmed().split('\n');
    QCOMPARE(r.err.count("5 names in a row"), 1);
    // The five names asked say what happened to each; the three after them say nothing.
    QCOMPARE(messages.size(), 5 + 1);
    for (const char* quiet : {"name6:", "name7:", "name8:"})
        QVERIFY2(!r.err.contains(quiet), r.err.constData());
    for (const QByteArray& message : messages)
        QVERIFY2(message.endsWith('.'), message.constData());
}

void TestCli::undecodableNameIsRefused()
{
    // Bytes that are no UTF-8 become U+FFFD, which no domain name holds.
    const Run r =
        run(storefrontArguments() + QStringList{"--format", "json", "-"}, "fast\xFF"
                                                                          "cars\nfastcars\n");
    QCOMPARE_EXIT(r, 2);
    QVERIFY2(r.err.contains("\"fast\xEF\xBF\xBD"
                            "cars\": \"\xEF\xBF\xBD\" has no place in a domain name"),
             r.err.constData());
    QCOMPARE(r.out.count('\n'), 1); // the good name is still searched
    QVERIFY(QJsonDocument::fromJson(r.out).isObject());
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown option")
        << QStringList{"--colour", "red", "fastcars"} << "vellinor-cli: Unknown option --colour.\n";
    QTest::newRow("unknown currency") << QStringList{"--currency", "YEN", "fastcars"}
                                      << "Unknown currency \"YEN\"; use USD, CAD, AUD, EUR or GBP.";
    QTest::newRow("unknown format")
        << QStringList{"--format", "xml", "fastcars"} << "Unknown format";
    QTest::newRow("proxy without port")
        << QStringList{"--proxy", "proxyhost", "fastcars"} << "HOST:PORT";
    QTest::newRow("proxy port out of range")
        << QStringList{"--proxy", "h:70000", "fastcars"} << "1 to 65535";
    QTest::newRow("time-out not a number")
        << QStringList{"--timeout", "soon", "fastcars"} << "time-out";
    QTest::newRow("option without value")
        << QStringList{"fastcars", "--currency"} << "needs a value";
    QTest::newRow("storefront with a path")
        << QStringList{"--storefront", "h.example/x?a=1", "fastcars"} << "HOST[:PORT]";
    QTest::newRow("storefront port zero")
        << QStringList{"--storefront", "h.example:0", "fastcars"} << "HOST[:PORT]";
    QTest::newRow("certificate file named with a terminal escape")
        << QStringList{"--ca-file", "no\x1B]0;T\x07.pem", "fastcars"}
        << "No certificate could be read from no\\x1B]0;T\\x07.pem: No such file or directory.";
    QTest::newRow("no name") << QStringList{} << "vellinor-cli: No name to search for.\n";
    QTest::newRow("name too short")
        << QStringList{" ab "} << "\" ab \": Domain name has to be at least 3 characters.";
    QTest::newRow("blank inside a name")
        << QStringList{"fast cars"} << "\"fast cars\": A domain name has no blanks";
    QTest::newRow("tab inside a name")
        << QStringList{"fast\tcars"} << "\"fast\\x09cars\": A domain name has no blanks";
    QTest::newRow("carriage return ending a name")
        << QStringList{"fastcars\r"} << "control characters";
    QTest::newRow("underscore in a name")
        << QStringList{"fast_cars"} << "\"_\" has no place in a domain name";
    QTest::newRow("address signs in a name") << QStringList{"fast&cars=1"} << "\"&\" has no place";
    QTest::newRow("proxy with a scheme")
        << QStringList{"--proxy", "http://h:1", "fastcars"} << "HOST:PORT";
    QTest::newRow("proxy with a user")
        << QStringList{"--proxy", "user:pw@h:1", "fastcars"} << "HOST:PORT";
    QTest::newRow("proxy IPv6 without brackets")
        << QStringList{"--proxy", "::1:3128", "fastcars"} << "HOST:PORT";
    QTest::newRow("jobs zero") << QStringList{"--jobs", "0", "fastcars"}
                               << "--jobs takes a whole number from 1 to 64";
    QTest::newRow("jobs sixty-five")
        << QStringList{"--jobs", "65", "fastcars"} << "--jobs takes a whole number from 1 to 64";
    QTest::newRow("time-out zero")
        << QStringList{"--timeout", "0", "fastcars"} << "above 0 and at most 3600";
    QTest::newRow("certificate file without certificates")
        << QStringList{"--ca-file", QStringLiteral(VELLINOR_TEST_DATA "/main_page.html"),
                       "fastcars"}
        << "main_page.html: it holds no PEM certificate.";
    QTest::newRow("MCP server given a name")
        << QStringList{"--mcp", "fastcars"} << "--mcp takes no names: the assistant asks for them.";
    QTest::newRow("MCP server with a bootstrap file that cannot be read")
        << QStringList{"--mcp", "--rdap-bootstrap", "/nonexistent/bootstrap.json"}
        << "Cannot read the bootstrap file /nonexistent/bootstrap.json";
    QTest::newRow("option value with a terminal escape")
        << QStringList{"--currency", "\x1B]0;T\x07", "fastcars"}
        << "Unknown currency \"\\x1B]0;T\\x07\"";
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
