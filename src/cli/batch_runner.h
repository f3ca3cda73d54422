// The command line's batch: at most N searches at once, each on its own fetch, over at
// most N connections to the storefront host; each name is told as soon as it and every
// name before it are done, so the output keeps the input's order and streams.
#pragma once

#include "cli/name_source.h"
#include "fetch/search_job.h"

#include <QObject>
#include <QSocketNotifier>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellinor {

struct BatchSettings {
    StorefrontSettings storefront;
    std::string currency = "USD";
    int timeoutMs = PageFetch::kTimeoutMs;
    int jobs = 4;
};

class BatchRunner : public QObject {
    Q_OBJECT
public:
    BatchRunner(HttpsClient& client, BatchSettings settings, NameSource& names,
                QObject* parent = nullptr);
    ~BatchRunner() override;

    void start();
    // Ends the batch: searches in flight are cancelled and never told; the names done
    // before are told in order; then finished(true).
    void abort();

    std::size_t told() const { return m_told; }
    bool running() const { return m_started && !m_ended; }

signals:
    // In the order of the names. A searched name was trimmed and accepted.
    void searched(const std::string& name, const vellinor::SearchReport& report);
    void refused(const std::string& given, const std::string& problem);
    void finished(bool aborted);

private:
    struct Item;

    void pump();
    void schedulePump();
    void fill();
    void tell();
    void onJobFinished(Item* item);
    // No whole name is ready on the stream: go on when it is readable.
    void waitForNames();

    HttpsClient& m_client;
    BatchSettings m_settings;
    NameSource& m_names;
    std::deque<std::unique_ptr<Item>> m_window;
    std::vector<std::unique_ptr<PageFetch>> m_idleFetches;
    std::size_t m_windowCap;
    int m_running = 0;
    std::size_t m_told = 0;
    bool m_started = false;
    bool m_aborting = false;
    bool m_ended = false;
    bool m_pumpScheduled = false;
    std::unique_ptr<QSocketNotifier> m_namesReady;
};

} // namespace vellinor
