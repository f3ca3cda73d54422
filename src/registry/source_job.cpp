#include "registry/source_job.h"

#include <algorithm>

namespace vellinor::registry {

void SourceJob::abort()
{
    if (m_aborted)
        return;
    m_aborted = true;
    stop();
    over();
}

void SourceJob::over()
{
    if (m_queue && m_running) {
        m_running = false;
        m_queue->ended(this);
    }
}

StartQueue::StartQueue(int perKey, int inAll, qint64 gapMs, qint64 maxGapMs, QObject* parent)
    : QObject(parent)
    , m_perKey(perKey)
    , m_inAll(inAll)
    , m_gapMs(gapMs)
    , m_maxGapMs(maxGapMs)
{
    m_clock.start();
    m_wake.setSingleShot(true);
    m_wake.setTimerType(Qt::PreciseTimer);
    connect(&m_wake, &QTimer::timeout, this, &StartQueue::pump);
}

void StartQueue::enqueue(const QString& key, SourceJob* job)
{
    job->m_queue = this;
    job->m_key = key;
    auto found = m_keys.find(key);
    if (found == m_keys.end()) {
        found = m_keys.insert(key, Key{});
        found->gapMs = m_gapMs;
    }
    found->waiting.emplace_back(job);
    if (!m_wake.isActive() || m_wake.remainingTime() > 0)
        m_wake.start(0);
}

void StartQueue::slowDown(const QString& key)
{
    const auto found = m_keys.find(key);
    if (found == m_keys.end())
        return;
    found->gapMs = std::min(std::max<qint64>(found->gapMs * 2, 1000), m_maxGapMs);
    found->nextStartMs = std::max(found->nextStartMs, m_clock.elapsed() + found->gapMs);
}

void StartQueue::ended(SourceJob* job)
{
    const auto found = m_keys.find(job->m_key);
    if (found != m_keys.end())
        found->running = std::max(0, found->running - 1);
    m_running = std::max(0, m_running - 1);
    if (!m_wake.isActive() || m_wake.remainingTime() > 0)
        m_wake.start(0);
}

void StartQueue::pump()
{
    std::vector<QPointer<SourceJob>> starts;
    qint64 wakeAt = -1;
    const qint64 now = m_clock.elapsed();
    for (auto it = m_keys.begin(); it != m_keys.end();) {
        Key& key = *it;
        while (!key.waiting.empty() && (!key.waiting.front() || key.waiting.front()->aborted()))
            key.waiting.pop_front();
        if (key.waiting.empty() && key.running == 0 && key.gapMs == m_gapMs &&
            key.nextStartMs <= now) {
            it = m_keys.erase(it); // nothing to remember of this server
            continue;
        }
        if (!key.waiting.empty() && key.running < m_perKey && m_running < m_inAll) {
            if (key.nextStartMs <= now) {
                SourceJob* job = key.waiting.front();
                key.waiting.pop_front();
                ++key.running;
                ++m_running;
                key.nextStartMs = now + key.gapMs;
                job->m_running = true;
                starts.emplace_back(job);
                if (!key.waiting.empty())
                    wakeAt = wakeAt < 0 ? key.nextStartMs : std::min(wakeAt, key.nextStartMs);
            } else {
                wakeAt = wakeAt < 0 ? key.nextStartMs : std::min(wakeAt, key.nextStartMs);
            }
        }
        ++it;
    }
    // Keys with room left after these starts are looked at again at once.
    bool more = false;
    for (const Key& key : std::as_const(m_keys))
        more = more || (!key.waiting.empty() && key.running < m_perKey && m_running < m_inAll &&
                        key.nextStartMs <= now);
    if (more)
        wakeAt = now;
    if (wakeAt >= 0)
        m_wake.start(int(std::max<qint64>(wakeAt - now, 0)));
    for (const QPointer<SourceJob>& job : starts)
        if (job && !job->aborted())
            job->begin();
        else if (job)
            job->over();
}

} // namespace vellinor::registry
