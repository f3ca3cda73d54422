// A name's whole life at the local registry, run by the watcher on a clock the test moves:
// the notifications it brings on a private bus and at a webhook, and the other lives a
// name can lead.
#include "watch/notifier.h"
#include "watch/registry_answers.h"
#include "watch/watch_runner.h"
#include "watch/watcher.h"

#include "net/trusted_authorities.h"
#include "registry/bootstrap.h"
#include "registry/lifecycle.h"
#include "registry/local_dns.h"
#include "registry/local_registry.h"
#include "registry/registry_checker.h"
#include "watch_peers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <csignal>

using namespace vellinor;
using namespace vellinor::watch;
using registry::Lifecycle;
using registry::LifecycleClock;
using registry::LocalRegistry;
using registry::Scenario;

namespace {

const qint64 kT0 = QDateTime(QDate(2027, 1, 4), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
constexpr int kLongWaitMs = 120000; // an upper bound for a signal that must come, never a measure

// Everything a watcher needs, on the local registry and a clock of the test's.
struct Rig {
    QTemporaryDir dir;
    LocalRegistry registry;
    // Asked whether a name that the registry no longer knows is still delegated: it knows
    // no delegation unless a test gives it one.
    registry::LocalDns dns{QHostAddress::LocalHost, 0};
    testing::WebhookReceiver hook;
    std::unique_ptr<HttpsClient> client;
    std::unique_ptr<registry::RegistryChecker> checker;
    std::unique_ptr<WatchStore> store;
    ManualClock clock{kT0};
    std::unique_ptr<RegistryAnswers> answers;
    std::unique_ptr<Notifier> notifier;
    std::unique_ptr<Watcher> watcher;
    std::unique_ptr<LifecycleClock> lives;
    QStringList fallbackLines;
    int commandTimeoutMs = 30000;
    bool offerActions = true;

    bool start(QDBusConnection bus, bool webhook, const QString& command = {})
    {
        if (!registry.start() || !hook.start() || !dns.start())
            return false;
        const QString regPem = dir.filePath(QStringLiteral("registry.pem"));
        const QString hookPem = dir.filePath(QStringLiteral("hook.pem"));
        if (!registry.writeAuthorityFile(regPem) || !hook.writeAuthorityFile(hookPem))
            return false;
        client = std::make_unique<HttpsClient>();
        if (!client->addCaFile(regPem) || !client->addCaFile(hookPem))
            return false;
        const auto table = registry::Bootstrap::parse(registry.bootstrapFor({"test"}));
        if (!table)
            return false;
        registry::CheckerSettings settings;
        settings.dnsServer = dns.address();
        settings.dnsPort = dns.port();
        checker = std::make_unique<registry::RegistryChecker>(*table, *client, settings);
        store = std::make_unique<WatchStore>();
        if (!store->open(dir.filePath(QStringLiteral("watch.sqlite")), nullptr))
            return false;
        NotifierSettings ns;
        if (webhook)
            ns.webhook = hook.url();
        ns.client = client.get();
        ns.webhookBackoffMs = 10;
        ns.command = command;
        ns.commandTimeoutMs = commandTimeoutMs;
        ns.offerActions = offerActions;
        ns.registrationPage = [](const QString& name) {
            return QUrl(QStringLiteral("https://shop.example/register?d=") + name);
        };
        notifier = std::make_unique<Notifier>(*store, clock, ns, bus);
        notifier->setFallback([this](const ChangeText& t) { fallbackLines.append(t.title); });
        answers = std::make_unique<RegistryAnswers>(*checker);
        WatcherSettings ws;
        ws.channels = notifier->channels();
        ws.seed = 42;
        watcher = std::make_unique<Watcher>(*store, *answers, clock, ws);
        lives = std::make_unique<LifecycleClock>(registry);
        return watcher->load();
    }

    // Runs every check due up to endMs, moving the clock to each in turn, and hands on the
    // notifications after each pass.
    bool runUntil(qint64 endMs)
    {
        for (;;) {
            const auto next = watcher->nextDueMs();
            if (!next || *next > endMs)
                break;
            clock.set(std::max(clock.nowMs(), *next));
            lives->setNow(clock.nowMs());
            QSignalSpy pass(watcher.get(), &Watcher::passFinished);
            watcher->runDue();
            if (!pass.wait(kLongWaitMs))
                return false;
            QSignalSpy idle(notifier.get(), &Notifier::idle);
            notifier->deliverPending();
            if (!idle.wait(kLongWaitMs))
                return false;
        }
        clock.set(std::max(clock.nowMs(), endMs));
        return true;
    }

    QStringList changesOf(const QString& name)
    {
        QStringList out;
        const auto n = store->find(name);
        if (!n)
            return out;
        for (const StoredChange& c : store->changes(n->id))
            out.append(stateName(c.to));
        return out;
    }
};

} // namespace

class WatchCycleTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void wholeDropCycle();
    void otherLives_data();
    void otherLives();
    void webhookTriesThreeTimes();
    void noNotificationServiceFallsBack();
    void commandGetsItsArgumentsWithoutAShell();
    void webhookAddresses_data();
    void webhookAddresses();
    void refusedNames();
    void webhookAnswers_data();
    void webhookAnswers();
    void commandThatHangsIsEndedWithWhatItStarted();
    void clockJumps_data();
    void clockJumps();
    void dropWindowHoldsThroughClockJumps_data();
    void dropWindowHoldsThroughClockJumps();
    void changeIsToldWhenRecorded();
    void noActionsWhenAskedForNone();
    void watchSettingsFiles_data();
    void watchSettingsFiles();

private:
    testing::PrivateBus m_bus;
};

