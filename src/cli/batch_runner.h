// The command line's batch: one search session per name, at most N searches of the
// storefront at once (each on its own fetch, over at most N connections), the registry
// checks of each session paced by the one checker; each name is told as soon as it and
// every name before it are done, so the output keeps the input's order and streams. What
// waits to be told is bounded by count and by bytes, so memory stays flat for any list,
// also when one name stalls or the registries fall behind.
#pragma once

#include "cli/name_source.h"
#include "session/search_session.h"

#include <QObject>
#include <QSocketNotifier>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellinor {

class HttpsClient;

struct BatchSettings {
    StorefrontSettings storefront;
    std::string currency = "USD";
    int timeoutMs = PageFetch::kTimeoutMs;
    int jobs = 4;
    // False: the storefront is not asked; the registries are, about each name under each
    // of extensions.
    bool askStorefront = true;
    std::vector<std::string> extensions;
    // No new name starts while the reports held (done and waiting for an earlier name, or
    // waiting for their registry checks) pass this many bytes.
    std::size_t heldBytesBound = 256u * 1024u * 1024u;
    // After this many names in a row for which the storefront could not be reached at all,
    // it is asked no more (0: asked to the end).
    int unreachableLimit = 5;
    // A verdict known without asking the registries (the zones held); nothing: ask.
    std::function<std::optional<registry::RegistryResult>(const QString& domain)> settle;
};

class BatchRunner : public QObject {
    Q_OBJECT
public:
    // The registries are asked through checker when it is given.
    BatchRunner(HttpsClient& client, registry::RegistryChecker* checker, BatchSettings settings,
                NameSource& names, QObject* parent = nullptr);
    ~BatchRunner() override;

    void start();
    // Ends the batch: sessions in flight are cancelled and never told; the names done
    // before are told in order; then finished(true).
    void abort();

    std::size_t told() const { return m_told; }
    bool running() const { return m_started && !m_ended; }
    // The reports held now, in bytes (see BatchSettings::heldBytesBound).
    std::size_t heldBytes() const { return m_heldBytes; }
    // Names taken in and not yet told, and the most there may be.
    std::size_t waiting() const { return m_window.size(); }
    std::size_t waitingBound() const { return m_windowCap; }

signals:
    // A session starts for this name.
    void sessionStarting(const std::string& name);
    // In the order of the names. A searched name was trimmed and accepted.
    void searched(const vellinor::SessionReport& report);
    void refused(const std::string& given, const std::string& problem);
    // Once, when the storefront is given up: why; the names after it are told failed,
    // their one error of the kind NotAsked.
    void storefrontGivenUp(const std::string& message);
    // The names could not be read on (a read error); the names read before are searched.
    void namesFailed(const std::string& message);
    void finished(bool aborted);

private:
    struct Item;

    void pump();
    void schedulePump();
    void fill();
    void tell();
    void startSession(Item& item);
    void onSearchEnded(Item& item);
    void onSessionFinished(Item& item);
    // No whole name is ready on the stream: go on when it is readable.
    void waitForNames();
    bool canStartMore() const;
    void hold(Item& item, std::size_t bytes);

    HttpsClient& m_client;
    registry::RegistryChecker* m_checker;
    BatchSettings m_settings;
    NameSource& m_names;
    std::deque<std::unique_ptr<Item>> m_window;
    std::vector<std::unique_ptr<PageFetch>> m_idleFetches;
    std::size_t m_windowCap;
    int m_searching = 0; // sessions asking the storefront now
    int m_running = 0;   // sessions not yet finished
    std::size_t m_heldBytes = 0;
    std::size_t m_told = 0;
    int m_unreachableInARow = 0;
    std::optional<std::string> m_givenUp; // why the storefront is asked no more
    std::string m_notAskedMessage;        // what each name after it says
    bool m_started = false;
    bool m_aborting = false;
    bool m_namesEnded = false;
    bool m_ended = false;
    bool m_pumpScheduled = false;
    std::unique_ptr<QSocketNotifier> m_namesReady;
};

} // namespace vellinor
