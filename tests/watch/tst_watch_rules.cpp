// The watchlist's state rules, drop windows and schedule, as pure functions.
#include "watch/lifecycle.h"
#include "watch/schedule.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

using namespace vellinor::watch;
using vellinor::registry::Verdict;

Q_DECLARE_METATYPE(vellinor::watch::NameState)
Q_DECLARE_METATYPE(vellinor::watch::Answer)
Q_DECLARE_METATYPE(vellinor::watch::WatchState)
Q_DECLARE_METATYPE(vellinor::watch::DropWindow)

namespace {

const qint64 kT0 = QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();

NameState in(WatchState state, qint64 lastClearMs = kT0 - kDayMs)
{
    NameState s;
    s.state = state;
    s.sinceMs = lastClearMs;
    s.lastClearMs = state == WatchState::Unknown ? 0 : lastClearMs;
    return s;
}

Answer rdap(qint64 at, QString expires, QStringList status)
{
    Answer a;
    a.atMs = at;
    a.verdict = Verdict::Registered;
    a.source = QStringLiteral("rdap");
    a.httpStatus = 200;
    a.expires = std::move(expires);
    a.status = std::move(status);
    return a;
}

Answer gone(qint64 at)
{
    Answer a;
    a.atMs = at;
    a.verdict = Verdict::NotRegistered;
    a.source = QStringLiteral("rdap");
    a.httpStatus = 404;
    return a;
}

Answer unknown(qint64 at, QString reason)
{
    Answer a;
    a.atMs = at;
    a.reason = std::move(reason);
    return a;
}

Answer delegated(qint64 at)
{
    Answer a;
    a.atMs = at;
    a.verdict = Verdict::Registered;
    a.source = QStringLiteral("dns");
    return a;
}

const QString kFar = QStringLiteral("2028-06-01");  // well over 60 days after kT0
const QString kNear = QStringLiteral("2027-02-20"); // 50 days after kT0
const QString kDay60 = QStringLiteral("2027-03-02");
const QString kDay61 = QStringLiteral("2027-03-03");

} // namespace

class WatchRules : public QObject {
    Q_OBJECT
private slots:
    void advance_data();
    void advance();
    void freeNeedsConfirmation();
    void delegationConfirmsFree();
    void dropWindows();
    void datedDropWindows_data();
    void datedDropWindows();
    void datedWindowReplacesFirstSight();
    void unknownAnswersBackOff();
    void scheduleLevelsTheLoad();
    void dueNamesMostUrgentFirst();
    void dailyBudget();
    void stateNamesRoundTrip();
};

