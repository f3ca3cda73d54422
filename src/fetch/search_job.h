// One search of one name as a job: query 1 for the name without carriage returns, the
// main result page read into three trees, query 2 for the name as given, the suggestion
// page read into the fourth, then finished(). It reports by signal and can be cancelled
// at any point. The window and the batch runner of the command line both run it.
#pragma once

#include "fetch/page_fetch.h"
#include "scrape/readers.h"

#include <QObject>
#include <QtGlobal>

#include <string>
#include <string_view>
#include <vector>

namespace vellinor {

// The notices a tree shows in place of results: "none available" is said only when the
// storefront said it.
// The window shows them in the person's language (context "SearchMessages"); the
// programs' machine output keeps them as they are.
inline constexpr std::string_view kNoAnswerCaption =
    QT_TRANSLATE_NOOP("SearchMessages", "No answer from the storefront");
inline constexpr std::string_view kIncompleteCaption =
    QT_TRANSLATE_NOOP("SearchMessages", "Incomplete answer from the storefront");
inline constexpr std::string_view kCancelledCaption =
    QT_TRANSLATE_NOOP("SearchMessages", "Search cancelled");
inline constexpr std::string_view kNoStorefrontCaption =
    QT_TRANSLATE_NOOP("SearchMessages", "No storefront set");
inline constexpr std::string_view kNoStorefrontMessage = QT_TRANSLATE_NOOP(
    "SearchMessages",
    "This copy of Vellinor has no storefront set. Start it with --storefront HOST, or build "
    "it with -DVELLINOR_STOREFRONT_HOST=HOST.");

// True when the storefront host is a name reserved never to resolve (".example",
// ".invalid"): a copy built without a storefront of its own.
bool isPlaceholderStorefront(std::string_view hostAndPort);

// How one query of a search ended.
enum class QueryStatus {
    NotSent,  // the search ended before it was sent
    Complete, // the whole page arrived
    Partial,  // a page arrived, cut short or with an error status: read as it stands
    Failed,   // no answer at all
    Cancelled // cancel() ended it
};

// A tree read from its query's page as the search shows it: a query without an answer
// gives kNoAnswerCaption; an incomplete answer is read as it stands, but the fallback
// it would give becomes kIncompleteCaption, since the storefront never said that.
void applyQueryStatus(ResultTree& tree, QueryStatus status);

struct SearchReport {
    MainPageTrees main; // filled once query 1 has been read, or has failed
    ResultTree smart;   // filled once query 2 has been read, or cannot be
    QueryStatus mainStatus = QueryStatus::NotSent;
    QueryStatus smartStatus = QueryStatus::NotSent;
    // One plain message per query that did not bring a complete answer, in order, and
    // beside each the kind of failure it tells.
    std::vector<std::string> messages;
    std::vector<FetchError> errorKinds;
    bool complete = true;      // every query got a complete answer
    bool cancelled = false;    // cancel() ended the search; no tree beyond it was read
    bool noStorefront = false; // this copy has no storefront: nothing was asked

    void addError(FetchError kind, std::string message);
    // Bytes the report holds, roughly: what a caller keeping many of them counts.
    std::size_t heldBytes() const;

    // "failed" when a query brought no answer (or the search could not be made or was
    // cancelled), else "partial" when an answer was incomplete, else "complete".
    std::string_view status() const;
};

class SearchJob : public QObject {
    Q_OBJECT
public:
    // The job asks through the given fetch, which no one else uses while the job runs.
    SearchJob(PageFetch& fetch, std::string name, QObject* parent = nullptr);
    ~SearchJob() override;

    // Starts the search of the trimmed, accepted name (UTF-8). When query 1 brings no
    // answer at all, query 2 is not sent: a storefront that did not answer is not waited
    // for twice. Against a placeholder storefront nothing is sent. finished() always
    // comes from the event loop, never before start() returns.
    void start();
    // Ends the search: the current query is aborted, no later one is sent, and
    // finished() follows at once. Safe at any point, also from a handler of the job's
    // own signals.
    void cancel();
    bool running() const { return m_stage != Stage::Idle && m_stage != Stage::Done; }
    bool done() const { return m_stage == Stage::Done; }

    // Children each tree keeps; the rest are only counted (ResultTree::omitted). All by
    // default. Set before start().
    void setKeptResults(std::size_t keep) { m_keep = keep; }

    const SearchReport& report() const { return m_report; }

signals:
    void mainPageRead(const vellinor::MainPageTrees& trees);
    void suggestionPageRead(const vellinor::ResultTree& tree);
    void finished(const vellinor::SearchReport& report);

private:
    enum class Stage { Idle, MainQuery, SuggestionQuery, Done };

    void onFetchFinished(const FetchResult& result, const std::string& page);
    void mainAnswered(const FetchResult& result, const std::string& page);
    void suggestionAnswered(const FetchResult& result, const std::string& page);
    QueryStatus statusOf(const FetchResult& result) const;
    void note(const FetchResult& result);
    void showSmart();

    PageFetch& m_fetch;
    std::string m_name;
    SearchReport m_report;
    Stage m_stage = Stage::Idle;
    bool m_cancelRequested = false;
    std::size_t m_keep = kKeepAll;
    QMetaObject::Connection m_fetchConnection;
};

} // namespace vellinor

Q_DECLARE_METATYPE(vellinor::SearchReport)
