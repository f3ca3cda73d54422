// The options of the window program, parsed in-process: what it refuses, in its words.
#include "options/program_options.h"

#include <QTest>

using namespace vellinor;

class TestProgramOptions : public QObject {
    Q_OBJECT

private slots:
    void windowRefusesBadOptions_data();
    void windowRefusesBadOptions();
};

void TestProgramOptions::windowRefusesBadOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("storefront with a path")
        << QStringList{"--storefront", "127.0.0.1:443/shop"}
        << QStringLiteral("--storefront takes HOST or HOST:PORT");
    QTest::newRow("storefront with a scheme")
        << QStringList{"--storefront", "https://127.0.0.1"}
        << QStringLiteral("--storefront takes HOST or HOST:PORT");
    QTest::newRow("storefront with a bad port")
        << QStringList{"--storefront", "127.0.0.1:http"}
        << QStringLiteral("--storefront takes HOST or HOST:PORT");
    QTest::newRow("stray argument")
        << QStringList{"fastcars"}
        << QStringLiteral("Unexpected argument \"fastcars\"; the window takes no names");
}

void TestProgramOptions::windowRefusesBadOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    try {
        (void)parseProgramOptions(Program::Window,
                                  QStringList{QStringLiteral("vellinor")} + arguments);
        QFAIL("the options were taken");
    } catch (const UsageError& error) {
        QVERIFY2(QString::fromStdString(error.what()).contains(message), error.what());
    }
}

QTEST_GUILESS_MAIN(TestProgramOptions)
#include "tst_program_options.moc"
