// One search without a window: query 1 for the name without carriage returns, the main
// result page read into three trees, query 2 for the name as given, the suggestion
// page read into the fourth. The window and the command line both run it.
#pragma once

#include "page_fetch.h"
#include "readers.h"

#include <QObject>

#include <string>
#include <vector>

namespace vellinor {

// The notices a tree shows in place of results: "none available" is said only when the
// storefront said it.
inline constexpr std::string_view kNoAnswerCaption = "No answer from the storefront";
inline constexpr std::string_view kIncompleteCaption = "Incomplete answer from the storefront";
inline constexpr std::string_view kCancelledCaption = "Search cancelled";
inline constexpr std::string_view kNoStorefrontCaption = "No storefront set";
inline constexpr std::string_view kNoStorefrontMessage =
    "This copy of Vellinor has no storefront set. Start it with --storefront HOST, or build "
    "it with -DVELLINOR_STOREFRONT_HOST=HOST.";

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
    MainPageTrees main;   // filled once query 1 has been read, or has failed
    ResultTree smart;     // filled once query 2 has been read, or cannot be
    QueryStatus mainStatus = QueryStatus::NotSent;
    QueryStatus smartStatus = QueryStatus::NotSent;
    // One plain message per query that did not bring a complete answer, in order.
    std::vector<std::string> messages;
    bool complete = true;   // every query got a complete answer
    bool cancelled = false; // cancel() ended the search; no tree beyond it was read

    // "failed" when a query brought no answer (or the search could not be made or was
    // cancelled), else "partial" when an answer was incomplete, else "complete".
    std::string_view status() const;
};

class SearchSequence : public QObject {
    Q_OBJECT
public:
    explicit SearchSequence(PageFetch& fetch, QObject* parent = nullptr);

    // Runs the whole search for a trimmed, accepted name (UTF-8). Blocks in local event
    // loops while the queries wait; emits mainPageRead and suggestionPageRead as each
    // page has been read. When query 1 brings no answer at all, query 2 is not sent: a
    // storefront that did not answer is not waited for twice. Against a placeholder
    // storefront nothing is sent. Not reentrant: a call while one runs returns at once,
    // cancelled.
    SearchReport run(const std::string& name);
    bool running() const { return m_running; }
    // Ends a running search: the current query is aborted and no later one is sent.
    void cancel();

    PageFetch& fetch() { return m_fetch; }

signals:
    void mainPageRead(const vellinor::MainPageTrees& trees);
    void suggestionPageRead(const vellinor::ResultTree& tree);

private:
    PageFetch& m_fetch;
    bool m_running = false;
    bool m_cancelRequested = false;
};

} // namespace vellinor