void WatchCycleTest::initTestCase()
{
    QVERIFY(m_bus.start());
}

void WatchCycleTest::wholeDropCycle()
{
    testing::NotificationReceiver receiver;
    QVERIFY(receiver.serve(m_bus.connect(QStringLiteral("receiver-cycle"))));
    Rig rig;
    QVERIFY(rig.start(m_bus.connect(QStringLiteral("notifier-cycle")), true));

    // registered, expiring 63 days on; auto renew at expiry; deleted two days later; pending
    // delete two days into redemption; gone four hours after that. The registry's periods
    // are shortened to keep the run short: the watcher's own predictions stay as they are.
    const qint64 expires = kT0 + 63 * kDayMs;
    const Lifecycle life = Lifecycle::dropCycle(QStringLiteral("drop.test"), expires,
                                                {2 * kDayMs, 2 * kDayMs, 4 * kHourMs});
    rig.lives->add(life);
    QCOMPARE(rig.watcher->add(QStringLiteral("Drop.test")), Watcher::Added::Added);
    QVERIFY(rig.runUntil(expires + 10 * kDayMs));

    const QStringList told{QStringLiteral("expiring"), QStringLiteral("auto renew"),
                           QStringLiteral("redemption"), QStringLiteral("pending delete"),
                           QStringLiteral("free")};
    QCOMPARE(rig.changesOf(QStringLiteral("drop.test")),
             QStringList{QStringLiteral("registered")} + told);
    // The registry's first 404 is confirmed by DNS, which no longer shows the delegation:
    // free from that answer on, not a confirmation time later.
    const auto dropped = rig.store->find(QStringLiteral("drop.test"));
    QVERIFY(dropped);
    const auto seen = rig.store->answers(dropped->id);
    const auto first404 = std::find_if(
        seen.begin(), seen.end(), [](const StoredAnswer& a) { return a.answer.httpStatus == 404; });
    QVERIFY(first404 != seen.end());
    QCOMPARE(rig.store->changes(dropped->id).back().atMs, first404->answer.atMs);

    // Exactly these, in order, on the bus...
    QStringList onBus;
    for (const auto& n : receiver.received) {
        QVERIFY(n.summary.startsWith(QStringLiteral("drop.test")));
        QVERIFY(n.actions.contains(QStringLiteral("Open registration page")));
        onBus.append(n.body.section(QStringLiteral("\u2192 "), 1).section(u';', 0, 0));
    }
    QCOMPARE(onBus, told);
    // ...with the drop window where one is known...
    QVERIFY(receiver.received[2].body.contains(QStringLiteral("expected to drop between")));
    // ...and at the webhook.
    QStringList atHook;
    for (const QByteArray& body : rig.hook.bodies()) {
        const QJsonObject o = QJsonDocument::fromJson(body).object();
        QCOMPARE(o.value(u"name").toString(), QStringLiteral("drop.test"));
        atHook.append(o.value(u"to").toString());
    }
    QCOMPARE(atHook, told);
    QVERIFY(rig.fallbackLines.isEmpty());

    // Never twice for one change, not after a restart either.
    Notifier again(*rig.store, rig.clock, {}, m_bus.connect(QStringLiteral("notifier-again")));
    QVERIFY(rig.store->pendingNotifications().empty());
    QSignalSpy idle(&again, &Notifier::idle);
    again.deliverPending();
    QVERIFY(idle.wait(kLongWaitMs));
    QCOMPARE(receiver.received.size(), std::size_t(5));
}

