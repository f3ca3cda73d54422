// Pacing of registry requests: a value per host (requests in flight, gap between starts,
// earliest next start) and the bound over all hosts. Times are milliseconds on any
// steady clock the caller chooses, so a test drives them with a clock of its own.
#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace vellinor::registry {

struct HostPacing {
    static constexpr int kMaxInFlight = 2;
    static constexpr qint64 kMinGapMs = 100;
    static constexpr qint64 kMaxGapMs = 10000;
    static constexpr int kCalmAnswers = 20; // answers without a 429 before the gap halves

    int inFlight = 0;
    qint64 gapMs = kMinGapMs;
    qint64 nextStartMs = 0; // no request starts before this
    int calmAnswers = 0;

    bool mayStart(qint64 nowMs) const { return inFlight < kMaxInFlight && nowMs >= nextStartMs; }
    void started(qint64 nowMs);
    // An answer arrived. On 429 or 503 no request starts before Retry-After has passed
    // (retryAfterMs), or, without one, before the doubled gap has.
    void answered(qint64 nowMs, int httpStatus, std::optional<qint64> retryAfterMs);
    // The request ended without an answer (time-out, connection failure, cancelled).
    void ended();
};

// All hosts: at most kMaxInFlight requests in flight in all, each host paced on its own.
class Pacer {
public:
    static constexpr int kMaxInFlight = 16;

    bool mayStart(const QString& host, qint64 nowMs) const;
    // When host may next start a request as far as its gap goes (its in-flight count and
    // the bound over all hosts aside).
    qint64 nextStartMs(const QString& host) const;
    void started(const QString& host, qint64 nowMs);
    void answered(const QString& host, qint64 nowMs, int httpStatus,
                  std::optional<qint64> retryAfterMs);
    void ended(const QString& host);

    int inFlight() const { return m_inFlight; }
    HostPacing host(const QString& host) const { return m_hosts.value(host); }

private:
    QHash<QString, HostPacing> m_hosts; // keyed by lower-case host name and port
    int m_inFlight = 0;
};

} // namespace vellinor::registry
