// The options of the window program, parsed in-process: what it refuses, in its words; and
// the DNS server the environment names.
#include "options/program_options.h"
#include "options/registry_options.h"

#include <QTest>

using namespace vellinor;

class TestProgramOptions : public QObject {
    Q_OBJECT

private slots:
    void windowRefusesBadOptions_data();
    void windowRefusesBadOptions();
    void dnsServers_data();
    void dnsServers();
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

void TestProgramOptions::dnsServers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("warning"); // a part of it; empty: none
    QTest::newRow("IPv4 address") << "127.0.0.1" << true << "127.0.0.1" << 53 << "";
    QTest::newRow("IPv4 address and port") << "127.0.0.1:5353" << true << "127.0.0.1" << 5353 << "";
    QTest::newRow("bare IPv6 loopback takes port 53") << "::1" << true << "::1" << 53 << "";
    QTest::newRow("IPv6 address in brackets with a port")
        << "[::1]:5353" << true << "::1" << 5353 << "";
    QTest::newRow("a port after a bare IPv6 address is part of the address, with a warning")
        << "::1:53" << true << "::1:53" << 53 << "write [::1]:53";
    QTest::newRow("a link-local IPv6 address ending in digits is taken as it is")
        << "fe80::53" << true << "fe80::53" << 53 << "";
    QTest::newRow("a host name") << "dns.example" << false << "" << 0 << "";
    QTest::newRow("a port alone") << ":53" << false << "" << 0 << "";
}

void TestProgramOptions::dnsServers()
{
    QFETCH(QString, text);
    QFETCH(bool, taken);
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(QString, warning);
    QHostAddress read;
    quint16 readPort = 0;
    std::string said;
    QCOMPARE(readDnsServer(text, &read, &readPort, &said), taken);
    if (!taken)
        return;
    QCOMPARE(read, QHostAddress(address));
    QCOMPARE(int(readPort), port);
    if (warning.isEmpty())
        QVERIFY2(said.empty(), said.c_str());
    else
        QVERIFY2(QString::fromStdString(said).contains(warning), said.c_str());
}

QTEST_GUILESS_MAIN(TestProgramOptions)
#include "tst_program_options.moc"