void WatchCycleTest::otherLives_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<int>("told");
    // Each name is expiring at its first answer, which is no change to tell.
    QTest::newRow("renewed in auto renew")
        << "renewed" << QStringList{"expiring", "auto renew", "registered"} << 1;
    QTest::newRow("taken again after it was free")
        << "taken" << QStringList{"expiring",       "auto renew", "redemption",
                                  "pending delete", "free",       "taken again"}
        << 5;
    QTest::newRow("still delegated when the registry first says 404")
        << "delegated"
        << QStringList{"expiring", "auto renew", "redemption", "pending delete", "free"} << 4;
    QTest::newRow("a DNS answer that cannot be read when the registry first says 404")
        << "unreadable"
        << QStringList{"expiring", "auto renew", "redemption", "pending delete", "free"} << 4;
    QTest::newRow("no events in redemption")
        << "noevents"
        << QStringList{"expiring", "auto renew", "redemption", "pending delete", "free"} << 4;
}

void WatchCycleTest::otherLives()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, changes);
    QFETCH(int, told);
    testing::NotificationReceiver receiver;
    QVERIFY(receiver.serve(m_bus.connect(QStringLiteral("receiver-") + kind)));
    Rig rig;
    QVERIFY(rig.start(m_bus.connect(QStringLiteral("notifier-") + kind), false));

    const QString name = kind + QStringLiteral(".test");
    const qint64 expires = kT0 + 3 * kDayMs;
    const registry::Periods short_{2 * kDayMs, kDayMs, 4 * kHourMs};
    const Lifecycle life = kind == u"renewed" ? Lifecycle::renewedInAutoRenew(name, expires, short_)
                           : kind == u"taken"
                               ? Lifecycle::takenAgain(name, expires, 12 * kHourMs, short_)
                           : kind == u"delegated" || kind == u"unreadable"
                               ? Lifecycle::dropCycle(name, expires, short_)
                               : Lifecycle::withoutEventsInRedemption(name, expires, short_);
    rig.lives->add(life);
    if (kind == u"delegated")
        rig.dns.addDelegation(name); // the zone lags behind the registry's database
    if (kind == u"unreadable")       // an NS target whose compression pointer loops
        rig.dns.setReply(name, registry::LocalDns::Reply::PointerLoop);
    QCOMPARE(rig.watcher->add(name), Watcher::Added::Added);
    QVERIFY(rig.runUntil(life.changeTimes().back() + 3 * kDayMs));

    QCOMPARE(rig.changesOf(name), changes);
    QCOMPARE(int(receiver.received.size()), told);
    if (kind == u"delegated" || kind == u"unreadable") {
        // Never free on one 404: the registry's second 404, a confirmation time after the first,
        // frees it.
        const auto n = rig.store->find(name);
        const auto seen = rig.store->answers(n->id);
        const auto first404 = std::find_if(seen.begin(), seen.end(), [](const StoredAnswer& a) {
            return a.answer.httpStatus == 404;
        });
        QVERIFY(first404 != seen.end());
        QVERIFY(rig.store->changes(n->id).back().atMs >= first404->answer.atMs + kFreeConfirmMs);
    }
    if (kind == u"noevents") {
        // The date known before the events went missing stays.
        QCOMPARE(rig.store->find(name)->state.expires, QStringLiteral("2028-01-07"));
    }
}

