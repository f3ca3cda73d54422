// The Preferences dialog in a temporary configuration folder: what it shows, what it
// refuses and in which words, what it writes to preferences.conf (and never to the
// settings file), and that the settings read it back after the settings file.
#include "app/preferences.h"
#include "app/preferences_dialog.h"
#include "settings/settings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using namespace vellinor;

namespace {

const QByteArray kHandWritten = "; kept by hand, with its comments\n"
                                "[Storefront]\n"
                                "Host=127.0.0.1:8443\n"
                                "\n"
                                "[Watch]\n"
                                "DailyRequests=500\n";

} // namespace

class PreferencesTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void showsWhatTheSettingsGive();
    void writesBesideAndReadsBack();
    void refusesWithTheSettingsWords_data();
    void refusesWithTheSettingsWords();
    void valuesAsTheSettingsGiveThemAreTakenOut();

private:
    template <typename T> T* field(const char* name)
    {
        T* widget = m_dialog->findChild<T*>(QLatin1String(name));
        if (!widget)
            qFatal("no field %s", name);
        return widget;
    }
    void pressOk()
    {
        m_dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    }

    std::unique_ptr<QTemporaryDir> m_home;
    QString m_settingsPath;
    QString m_preferencesPath;
    std::unique_ptr<PreferencesDialog> m_dialog;
};

void PreferencesTest::init()
{
    m_dialog.reset();
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    qputenv("XDG_CONFIG_HOME", m_home->path().toLocal8Bit());
    m_settingsPath = settingsFilePath();
    m_preferencesPath = preferencesFilePath();
    QVERIFY(m_settingsPath.startsWith(m_home->path()));
    QCOMPARE(QFileInfo(m_preferencesPath).absolutePath(), QFileInfo(m_settingsPath).absolutePath());
    QCOMPARE(QFileInfo(m_preferencesPath).fileName(), QStringLiteral("preferences.conf"));
    QDir().mkpath(QFileInfo(m_settingsPath).absolutePath());
    QFile file(m_settingsPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kHandWritten);
    file.close();
    m_dialog = std::make_unique<PreferencesDialog>(m_settingsPath, m_preferencesPath);
    m_dialog->show();
}

void PreferencesTest::showsWhatTheSettingsGive()
{
    QCOMPARE(field<QLineEdit>("host")->text(), QStringLiteral("127.0.0.1:8443"));
    QCOMPARE(field<QSpinBox>("dailyRequests")->value(), 500);
    QVERIFY(field<QCheckBox>("registryCheck")->isChecked());
    QCOMPARE(field<QLineEdit>("webhook")->text(), QString());
}

void PreferencesTest::writesBesideAndReadsBack()
{
    QSignalSpy written(m_dialog.get(), &PreferencesDialog::written);
    field<QLineEdit>("host")->setText(QStringLiteral(" localhost:9443 "));
    field<QLineEdit>("programId")->setText(QStringLiteral("424242"));
    field<QCheckBox>("registryCheck")->setChecked(false);
    field<QSpinBox>("dailyRequests")->setValue(40);
    field<QLineEdit>("webhook")->setText(QStringLiteral("https://127.0.0.1:9/hook"));
    field<QLineEdit>("command")->setText(QStringLiteral("notify-me"));
    pressOk();
    QCOMPARE(written.size(), 1);
    QVERIFY(!m_dialog->isVisible());

    // The hand-written file is as it was, comments and all.
    QFile file(m_settingsPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), kHandWritten);

    // The settings read the preferences after the settings file...
    QStringList problems;
    Settings settings = loadSettings(problems);
    QCOMPARE(problems, QStringList());
    QCOMPARE(settings.storefront.host, std::string("localhost:9443"));
    QCOMPARE(settings.storefront.programId, std::string("424242"));
    QVERIFY(!settings.registryCheck);
    const Preferences read = preferencesOf(m_settingsPath, m_preferencesPath);
    QCOMPARE(read.dailyRequests, 40);
    QCOMPARE(read.webhook, QStringLiteral("https://127.0.0.1:9/hook"));
    QCOMPARE(read.command, QStringLiteral("notify-me"));
    // ...and before the environment.
    qputenv(kStorefrontVariable, "127.0.0.2:7443");
    settings = loadSettings(problems);
    qunsetenv(kStorefrontVariable);
    QCOMPARE(settings.storefront.host, std::string("127.0.0.2:7443"));

    // Opened again, the dialog shows what was written.
    PreferencesDialog again(m_settingsPath, m_preferencesPath);
    QCOMPARE(again.shown(), read);
}

void PreferencesTest::refusesWithTheSettingsWords_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("words");
    QTest::newRow("a host with a scheme")
        << QStringLiteral("host") << QStringLiteral("https://shop example")
        << QStringLiteral("Storefront/Host: \"https://shop example\" is not a host name or "
                          "address with an optional port (HOST or HOST:PORT).");
    QTest::newRow("a program id with letters")
        << QStringLiteral("programId") << QStringLiteral("12a")
        << QStringLiteral(
               "Storefront/ResellerProgramId: \"12a\" is not a reseller program id (decimal "
               "digits).");
    QTest::newRow("a webhook over http")
        << QStringLiteral("webhook") << QStringLiteral("http://127.0.0.1/hook")
        << QStringLiteral("Watch/Webhook must be an https address.");
    QTest::newRow("a WHOIS servers file that is not there")
        << QStringLiteral("whoisServers") << QStringLiteral("/nonexistent/whois.txt")
        << QStringLiteral("Registry/WhoisServers: ");
}

void PreferencesTest::refusesWithTheSettingsWords()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, words);
    QSignalSpy written(m_dialog.get(), &PreferencesDialog::written);
    field<QLineEdit>(name.toLatin1().constData())->setText(value);
    pressOk();
    // Still open, saying why; nothing written.
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(written.size(), 0);
    QVERIFY2(m_dialog->problem().startsWith(words), qPrintable(m_dialog->problem()));
    QVERIFY(!QFile::exists(m_preferencesPath));
}

void PreferencesTest::valuesAsTheSettingsGiveThemAreTakenOut()
{
    field<QLineEdit>("host")->setText(QStringLiteral("localhost:9443"));
    pressOk();
    QCOMPARE(
        QSettings(m_preferencesPath, QSettings::IniFormat).value(QStringLiteral("Storefront/Host")),
        QVariant(QStringLiteral("localhost:9443")));
    // Set back to what the settings file says: the preferences file no longer holds it, so
    // a later edit of the settings file counts again.
    PreferencesDialog again(m_settingsPath, m_preferencesPath);
    again.findChild<QLineEdit*>(QStringLiteral("host"))->setText(QStringLiteral("127.0.0.1:8443"));
    again.show();
    again.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    QVERIFY(!QSettings(m_preferencesPath, QSettings::IniFormat)
                 .contains(QStringLiteral("Storefront/Host")));
    QCOMPARE(QSettings(m_preferencesPath, QSettings::IniFormat).allKeys(), QStringList());
}

QTEST_MAIN(PreferencesTest)
#include "tst_preferences.moc"
