#include "watch/schedule.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace vellinor::watch {

namespace {

constexpr qint64 kNearDropIntervalMs = 5 * kMinuteMs;
// Windows at least this long are levelled over hours.
constexpr qint64 kLevelledWindowMs = 2 * kHourMs;

bool hasDropWindow(WatchState state)
{
    return state == WatchState::AutoRenew || state == WatchState::Redemption ||
           state == WatchState::PendingDelete;
}

} // namespace

qint64 intervalFor(WatchState state, const DropWindow& drop, qint64 nowMs)
{
    if (hasDropWindow(state) && drop.known() && std::llabs(nowMs - drop.earliestMs) <= kNearDropMs)
        return kNearDropIntervalMs;
    switch (state) {
    case WatchState::Registered:
    case WatchState::TakenAgain:
        return 7 * kDayMs;
    case WatchState::Expiring:
    case WatchState::AutoRenew:
    case WatchState::Free:
        return kDayMs;
    case WatchState::Redemption:
        return 6 * kHourMs;
    case WatchState::PendingDelete:
        return 15 * kMinuteMs;
    case WatchState::Unknown:
        break;
    }
    return kHourMs;
}

int urgencyOf(WatchState state, const DropWindow& drop, qint64 nowMs)
{
    return int(intervalFor(state, drop, nowMs) / kMinuteMs);
}

CheckWindow nextCheckWindow(const NameState& state, bool entered, qint64 atMs)
{
    if (state.freeSeenMs > 0)
        return {state.freeSeenMs + kFreeConfirmMs, state.freeSeenMs + kFreeConfirmMs + kMinuteMs};
    qint64 interval = intervalFor(state.state, state.drop, atMs);
    if (state.unknownInRow > 0)
        interval *= std::min<qint64>(qint64(1) << std::min(state.unknownInRow - 1, 2), 4);
    if (entered) {
        // The first check in a state falls anywhere in its interval, so that names that
        // entered it together are spread over the whole of it from then on.
        return {atMs + std::max(interval / 168, kMinuteMs), atMs + interval};
    }
    return {atMs + interval - interval / 20, atMs + interval};
}

Schedule::Schedule(std::uint32_t seed)
    : m_random(seed)
{
}

qint64 Schedule::place(int id, CheckWindow window, int urgency)
{
    remove(id);
    const qint64 from = window.fromMs;
    const qint64 to = std::max(window.toMs, from);
    qint64 due = from;
    if (to - from >= kLevelledWindowMs) {
        const qint64 first = (from + kHourMs - 1) / kHourMs;
        const qint64 last = to / kHourMs - 1; // hours wholly inside the window
        qint64 best = first;
        int bestLoad = INT_MAX;
        int ties = 0;
        for (qint64 hour = first; hour <= last; ++hour) {
            const auto found = m_perHour.find(hour);
            const int load = found == m_perHour.end() ? 0 : found->second;
            if (load < bestLoad) {
                bestLoad = load;
                best = hour;
                ties = 1;
            } else if (load == bestLoad &&
                       std::uniform_int_distribution<int>(0, ties++)(m_random) == 0) {
                best = hour;
            }
        }
        due = best * kHourMs + std::uniform_int_distribution<qint64>(0, kHourMs - 1)(m_random);
    } else if (to > from) {
        due = std::uniform_int_distribution<qint64>(from, to)(m_random);
    }
    insert(id, due, urgency);
    return due;
}

void Schedule::setDue(int id, qint64 dueMs, int urgency)
{
    remove(id);
    insert(id, dueMs, urgency);
}

void Schedule::insert(int id, qint64 dueMs, int urgency)
{
    m_due[id] = {dueMs, urgency};
    m_order.emplace(dueMs, id);
    ++m_perHour[dueMs / kHourMs];
}

void Schedule::remove(int id)
{
    const auto found = m_due.find(id);
    if (found == m_due.end())
        return;
    const qint64 hour = found->second.dueMs / kHourMs;
    m_order.erase({found->second.dueMs, id});
    if (--m_perHour[hour] <= 0)
        m_perHour.erase(hour);
    m_due.erase(found);
}

std::optional<qint64> Schedule::dueOf(int id) const
{
    const auto found = m_due.find(id);
    if (found == m_due.end())
        return std::nullopt;
    return found->second.dueMs;
}

std::optional<qint64> Schedule::nextDue() const
{
    if (m_order.empty())
        return std::nullopt;
    return m_order.begin()->first;
}

std::vector<int> Schedule::due(qint64 nowMs, std::size_t limit) const
{
    std::vector<std::pair<std::pair<int, qint64>, int>> ready; // (urgency, due), name
    for (auto it = m_order.begin(); it != m_order.end() && it->first <= nowMs; ++it)
        ready.push_back({{m_due.at(it->second).urgency, it->first}, it->second});
    if (ready.size() > limit) {
        std::partial_sort(ready.begin(), ready.begin() + std::ptrdiff_t(limit), ready.end());
        ready.resize(limit);
    } else {
        std::sort(ready.begin(), ready.end());
    }
    std::vector<int> ids;
    ids.reserve(ready.size());
    for (const auto& entry : ready)
        ids.push_back(entry.second);
    return ids;
}

void DailyBudget::roll(qint64 nowMs)
{
    const qint64 day = nowMs / kDayMs;
    if (day != m_day) {
        m_day = day;
        m_spent = 0;
    }
}

int DailyBudget::remaining(qint64 nowMs)
{
    roll(nowMs);
    return std::max(0, m_perDay - m_spent);
}

void DailyBudget::spend(qint64 nowMs, int requests)
{
    roll(nowMs);
    m_spent += requests;
}

void DailyBudget::setSpent(qint64 nowMs, int requests)
{
    roll(nowMs);
    m_spent = requests;
}

} // namespace vellinor::watch