void WatchCycleTest::webhookTriesThreeTimes()
{
    testing::NotificationReceiver receiver;
    QVERIFY(receiver.serve(m_bus.connect(QStringLiteral("receiver-hook"))));
    Rig rig;
    QVERIFY(rig.start(m_bus.connect(QStringLiteral("notifier-hook")), true));
    rig.hook.failFirst(2);
    rig.registry.setScenario(QStringLiteral("hook.test"), Scenario::notFound());
    QCOMPARE(rig.watcher->add(QStringLiteral("hook.test")), Watcher::Added::Added);
    QVERIFY(rig.runUntil(kT0 + kHourMs));
    QCOMPARE(rig.changesOf(QStringLiteral("hook.test")), QStringList{QStringLiteral("free")});
    QCOMPARE(rig.hook.bodies().size(), std::size_t(1));

    // Three attempts recorded: two refusals and the delivery.
    const auto n = rig.store->find(QStringLiteral("hook.test"));
    const auto change = rig.store->changes(n->id).at(0);
    const auto attempts = rig.store->attemptsOf(change.id, QStringLiteral("webhook"));
    QCOMPARE(attempts.size(), std::size_t(3));
    QCOMPARE(attempts[0].outcome.left(10), QStringLiteral("status 500"));
    QCOMPARE(attempts[1].outcome.left(10), QStringLiteral("status 500"));
    QCOMPARE(attempts[2].outcome, QStringLiteral("status 200"));
    const auto status = rig.store->notificationStatus(change.id);
    QCOMPARE(status, (std::vector<std::pair<QString, QString>>{
                         {QStringLiteral("desktop"), QStringLiteral("sent")},
                         {QStringLiteral("webhook"), QStringLiteral("sent")}}));
}

void WatchCycleTest::noNotificationServiceFallsBack()
{
    // A bus without the service: the change goes to the fallback.
    Rig rig;
    QVERIFY(rig.start(m_bus.connect(QStringLiteral("notifier-alone")), false));
    rig.registry.setScenario(QStringLiteral("alone.test"), Scenario::notFound());
    QCOMPARE(rig.watcher->add(QStringLiteral("alone.test")), Watcher::Added::Added);
    QVERIFY(rig.runUntil(kT0 + kHourMs));
    QCOMPARE(rig.fallbackLines, QStringList{QStringLiteral("alone.test is free")});
}

void WatchCycleTest::commandGetsItsArgumentsWithoutAShell()
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("tell"));
    {
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // One argument a line: a shell in between would have split "pending delete".
        f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n");
        f.close();
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                 QFileDevice::ExeOwner));
    }
    Rig rig;
    QVERIFY(rig.start(m_bus.connect(QStringLiteral("notifier-command")), false, script));
    QCOMPARE(rig.notifier->channels(),
             (QStringList{QStringLiteral("desktop"), QStringLiteral("command")}));
    rig.registry.setScenario(QStringLiteral("cmd.test"),
                             Scenario::registered(QStringLiteral("2030-01-01T00:00:00Z"),
                                                  {QStringLiteral("redemption period")}));
    QCOMPARE(rig.watcher->add(QStringLiteral("cmd.test")), Watcher::Added::Added);
    QVERIFY(rig.runUntil(kT0));
    rig.registry.setScenario(QStringLiteral("cmd.test"),
                             Scenario::registered(QStringLiteral("2030-01-01T00:00:00Z"),
                                                  {QStringLiteral("pending delete")}));
    QVERIFY(rig.runUntil(kT0 + kDayMs));
    QFile args(script + QStringLiteral(".args"));
    QVERIFY(args.open(QIODevice::ReadOnly));
    QCOMPARE(args.readAll(), QByteArray("cmd.test\nredemption\npending delete\n"));
}

void WatchCycleTest::webhookAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("taken");
    QTest::newRow("https with a path") << "https://hooks.example/x?y=1" << true;
    QTest::newRow("plain http") << "http://hooks.example/x" << false;
    QTest::newRow("no host") << "https:///x" << false;
    QTest::newRow("credentials in the address") << "https://user:pw@hooks.example/" << false;
    QTest::newRow("another scheme") << "file:///etc/passwd" << false;
}

void WatchCycleTest::webhookAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, taken);
    QCOMPARE(isWebhookAddress(QUrl(address, QUrl::StrictMode)), taken);
}