void WatchRules::advance_data()
{
    QTest::addColumn<NameState>("current");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<WatchState>("expected");
    QTest::addColumn<bool>("notify");

    const QStringList active{QStringLiteral("active")};
    QTest::newRow("first answer, far expiry: registered, not told")
        << in(WatchState::Unknown) << rdap(kT0, kFar, active) << WatchState::Registered << false;
    QTest::newRow("first answer already expiring: not told")
        << in(WatchState::Unknown) << rdap(kT0, kNear, active) << WatchState::Expiring << false;
    QTest::newRow("registered to expiring at 60 days")
        << in(WatchState::Registered) << rdap(kT0, kDay60, active) << WatchState::Expiring << true;
    QTest::newRow("61 days stays registered")
        << in(WatchState::Registered) << rdap(kT0, kDay61, active) << WatchState::Registered
        << false;
    QTest::newRow("auto renew status although the date jumped a year")
        << in(WatchState::Expiring)
        << rdap(kT0, kFar, {QStringLiteral("active"), QStringLiteral("auto renew period")})
        << WatchState::AutoRenew << true;
    QTest::newRow("EPP spelling of auto renew")
        << in(WatchState::Expiring) << rdap(kT0, kFar, {QStringLiteral("autoRenewPeriod")})
        << WatchState::AutoRenew << true;
    QTest::newRow("renewed in auto renew: registered, not told")
        << in(WatchState::AutoRenew) << rdap(kT0, kFar, active) << WatchState::Registered << false;
    QTest::newRow("redemption beside pending delete is redemption")
        << in(WatchState::AutoRenew)
        << rdap(kT0, kFar, {QStringLiteral("redemption period"), QStringLiteral("pending delete")})
        << WatchState::Redemption << true;
    QTest::newRow("redemption without events")
        << in(WatchState::AutoRenew) << rdap(kT0, QString(), {QStringLiteral("redemption period")})
        << WatchState::Redemption << true;
    QTest::newRow("pending restore stays redemption")
        << in(WatchState::Redemption) << rdap(kT0, QString(), {QStringLiteral("pending restore")})
        << WatchState::Redemption << false;
    QTest::newRow("pending delete alone")
        << in(WatchState::Redemption) << rdap(kT0, QString(), {QStringLiteral("pending delete")})
        << WatchState::PendingDelete << true;
    QTest::newRow("unknown answer never changes the state")
        << in(WatchState::PendingDelete) << unknown(kT0, QStringLiteral("time-out"))
        << WatchState::PendingDelete << false;
    QTest::newRow("unknown answer to a new name stays unknown")
        << in(WatchState::Unknown) << unknown(kT0, QStringLiteral("time-out"))
        << WatchState::Unknown << false;
    QTest::newRow("a single 404 is not free")
        << in(WatchState::PendingDelete) << gone(kT0) << WatchState::PendingDelete << false;
    QTest::newRow("registered after free is taken again")
        << in(WatchState::Free) << rdap(kT0, kFar, active) << WatchState::TakenAgain << true;
    QTest::newRow("registered near expiry after free is still taken again")
        << in(WatchState::Free) << rdap(kT0, kNear, active) << WatchState::TakenAgain << true;
    QTest::newRow("taken again and expiring")
        << in(WatchState::TakenAgain) << rdap(kT0, kNear, active) << WatchState::Expiring << true;
    QTest::newRow("a delegation after free is taken again")
        << in(WatchState::Free) << delegated(kT0) << WatchState::TakenAgain << true;
    QTest::newRow("a delegation says nothing of redemption")
        << in(WatchState::Redemption) << delegated(kT0) << WatchState::Redemption << false;
    QTest::newRow("404 while free stays free")
        << in(WatchState::Free) << gone(kT0) << WatchState::Free << false;
}

void WatchRules::advance()
{
    QFETCH(NameState, current);
    QFETCH(Answer, answer);
    QFETCH(WatchState, expected);
    QFETCH(bool, notify);

    const Step step = vellinor::watch::advance(current, answer);
    QCOMPARE(stateName(step.next.state), stateName(expected));
    QCOMPARE(step.changed, expected != current.state);
    QCOMPARE(step.notify, notify);
    if (step.changed)
        QCOMPARE(step.next.sinceMs, answer.atMs);
    if (answer.verdict == Verdict::Unknown) {
        QCOMPARE(step.next.reason, answer.reason);
        QCOMPARE(step.next.unknownInRow, current.unknownInRow + 1);
        QCOMPARE(step.next.lastClearMs, current.lastClearMs);
    } else {
        QVERIFY(step.next.reason.isEmpty());
        QCOMPARE(step.next.lastClearMs, answer.atMs);
    }
    // An answer without events keeps the date known before.
    if (answer.expires.isEmpty())
        QCOMPARE(step.next.expires, current.expires);
}

