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

struct SearchReport {
    MainPageTrees main;   // filled once query 1 has been read
    ResultTree smart;     // filled once query 2 has been read
    // One plain message per query that did not bring a complete answer, in order.
    std::vector<std::string> messages;
    bool complete = true;   // every query got a complete answer
    bool cancelled = false; // cancel() ended the search; no tree beyond it was read
};

class SearchSequence : public QObject {
    Q_OBJECT
public:
    explicit SearchSequence(PageFetch& fetch, QObject* parent = nullptr);

    // Runs the whole search for a trimmed, accepted name (UTF-8). Blocks in local event
    // loops while the queries wait; emits mainPageRead and suggestionPageRead as each
    // page has been read. Not reentrant: a call while one runs returns at once,
    // cancelled.
    SearchReport run(const std::string& name);
    bool running() const { return m_running; }
    // Children each tree keeps; the rest are only counted (ResultTree::omitted). All by
    // default.
    void setKeptResults(std::size_t keep) { m_keep = keep; }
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
    std::size_t m_keep = kKeepAll;
};

} // namespace vellinor