void WatchCycleTest::refusedNames()
{
    Rig rig;
    QVERIFY(rig.start(m_bus.connect(QStringLiteral("notifier-refused")), false));
    QString message;
    QCOMPARE(rig.watcher->add(QStringLiteral("bad name!.test"), &message), Watcher::Added::Refused);
    QVERIFY(!message.isEmpty());
    QCOMPARE(rig.watcher->add(QStringLiteral("nodot"), &message), Watcher::Added::Refused);
    QCOMPARE(rig.watcher->add(QStringLiteral("b\u00fccher.test"), &message), Watcher::Added::Added);
    QVERIFY(rig.store->find(QStringLiteral("xn--bcher-kva.test")));
    QCOMPARE(rig.watcher->add(QStringLiteral("XN--BCHER-KVA.test"), &message),
             Watcher::Added::AlreadyWatched);
}

void WatchCycleTest::webhookAnswers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<QString>("outcome");
    // Taken by the receiver: sent, once, however long the body after it.
    QTest::newRow("200 with a body of a gigabyte")
        << "long"
        << "sent" << 1 << "status 200 (the rest of a long answer was not read)";
    // Not followed (a POST is never repeated elsewhere), and said as what it is.
    QTest::newRow("302 to an http address")
        << "redirect"
        << "failed" << 3 << "status 302 (a redirect, which is not followed for a webhook)";
}

void WatchCycleTest::webhookAnswers()
{
    QFETCH(QString, answer);
    QFETCH(QString, status);
    QFETCH(int, attempts);
    QFETCH(QString, outcome);
    Rig rig;
    QVERIFY(rig.start(m_bus.connect(QStringLiteral("notifier-answer-") + answer), true));
    rig.hook.shapeAnswers([answer](storefront::Reply& reply) {
        if (answer == u"long") {
            reply.body = QByteArray(1024 * 1024, 'x');
            reply.repeat = 1024;
        } else {
            reply.status = 302;
            reply.body.clear();
            reply.headers.emplaceBack("Location", "http://127.0.0.1:1/elsewhere");
        }
    });
    rig.registry.setScenario(QStringLiteral("answer.test"), Scenario::notFound());
    QCOMPARE(rig.watcher->add(QStringLiteral("answer.test")), Watcher::Added::Added);
    QVERIFY(rig.runUntil(kT0 + kHourMs));
    const auto n = rig.store->find(QStringLiteral("answer.test"));
    const auto change = rig.store->changes(n->id).at(0);
    const auto tried = rig.store->attemptsOf(change.id, QStringLiteral("webhook"));
    QCOMPARE(int(tried.size()), attempts);
    QCOMPARE(tried.back().outcome, outcome);
    QCOMPARE(rig.store->notificationStatus(change.id).back(),
             std::make_pair(QStringLiteral("webhook"), status));
}

void WatchCycleTest::commandThatHangsIsEndedWithWhatItStarted()
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("hang"));
    {
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The child's number is written whole or not at all.
        f.write(
            "#!/bin/sh\nsleep 600 &\necho $! > \"$0.tmp\" && mv \"$0.tmp\" \"$0.child\"\nwait\n");
        f.close();
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                 QFileDevice::ExeOwner));
    }
    // The command never ends by itself, so any time-out is reached. One so short that the
    // command had not yet started its child proves nothing: then a longer one is tried.
    pid_t child = 0;
    for (int timeoutMs = 300; child == 0; timeoutMs *= 4) {
        QVERIFY2(timeoutMs < kLongWaitMs, "the command never got to start its child");
        Rig rig;
        rig.commandTimeoutMs = timeoutMs;
        QVERIFY(rig.start(m_bus.connect(QStringLiteral("notifier-hang%1").arg(timeoutMs)), false,
                          script));
        rig.registry.setScenario(QStringLiteral("hang.test"), Scenario::notFound());
        QCOMPARE(rig.watcher->add(QStringLiteral("hang.test")), Watcher::Added::Added);
        QVERIFY(rig.runUntil(kT0 + kHourMs));
        const auto n = rig.store->find(QStringLiteral("hang.test"));
        const auto change = rig.store->changes(n->id).at(0);
        QCOMPARE(rig.store->notificationStatus(change.id).back(),
                 std::make_pair(QStringLiteral("command"), QStringLiteral("failed")));
        QFile childFile(script + QStringLiteral(".child"));
        if (childFile.open(QIODevice::ReadOnly))
            child = pid_t(childFile.readAll().trimmed().toLongLong());
    }
    // Gone, or a zombie waiting for whoever adopted it.
    const auto gone = [child] {
        if (::kill(child, 0) != 0)
            return true;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
    };
    QTRY_VERIFY_WITH_TIMEOUT(gone(), kLongWaitMs);
}

