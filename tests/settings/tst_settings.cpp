// The settings of a run: build values, then the settings file, then the environment, then
// the command line; refused values reported with where they came from; the window's
// currency kept between runs.
#include "settings/settings.h"
#include "storefront/local_storefront.h"
#include "vellinor_config.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace vellinor;

namespace {

const QString kLinks = QStringLiteral(
    "Home|https://r.example/;Tips, tricks|https://r.example/tips;Contact|http://r.example/c");

bool writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

} // namespace

class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    void order_data();
    void order();
    void userFileAndEnvironment();
    void currencyKeptBetweenRuns();
    void commandLineProgramFollowsTheOrder_data();
    void commandLineProgramFollowsTheOrder();
    void windowProgramReportsRefusedValues();
};

void SettingsTest::order_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: no file
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("programId");
    QTest::addColumn<QString>("promoLinks");
    QTest::addColumn<bool>("registryCheck");
    QTest::addColumn<QStringList>("problems"); // what each reported line holds, in order

    const Settings built = builtInSettings();
    const QString host = QString::fromStdString(built.storefront.host);
    const QString id = QString::fromStdString(built.storefront.programId);
    const QString links = QString::fromStdString(built.promoLinks);

    QTest::newRow("nothing but the build's values")
        << QByteArray() << QStringList() << host << id << links << true << QStringList();
    QTest::newRow("the file over the build")
        << QByteArray("[Storefront]\nHost=shop.example:8443\nResellerProgramId=77\n"
                      "PromoLinks=\"" +
                      kLinks.toUtf8() + "\"\n[Registry]\nCheck=false\n")
        << QStringList() << QStringLiteral("shop.example:8443") << QStringLiteral("77") << kLinks
        << false << QStringList();
    QTest::newRow("the environment over the file")
        << QByteArray("[Storefront]\nHost=shop.example\nResellerProgramId=77\n")
        << QStringList{"VELLINOR_STOREFRONT=[::1]:8443", "VELLINOR_RESELLER_PROGRAM_ID=9"}
        << QStringLiteral("[::1]:8443") << QStringLiteral("9") << links << true << QStringList();
    QTest::newRow("the environment alone")
        << QByteArray() << QStringList{"VELLINOR_STOREFRONT=127.0.0.1"}
        << QStringLiteral("127.0.0.1") << id << links << true << QStringList();
    QTest::newRow("a host with a path in the file: the build's host, reported")
        << QByteArray("[Storefront]\nHost=shop.example/evil\nResellerProgramId=77\n")
        << QStringList() << host << QStringLiteral("77") << links << true
        << QStringList{"Vellinor.conf, key Storefront/Host: \"shop.example/evil\" is not"};
    QTest::newRow("a refused variable: the file's value stays")
        << QByteArray("[Storefront]\nHost=shop.example\n")
        << QStringList{"VELLINOR_STOREFRONT=user@shop.example"} << QStringLiteral("shop.example")
        << id << links << true
        << QStringList{"Environment variable VELLINOR_STOREFRONT: \"user@shop.example\" is not"};
    QTest::newRow("refused in both: the build's value, two reports")
        << QByteArray("[Storefront]\nResellerProgramId=12a\n")
        << QStringList{"VELLINOR_RESELLER_PROGRAM_ID=-5"} << host << id << links << true
        << QStringList{"key Storefront/ResellerProgramId: \"12a\" is not a reseller program id",
                       "VELLINOR_RESELLER_PROGRAM_ID: \"-5\" is not a reseller program id"};
    QTest::newRow("a port of 0 and a port beyond 65535")
        << QByteArray("[Storefront]\nHost=shop.example:0\n")
        << QStringList{"VELLINOR_STOREFRONT=shop.example:65536"} << host << id << links << true
        << QStringList{"\"shop.example:0\"", "\"shop.example:65536\""};
    QTest::newRow("an empty variable counts as not set")
        << QByteArray("[Storefront]\nHost=shop.example\n")
        << QStringList{"VELLINOR_STOREFRONT=", "VELLINOR_RESELLER_PROGRAM_ID="}
        << QStringLiteral("shop.example") << id << links << true << QStringList();
    // Unquoted, the first ";" starts a comment and leaves one link.
    QTest::newRow("promotional links without quotes")
        << QByteArray("[Storefront]\nPromoLinks=A|https://a.example/;B|https://b.example/;"
                      "C|https://c.example/\n")
        << QStringList() << host << id << links << true
        << QStringList{"key Storefront/PromoLinks: \"A|https://a.example/\" is not three links"};
    QTest::newRow("promotional link to a local file")
        << QByteArray("[Storefront]\nPromoLinks=\"A|https://a.example/;B|file:///etc/passwd;"
                      "C|https://c.example/\"\n")
        << QStringList() << host << id << links << true << QStringList{"file:///etc/passwd"};
    QTest::newRow("two promotional links")
        << QByteArray("[Storefront]\nPromoLinks=\"A|https://a.example/;B|https://b.example/\"\n")
        << QStringList() << host << id << links << true << QStringList{"PromoLinks"};
    QTest::newRow("registry check in other words")
        << QByteArray("[Registry]\nCheck=Off\n") << QStringList() << host << id << links << false
        << QStringList();
    QTest::newRow("registry check neither on nor off")
        << QByteArray("[Registry]\nCheck=maybe\n") << QStringList() << host << id << links << true
        << QStringList{"key Registry/Check: \"maybe\" is not true or false"};
    QTest::newRow("control characters in a refused value are shown as escapes")
        << QByteArray() << QStringList{"VELLINOR_STOREFRONT=a\x1b]0;x\x07"} << host << id << links
        << true << QStringList{"\"a\\x1B]0;x\\x07\""};
    // The same escapes as every other message: an 8-bit CSI and a right-to-left override
    // are written as \u escapes, never as raw bytes or as \x.
    QTest::newRow("C1 and bidirectional controls in a refused value are shown as escapes")
        << QByteArray()
        << QStringList{QString::fromUtf8("VELLINOR_STOREFRONT=a\xC2\x9B"
                                         "1m\xE2\x80\xAE"
                                         "b c")}
        << host << id << links << true << QStringList{"\"a\\u009B1m\\u202Eb c\""};
}

