// The watchlist's figures: the runner's memory with 10,000 watched names, the processor
// time of one scheduling decision for 1,000 and 10,000 names, the requests a day that
// 1,000 registered names cost over 30 simulated days, and the delay from a change at the
// registry to the check that sees it, per state, on the simulated clock.
#include "net/https_client.h"
#include "registry/bootstrap.h"
#include "registry/registry_checker.h"
#include "watch/registry_answers.h"
#include "watch/schedule.h"
#include "watch/watch_store.h"
#include "watch/watcher.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <vector>

using namespace vellinor;
using namespace vellinor::watch;

namespace {

const qint64 kT0 = QDateTime(QDate(2027, 1, 4), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

long residentKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

NameState registeredSince(qint64 at)
{
    NameState s;
    s.state = WatchState::Registered;
    s.sinceMs = at;
    s.lastClearMs = at;
    s.expires = QStringLiteral("2031-01-01");
    return s;
}

// A list of n registered names in steady state, and the median processor time of one
// scheduling decision: the next due name taken and its next check placed.
double decisionNs(int n)
{
    Schedule schedule(1);
    const NameState s = registeredSince(kT0);
    for (int id = 0; id < n; ++id)
        schedule.place(id, nextCheckWindow(s, true, kT0), 1);
    std::vector<double> medians;
    for (int round = 0; round < 9; ++round) {
        constexpr int kDecisions = 20000;
        const double start = cpuSeconds();
        for (int i = 0; i < kDecisions; ++i) {
            const qint64 now = *schedule.nextDue();
            const std::vector<int> due = schedule.due(now, 1);
            schedule.place(due.front(), nextCheckWindow(s, false, now), 1);
        }
        medians.push_back((cpuSeconds() - start) / kDecisions * 1e9);
    }
    std::sort(medians.begin(), medians.end());
    return medians[medians.size() / 2];
}

// The watcher's own loop on the simulated clock: what is due within the day's budget is
// asked, each answer moves the name on and places its next check.
std::map<qint64, int> requestsPerDay(int names, int days)
{
    Schedule schedule(7);
    DailyBudget budget;
    std::vector<NameState> states;
    states.resize(std::size_t(names));
    for (int id = 0; id < names; ++id)
        schedule.setDue(id, kT0, urgencyOf(WatchState::Unknown, {}, kT0));
    std::map<qint64, int> perDay;
    const qint64 end = kT0 + (days + 1) * kDayMs;
    while (schedule.nextDue() && *schedule.nextDue() < end) {
        qint64 now = *schedule.nextDue();
        if (budget.remaining(now) == 0)
            now = DailyBudget::nextDayMs(now);
        for (const int id : schedule.due(now, std::size_t(budget.remaining(now)))) {
            budget.spend(now);
            ++perDay[(now - kT0) / kDayMs];
            Answer a;
            a.atMs = now;
            a.verdict = registry::Verdict::Registered;
            a.source = QStringLiteral("rdap");
            a.expires = QStringLiteral("2031-01-01");
            a.status = {QStringLiteral("active")};
            const Step step = advance(states[std::size_t(id)], a);
            const bool entered = step.changed;
            states[std::size_t(id)] = step.next;
            schedule.place(id, nextCheckWindow(step.next, entered, now),
                           urgencyOf(step.next.state, step.next.drop, now));
        }
    }
    return perDay;
}

// Longest time from a change at the registry to the check that sees it, for a name in
// `state`, over many names entering the state at random times.
qint64 longestDelay(WatchState state, std::mt19937& random)
{
    Schedule schedule(3);
    qint64 longest = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        NameState s;
        s.state = state;
        s.sinceMs = kT0;
        s.lastClearMs = kT0;
        if (state == WatchState::AutoRenew || state == WatchState::Redemption ||
            state == WatchState::PendingDelete)
            s.drop = dropWindowFor(state, kT0, kT0 - kDayMs);
        const qint64 interval = intervalFor(state, s.drop, kT0);
        const qint64 change = kT0 + std::uniform_int_distribution<qint64>(0, 5 * interval)(random);
        qint64 check = schedule.place(trial, nextCheckWindow(s, true, kT0), 1);
        while (check < change)
            check = schedule.place(trial, nextCheckWindow(s, false, check), 1);
        longest = std::max(longest, check - change);
        schedule.remove(trial);
    }
    return longest;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);

    // Memory: a runner that has loaded 10,000 names from its file.
    QTemporaryDir dir;
    {
        WatchStore store;
        if (!store.open(dir.filePath(QStringLiteral("watch.sqlite")), nullptr))
            return 1;
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("vellinor-watch-0"));
        db.transaction();
        for (int i = 0; i < 10000; ++i)
            store.add(QStringLiteral("name%1.com").arg(i, 5, 10, QLatin1Char('0')),
                      QStringLiteral("name%1.com").arg(i), kT0);
        db.commit();
    }
    const long before = residentKiB();
    {
        WatchStore store;
        store.open(dir.filePath(QStringLiteral("watch.sqlite")), nullptr);
        HttpsClient client;
        registry::RegistryChecker checker(registry::Bootstrap::builtIn(), client);
        RegistryAnswers answers(checker);
        SystemClock clock;
        Watcher watcher(store, answers, clock);
        watcher.load();
        const long after = residentKiB();
        std::printf("runner with 10,000 names: %.1f MiB resident (%.1f MiB for the list)\n",
                    after / 1024.0, (after - before) / 1024.0);
    }

    const double small = decisionNs(1000);
    const double large = decisionNs(10000);
    std::printf("one scheduling decision: %.0f ns at 1,000 names, %.0f ns at 10,000; "
                "1,000 / 10,000 = %.2f (log2 ratio %.2f)\n",
                small, large, small / large, std::log2(1000.0) / std::log2(10000.0));

    const auto perDay = requestsPerDay(1000, 30);
    int most = 0;
    int first = 0;
    for (const auto& [day, count] : perDay) {
        if (day == 0)
            first = count;
        else if (day <= 30)
            most = std::max(most, count);
    }
    // The day the names are added, each gets its first check (its state is not known before)
    // and the weekly checks that follow are spread over the week from then on.
    std::printf("1,000 registered names: %d requests on the day they are added (1,000 first "
                "checks, %d of the spread weekly checks), then at most %d requests a day over "
                "30 days (target <= 150): %s\n",
                first, first - 1000, most, most <= 150 ? "met" : "NOT met");

    std::mt19937 random(11);
    const qint64 pacingGapMs = registry::HostPacing::kMinGapMs;
    bool allMet = true;
    for (WatchState s : {WatchState::Registered, WatchState::Expiring, WatchState::AutoRenew,
                         WatchState::Redemption, WatchState::PendingDelete, WatchState::Free,
                         WatchState::TakenAgain}) {
        const qint64 delay = longestDelay(s, random);
        NameState probe;
        probe.state = s;
        const qint64 bound = intervalFor(s, {}, kT0) + pacingGapMs;
        const bool met = delay <= bound;
        allMet = allMet && met;
        std::printf("change seen from %-15s within %8.2f h (bound: interval + pacing gap "
                    "%8.2f h): %s\n",
                    qPrintable(stateName(s)), delay / 3.6e6, bound / 3.6e6,
                    met ? "met" : "NOT met");
    }
    return allMet && most <= 150 ? 0 : 1;
}
