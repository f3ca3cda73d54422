#include "registry/pacing.h"

#include <algorithm>

namespace vellinor::registry {

void HostPacing::started(qint64 nowMs)
{
    ++inFlight;
    nextStartMs = std::max(nextStartMs, nowMs + gapMs);
}

void HostPacing::answered(qint64 nowMs, int httpStatus, std::optional<qint64> retryAfterMs)
{
    ended();
    if (httpStatus == 429 || httpStatus == 503) {
        calmAnswers = 0;
        if (retryAfterMs) {
            nextStartMs = std::max(nextStartMs, nowMs + std::max<qint64>(*retryAfterMs, 0));
        } else {
            gapMs = std::min(gapMs * 2, kMaxGapMs);
            nextStartMs = std::max(nextStartMs, nowMs + gapMs);
        }
        return;
    }
    if (++calmAnswers >= kCalmAnswers) {
        calmAnswers = 0;
        gapMs = std::max(gapMs / 2, kMinGapMs);
    }
}

void HostPacing::ended()
{
    if (inFlight > 0)
        --inFlight;
}

bool Pacer::mayStart(const QString& host, qint64 nowMs) const
{
    return m_inFlight < kMaxInFlight && m_hosts.value(host).mayStart(nowMs);
}

qint64 Pacer::nextStartMs(const QString& host) const
{
    return m_hosts.value(host).nextStartMs;
}

void Pacer::started(const QString& host, qint64 nowMs)
{
    ++m_inFlight;
    m_hosts[host].started(nowMs);
}

void Pacer::answered(const QString& host, qint64 nowMs, int httpStatus,
                     std::optional<qint64> retryAfterMs)
{
    if (m_inFlight > 0)
        --m_inFlight;
    m_hosts[host].answered(nowMs, httpStatus, retryAfterMs);
}

void Pacer::ended(const QString& host)
{
    if (m_inFlight > 0)
        --m_inFlight;
    m_hosts[host].ended();
}

} // namespace vellinor::registry
