// Where the labels of a zone go as they are read. A registry's file is sorted, so the labels
// are handed on at once, in batches, to a thread of their own (front-coding, deflating and
// hashing them overlaps the reading); the first label out of order stops that, and the file
// is read again into runs that are sorted (see NameRuns).
#pragma once

#include "zone/name_runs.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace vellinor::zone {

class LabelFlow {
public:
    using Take = std::function<bool(std::string_view)>;

    // runs null: in order, to take on a thread of its own; else into runs.
    LabelFlow(Take take, NameRuns* runs);
    ~LabelFlow();
    LabelFlow(const LabelFlow&) = delete;
    LabelFlow& operator=(const LabelFlow&) = delete;

    // False when it cannot go on: see outOfOrder() and error().
    bool add(std::string_view label);
    // Every label handed to take: the batches' end, or the runs drained. False on a failure.
    bool finish();
    bool outOfOrder() const { return m_outOfOrder; }
    const std::string& error() const { return m_error; }
    std::uint64_t count() const { return m_count; }

private:
    void sendBatch();
    void takeLoop();

    Take m_take;
    NameRuns* m_runs;
    std::string m_last;
    bool m_first = true;
    bool m_outOfOrder = false;
    std::uint64_t m_count = 0;
    std::string m_batch;
    std::string m_error;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_batches;
    bool m_ended = false;
    bool m_failed = false;
    std::thread m_taker;
};

} // namespace vellinor::zone
