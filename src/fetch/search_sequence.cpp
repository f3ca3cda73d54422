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

    const FetchResult first = m_fetch.FindDomainName(withoutCarriageReturns(name));
    if (first.kind == FetchResult::Kind::Cancelled || m_cancelRequested) {
        report.cancelled = true;
        report.complete = false;
        m_running = false;
        return report;
    }
    note(first);
    report.main = readMainPage(m_fetch.pageText());
    Q_EMIT mainPageRead(report.main);

    if (!m_cancelRequested) {
        const FetchResult second = m_fetch.fetch(query2Address(m_fetch.settings(), name));
        if (second.kind == FetchResult::Kind::Cancelled || m_cancelRequested) {
            report.cancelled = true;
            report.complete = false;
        } else {
            note(second);
            report.smart = readSuggestionPage(m_fetch.pageText());
            Q_EMIT suggestionPageRead(report.smart);
        }
    } else {
        report.cancelled = true;
        report.complete = false;
    }
    m_running = false;
    return report;
}

} // namespace vellinor
