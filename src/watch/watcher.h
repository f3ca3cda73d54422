// The watchlist's runner: keeps the watched names and their schedule, asks the registries
// about the names that are due within the day's budget, moves each name on by its answers
// and records every answer and change in the store, one transaction each.
#pragma once

#include "watch/clock.h"
#include "watch/schedule.h"
#include "watch/watch_store.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <optional>
#include <unordered_map>

namespace vellinor::registry {
struct RegistryResult;
}

namespace vellinor::watch {

class RegistryAnswers;

struct WatcherSettings {
    int dailyRequests = kDefaultDailyRequests;
    QStringList channels{QStringLiteral("desktop")}; // notification channels of each change
    std::uint32_t seed = 0;                          // 0: a random one
};

// The ACE form of a name the person typed, or the words that refuse it (the search's own
// words for a name that cannot be searched).
struct WatchName {
    QString ace;
    QString display;
    QString problem; // empty when the name can be watched
};
WatchName watchNameOf(const QString& typed);

class Watcher : public QObject {
    Q_OBJECT
public:
    Watcher(WatchStore& store, RegistryAnswers& answers, const Clock& clock,
            WatcherSettings settings = {}, QObject* parent = nullptr);
    ~Watcher() override;

    // Reads the names and their next checks from the store.
    bool load();

    enum class Added { Added, AlreadyWatched, Refused, Failed };
    Added add(const QString& typed, QString* message = nullptr);
    bool remove(const QString& typed);

    // Asks about every name that is due, the most urgent first, within the day's budget.
    // passFinished follows when all of them have answered (at once when none was due).
    void runDue();
    // Asks about one name now, outside its schedule (still within the budget's count).
    bool checkNow(const QString& typed);
    // A registry answer that a search got: taken as this name's check when it is watched.
    void offerAnswer(const registry::RegistryResult& result);
    void cancel();

    bool running() const { return !m_inFlight.empty(); }
    // The next check, on the time of scheduleNowMs().
    std::optional<qint64> nextDueMs() const;
    // Now as the schedule counts it: the wall time of the last planning moved on by the
    // monotonic clock, so that a clock set back or forward does not hold checks up.
    qint64 scheduleNowMs() const { return m_clock.monotonicMs() + m_planOffset; }
    // The budget is spent and checks wait for the next day.
    bool budgetSpent() { return m_budget.remaining(m_clock.nowMs()) == 0; }
    const std::unordered_map<int, WatchedName>& names() const { return m_names; }
    std::optional<WatchedName> find(const QString& aceName) const;
    const Schedule& schedule() const { return m_schedule; }

signals:
    // An answer was recorded for a name (its new state is in the store).
    void recorded(const vellinor::watch::WatchedName& name);
    // A state change was recorded; notify when it is told to the person.
    void changed(const vellinor::watch::StoredChange& change, bool notify);
    void passFinished();
    // The store could not be written: the words name the file.
    void failed(const QString& message);

private:
    void handle(int id, Answer answer, const QString& askedBy);
    void reloadIfChanged();
    // At start, and whenever the wall time has moved against the monotonic clock by more
    // than a minute: every name is planned again from its state and stored check.
    void replanIfClockMoved();
    void replan();
    qint64 plannedDue(const WatchedName& n, qint64 nowMs) const;

    WatchStore& m_store;
    RegistryAnswers& m_answers;
    const Clock& m_clock;
    WatcherSettings m_settings;
    Schedule m_schedule;
    DailyBudget m_budget;
    std::unordered_map<int, WatchedName> m_names;
    QHash<QString, int> m_byName;
    QHash<int, int> m_inFlight; // ticket -> name id
    bool m_inPass = false;
    QSet<int> m_asking; // names with a check in flight
    qint64 m_dataVersion = -1;
    qint64 m_planOffset = 0; // wall time less monotonic time when last planned
};

} // namespace vellinor::watch
