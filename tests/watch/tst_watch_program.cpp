// vellinor-watch as a person and a service run it: the commands, a runner stopped by
// SIGTERM and one killed with SIGKILL in the middle of a pass.
#include "registry/local_dns.h"
#include "registry/local_registry.h"
#include "watch/watch_store.h"
#include "watch_peers.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace vellinor;
using registry::LocalRegistry;
using registry::Scenario;

namespace {

struct Result {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

} // namespace

class WatchProgramTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void commands();
    void refusedNameAddsNothing();
    void namesOfOneOrTwoLetters_data();
    void namesOfOneOrTwoLetters();
    void damagedFileIsLeftAlone();
    void sigtermEndsTheRunWithZero();
    void sigkillLosesNoRecordedChange();
    void runOnceEndsEveryChannelOfAChange();
    void runOnceOffersNoActions();
    void runOpensTheRegistrationPageWhenPicked();

private:
    // Runs the program with the test's event loop turning, for the peers that live on it.
    Result runTurning(const QStringList& arguments, const QProcessEnvironment& env);
    QProcessEnvironment environment() const;
    Result run(const QStringList& arguments);
    QJsonArray list();
    // Starts `run` and reads its change lines until `count` have come.
    bool startRunner(QProcess& runner, int count, QStringList* names);

    watch::testing::PrivateBus m_bus;
    LocalRegistry m_registry;
    QTemporaryDir m_dir;
    std::unique_ptr<QTemporaryDir> m_data;
    QString m_bootstrap;
    QString m_ca;
};

void WatchProgramTest::initTestCase()
{
    QVERIFY(m_bus.start());
    QVERIFY(m_registry.start());
    m_registry.setFallback(
        Scenario::registered(QStringLiteral("2031-01-01T00:00:00Z"), {QStringLiteral("active")}));
    m_bootstrap = m_dir.filePath(QStringLiteral("bootstrap.json"));
    m_ca = m_dir.filePath(QStringLiteral("ca.pem"));
    QFile f(m_bootstrap);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(m_registry.bootstrapFor({"test"}));
    f.close();
    QVERIFY(m_registry.writeAuthorityFile(m_ca));
}

void WatchProgramTest::init()
{
    m_data = std::make_unique<QTemporaryDir>();
}

QProcessEnvironment WatchProgramTest::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_data->path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_data->filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    return env;
}