void WatchRules::freeNeedsConfirmation()
{
    NameState s = in(WatchState::PendingDelete);
    Step step = vellinor::watch::advance(s, gone(kT0));
    QVERIFY(!step.changed);
    QCOMPARE(step.next.freeSeenMs, kT0);

    // A second 404 too soon keeps waiting, and keeps the first one's time.
    step = vellinor::watch::advance(step.next, gone(kT0 + kFreeConfirmMs - 1));
    QVERIFY(!step.changed);
    QCOMPARE(step.next.freeSeenMs, kT0);

    // An unknown answer in between changes nothing.
    step = vellinor::watch::advance(step.next, unknown(kT0 + 5 * kMinuteMs, QStringLiteral("x")));
    QCOMPARE(step.next.freeSeenMs, kT0);

    const Step confirmed = vellinor::watch::advance(step.next, gone(kT0 + kFreeConfirmMs));
    QCOMPARE(confirmed.next.state, WatchState::Free);
    QVERIFY(confirmed.notify);
    QCOMPARE(confirmed.next.freeSeenMs, 0);
    QVERIFY(!confirmed.next.drop.known());

    // A registered answer between the two starts the wait over.
    const Step back = vellinor::watch::advance(
        step.next, rdap(kT0 + 6 * kMinuteMs, QString(), {QStringLiteral("pending delete")}));
    QCOMPARE(back.next.freeSeenMs, 0);
    const Step again = vellinor::watch::advance(back.next, gone(kT0 + kFreeConfirmMs));
    QCOMPARE(again.next.state, WatchState::PendingDelete);

    // The schedule asks again once the confirmation time has passed.
    const CheckWindow w = nextCheckWindow(step.next, false, kT0 + 5 * kMinuteMs);
    QCOMPARE(w.fromMs, kT0 + kFreeConfirmMs);
}

void WatchRules::delegationConfirmsFree()
{
    const auto delegation = [](qint64 at, Verdict verdict) {
        Answer a;
        a.atMs = at;
        a.verdict = verdict;
        a.source = QStringLiteral("dns");
        a.delegationCheck = true;
        return a;
    };
    const NameState waiting =
        vellinor::watch::advance(in(WatchState::PendingDelete), gone(kT0)).next;
    QCOMPARE(waiting.freeSeenMs, kT0);

    // No delegation left after the registry's 404: free at once.
    const Step confirmed =
        vellinor::watch::advance(waiting, delegation(kT0 + kSecondMs, Verdict::NotRegistered));
    QCOMPARE(confirmed.next.state, WatchState::Free);
    QVERIFY(confirmed.changed && confirmed.notify);
    QCOMPARE(confirmed.next.freeSeenMs, 0);

    // A delegation still shown, or no answer from DNS, leaves the wait as it was: the
    // registry's second answer decides.
    for (const Verdict v : {Verdict::Registered, Verdict::Unknown}) {
        const Step kept = vellinor::watch::advance(waiting, delegation(kT0 + kSecondMs, v));
        QVERIFY(!kept.changed);
        QCOMPARE(kept.next.state, WatchState::PendingDelete);
        QCOMPARE(kept.next.freeSeenMs, kT0);
        QCOMPARE(kept.next.unknownInRow, waiting.unknownInRow);
        QCOMPARE(vellinor::watch::advance(kept.next, gone(kT0 + kFreeConfirmMs)).next.state,
                 WatchState::Free);
    }

    // Without a "not registered" from the registry first, DNS alone never frees a name: a
    // name in redemption has left DNS too.
    const Step alone = vellinor::watch::advance(in(WatchState::Redemption),
                                                delegation(kT0, Verdict::NotRegistered));
    QVERIFY(!alone.changed);
    QCOMPARE(alone.next.state, WatchState::Redemption);
}

void WatchRules::dropWindows()
{
    // Each state's window, and the window a change computes from the answer before it.
    const qint64 prev = kT0 - 6 * kHourMs;
    QCOMPARE(dropWindowFor(WatchState::AutoRenew, kT0, prev),
             (DropWindow{kT0 + 35 * kDayMs, kT0 + 80 * kDayMs}));
    QCOMPARE(dropWindowFor(WatchState::Redemption, kT0, prev),
             (DropWindow{prev + 35 * kDayMs, kT0 + 35 * kDayMs}));
    QCOMPARE(dropWindowFor(WatchState::Redemption, kT0, 0),
             (DropWindow{kT0 + 5 * kDayMs, kT0 + 35 * kDayMs}));
    QCOMPARE(dropWindowFor(WatchState::PendingDelete, kT0, prev),
             (DropWindow{prev + 5 * kDayMs, kT0 + 5 * kDayMs}));
    QCOMPARE(dropWindowFor(WatchState::PendingDelete, kT0, kT0 - 30 * kDayMs),
             (DropWindow{kT0, kT0 + 5 * kDayMs}));
    QVERIFY(!dropWindowFor(WatchState::Registered, kT0, prev).known());

    NameState s = in(WatchState::AutoRenew, prev);
    const Step step =
        vellinor::watch::advance(s, rdap(kT0, QString(), {QStringLiteral("redemption period")}));
    QCOMPARE(step.next.drop, dropWindowFor(WatchState::Redemption, kT0, prev));
}

