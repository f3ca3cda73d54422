// The search sequence shared by the window and the command line.
#include "search_sequence.h"

#include "rules.h"

#include <cctype>

namespace vellinor {

namespace {

bool endsWithLabel(std::string_view host, std::string_view label)
{
    if (host.size() <= label.size() || host[host.size() - label.size() - 1] != '.')
        return false;
    const std::string_view tail = host.substr(host.size() - label.size());
    for (std::size_t i = 0; i < label.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i])) != label[i])
            return false;
    return true;
}

ResultTree noticeTree(std::string_view root, std::string_view notice)
{
    return {std::string(root), {}, std::string(notice)};
}

} // namespace

bool isPlaceholderStorefront(std::string_view hostAndPort)
{
    std::string_view host = hostAndPort;
    if (host.starts_with('['))
        return false; // an address, never a name
    if (const auto colon = host.rfind(':'); colon != std::string_view::npos)
        host = host.substr(0, colon);
    if (host.ends_with('.'))
        host.remove_suffix(1);
    return host == "example" || host == "invalid" || endsWithLabel(host, "example") ||
           endsWithLabel(host, "invalid");
}

void applyQueryStatus(ResultTree& tree, QueryStatus status)
{
    const auto replace = [&tree](std::string_view notice) {
        tree.children.clear();
        tree.notice = notice;
    };
    switch (status) {
    case QueryStatus::Complete:
        break;
    case QueryStatus::Partial:
        if (tree.children.size() == 1 && tree.children.front() == kNoDomainsFound)
            replace(kIncompleteCaption);
        break;
    case QueryStatus::Failed:
        replace(kNoAnswerCaption);
        break;
    case QueryStatus::NotSent:
    case QueryStatus::Cancelled:
        replace(kCancelledCaption);
        break;
    }
}

std::string_view SearchReport::status() const
{
    const auto answered = [](QueryStatus s) {
        return s == QueryStatus::Complete || s == QueryStatus::Partial;
    };
    if (!answered(mainStatus) || !answered(smartStatus))
        return "failed";
    if (mainStatus == QueryStatus::Partial || smartStatus == QueryStatus::Partial)
        return "partial";
    return "complete";
}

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
        report.complete = false;
        return report;
    }
    if (isPlaceholderStorefront(m_fetch.settings().host)) {
        // Nothing to ask: say so in every tree, and once as the search's message.
        report.complete = false;
        report.messages.emplace_back(kNoStorefrontMessage);
        report.main = {noticeTree(kCommonRoot, kNoStorefrontCaption),
                       noticeTree(kInternationalRoot, kNoStorefrontCaption),
                       noticeTree(kPremiumRoot, kNoStorefrontCaption)};
        report.smart = noticeTree(kSmartRoot, kNoStorefrontCaption);
        Q_EMIT mainPageRead(report.main);
        Q_EMIT suggestionPageRead(report.smart);
        return report;
    }
    m_running = true;
    m_cancelRequested = false;

    const auto statusOf = [this](const FetchResult& result) {
        if (result.kind == FetchResult::Kind::Cancelled || m_cancelRequested)
            return QueryStatus::Cancelled;
        switch (result.kind) {
        case FetchResult::Kind::Complete:
            return QueryStatus::Complete;
        case FetchResult::Kind::Partial:
            return QueryStatus::Partial;
        case FetchResult::Kind::Failed:
            return QueryStatus::Failed;
        case FetchResult::Kind::Cancelled:
            break;
        }
        return QueryStatus::Cancelled;
    };
    const auto note = [&report](const FetchResult& result) {
        if (result.kind != FetchResult::Kind::Complete)
            report.complete = false;
        if (!result.message.empty())
            report.messages.push_back(result.message);
    };
    const auto showMain = [this, &report] {
        for (ResultTree* tree :
             {&report.main.common, &report.main.international, &report.main.premium})
            applyQueryStatus(*tree, report.mainStatus);
        Q_EMIT mainPageRead(report.main);
    };
    const auto showSmart = [this, &report] {
        applyQueryStatus(report.smart, report.smartStatus);
        Q_EMIT suggestionPageRead(report.smart);
    };

    const FetchResult first = m_fetch.FindDomainName(withoutCarriageReturns(name));
    report.mainStatus = statusOf(first);
    if (report.mainStatus != QueryStatus::Cancelled) {
        note(first);
        report.main = readMainPage(m_fetch.pageText());
    } else {
        report.main = {noticeTree(kCommonRoot, {}), noticeTree(kInternationalRoot, {}),
                       noticeTree(kPremiumRoot, {})};
    }
    report.smart = noticeTree(kSmartRoot, {});
    showMain();

    // A handler of that signal may have cancelled: then the second query is never sent.
    if (m_cancelRequested || report.mainStatus == QueryStatus::Cancelled) {
        report.smartStatus = QueryStatus::Cancelled;
    } else if (report.mainStatus == QueryStatus::Failed) {
        // The storefront did not answer the first question; it is not waited for again.
        report.smartStatus = QueryStatus::Failed;
    } else {
        const FetchResult second = m_fetch.fetch(query2Address(m_fetch.settings(), name));
        report.smartStatus = statusOf(second);
        if (report.smartStatus != QueryStatus::Cancelled) {
            note(second);
            report.smart = readSuggestionPage(m_fetch.pageText());
        }
    }
    showSmart();

    if (report.mainStatus == QueryStatus::Cancelled || report.smartStatus == QueryStatus::Cancelled) {
        report.cancelled = true;
        report.complete = false;
    }
    m_running = false;
    return report;
}

} // namespace vellinor
