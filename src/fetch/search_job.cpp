// The search job shared by the window and the command line.
#include "fetch/search_job.h"

#include "scrape/rules.h"

#include <QTimer>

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
    return {std::string(root), {}, 0, std::string(notice)};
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
        tree.omitted = 0;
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

void SearchReport::addError(FetchError kind, std::string message)
{
    complete = false;
    errorKinds.push_back(kind);
    messages.push_back(std::move(message));
}

std::size_t SearchReport::heldBytes() const
{
    // A caption costs its bytes and the string that holds them.
    std::size_t bytes = sizeof(SearchReport);
    for (const ResultTree* tree : {&main.common, &main.international, &main.premium, &smart}) {
        bytes += tree->root.size() + tree->notice.size();
        for (const std::string& child : tree->children)
            bytes += sizeof(std::string) + (child.size() > 15 ? child.size() + 1 : 0);
        // Beside each caption its row's fields, a price longer than a short string's room
        // on the heap.
        for (const RowFields& fields : tree->fields)
            bytes += sizeof(RowFields) + (fields.price.size() > 15 ? fields.price.size() + 1 : 0);
    }
    for (const std::string& message : messages)
        bytes += sizeof(std::string) + message.size();
    return bytes;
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

SearchJob::SearchJob(PageFetch& fetch, std::string name, QObject* parent)
    : QObject(parent)
    , m_fetch(fetch)
    , m_name(std::move(name))
{
    qRegisterMetaType<SearchReport>();
}

SearchJob::~SearchJob()
{
    if (running()) {
        QObject::disconnect(m_fetchConnection);
        m_fetch.cancel();
    }
}

void SearchJob::start()
{
    if (m_stage != Stage::Idle)
        return;
    if (isPlaceholderStorefront(m_fetch.settings().host)) {
        // Nothing to ask: say so in every tree, and once as the search's message.
        m_report.noStorefront = true;
        m_report.addError(FetchError::NoStorefront, std::string(kNoStorefrontMessage));
        m_report.main = {noticeTree(kCommonRoot, kNoStorefrontCaption),
                         noticeTree(kInternationalRoot, kNoStorefrontCaption),
                         noticeTree(kPremiumRoot, kNoStorefrontCaption)};
        m_report.smart = noticeTree(kSmartRoot, kNoStorefrontCaption);
        // Known at once, told from the event loop: start() never finishes inside itself.
        m_stage = Stage::MainQuery;
        QTimer::singleShot(0, this, [this] {
            if (m_stage != Stage::MainQuery)
                return;
            m_stage = Stage::Done;
            m_report.cancelled = m_cancelRequested;
            Q_EMIT mainPageRead(m_report.main);
            Q_EMIT suggestionPageRead(m_report.smart);
            Q_EMIT finished(m_report);
        });
        return;
    }
    m_stage = Stage::MainQuery;
    m_fetchConnection = connect(&m_fetch, &PageFetch::finished, this, &SearchJob::onFetchFinished);
    m_fetch.start(query1Address(m_fetch.settings(), withoutCarriageReturns(m_name)));
}

void SearchJob::cancel()
{
    if (!running() || m_cancelRequested)
        return;
    m_cancelRequested = true;
    if (m_fetch.bCapturing())
        m_fetch.cancel(); // ends the query, and the job with it
}

void SearchJob::onFetchFinished(const FetchResult& result, const std::string& page)
{
    if (m_stage == Stage::MainQuery)
        mainAnswered(result, page);
    else if (m_stage == Stage::SuggestionQuery)
        suggestionAnswered(result, page);
}

QueryStatus SearchJob::statusOf(const FetchResult& result) const
{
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
}

void SearchJob::note(const FetchResult& result)
{
    if (result.kind != FetchResult::Kind::Complete)
        m_report.complete = false;
    if (!result.message.empty())
        m_report.addError(result.error, result.message);
}

void SearchJob::mainAnswered(const FetchResult& result, const std::string& page)
{
    m_report.mainStatus = statusOf(result);
    if (m_report.mainStatus != QueryStatus::Cancelled) {
        note(result);
        m_report.main = readMainPage(page, m_keep, m_fetch.currencyCode());
    } else {
        m_report.main = {noticeTree(kCommonRoot, {}), noticeTree(kInternationalRoot, {}),
                         noticeTree(kPremiumRoot, {})};
    }
    m_report.smart = noticeTree(kSmartRoot, {});
    for (ResultTree* tree :
         {&m_report.main.common, &m_report.main.international, &m_report.main.premium})
        applyQueryStatus(*tree, m_report.mainStatus);
    m_stage = Stage::SuggestionQuery;
    Q_EMIT mainPageRead(m_report.main);

    // A handler of that signal may have cancelled: then the second query is never sent.
    if (m_cancelRequested || m_report.mainStatus == QueryStatus::Cancelled) {
        m_report.smartStatus = QueryStatus::Cancelled;
    } else if (m_report.mainStatus == QueryStatus::Failed) {
        // The storefront did not answer the first question; it is not waited for again.
        m_report.smartStatus = QueryStatus::Failed;
    } else {
        m_fetch.start(query2Address(m_fetch.settings(), m_name));
        return;
    }
    showSmart();
}

void SearchJob::suggestionAnswered(const FetchResult& result, const std::string& page)
{
    m_report.smartStatus = statusOf(result);
    if (m_report.smartStatus != QueryStatus::Cancelled) {
        note(result);
        m_report.smart = readSuggestionPage(page, m_keep);
    }
    showSmart();
}

void SearchJob::showSmart()
{
    applyQueryStatus(m_report.smart, m_report.smartStatus);
    QObject::disconnect(m_fetchConnection);
    m_stage = Stage::Done;
    Q_EMIT suggestionPageRead(m_report.smart);
    if (m_report.mainStatus == QueryStatus::Cancelled ||
        m_report.smartStatus == QueryStatus::Cancelled) {
        m_report.cancelled = true;
        m_report.complete = false;
    }
    Q_EMIT finished(m_report);
}

} // namespace vellinor