Result WatchProgramTest::run(const QStringList& arguments)
{
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(QStringLiteral(VELLINOR_WATCH), arguments);
    Result r;
    if (!p.waitForFinished(120000))
        return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

Result WatchProgramTest::runTurning(const QStringList& arguments, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    QSignalSpy ended(&p, &QProcess::finished);
    p.start(QStringLiteral(VELLINOR_WATCH), arguments);
    Result r;
    if (!ended.wait(120000))
        return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QJsonArray WatchProgramTest::list()
{
    const Result r =
        run({QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("json")});
    if (r.status != 0)
        return {};
    return QJsonDocument::fromJson(r.out).array();
}

bool WatchProgramTest::startRunner(QProcess& runner, int count, QStringList* names)
{
    runner.setProcessEnvironment(environment());
    runner.start(QStringLiteral(VELLINOR_WATCH),
                 {QStringLiteral("run"), QStringLiteral("--rdap-bootstrap"), m_bootstrap,
                  QStringLiteral("--ca-file"), m_ca});
    if (!runner.waitForStarted())
        return false;
    runner.setReadChannel(QProcess::StandardError);
    while (names->size() < count) {
        if (!runner.canReadLine() && !runner.waitForReadyRead(120000))
            return false;
        while (runner.canReadLine() && names->size() < count) {
            const QString line = QString::fromUtf8(runner.readLine()).trimmed();
            // "vellinor-watch: NAME: unknown → registered", written after the change is kept
            const QStringList parts = line.split(QStringLiteral(": "));
            if (parts.size() == 3 && parts[2].endsWith(QStringLiteral("registered")))
                names->append(parts[1]);
        }
    }
    return true;
}

void WatchProgramTest::commands()
{
    Result r = run({QStringLiteral("add"), QStringLiteral("Example.test"),
                    QStringLiteral("b\u00fccher.test")});
    QCOMPARE(r.status, 0);
    r = run({QStringLiteral("add"), QStringLiteral("example.test")});
    QCOMPARE(r.status, 0);
    QVERIFY(r.err.contains("watched already"));

    const QJsonArray names = list();
    QCOMPARE(names.size(), 2);
    QCOMPARE(names[0].toObject().value(u"name").toString(), QStringLiteral("example.test"));
    QCOMPARE(names[0].toObject().value(u"state").toString(), QStringLiteral("unknown"));
    QCOMPARE(names[1].toObject().value(u"name").toString(), QStringLiteral("xn--bcher-kva.test"));

    r = run({QStringLiteral("run"), QStringLiteral("--once"), QStringLiteral("--rdap-bootstrap"),
             m_bootstrap, QStringLiteral("--ca-file"), m_ca});
    QCOMPARE(r.status, 0);
    QCOMPARE(list()[0].toObject().value(u"state").toString(), QStringLiteral("registered"));
    QCOMPARE(list()[0].toObject().value(u"expires").toString(), QStringLiteral("2031-01-01"));

    r = run({QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("csv")});
    QCOMPARE(r.status, 0);
    QVERIFY(
        r.out.startsWith("name,state,expires,drop_earliest,drop_latest,last_check,next_check\n"));
    QVERIFY(r.out.contains("\nexample.test,registered,2031-01-01,"));
    r = run({QStringLiteral("list")});
    QVERIFY(r.out.contains("NAME") && r.out.contains("example.test"));

    r = run({QStringLiteral("history"), QStringLiteral("example.test")});
    QCOMPARE(r.status, 0);
    QVERIFY(r.out.contains("answer  registered (rdap 200)"));
    QVERIFY(r.out.contains("change  unknown \u2192 registered"));

    QCOMPARE(run({QStringLiteral("remove"), QStringLiteral("example.test")}).status, 0);
    QCOMPARE(run({QStringLiteral("remove"), QStringLiteral("example.test")}).status, 1);
    QCOMPARE(list().size(), 1);

    // Usage errors.
    QCOMPARE(run({}).status, 2);
    QCOMPARE(run({QStringLiteral("frobnicate")}).status, 2);
    QCOMPARE(run({QStringLiteral("list"), QStringLiteral("--once")}).status, 2);
    QCOMPARE(
        run({QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("xml")}).status, 2);
    QCOMPARE(run({QStringLiteral("add")}).status, 2);
    QCOMPARE(run({QStringLiteral("--help")}).status, 0);
}

void WatchProgramTest::refusedNameAddsNothing()
{
    const Result r = run(
        {QStringLiteral("add"), QStringLiteral("fine.test"), QStringLiteral("not a name.test")});
    QCOMPARE(r.status, 2);
    QVERIFY(!r.err.isEmpty());
    QCOMPARE(list().size(), 0);
}

// Any label a registry could hold is watched, the most valuable short ones too; a label
// no registry could hold is refused.
void WatchProgramTest::namesOfOneOrTwoLetters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("status");
    QTest::newRow("two letters") << "xy.io" << 0;
    QTest::newRow("one letter") << "x.com" << 0;
    QTest::newRow("one letter under a two-letter extension") << "t.co" << 0;
    QTest::newRow("a label of 63 characters") << QString(63, u'a') + ".test" << 0;
    QTest::newRow("a label of 64 characters") << QString(64, u'a') + ".test" << 2;
    QTest::newRow("an empty label") << "a..io" << 2;
}

void WatchProgramTest::namesOfOneOrTwoLetters()
{
    QFETCH(QString, name);
    QFETCH(int, status);
    const Result r = run({QStringLiteral("add"), name});
    QCOMPARE(r.status, status);
    const QJsonArray names = list();
    QCOMPARE(names.size(), status == 0 ? 1 : 0);
    if (status == 0)
        QCOMPARE(names[0].toObject().value(u"name").toString(), name);
}

void WatchProgramTest::damagedFileIsLeftAlone()
{
    const QString path = m_data->filePath(QStringLiteral("Vellinor/watch.sqlite"));
    QVERIFY(QDir().mkpath(m_data->filePath(QStringLiteral("Vellinor"))));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(5000, '\x01'));
    f.close();
    for (const QString& command : {QStringLiteral("list"), QStringLiteral("add")}) {
        const Result r = run(command == u"add" ? QStringList{command, QStringLiteral("x.test")}
                                               : QStringList{command});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(path.toUtf8()), r.err.constData());
    }
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray(5000, '\x01'));
}

void WatchProgramTest::sigtermEndsTheRunWithZero()
{
    QStringList add{QStringLiteral("add")};
    for (int i = 0; i < 60; ++i)
        add.append(QStringLiteral("term%1.test").arg(i, 3, 10, QLatin1Char('0')));
    QCOMPARE(run(add).status, 0);
    QProcess runner;
    QStringList seen;
    QVERIFY(startRunner(runner, 5, &seen));
    ::kill(pid_t(runner.processId()), SIGTERM);
    QVERIFY(runner.waitForFinished(120000));
    QCOMPARE(runner.exitStatus(), QProcess::NormalExit);
    QCOMPARE(runner.exitCode(), 0);
    int registered = 0;
    for (const QJsonValue& v : list())
        registered += v.toObject().value(u"state").toString() == u"registered";
    QVERIFY(registered >= seen.size());
}