namespace {

Answer dated(qint64 at, QStringList status, QString expires, QString changed,
             QString created = QStringLiteral("2001-02-03"))
{
    Answer a = rdap(at, std::move(expires), std::move(status));
    a.changed = std::move(changed);
    a.created = std::move(created);
    return a;
}

// The whole UTC days from `first` to `last`.
DropWindow days(QDate first, QDate last)
{
    return {first.startOfDay(QTimeZone::utc()).toMSecsSinceEpoch(),
            last.addDays(1).startOfDay(QTimeZone::utc()).toMSecsSinceEpoch() - 1};
}

} // namespace

void WatchRules::datedDropWindows_data()
{
    QTest::addColumn<WatchState>("from");
    QTest::addColumn<QStringList>("status");
    QTest::addColumn<QString>("expires");
    QTest::addColumn<QString>("changed");
    QTest::addColumn<QString>("created");
    QTest::addColumn<qint64>("clockOffMs"); // how far the local clock is from the registry's
    QTest::addColumn<WatchState>("expected");
    QTest::addColumn<DropWindow>("window"); // unknown: the window from first sight

    const QStringList redemption{QStringLiteral("redemption period"),
                                 QStringLiteral("pending delete")};
    const QStringList pendingDelete{QStringLiteral("pending delete")};
    const QStringList autoRenew{QStringLiteral("active"), QStringLiteral("auto renew period")};
    const QString reg = QStringLiteral("2001-02-03");
    const DropWindow fromRedemption = days(QDate(2027, 2, 3), QDate(2027, 2, 3));
    const DropWindow fromPending = days(QDate(2027, 1, 5), QDate(2027, 1, 5));
    const DropWindow fromExpiry = days(QDate(2027, 2, 1), QDate(2027, 3, 18));

    QTest::newRow("redemption: last change plus redemption and pending delete")
        << WatchState::AutoRenew << redemption << kFar << "2026-12-30" << reg << qint64(0)
        << WatchState::Redemption << fromRedemption;
    QTest::newRow("redemption seen first, clock two days behind: the same days")
        << WatchState::Unknown << redemption << kFar << "2026-12-30" << reg << -2 * kDayMs
        << WatchState::Redemption << fromRedemption;
    QTest::newRow("redemption, clock two days ahead: the same days")
        << WatchState::AutoRenew << redemption << kFar << "2026-12-30" << reg << 2 * kDayMs
        << WatchState::Redemption << fromRedemption;
    QTest::newRow("pending delete: last change plus pending delete")
        << WatchState::Redemption << pendingDelete << kFar << "2026-12-31" << reg << qint64(0)
        << WatchState::PendingDelete << fromPending;
    QTest::newRow("pending delete, clock set back two days: the same days")
        << WatchState::Redemption << pendingDelete << kFar << "2026-12-31" << reg << -2 * kDayMs
        << WatchState::PendingDelete << fromPending;
    QTest::newRow("auto renew: lapsed expiry plus the grace period at most")
        << WatchState::Expiring << autoRenew << "2026-12-28"
        << "2026-12-28" << reg << qint64(0) << WatchState::AutoRenew << fromExpiry;
    QTest::newRow("auto renew, clock two days ahead: the same days")
        << WatchState::Expiring << autoRenew << "2026-12-28" << QString() << reg << 2 * kDayMs
        << WatchState::AutoRenew << fromExpiry;
    QTest::newRow("auto renew showing the renewed expiry: first sight")
        << WatchState::Expiring << autoRenew << "2027-12-28"
        << "2026-12-28" << reg << qint64(0) << WatchState::AutoRenew << DropWindow{};
    QTest::newRow("redemption without a last change: first sight")
        << WatchState::AutoRenew << redemption << kFar << QString() << reg << qint64(0)
        << WatchState::Redemption << DropWindow{};
    QTest::newRow("redemption with a restore asked for: first sight")
        << WatchState::AutoRenew
        << QStringList{QStringLiteral("redemption period"), QStringLiteral("pending restore")}
        << kFar << "2026-12-30" << reg << qint64(0) << WatchState::Redemption << DropWindow{};
    QTest::newRow("pending delete with a date that cannot be read: first sight")
        << WatchState::Redemption << pendingDelete << kFar << "30/12/2026" << reg << qint64(0)
        << WatchState::PendingDelete << DropWindow{};
    QTest::newRow("last change before the registration: first sight")
        << WatchState::Redemption << pendingDelete << kFar << "2026-12-31"
        << "2027-01-01" << qint64(0) << WatchState::PendingDelete << DropWindow{};
    QTest::newRow("pending delete changed two months ago: first sight")
        << WatchState::Redemption << pendingDelete << kFar << "2026-11-01" << reg << qint64(0)
        << WatchState::PendingDelete << DropWindow{};
}

