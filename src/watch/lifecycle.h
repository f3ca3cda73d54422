// A watched name's life at its registry: its state, how an answer moves it on, and the
// window in which the name is expected to drop. Pure functions over answers; times are
// milliseconds since the epoch (UTC) on whatever clock the caller keeps.
#pragma once

#include "registry/verdict.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vellinor::watch {

inline constexpr qint64 kSecondMs = 1000;
inline constexpr qint64 kMinuteMs = 60 * kSecondMs;
inline constexpr qint64 kHourMs = 60 * kMinuteMs;
inline constexpr qint64 kDayMs = 24 * kHourMs;

// Days before its expiration at which a registered name counts as expiring.
inline constexpr int kExpiringDays = 60;
// The registry's periods, longest: auto renew, redemption, pending delete.
inline constexpr int kAutoRenewDays = 45;
inline constexpr int kRedemptionDays = 30;
inline constexpr int kPendingDeleteDays = 5;
// A name is free only after a second "not registered" at least this long after the first.
inline constexpr qint64 kFreeConfirmMs = 10 * kMinuteMs;

enum class WatchState {
    Unknown, // no clear answer yet
    Registered,
    Expiring,
    AutoRenew,
    Redemption,
    PendingDelete,
    Free,
    TakenAgain,
};

// "unknown", "registered", "expiring", "auto renew", "redemption", "pending delete", "free",
// "taken again".
QString stateName(WatchState state);
std::optional<WatchState> stateFromName(const QString& name);

// One answer about a name, as kept in the history.
struct Answer {
    qint64 atMs = 0;
    registry::Verdict verdict = registry::Verdict::Unknown;
    QString source;     // "rdap", "dns"; empty when nothing answered
    int httpStatus = 0; // the registry's status; 0 when there was none (DNS, no answer)
    QStringList status; // the registry's status values
    QString expires;    // YYYY-MM-DD, empty when the answer gave none
    QString changed;    // YYYY-MM-DD: the record's last change, empty when not given
    QString created;    // YYYY-MM-DD: the registration, empty when not given
    QString reason;     // why the answer is unknown
    // A DNS look at the name's delegation, asked to confirm a first "not registered": it
    // confirms it or leaves the name as it was, and tells nothing else.
    bool delegationCheck = false;
    // A "not registered" the checker has already seen DNS confirm (no delegation); not
    // kept in the history, which keeps the delegation check it stands for.
    bool confirmedByDns = false;
};

// Earliest and latest time at which the name is expected to become free; none when the
// name is not on its way out.
struct DropWindow {
    qint64 earliestMs = 0;
    qint64 latestMs = 0;
    bool known() const { return latestMs > 0; }
    friend bool operator==(const DropWindow&, const DropWindow&) = default;
};

struct NameState {
    WatchState state = WatchState::Unknown;
    qint64 sinceMs = 0;     // first sight of the state
    qint64 lastClearMs = 0; // the last answer that was not unknown
    qint64 freeSeenMs = 0;  // a first "not registered" waiting for its confirmation; 0: none
    QString expires;        // the last expiration date an answer gave
    QString reason;         // of the last answer, when it was unknown
    int unknownInRow = 0;   // unknown answers since the last clear one
    DropWindow drop;

    friend bool operator==(const NameState&, const NameState&) = default;
};

struct Step {
    NameState next;
    bool changed = false; // the state differs from before
    bool notify = false;  // a change that someone who wants the name hears of
};

// The state after an answer. An unknown answer never changes the state; a first "not
// registered" waits for its confirmation; statuses outrank the expiration date.
Step advance(const NameState& current, const Answer& answer);

// Whether the move from one state to another is told to the person.
bool isNotified(WatchState from, WatchState to);

// The drop window for a name first seen in `state` at firstSightMs. previousClearMs is the
// last clear answer before it (0 when there was none): the state began between the two.
DropWindow dropWindowFor(WatchState state, qint64 firstSightMs, qint64 previousClearMs);

// The drop window the registry's own dates give for a name an answer shows in `state`:
// from the record's last change for redemption and pending delete, from the lapsed
// expiration for auto renew, in whole UTC days. None when the answer dates nothing usable.
// The answer's time only tells a date a year on (the renewal already booked) or one long
// past from the date the state began, so a local clock that is off by days moves nothing.
DropWindow dropWindowFromDates(WatchState state, const Answer& answer);

// The lifecycle state that a set of registry statuses shows, if any.
std::optional<WatchState> stateFromStatuses(const QStringList& statuses);

} // namespace vellinor::watch
