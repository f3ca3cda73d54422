// The window's search: a search job waited for on the event loop.
#include "fetch/search_sequence.h"

#include <QEventLoop>

namespace vellinor {

SearchSequence::SearchSequence(PageFetch& fetch, QObject* parent)
    : QObject(parent)
    , m_fetch(fetch)
{
}

void SearchSequence::cancel()
{
    if (m_job)
        m_job->cancel();
}

SearchReport SearchSequence::run(const std::string& name)
{
    if (m_job) {
        SearchReport report;
        report.cancelled = true;
        report.complete = false;
        return report;
    }
    SearchJob job(m_fetch, name);
    job.setKeptResults(m_keep);
    connect(&job, &SearchJob::mainPageRead, this, &SearchSequence::mainPageRead);
    connect(&job, &SearchJob::suggestionPageRead, this, &SearchSequence::suggestionPageRead);
    QEventLoop wait;
    connect(&job, &SearchJob::finished, &wait, &QEventLoop::quit);
    m_job = &job;
    job.start();
    if (!job.done())
        wait.exec();
    m_job = nullptr;
    return job.report();
}

} // namespace vellinor
