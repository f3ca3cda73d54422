// The watchlist's time from a clock the caller supplies, so that a test runs a month of a
// name's life in seconds: the wall time (milliseconds since the epoch, UTC), which dates
// answers and may be set back or forward, and a monotonic reading beside it, which only
// moves on and tells how much time has really passed.
#pragma once

#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>

namespace vellinor::watch {

class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 nowMs() const = 0;
    // Milliseconds from an origin of the clock's own; never goes back.
    virtual qint64 monotonicMs() const = 0;
};

class SystemClock final : public Clock {
public:
    SystemClock() { m_started.start(); }
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    qint64 monotonicMs() const override { return m_started.elapsed(); }

private:
    QElapsedTimer m_started; // a monotonic clock where the system has one
};

// A clock that moves only when told.
class ManualClock final : public Clock {
public:
    explicit ManualClock(qint64 startMs = 0)
        : m_now(startMs)
    {
    }
    qint64 nowMs() const override { return m_now; }
    qint64 monotonicMs() const override { return m_monotonic; }
    // Time passes up to ms; a time before now is the wall clock set back, which the
    // monotonic reading does not follow.
    void set(qint64 ms)
    {
        m_monotonic += std::max<qint64>(0, ms - m_now);
        m_now = ms;
    }
    void advance(qint64 ms) { set(m_now + ms); }
    // The wall clock is set to ms while no time passes.
    void jumpTo(qint64 ms) { m_now = ms; }

private:
    qint64 m_now;
    qint64 m_monotonic = 0;
};

} // namespace vellinor::watch
