// Handing the labels on.
#include "zone/label_flow.h"

#include "zone/zone_index.h"

namespace vellinor::zone {

namespace {
constexpr std::size_t kBatchBytes = 1 << 20;
constexpr std::size_t kBatchesWaiting = 8;
} // namespace

LabelFlow::LabelFlow(Take take, NameRuns* runs)
    : m_take(std::move(take))
    , m_runs(runs)
{
    if (!m_runs)
        m_taker = std::thread([this] { takeLoop(); });
}

LabelFlow::~LabelFlow()
{
    if (m_taker.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_ended = true;
            m_failed = true; // what is still waiting is not wanted
        }
        m_changed.notify_all();
        m_taker.join();
    }
}

bool LabelFlow::add(std::string_view label)
{
    if (!m_first) {
        const int order = compareLabels(label, m_last);
        if (order == 0)
            return true;
        if (order < 0 && !m_runs) {
            m_outOfOrder = true;
            return false;
        }
    }
    m_first = false;
    m_last.assign(label);
    ++m_count;
    if (m_runs) {
        if (!m_runs->add(label)) {
            m_error = m_runs->error();
            return false;
        }
        return true;
    }
    m_batch.push_back(char(label.size()));
    m_batch.append(label);
    if (m_batch.size() >= kBatchBytes)
        sendBatch();
    std::lock_guard lock(m_mutex);
    if (m_failed)
        m_error = "The names could not be written.";
    return !m_failed;
}

void LabelFlow::sendBatch()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_failed || m_batches.size() < kBatchesWaiting; });
    m_batches.push_back(std::move(m_batch));
    m_batch.clear();
    m_changed.notify_all();
}

void LabelFlow::takeLoop()
{
    for (;;) {
        std::string batch;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_ended || !m_batches.empty(); });
            if (m_failed || m_batches.empty())
                return;
            batch = std::move(m_batches.front());
            m_batches.pop_front();
            m_changed.notify_all();
        }
        for (std::size_t at = 0; at < batch.size();) {
            const std::size_t size = static_cast<unsigned char>(batch[at]);
            if (!m_take(std::string_view(batch.data() + at + 1, size))) {
                std::lock_guard lock(m_mutex);
                m_failed = true;
                m_changed.notify_all();
                return;
            }
            at += size + 1;
        }
    }
}

bool LabelFlow::finish()
{
    if (m_runs) {
        const bool drained = m_runs->drain(m_take);
        if (!drained)
            m_error = m_runs->error().empty() ? "The names could not be written." : m_runs->error();
        m_count = 0;
        return drained;
    }
    if (!m_batch.empty())
        sendBatch();
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
    }
    m_changed.notify_all();
    m_taker.join();
    std::lock_guard lock(m_mutex);
    if (m_failed)
        m_error = "The names could not be written.";
    return !m_failed;
}

} // namespace vellinor::zone
