// When each watched name is asked about next: an interval per state, a spread that keeps a
// list from reaching a registry at once and evens the load over the hours, back-off after
// unknown answers, and the daily cap on requests. Times are milliseconds on the caller's
// clock; randomness comes from a seed the caller may fix.
#pragma once

#include "watch/lifecycle.h"

#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vellinor::watch {

inline constexpr int kDefaultDailyRequests = 2000;
// An answer this fresh, from a search or a check, is taken in place of a new request.
inline constexpr qint64 kFreshAnswerMs = 10 * kMinuteMs;
// Around the drop window's earliest date, closer than this, names are asked every 5 minutes.
inline constexpr qint64 kNearDropMs = kDayMs;

// How often a name in this state is asked about at nowMs.
qint64 intervalFor(WatchState state, const DropWindow& drop, qint64 nowMs);

// The span in which the next check after an answer falls.
struct CheckWindow {
    qint64 fromMs = 0;
    qint64 toMs = 0;
};

// The next check after the answer at atMs that left the name in `state`; `entered` when
// that answer was the first clear one in the state.
CheckWindow nextCheckWindow(const NameState& state, bool entered, qint64 atMs);

// The names' next checks in time order, with the load counted per hour.
class Schedule {
public:
    explicit Schedule(std::uint32_t seed = std::random_device{}());

    // Puts the name's next check in the window: on the least loaded hour for windows of
    // hours, anywhere for shorter ones. Returns the time chosen.
    qint64 place(int id, CheckWindow window, int urgency);
    // Puts the name's next check at exactly dueMs (as read back from the store).
    void setDue(int id, qint64 dueMs, int urgency);
    void remove(int id);
    bool contains(int id) const { return m_due.count(id) != 0; }
    std::optional<qint64> dueOf(int id) const;
    std::optional<qint64> nextDue() const;
    std::size_t size() const { return m_due.size(); }

    // Names due at nowMs, the most urgent (lowest urgency value, then earliest) first, at
    // most `limit` of them. They stay in the schedule until placed again.
    std::vector<int> due(qint64 nowMs, std::size_t limit) const;

private:
    struct Entry {
        qint64 dueMs = 0;
        int urgency = 0;
    };
    void insert(int id, qint64 dueMs, int urgency);

    std::mt19937 m_random;
    std::set<std::pair<qint64, int>> m_order; // due time, name
    std::unordered_map<int, Entry> m_due;
    std::unordered_map<qint64, int> m_perHour; // checks due in each hour since the epoch
};

// Requests left in the day (UTC, on the caller's clock).
class DailyBudget {
public:
    explicit DailyBudget(int perDay = kDefaultDailyRequests)
        : m_perDay(perDay)
    {
    }
    int remaining(qint64 nowMs);
    void spend(qint64 nowMs, int requests = 1);
    // Requests already made today, as read back from the history.
    void setSpent(qint64 nowMs, int requests);
    static qint64 nextDayMs(qint64 nowMs) { return (nowMs / kDayMs + 1) * kDayMs; }
    int perDay() const { return m_perDay; }

private:
    void roll(qint64 nowMs);
    int m_perDay;
    qint64 m_day = -1;
    int m_spent = 0;
};

// Lower is more urgent: the shorter a state's interval, the sooner its checks go.
int urgencyOf(WatchState state, const DropWindow& drop, qint64 nowMs);

} // namespace vellinor::watch