void WatchCycleTest::clockJumps_data()
{
    QTest::addColumn<qint64>("jumpMs");
    QTest::newRow("clock set back two days") << -2 * kDayMs;
    QTest::newRow("clock set forward two days") << 2 * kDayMs;
}

void WatchCycleTest::clockJumps()
{
    QFETCH(qint64, jumpMs);
    Rig rig;
    QVERIFY(rig.start(m_bus.connect(QStringLiteral("notifier-jump%1").arg(jumpMs > 0)), false));
    rig.registry.setScenario(QStringLiteral("jump.test"),
                             Scenario::registered(QStringLiteral("2027-01-01T00:00:00Z"),
                                                  {QStringLiteral("pending delete")}));
    QCOMPARE(rig.watcher->add(QStringLiteral("jump.test")), Watcher::Added::Added);
    QVERIFY(rig.runUntil(kT0));
    QCOMPARE(rig.store->find(QStringLiteral("jump.test"))->state.state, WatchState::PendingDelete);

    // A minute on, the wall clock jumps while no time passes: the name in pending delete
    // is asked at once, not when the old clock would have reached its check.
    rig.clock.advance(kMinuteMs);
    rig.clock.jumpTo(rig.clock.nowMs() + jumpMs);
    const auto answersNow = [&rig] {
        return rig.store->answers(rig.store->find(QStringLiteral("jump.test"))->id).size();
    };
    const std::size_t before = answersNow();
    const auto pass = [&rig] {
        QSignalSpy finished(rig.watcher.get(), &Watcher::passFinished);
        rig.watcher->runDue();
        return finished.wait(kLongWaitMs);
    };
    QVERIFY(pass());
    QCOMPARE(answersNow(), before + 1);
    // From then on the checks keep their interval on the new clock.
    rig.clock.advance(kMinuteMs);
    QVERIFY(pass());
    QCOMPARE(answersNow(), before + 1);
    rig.clock.advance(15 * kMinuteMs);
    QVERIFY(pass());
    QCOMPARE(answersNow(), before + 2);
}

void WatchCycleTest::dropWindowHoldsThroughClockJumps_data()
{
    QTest::addColumn<qint64>("jumpMs");
    QTest::newRow("clock set back two days") << -2 * kDayMs;
    QTest::newRow("clock set forward two days") << 2 * kDayMs;
}

