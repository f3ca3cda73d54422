// The desktop's opener of web addresses, through xdg-open to the browser it names.
#include "platform/url_opener.h"

#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace vellinor;

class TestUrlOpener : public QObject {
    Q_OBJECT

private slots:
    void desktopOpenerReachesBrowser();
    void desktopOpenerTellsFailure_data();
    void desktopOpenerTellsFailure();
};

void TestUrlOpener::desktopOpenerReachesBrowser()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        QSKIP("xdg-open is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString record = dir.filePath(QStringLiteral("opened.txt"));
    const QString browser = dir.filePath(QStringLiteral("browser"));
    QFile script(browser);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$VELLINOR_TEST_RECORD\"\n");
    script.close();
    QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
    // No desktop session: xdg-open hands the address to $BROWSER.
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("DESKTOP_SESSION");
    qputenv("BROWSER", browser.toLocal8Bit());
    qputenv("VELLINOR_TEST_RECORD", record.toLocal8Bit());

    // An escaped address arrives byte for byte.
    const QString address = QStringLiteral(
        "https://127.0.0.1:8443/gdshop/registrar/search.asp?ci=8962&domainToCheck=fast%20cars.net");
    DesktopUrlOpener opener;
    opener.open(address);

    const auto recorded = [&record] {
        QFile file(record);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().trimmed())
                                              : QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(recorded(), address, 15000);
}

void TestUrlOpener::desktopOpenerTellsFailure_data()
{
    QTest::addColumn<bool>("openerOnPath");
    QTest::addColumn<QString>("why");
    QTest::newRow("the browser fails") << true
                                       << QStringLiteral("The desktop found no web browser to "
                                                         "open it with.");
    QTest::newRow("no opener at all") << false
                                      << QStringLiteral("No program to open web pages was found "
                                                        "(xdg-open).");
}

void TestUrlOpener::desktopOpenerTellsFailure()
{
    QFETCH(bool, openerOnPath);
    QFETCH(QString, why);
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (openerOnPath && xdgOpen.isEmpty())
        QSKIP("xdg-open is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString browser = dir.filePath(QStringLiteral("browser"));
    QFile script(browser);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexit 1\n");
    script.close();
    QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("DESKTOP_SESSION");
    qputenv("BROWSER", browser.toLocal8Bit());
    const QByteArray path = qgetenv("PATH");
    if (!openerOnPath)
        qputenv("PATH", dir.path().toLocal8Bit()); // a folder without xdg-open

    DesktopUrlOpener opener;
    QStringList failed;
    opener.onFailure([&failed](const QString& address, const QString& reason) {
        failed.append(address + QLatin1Char('|') + reason);
    });
    const QString address = QStringLiteral("https://127.0.0.1:8443/page?a=1");
    opener.open(address);
    qputenv("PATH", path);
    QTRY_COMPARE_WITH_TIMEOUT(failed, QStringList{address + QLatin1Char('|') + why}, 15000);
}

QTEST_MAIN(TestUrlOpener)
#include "tst_url_opener.moc"
