// The search sequence shared by the window and the command line.
#include "search_sequence.h"

#include "rules.h"

namespace vellinor {

SearchSequence::SearchSequence(PageFetch& fetch, QObject* parent)
    : QObject(parent)
    , m_fetch(fetch)
{
}

void SearchSequence::cancel()
{
    if (!m_running)
        return;
    m_cancelRequested = true;
    m_fetch.cancel();
}

SearchReport SearchSequence::run(const std::string& name)
{
    SearchReport report;
    if (m_running) {
        report.cancelled = true;
        return report;
    }
    m_running = true;
    m_cancelRequested = false;

    const auto note = [&report](const FetchResult& result) {
        if (result.kind != FetchResult::Kind::Complete)
            report.complete = false;
        if (!result.message.empty())
            report.messages.push_back(result.message);
    };

    // Whether the search ends here, by cancel() or by a cancelled query.
    const auto stopped = [this, &report](FetchResult::Kind kind = FetchResult::Kind::Complete) {
        if (kind != FetchResult::Kind::Cancelled && !m_cancelRequested)
            return false;
        report.cancelled = true;
        report.complete = false;
        return true;
    };

    const FetchResult first = m_fetch.FindDomainName(withoutCarriageReturns(name));
    if (!stopped(first.kind)) {
        note(first);
        report.main = readMainPage(m_fetch.pageText(), m_keep);
        Q_EMIT mainPageRead(report.main);
        // A handler of that signal may have cancelled: then the second query is never sent.
        if (!stopped()) {
            const FetchResult second = m_fetch.fetch(query2Address(m_fetch.settings(), name));
            if (!stopped(second.kind)) {
                note(second);
                report.smart = readSuggestionPage(m_fetch.pageText(), m_keep);
                Q_EMIT suggestionPageRead(report.smart);
            }
        }
    }
    m_running = false;
    return report;
}

} // namespace vellinor