void WatchRules::datedDropWindows()
{
    QFETCH(WatchState, from);
    QFETCH(QStringList, status);
    QFETCH(QString, expires);
    QFETCH(QString, changed);
    QFETCH(QString, created);
    QFETCH(qint64, clockOffMs);
    QFETCH(WatchState, expected);
    QFETCH(DropWindow, window);

    const qint64 at = kT0 + clockOffMs;
    const qint64 prev = at - 6 * kHourMs;
    const NameState current = in(from, from == WatchState::Unknown ? 0 : prev);
    const Step step =
        vellinor::watch::advance(current, dated(at, status, expires, changed, created));
    QCOMPARE(step.next.state, expected);
    QVERIFY(step.changed);
    const DropWindow want =
        window.known() ? window : dropWindowFor(expected, at, current.lastClearMs);
    QCOMPARE(step.next.drop, want);
}

void WatchRules::datedWindowReplacesFirstSight()
{
    // Entered without the registry's dates, the window is first sight's; the next answer
    // that dates the record sets it, and one that dates nothing leaves it.
    const QStringList pending{QStringLiteral("pending delete")};
    NameState s =
        vellinor::watch::advance(in(WatchState::Redemption), dated(kT0, pending, kFar, QString()))
            .next;
    QCOMPARE(s.drop, dropWindowFor(WatchState::PendingDelete, kT0, kT0 - kDayMs));
    const Step second = vellinor::watch::advance(
        s, dated(kT0 + 15 * kMinuteMs, pending, kFar, QStringLiteral("2026-12-31")));
    QVERIFY(!second.changed);
    QCOMPARE(second.next.drop, days(QDate(2027, 1, 5), QDate(2027, 1, 5)));
    const Step third = vellinor::watch::advance(
        second.next, dated(kT0 + 30 * kMinuteMs, pending, kFar, QString()));
    QCOMPARE(third.next.drop, second.next.drop);
}