void WatchCycleTest::dropWindowHoldsThroughClockJumps()
{
    QFETCH(qint64, jumpMs);
    Rig rig;
    QVERIFY(rig.start(m_bus.connect(QStringLiteral("notifier-window%1").arg(jumpMs > 0)), false));
    Scenario pending = Scenario::registered(QStringLiteral("2028-01-01T00:00:00Z"),
                                            {QStringLiteral("pending delete")});
    pending.changed = QStringLiteral("2027-01-02T10:00:00Z");
    rig.registry.setScenario(QStringLiteral("window.test"), pending);
    // Five days after the registry's last change, whatever this machine's clock says.
    const DropWindow expected{
        QDateTime(QDate(2027, 1, 7), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch(),
        QDateTime(QDate(2027, 1, 8), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() - 1};
    const auto window = [&rig] {
        return rig.store->find(QStringLiteral("window.test"))->state.drop;
    };
    const auto pass = [&rig] {
        QSignalSpy finished(rig.watcher.get(), &Watcher::passFinished);
        rig.watcher->runDue();
        return finished.wait(kLongWaitMs);
    };

    // First seen on a clock that is off...
    rig.clock.jumpTo(kT0 + jumpMs);
    QCOMPARE(rig.watcher->add(QStringLiteral("window.test")), Watcher::Added::Added);
    QVERIFY(pass());
    QCOMPARE(rig.store->find(QStringLiteral("window.test"))->state.state,
             WatchState::PendingDelete);
    QCOMPARE(window(), expected);
    // ...and asked again after it is set right: the window stays where the registry put it.
    rig.clock.advance(kMinuteMs);
    rig.clock.jumpTo(rig.clock.nowMs() - jumpMs);
    const auto n = rig.store->find(QStringLiteral("window.test"));
    const std::size_t before = rig.store->answers(n->id).size();
    QVERIFY(pass());
    QCOMPARE(rig.store->answers(n->id).size(), before + 1);
    QCOMPARE(window(), expected);
    const auto changes = rig.store->changes(n->id);
    QCOMPARE(changes.size(), std::size_t(1));
    QCOMPARE(changes.front().drop, expected);
    QCOMPARE(rig.store->answers(n->id).back().answer.changed, QStringLiteral("2027-01-02"));
}

void WatchCycleTest::changeIsToldWhenRecorded()
{
    Rig rig;
    QVERIFY(rig.start(m_bus.connect(QStringLiteral("notifier-told")), false));
    auto held = std::make_shared<storefront::Latch>();
    Scenario slow =
        Scenario::registered(QStringLiteral("2031-01-01T00:00:00Z"), {QStringLiteral("active")});
    slow.heldUntil = held;
    rig.registry.setScenario(QStringLiteral("slow.test"), slow);
    rig.registry.setScenario(QStringLiteral("quick.test"), Scenario::notFound());
    QCOMPARE(rig.watcher->add(QStringLiteral("slow.test")), Watcher::Added::Added);
    QCOMPARE(rig.watcher->add(QStringLiteral("quick.test")), Watcher::Added::Added);
    WatchRunner runner(*rig.store, *rig.watcher, *rig.notifier, rig.clock);
    QSignalSpy finished(&runner, &WatchRunner::finished);
    QVERIFY(runner.start(true));
    // Told while the pass still waits for the other name's answer.
    QTRY_VERIFY_WITH_TIMEOUT(rig.fallbackLines.contains(QStringLiteral("quick.test is free")),
                             kLongWaitMs);
    QVERIFY(finished.isEmpty());
    held->release();
    QVERIFY(finished.wait(kLongWaitMs));
}

void WatchCycleTest::noActionsWhenAskedForNone()
{
    testing::NotificationReceiver receiver;
    QVERIFY(receiver.serve(m_bus.connect(QStringLiteral("receiver-noactions"))));
    Rig rig;
    rig.offerActions = false;
    QVERIFY(rig.start(m_bus.connect(QStringLiteral("notifier-noactions")), false));
    rig.registry.setScenario(QStringLiteral("plain.test"), Scenario::notFound());
    QCOMPARE(rig.watcher->add(QStringLiteral("plain.test")), Watcher::Added::Added);
    QVERIFY(rig.runUntil(kT0 + kHourMs));
    QCOMPARE(receiver.received.size(), std::size_t(1));
    QVERIFY(receiver.received[0].actions.isEmpty());
}

void WatchCycleTest::watchSettingsFiles_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("commandTimeoutMs");
    QTest::addColumn<QString>("problem");
    QTest::newRow("a command whose path holds a comma")
        << QByteArray("Command=/opt/tools,v2/tell\n") << "/opt/tools,v2/tell" << 30000 << "";
    QTest::newRow("a command whose path holds a comma and a space")
        << QByteArray("Command=/home/me/My tools, old/tell\n") << "/home/me/My tools, old/tell"
        << 30000 << "";
    QTest::newRow("a command time-out in seconds")
        << QByteArray("Command=/bin/true\nCommandTimeout=5\n") << "/bin/true" << 5000 << "";
    QTest::newRow("a command time-out that is no number")
        << QByteArray("CommandTimeout=soon\n") << "" << 30000 << "CommandTimeout";
    QTest::newRow("a webhook with a password in its address")
        << QByteArray("Webhook=https://me:secret@127.0.0.1/hook\n") << "" << 30000
        << "user name or password";
}

void WatchCycleTest::watchSettingsFiles()
{
    QFETCH(QByteArray, lines);
    QFETCH(QString, command);
    QFETCH(int, commandTimeoutMs);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vellinor.conf"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Watch]\n" + lines);
    f.close();
    QStringList problems;
    const WatchSettings read = readWatchSettings(path, &problems);
    QCOMPARE(read.command, command);
    QCOMPARE(read.commandTimeoutMs, commandTimeoutMs);
    QVERIFY(read.webhook.isEmpty());
    if (problem.isEmpty())
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    else
        QVERIFY2(problems.size() == 1 && problems[0].contains(problem),
                 qPrintable(problems.join(u'\n')));
}

QTEST_GUILESS_MAIN(WatchCycleTest)
#include "tst_watch_cycle.moc"
