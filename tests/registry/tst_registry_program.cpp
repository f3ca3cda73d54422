// vellinor-registry as the offline demo runs it: its help says which names it answers as
// registered by default, and a --lifecycle name goes through its drop to not registered,
// as vellinor-cli sees it, on the wall clock (labelled timing).
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class RegistryProgramTest : public QObject {
    Q_OBJECT

private slots:
    void helpSaysWhatIsRegistered();
    void lifecycleNameGoesFree();

private:
    QString verdictOf(const QString& name, const QString& work);
};

void RegistryProgramTest::helpSaysWhatIsRegistered()
{
    QProcess help;
    help.start(QStringLiteral(VELLINOR_REGISTRY), {QStringLiteral("--help")});
    QVERIFY(help.waitForFinished(60000));
    const QString text = QString::fromUtf8(help.readAllStandardOutput()).simplified();
    QVERIFY2(text.contains(QStringLiteral("By default every .com name is answered as registered")),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("--lifecycle <list>")));
    QVERIFY(text.contains(QStringLiteral("--lifecycle-seconds <n>")));
}

QString RegistryProgramTest::verdictOf(const QString& name, const QString& work)
{
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELLINOR_DNS_SERVER"), QStringLiteral("127.0.0.1"));
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(VELLINOR_CLI),
              {QStringLiteral("--registry-only"), QStringLiteral("--rdap-bootstrap"),
               work + QStringLiteral("/bootstrap.json"), QStringLiteral("--ca-file"),
               work + QStringLiteral("/ca.pem"), QStringLiteral("--tlds"), QStringLiteral("com"),
               QStringLiteral("--format"), QStringLiteral("csv"), name});
    if (!cli.waitForFinished(120000))
        return {};
    return QString::fromUtf8(cli.readAllStandardOutput());
}

void RegistryProgramTest::lifecycleNameGoesFree()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QProcess registry;
    registry.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    registry.start(QStringLiteral(VELLINOR_REGISTRY),
                   {QStringLiteral("--ca-file"), work.filePath(QStringLiteral("ca.pem")),
                    QStringLiteral("--bootstrap-file"),
                    work.filePath(QStringLiteral("bootstrap.json")), QStringLiteral("--whois-file"),
                    work.filePath(QStringLiteral("whois.json")), QStringLiteral("--ready-file"),
                    work.filePath(QStringLiteral("ready")), QStringLiteral("--lifecycle"),
                    QStringLiteral("dropping.com"), QStringLiteral("--lifecycle-seconds"),
                    QStringLiteral("2")});
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(work.filePath(QStringLiteral("ready"))).size() > 0, 60000);
    // Another .com name stays registered while the lifecycle name drops and goes free.
    QVERIFY(
        verdictOf(QStringLiteral("steady"), work.path()).contains(QStringLiteral("registered")));
    QTRY_VERIFY_WITH_TIMEOUT(verdictOf(QStringLiteral("dropping"), work.path())
                                 .contains(QStringLiteral("not registered")),
                             120000);
    QVERIFY(!verdictOf(QStringLiteral("steady"), work.path())
                 .contains(QStringLiteral("not registered")));
    registry.terminate();
    QVERIFY(registry.waitForFinished(60000));
}

QTEST_GUILESS_MAIN(RegistryProgramTest)
#include "tst_registry_program.moc"