void WatchRules::unknownAnswersBackOff()
{
    NameState s = in(WatchState::Registered);
    QList<qint64> spans;
    for (int i = 0; i < 5; ++i) {
        s = vellinor::watch::advance(s, unknown(kT0, QStringLiteral("down"))).next;
        spans.append(nextCheckWindow(s, false, kT0).toMs - kT0);
    }
    const qint64 week = 7 * kDayMs;
    QCOMPARE(spans, (QList<qint64>{week, 2 * week, 4 * week, 4 * week, 4 * week}));
    QCOMPARE(s.state, WatchState::Registered);

    // Intervals per state, and every 5 minutes within a day of the earliest drop.
    NameState pd = in(WatchState::PendingDelete);
    pd.drop = {kT0 + 3 * kDayMs, kT0 + 5 * kDayMs};
    QCOMPARE(intervalFor(pd.state, pd.drop, kT0), 15 * kMinuteMs);
    QCOMPARE(intervalFor(pd.state, pd.drop, kT0 + 2 * kDayMs), 5 * kMinuteMs);
    QCOMPARE(intervalFor(pd.state, pd.drop, kT0 + 4 * kDayMs), 5 * kMinuteMs);
    QCOMPARE(intervalFor(WatchState::Redemption, {}, kT0), 6 * kHourMs);
    QCOMPARE(intervalFor(WatchState::Expiring, {}, kT0), kDayMs);
    QCOMPARE(intervalFor(WatchState::AutoRenew, {kT0 + 35 * kDayMs, kT0 + 80 * kDayMs}, kT0),
             kDayMs);
    QCOMPARE(intervalFor(WatchState::Registered, {}, kT0), 7 * kDayMs);
}

void WatchRules::scheduleLevelsTheLoad()
{
    // 1,000 names entering "registered" together spread over the week, and checks placed
    // after that never fall later than the interval.
    Schedule schedule(7);
    NameState s = in(WatchState::Registered, kT0);
    for (int id = 0; id < 1000; ++id)
        schedule.place(id, nextCheckWindow(s, true, kT0), 1);
    std::map<qint64, int> perDay;
    for (int id = 0; id < 1000; ++id) {
        const qint64 due = *schedule.dueOf(id);
        QVERIFY(due > kT0 && due <= kT0 + 7 * kDayMs);
        ++perDay[(due - kT0) / kDayMs];
    }
    for (const auto& [day, count] : perDay)
        QVERIFY2(count <= 150, qPrintable(QStringLiteral("day %1: %2").arg(day).arg(count)));

    const CheckWindow w = nextCheckWindow(s, false, kT0);
    for (int i = 0; i < 100; ++i) {
        const qint64 due = schedule.place(5000 + i, w, 1);
        QVERIFY(due >= w.fromMs && due <= w.toMs);
    }
}

void WatchRules::dueNamesMostUrgentFirst()
{
    Schedule schedule(1);
    schedule.setDue(1, kT0 - 3, urgencyOf(WatchState::Registered, {}, kT0));
    schedule.setDue(2, kT0 - 2, urgencyOf(WatchState::PendingDelete, {}, kT0));
    schedule.setDue(3, kT0 - 1, urgencyOf(WatchState::Redemption, {}, kT0));
    schedule.setDue(4, kT0 + 1, urgencyOf(WatchState::PendingDelete, {}, kT0));
    QCOMPARE(schedule.due(kT0, 10), (std::vector<int>{2, 3, 1}));
    QCOMPARE(schedule.due(kT0, 2), (std::vector<int>{2, 3}));
    QCOMPARE(*schedule.nextDue(), kT0 - 3);
    schedule.remove(1);
    QCOMPARE(*schedule.nextDue(), kT0 - 2);
    QCOMPARE(schedule.size(), std::size_t(3));
}

void WatchRules::dailyBudget()
{
    DailyBudget budget(3);
    QCOMPARE(budget.remaining(kT0), 3);
    budget.spend(kT0, 2);
    budget.spend(kT0 + kHourMs);
    QCOMPARE(budget.remaining(kT0 + 2 * kHourMs), 0);
    QCOMPARE(DailyBudget::nextDayMs(kT0 + kHourMs), kT0 + kDayMs);
    QCOMPARE(budget.remaining(kT0 + kDayMs), 3);
}

void WatchRules::stateNamesRoundTrip()
{
    for (WatchState s : {WatchState::Unknown, WatchState::Registered, WatchState::Expiring,
                         WatchState::AutoRenew, WatchState::Redemption, WatchState::PendingDelete,
                         WatchState::Free, WatchState::TakenAgain})
        QCOMPARE(stateFromName(stateName(s)), std::optional<WatchState>(s));
    QCOMPARE(stateFromName(QStringLiteral("gone")), std::nullopt);
}

QTEST_APPLESS_MAIN(WatchRules)
#include "tst_watch_rules.moc"