void SettingsTest::order()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, environment);
    QFETCH(QString, host);
    QFETCH(QString, programId);
    QFETCH(QString, promoLinks);
    QFETCH(bool, registryCheck);
    QFETCH(QStringList, problems);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Vellinor.conf"));
    if (!file.isEmpty())
        QVERIFY(writeFile(path, file));
    QProcessEnvironment variables;
    for (const QString& pair : environment)
        variables.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));

    Settings settings = builtInSettings();
    QStringList reported;
    readSettingsFile(settings, path, reported);
    readEnvironment(settings, variables, reported);

    QCOMPARE(QString::fromStdString(settings.storefront.host), host);
    QCOMPARE(QString::fromStdString(settings.storefront.programId), programId);
    QCOMPARE(QString::fromStdString(settings.promoLinks), promoLinks);
    QCOMPARE(settings.registryCheck, registryCheck);
    QCOMPARE(reported.size(), problems.size());
    for (qsizetype i = 0; i < problems.size(); ++i)
        QVERIFY2(reported[i].contains(problems[i]), qPrintable(reported[i]));
}

void SettingsTest::userFileAndEnvironment()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qputenv("VELLINOR_RESELLER_PROGRAM_ID", "31");
    qunsetenv("VELLINOR_STOREFRONT");
    const QString path = home.filePath(QStringLiteral("Vellinor/Vellinor.conf"));
    QCOMPARE(settingsFilePath(), path);
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("Vellinor"))));
    QVERIFY(writeFile(path, "[Storefront]\nHost=shop.example\nResellerProgramId=30\n"));

    QStringList problems;
    const Settings settings = loadSettings(problems);
    QCOMPARE(settings.storefront.host, std::string("shop.example"));
    QCOMPARE(settings.storefront.programId, std::string("31"));
    QVERIFY(problems.isEmpty());
    qunsetenv("VELLINOR_RESELLER_PROGRAM_ID");
    qunsetenv("XDG_CONFIG_HOME");
}

void SettingsTest::currencyKeptBetweenRuns()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Vellinor/Vellinor.conf"));
    QStringList problems;

    // Dollars are what a first run shows: nothing to keep, no file written.
    QVERIFY(rememberCurrency(path, "USD"));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(readRememberedCurrency(path, problems), std::nullopt);

    QVERIFY(rememberCurrency(path, "EUR"));
    QCOMPARE(readRememberedCurrency(path, problems), std::optional<std::string>("EUR"));
    QVERIFY(rememberCurrency(path, "USD"));
    QCOMPARE(readRememberedCurrency(path, problems), std::optional<std::string>("USD"));
    QVERIFY(problems.isEmpty());

    // The storefront's settings beside it survive the window's writes.
    QVERIFY(writeFile(path, "[Storefront]\nHost=shop.example\n[Window]\nCurrency=eur\n"));
    QCOMPARE(readRememberedCurrency(path, problems), std::nullopt);
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems[0].contains(QStringLiteral("key Window/Currency: \"eur\"")),
             qPrintable(problems[0]));
    QVERIFY(rememberCurrency(path, "GBP"));
    Settings settings = builtInSettings();
    problems.clear();
    readSettingsFile(settings, path, problems);
    QCOMPARE(settings.storefront.host, std::string("shop.example"));
    QCOMPARE(readRememberedCurrency(path, problems), std::optional<std::string>("GBP"));
    QVERIFY(problems.isEmpty());
}

