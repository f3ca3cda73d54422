// A search job run to its end for a test: started, then waited for on its finished
// signal. The bound only catches a hang; every ending is the job's own.
#pragma once

#include "fetch/search_job.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <string>

namespace vellinor::testing {

// One fetch of an address, waited for on its finished signal.
inline FetchResult fetchPage(PageFetch& fetch, const std::string& address)
{
    FetchResult result{FetchResult::Kind::Cancelled, {}};
    bool ended = false;
    const auto connection = QObject::connect(&fetch, &PageFetch::finished,
                                             [&](const FetchResult& r, const std::string&) {
                                                 result = r;
                                                 ended = true;
                                             });
    fetch.start(address);
    const bool waited = ended || QTest::qWaitFor([&ended] { return ended; }, 300000);
    QObject::disconnect(connection);
    if (!waited)
        qWarning("the fetch did not end");
    return result;
}

class TestSearch {
public:
    explicit TestSearch(PageFetch& fetch)
        : m_fetch(fetch)
    {
    }

    SearchReport run(const std::string& name)
    {
        SearchJob job(m_fetch, name);
        QSignalSpy finished(&job, &SearchJob::finished);
        m_job = &job;
        job.start();
        if (finished.isEmpty())
            finished.wait(300000);
        m_job = nullptr;
        if (finished.isEmpty())
            qWarning("the search did not end");
        return job.report();
    }
    void cancel()
    {
        if (m_job)
            m_job->cancel();
    }
    bool running() const { return m_job != nullptr && m_job->running(); }

private:
    PageFetch& m_fetch;
    SearchJob* m_job = nullptr;
};

} // namespace vellinor::testing
