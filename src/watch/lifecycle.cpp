#include "watch/lifecycle.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <array>

namespace vellinor::watch {

namespace {

struct StateNameEntry {
    WatchState state;
    const char16_t* name;
};

constexpr std::array kStateNames{
    StateNameEntry{WatchState::Unknown, u"unknown"},
    StateNameEntry{WatchState::Registered, u"registered"},
    StateNameEntry{WatchState::Expiring, u"expiring"},
    StateNameEntry{WatchState::AutoRenew, u"auto renew"},
    StateNameEntry{WatchState::Redemption, u"redemption"},
    StateNameEntry{WatchState::PendingDelete, u"pending delete"},
    StateNameEntry{WatchState::Free, u"free"},
    StateNameEntry{WatchState::TakenAgain, u"taken again"},
};

// Registries write "redemption period", EPP writes "redemptionPeriod": compared without
// case, blanks, hyphens or underscores.
QString folded(const QString& status)
{
    QString out;
    out.reserve(status.size());
    for (const QChar c : status)
        if (c.isLetterOrNumber())
            out.append(c.toLower());
    return out;
}

bool isOnItsWayOut(WatchState state)
{
    return state == WatchState::AutoRenew || state == WatchState::Redemption ||
           state == WatchState::PendingDelete;
}

// Whole days from the day of atMs to the date `expires` (negative when it has passed);
// none when the date cannot be read.
std::optional<qint64> daysUntil(const QString& expires, qint64 atMs)
{
    const QDate date = QDate::fromString(expires, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    const QDate today = QDateTime::fromMSecsSinceEpoch(atMs, Qt::UTC).date();
    return today.daysTo(date);
}

std::optional<qint64> dayStartMs(const QString& date)
{
    const QDate day = QDate::fromString(date, Qt::ISODate);
    if (!day.isValid())
        return std::nullopt;
    return day.startOfDay(QTimeZone::utc()).toMSecsSinceEpoch();
}

bool isRestoring(const QStringList& statuses)
{
    return std::any_of(statuses.begin(), statuses.end(),
                       [](const QString& status) { return folded(status) == u"pendingrestore"; });
}

// The day the registry's dates put the state's start on, and the days from it to the
// earliest and latest drop.
struct DatedStart {
    std::optional<qint64> dayMs;
    int fromDays = 0;
    int toDays = 0;
};

DatedStart datedStartOf(WatchState state, const Answer& answer)
{
    constexpr int afterDeletion = kRedemptionDays + kPendingDeleteDays;
    switch (state) {
    case WatchState::Redemption:
        // A restore asked for dates the record anew; the redemption began before it.
        if (isRestoring(answer.status))
            return {};
        return {dayStartMs(answer.changed), afterDeletion, afterDeletion};
    case WatchState::PendingDelete:
        return {dayStartMs(answer.changed), kPendingDeleteDays, kPendingDeleteDays};
    case WatchState::AutoRenew: {
        // Deleted at once the name drops after redemption and pending delete; kept to the
        // end of the grace period, that much later.
        DatedStart start{dayStartMs(answer.expires), afterDeletion, kAutoRenewDays + afterDeletion};
        // Many registries show the renewed expiration, a year on, which dates nothing here.
        if (start.dayMs && *start.dayMs > answer.atMs + kAutoRenewDays * kDayMs)
            start.dayMs.reset();
        return start;
    }
    default:
        break;
    }
    return {};
}

} // namespace

QString stateName(WatchState state)
{
    for (const auto& entry : kStateNames)
        if (entry.state == state)
            return QString::fromUtf16(entry.name);
    return QStringLiteral("unknown");
}

std::optional<WatchState> stateFromName(const QString& name)
{
    for (const auto& entry : kStateNames)
        if (name == QString::fromUtf16(entry.name))
            return entry.state;
    return std::nullopt;
}

std::optional<WatchState> stateFromStatuses(const QStringList& statuses)
{
    bool redemption = false;
    bool pendingDelete = false;
    bool autoRenew = false;
    for (const QString& status : statuses) {
        const QString f = folded(status);
        // A restore asked for during redemption keeps the name in redemption until the
        // registry says otherwise.
        if (f == u"redemptionperiod" || f == u"pendingrestore")
            redemption = true;
        else if (f == u"pendingdelete")
            pendingDelete = true;
        else if (f == u"autorenewperiod")
            autoRenew = true;
    }
    // During redemption registries often show "pending delete" beside "redemption period".
    if (redemption)
        return WatchState::Redemption;
    if (pendingDelete)
        return WatchState::PendingDelete;
    if (autoRenew)
        return WatchState::AutoRenew;
    return std::nullopt;
}

DropWindow dropWindowFor(WatchState state, qint64 firstSightMs, qint64 previousClearMs)
{
    constexpr qint64 redemptionMs = kRedemptionDays * kDayMs;
    constexpr qint64 pendingMs = kPendingDeleteDays * kDayMs;
    constexpr qint64 autoRenewMs = kAutoRenewDays * kDayMs;
    switch (state) {
    case WatchState::AutoRenew:
        // Seen in auto renew, so not deleted before first sight; deleted at the latest when
        // the period ends.
        return {firstSightMs + redemptionMs + pendingMs,
                firstSightMs + autoRenewMs + redemptionMs + pendingMs};
    case WatchState::Redemption: {
        // Redemption began after the last other answer and no later than first sight; with
        // no other answer it may have begun a whole period before.
        const qint64 latest = firstSightMs + redemptionMs + pendingMs;
        const qint64 earliest =
            std::max(firstSightMs + pendingMs,
                     previousClearMs > 0 ? previousClearMs + redemptionMs + pendingMs : 0);
        return {std::min(earliest, latest), latest};
    }
    case WatchState::PendingDelete: {
        const qint64 latest = firstSightMs + pendingMs;
        const qint64 earliest =
            std::max(firstSightMs, previousClearMs > 0 ? previousClearMs + pendingMs : 0);
        return {std::min(earliest, latest), latest};
    }
    default:
        break;
    }
    return {};
}

DropWindow dropWindowFromDates(WatchState state, const Answer& answer)
{
    const DatedStart start = datedStartOf(state, answer);
    if (!start.dayMs)
        return {};
    // A date before the registration is no date to count from.
    if (const auto created = dayStartMs(answer.created); created && *start.dayMs < *created)
        return {};
    // The registry dates by the day: the drop falls anywhere in the days the periods give.
    const DropWindow window{*start.dayMs + start.fromDays * kDayMs,
                            *start.dayMs + (start.toDays + 1) * kDayMs - 1};
    // Still in the state a whole state's length after the window closed: the record was
    // not dated when the name entered it.
    if (answer.atMs - window.latestMs > qint64(start.toDays + 1) * kDayMs)
        return {};
    return window;
}

bool isNotified(WatchState from, WatchState to)
{
    if (from == to)
        return false;
    switch (to) {
    case WatchState::Free:
        return true;
    case WatchState::Expiring:
    case WatchState::AutoRenew:
    case WatchState::Redemption:
    case WatchState::PendingDelete:
    case WatchState::TakenAgain:
        // The first answer about a name just added tells its state, not a change.
        return from != WatchState::Unknown;
    default:
        break;
    }
    return false;
}

namespace {

// The registry said "not registered" a moment ago; DNS no longer showing the delegation
// confirms it at once. A delegation still shown, or no answer, leaves the confirmation to
// the registry's next answer.
Step afterDelegationCheck(const NameState& current, const Answer& answer)
{
    Step step;
    NameState& next = step.next;
    next = current;
    if (current.freeSeenMs > 0 && current.state != WatchState::Free &&
        answer.verdict == registry::Verdict::NotRegistered) {
        next.state = WatchState::Free;
        next.sinceMs = answer.atMs;
        next.drop = {};
        next.freeSeenMs = 0;
        next.lastClearMs = answer.atMs;
        step.changed = true;
        step.notify = isNotified(current.state, WatchState::Free);
    }
    return step;
}

// Free only once a "not registered" has stood for the confirmation time.
WatchState targetWhenNotRegistered(const NameState& current, const Answer& answer, NameState& next)
{
    WatchState target = current.state;
    if (current.state == WatchState::Free) {
        next.freeSeenMs = 0;
    } else if (current.freeSeenMs > 0 && answer.atMs - current.freeSeenMs >= kFreeConfirmMs) {
        target = WatchState::Free;
        next.freeSeenMs = 0;
    } else if (current.freeSeenMs == 0) {
        next.freeSeenMs = answer.atMs;
    }
    // A second "not registered" within the confirmation time keeps the first one's time.
    return target;
}

WatchState targetWhenRegistered(const NameState& current, const Answer& answer, NameState& next)
{
    WatchState target = current.state;
    next.freeSeenMs = 0;
    if (!answer.expires.isEmpty())
        next.expires = answer.expires;
    const bool hasStatuses = answer.source != u"dns";
    if (const auto fromStatuses = stateFromStatuses(answer.status)) {
        target = *fromStatuses;
    } else if (!hasStatuses) {
        // A delegation says the name is held, nothing of where it stands in its life.
        if (current.state == WatchState::Free)
            target = WatchState::TakenAgain;
        else if (current.state == WatchState::Unknown)
            target = WatchState::Registered;
    } else {
        const auto days = daysUntil(answer.expires, answer.atMs);
        const bool expiring = days && *days <= kExpiringDays;
        if (current.state == WatchState::Free ||
            (current.state == WatchState::TakenAgain && !expiring))
            target = WatchState::TakenAgain;
        else
            target = expiring ? WatchState::Expiring : WatchState::Registered;
    }
    return target;
}

// The name enters the target state, or stays where it is, with its drop window.
void moveTo(WatchState target, const NameState& current, const Answer& answer, Step& step)
{
    NameState& next = step.next;
    const DropWindow dated =
        isOnItsWayOut(target) ? dropWindowFromDates(target, answer) : DropWindow{};
    if (target != current.state) {
        next.state = target;
        next.sinceMs = answer.atMs;
        // First sight stands in for the registry's dates only where it gives none.
        next.drop = dated.known() ? dated
                    : isOnItsWayOut(target)
                        ? dropWindowFor(target, answer.atMs, current.lastClearMs)
                        : DropWindow{};
        step.changed = true;
        step.notify = isNotified(current.state, target);
    } else if (dated.known()) {
        // The registry's dates, once an answer gives them, replace a window guessed from
        // first sight (kept from an answer without them, or from before they were read).
        next.drop = dated;
    }
    next.lastClearMs = answer.atMs;
}

} // namespace

Step advance(const NameState& current, const Answer& answer)
{
    if (answer.delegationCheck)
        return afterDelegationCheck(current, answer);

    Step step;
    NameState& next = step.next;
    next = current;
    if (answer.verdict == registry::Verdict::Unknown) {
        next.reason = answer.reason;
        ++next.unknownInRow;
        return step;
    }

    next.reason.clear();
    next.unknownInRow = 0;
    const WatchState target = answer.verdict == registry::Verdict::NotRegistered
                                  ? targetWhenNotRegistered(current, answer, next)
                                  : targetWhenRegistered(current, answer, next);
    moveTo(target, current, answer, step);
    return step;
}

} // namespace vellinor::watch