void SettingsTest::commandLineProgramFollowsTheOrder_data()
{
    // Which source names the local storefront; the others name hosts that never answer
    // (".invalid" never resolves) or refused values.
    QTest::addColumn<QString>("fileHost"); // "STORE": the local storefront
    QTest::addColumn<QString>("variableHost");
    QTest::addColumn<bool>("onCommandLine");
    QTest::addColumn<QString>("expectedId");
    QTest::addColumn<QString>("reported");

    QTest::newRow("the file names the storefront")
        << QStringLiteral("STORE") << QString() << false << QStringLiteral("5150") << QString();
    QTest::newRow("the environment over the file")
        << QStringLiteral("nowhere.invalid") << QStringLiteral("STORE") << false
        << QStringLiteral("6160") << QString();
    QTest::newRow("the command line over the environment")
        << QStringLiteral("nowhere.invalid") << QStringLiteral("elsewhere.invalid") << true
        << QStringLiteral("6160") << QString();
    QTest::newRow("a refused variable leaves the file's storefront")
        << QStringLiteral("STORE") << QStringLiteral("STORE/path") << false
        << QStringLiteral("6160") << QStringLiteral("Environment variable VELLINOR_STOREFRONT");
}

void SettingsTest::commandLineProgramFollowsTheOrder()
{
    QFETCH(QString, fileHost);
    QFETCH(QString, variableHost);
    QFETCH(bool, onCommandLine);
    QFETCH(QString, expectedId);
    QFETCH(QString, reported);

    storefront::LocalStorefront store;
    QVERIFY(store.start());
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString caFile = home.filePath(QStringLiteral("ca.pem"));
    QVERIFY(store.writeAuthorityFile(caFile));
    fileHost.replace(QStringLiteral("STORE"), store.hostAndPort());
    variableHost.replace(QStringLiteral("STORE"), store.hostAndPort());
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("Vellinor"))));
    QVERIFY(writeFile(home.filePath(QStringLiteral("Vellinor/Vellinor.conf")),
                      "[Storefront]\nHost=" + fileHost.toUtf8() + "\nResellerProgramId=5150\n"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    environment.remove(QStringLiteral("VELLINOR_STOREFRONT"));
    environment.remove(QStringLiteral("VELLINOR_RESELLER_PROGRAM_ID"));
    if (!variableHost.isEmpty()) {
        environment.insert(QStringLiteral("VELLINOR_STOREFRONT"), variableHost);
        environment.insert(QStringLiteral("VELLINOR_RESELLER_PROGRAM_ID"), QStringLiteral("6160"));
    }
    // The product's time-out: the answer is expected whole, however busy the machine.
    QStringList arguments{QStringLiteral("--ca-file"), caFile};
    if (onCommandLine)
        arguments << QStringLiteral("--storefront") << store.hostAndPort();
    arguments << QStringLiteral("fastcars");

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VELLINOR_CLI), arguments);
    QVERIFY(program.waitForFinished(60000));
    const QByteArray err = program.readAllStandardError();
    QVERIFY2(program.exitCode() == 0, err.constData());
    QCOMPARE(store.requests().size(), std::size_t(2));
    // The client may send the escaped underscore as the plain one.
    for (const auto& request : store.requests())
        QVERIFY2(request.target.contains("prog%5Fid=" + expectedId.toUtf8() + "&") ||
                     request.target.contains("prog_id=" + expectedId.toUtf8() + "&"),
                 request.target.constData());
    if (reported.isEmpty()) {
        QVERIFY2(err.isEmpty(), err.constData());
    } else {
        QCOMPARE(err.count(reported.toUtf8()), 1);
        QVERIFY2(err.startsWith("vellinor-cli: "), err.constData());
    }
}

void SettingsTest::windowProgramReportsRefusedValues()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("Vellinor"))));
    const QString path = home.filePath(QStringLiteral("Vellinor/Vellinor.conf"));
    QVERIFY(writeFile(path, "[Storefront]\nResellerProgramId=twelve\n"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("VELLINOR_QUIT_AT_FIRST_PAINT"), QStringLiteral("1"));
    environment.insert(QStringLiteral("VELLINOR_STOREFRONT"), QStringLiteral("a b"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VELLINOR_WINDOW_PROGRAM), QStringList());
    QVERIFY(program.waitForFinished(60000));
    const QByteArray err = program.readAllStandardError();
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(err.contains(path.toUtf8() + ", key Storefront/ResellerProgramId: \"twelve\""),
             err.constData());
    QVERIFY2(err.contains("Environment variable VELLINOR_STOREFRONT: \"a b\""), err.constData());
    QCOMPARE(err.count("vellinor: "), 2);
}

QTEST_GUILESS_MAIN(SettingsTest)
#include "tst_settings.moc"