void WatchProgramTest::sigkillLosesNoRecordedChange()
{
    QStringList add{QStringLiteral("add")};
    for (int i = 0; i < 300; ++i)
        add.append(QStringLiteral("kill%1.test").arg(i, 3, 10, QLatin1Char('0')));
    QCOMPARE(run(add).status, 0);

    QProcess runner;
    QStringList seen;
    QVERIFY(startRunner(runner, 25, &seen));
    runner.kill(); // SIGKILL, in the middle of the pass
    QVERIFY(runner.waitForFinished(120000));

    // The file opens, and every change told before the kill is in it.
    const QJsonArray names = list();
    QCOMPARE(names.size(), 300);
    QSet<QString> registered;
    for (const QJsonValue& v : names)
        if (v.toObject().value(u"state").toString() == u"registered")
            registered.insert(v.toObject().value(u"name").toString());
    for (const QString& name : seen)
        QVERIFY2(registered.contains(name), qPrintable(name));
    QVERIFY(registered.size() < 300); // the kill came in the middle

    // The history of a name told before the kill holds its answer and change.
    const Result r = run({QStringLiteral("history"), seen.front()});
    QCOMPARE(r.status, 0);
    QVERIFY(r.out.contains("change  unknown \u2192 registered"));
}

void WatchProgramTest::runOnceEndsEveryChannelOfAChange()
{
    // No notification service on the bus: the desktop's words go to standard output, and
    // the webhook and the command still run to their end before the run exits.
    registry::LocalDns dns{QHostAddress::LocalHost, 0};
    QVERIFY(dns.start());
    watch::testing::WebhookReceiver hook;
    QVERIFY(hook.start());
    QTemporaryDir tools;
    const QString hookCa = tools.filePath(QStringLiteral("hook.pem"));
    QVERIFY(hook.writeAuthorityFile(hookCa));
    const QString bothCa = tools.filePath(QStringLiteral("both.pem"));
    {
        QFile out(bothCa), a(m_ca), b(hookCa);
        QVERIFY(out.open(QIODevice::WriteOnly) && a.open(QIODevice::ReadOnly) &&
                b.open(QIODevice::ReadOnly));
        out.write(a.readAll() + "\n" + b.readAll());
    }
    // A command in a folder whose name holds a comma (and a space).
    const QString folder = tools.filePath(QStringLiteral("my tools, old"));
    QVERIFY(QDir().mkpath(folder));
    const QString script = folder + QStringLiteral("/tell");
    {
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nsleep 1\nprintf '%s\\n' \"$@\" >> \"$0.args\"\n");
        f.close();
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                 QFileDevice::ExeOwner));
    }
    const QString config = m_data->filePath(QStringLiteral("config/Vellinor"));
    QVERIFY(QDir().mkpath(config));
    {
        QFile f(config + QStringLiteral("/Vellinor.conf"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Watch]\nWebhook=" + hook.url().toEncoded() + "\nCommand=" + script.toUtf8() +
                "\n");
    }
    m_registry.setScenario(QStringLiteral("fastcars.test"), Scenario::notFound());
    QCOMPARE(run({QStringLiteral("add"), QStringLiteral("fastcars.test")}).status, 0);

    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("VELLINOR_DNS_SERVER"),
               QStringLiteral("127.0.0.1:%1").arg(dns.port()));
    const QStringList once{
        QStringLiteral("run"), QStringLiteral("--once"),    QStringLiteral("--rdap-bootstrap"),
        m_bootstrap,           QStringLiteral("--ca-file"), bothCa};
    Result r = runTurning(once, env);
    QVERIFY2(r.status == 0, r.err.constData());
    QVERIFY2(!r.err.contains("Destroyed while"), r.err.constData());
    // One line, the name as written.
    QVERIFY2(r.out.split('\n').contains("fastcars.test: unknown \u2192 free"), r.out.constData());

    QCOMPARE(hook.bodies().size(), std::size_t(1));
    QFile args(script + QStringLiteral(".args"));
    QVERIFY(args.open(QIODevice::ReadOnly));
    QCOMPARE(args.readAll(), QByteArray("fastcars.test\nunknown\nfree\n"));
    {
        watch::WatchStore store;
        QVERIFY(store.open(m_data->filePath(QStringLiteral("Vellinor/watch.sqlite")), nullptr));
        const auto n = store.find(QStringLiteral("fastcars.test"));
        QVERIFY(n);
        QCOMPARE(n->state.state, watch::WatchState::Free);
        const auto changes = store.changes(n->id);
        QCOMPARE(changes.size(), std::size_t(1));
        QCOMPARE(store.notificationStatus(changes[0].id),
                 (std::vector<std::pair<QString, QString>>{
                     {QStringLiteral("desktop"), QStringLiteral("sent")},
                     {QStringLiteral("webhook"), QStringLiteral("sent")},
                     {QStringLiteral("command"), QStringLiteral("sent")}}));
        QVERIFY(store.pendingNotifications().empty());
    }
    // A later run sends none of it again.
    r = runTurning(once, env);
    QCOMPARE(r.status, 0);
    QCOMPARE(hook.bodies().size(), std::size_t(1));
    args.close();
    QVERIFY(args.open(QIODevice::ReadOnly));
    QCOMPARE(args.readAll(), QByteArray("fastcars.test\nunknown\nfree\n"));
}

