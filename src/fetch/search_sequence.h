// A search job run to its end while the caller waits on the event loop: the window's
// search command runs it.
#pragma once

#include "fetch/search_job.h"

#include <QObject>

#include <string>
#include <vector>

namespace vellinor {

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
    bool running() const { return m_job != nullptr; }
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
    SearchJob* m_job = nullptr;
    std::size_t m_keep = kKeepAll;
};

} // namespace vellinor
