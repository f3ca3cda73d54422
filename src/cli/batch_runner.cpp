// The batch of searches behind the command line.
#include "cli/batch_runner.h"

#include "fetch/search_name.h"
#include "net/curl_engine.h"
#include "scrape/rules.h"

#include <QSocketNotifier>

namespace vellinor {

struct BatchRunner::Item {
    std::string given;
    std::string name;
    std::optional<std::string> problem;
    std::unique_ptr<PageFetch> fetch;
    std::unique_ptr<SearchJob> job;
    bool done = false;
};

BatchRunner::BatchRunner(HttpsClient& client, BatchSettings settings, NameSource& names,
                         QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_settings(std::move(settings))
    , m_names(names)
    // Names done early wait here for the ones before them; a bound keeps memory flat
    // however long one stalled name takes.
    , m_windowCap(std::size_t(std::max(64, 8 * m_settings.jobs)))
{
}

BatchRunner::~BatchRunner()
{
    for (const auto& item : m_window)
        if (item->job)
            item->job->disconnect(this);
}

void BatchRunner::start()
{
    if (m_started)
        return;
    m_started = true;
    CurlEngine::instance().setMaxHostConnections(m_settings.jobs);
    pump();
}

void BatchRunner::abort()
{
    if (!m_started || m_ended || m_aborting)
        return;
    m_aborting = true;
    for (const auto& item : m_window)
        if (item->job && item->job->running())
            item->job->cancel();
    // Abort may come from a receiver of searched(), inside tell(): the rest waits for the
    // event loop.
    schedulePump();
}

void BatchRunner::schedulePump()
{
    if (m_pumpScheduled)
        return;
    m_pumpScheduled = true;
    QMetaObject::invokeMethod(this, &BatchRunner::pump, Qt::QueuedConnection);
}

void BatchRunner::pump()
{
    m_pumpScheduled = false;
    if (m_ended)
        return;
    tell();
    if (!m_aborting)
        fill();
    tell();
    if (m_ended)
        return;
    // Ended when nothing runs, and either the batch is aborted or every name is told.
    if (m_running == 0 && (m_aborting || (m_names.exhausted() && m_window.empty()))) {
        m_ended = true;
        Q_EMIT finished(m_aborting);
    }
}

void BatchRunner::fill()
{
    while (m_running < m_settings.jobs && m_window.size() < m_windowCap) {
        NameSource::Entry entry;
        const NameSource::Next next = m_names.next(entry);
        if (next == NameSource::Next::Pending) {
            waitForNames();
            return;
        }
        if (next == NameSource::Next::End)
            return;
        auto item = std::make_unique<Item>();
        item->given = std::move(entry.name);
        item->name = trimName(item->given);
        if (entry.tooLong)
            item->problem = "A name of more than " + std::to_string(NameSource::kLongestLine) +
                            " bytes cannot be a domain name";
        else
            item->problem = nameProblem(item->name);
        if (item->problem) {
            item->done = true;
            m_window.push_back(std::move(item));
            continue;
        }
        if (!m_idleFetches.empty()) {
            item->fetch = std::move(m_idleFetches.back());
            m_idleFetches.pop_back();
        } else {
            item->fetch = std::make_unique<PageFetch>(m_client, m_settings.storefront);
            item->fetch->setTimeoutInterval(m_settings.timeoutMs);
            item->fetch->setCurrencyCode(m_settings.currency);
        }
        item->job = std::make_unique<SearchJob>(*item->fetch, item->name);
        Item* raw = item.get();
        connect(item->job.get(), &SearchJob::finished, this, [this, raw] { onJobFinished(raw); });
        m_window.push_back(std::move(item));
        ++m_running;
        raw->job->start();
    }
}

void BatchRunner::waitForNames()
{
    const int fd = m_names.pendingDescriptor();
    if (fd < 0)
        return;
    if (!m_namesReady || m_namesReady->socket() != fd) {
        m_namesReady = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(m_namesReady.get(), &QSocketNotifier::activated, this, [this] {
            m_namesReady->setEnabled(false);
            schedulePump();
        });
    }
    m_namesReady->setEnabled(true);
}

void BatchRunner::onJobFinished(Item* item)
{
    item->done = true;
    --m_running;
    schedulePump();
}

void BatchRunner::tell()
{
    while (!m_window.empty()) {
        Item& item = *m_window.front();
        if (!item.done) {
            if (!m_aborting)
                return;
            if (item.job && item.job->running())
                return; // still unwinding its cancel
        }
        std::unique_ptr<Item> taken = std::move(m_window.front());
        m_window.pop_front();
        if (taken->problem) {
            ++m_told;
            Q_EMIT refused(taken->given, *taken->problem);
        } else if (taken->job && taken->job->done() && !taken->job->report().cancelled) {
            ++m_told;
            Q_EMIT searched(taken->name, taken->job->report());
        }
        if (taken->job)
            taken->job->disconnect(this);
        if (taken->fetch && !taken->fetch->bCapturing())
            m_idleFetches.push_back(std::move(taken->fetch));
        // The job goes after its signal has returned: it may still be on the stack.
        if (taken->job)
            taken->job.release()->deleteLater();
    }
}

} // namespace vellinor