void WatchProgramTest::runOnceOffersNoActions()
{
    // A run that ends at once is not there to open the page: its notifications offer none.
    watch::testing::NotificationReceiver receiver;
    QVERIFY(receiver.serve(m_bus.connect(QStringLiteral("receiver-once"))));
    registry::LocalDns dns{QHostAddress::LocalHost, 0};
    QVERIFY(dns.start());
    m_registry.setScenario(QStringLiteral("plain.test"), Scenario::notFound());
    QCOMPARE(run({QStringLiteral("add"), QStringLiteral("plain.test")}).status, 0);
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("VELLINOR_DNS_SERVER"),
               QStringLiteral("127.0.0.1:%1").arg(dns.port()));
    const Result r =
        runTurning({QStringLiteral("run"), QStringLiteral("--once"), QStringLiteral("--storefront"),
                    QStringLiteral("127.0.0.1:1"), QStringLiteral("--rdap-bootstrap"), m_bootstrap,
                    QStringLiteral("--ca-file"), m_ca},
                   env);
    QVERIFY2(r.status == 0, r.err.constData());
    QCOMPARE(receiver.received.size(), std::size_t(1));
    QCOMPARE(receiver.received[0].summary, QStringLiteral("plain.test is free"));
    QVERIFY(receiver.received[0].actions.isEmpty());
}

void WatchProgramTest::runOpensTheRegistrationPageWhenPicked()
{
    watch::testing::NotificationReceiver receiver;
    QVERIFY(receiver.serve(m_bus.connect(QStringLiteral("receiver-run"))));
    registry::LocalDns dns{QHostAddress::LocalHost, 0};
    QVERIFY(dns.start());
    // The desktop's opener, in place: it writes down the address it was given.
    QTemporaryDir bin;
    const QString opener = bin.filePath(QStringLiteral("xdg-open"));
    {
        QFile f(opener);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.args\"\n");
        f.close();
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                 QFileDevice::ExeOwner));
    }
    m_registry.setScenario(QStringLiteral("pick.test"), Scenario::notFound());
    QCOMPARE(run({QStringLiteral("add"), QStringLiteral("pick.test")}).status, 0);
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("VELLINOR_DNS_SERVER"),
               QStringLiteral("127.0.0.1:%1").arg(dns.port()));
    env.insert(QStringLiteral("PATH"), bin.path() + u':' + env.value(QStringLiteral("PATH")));
    QProcess runner;
    runner.setProcessEnvironment(env);
    QSignalSpy ended(&runner, &QProcess::finished);
    runner.start(QStringLiteral(VELLINOR_WATCH),
                 {QStringLiteral("run"), QStringLiteral("--storefront"),
                  QStringLiteral("127.0.0.1:1"), QStringLiteral("--rdap-bootstrap"), m_bootstrap,
                  QStringLiteral("--ca-file"), m_ca});
    QTRY_VERIFY_WITH_TIMEOUT(!receiver.received.empty(), 120000);
    QVERIFY(receiver.received[0].actions.contains(QStringLiteral("Open registration page")));
    QVERIFY(receiver.invoke(1, receiver.received[0].actions.at(0)));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(opener + QStringLiteral(".args")), 120000);
    ::kill(pid_t(runner.processId()), SIGTERM);
    QVERIFY(ended.wait(120000));
    QFile args(opener + QStringLiteral(".args"));
    QVERIFY(args.open(QIODevice::ReadOnly));
    const QByteArray page = args.readAll().trimmed();
    QVERIFY2(page.startsWith("https://127.0.0.1:1/") && page.contains("pick"), page.constData());
}

QTEST_GUILESS_MAIN(WatchProgramTest)
#include "tst_watch_program.moc"
