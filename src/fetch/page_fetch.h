// The fetch sequence: one GET with the currency cookie into the page buffer strPageText,
// bounded by the time-out TmrTimeout before the response begins and again from its
// beginning. Each fetch is its own request; start() reports by signal, fetch() waits on
// the event loop (window events are served meanwhile).
#pragma once

#include "net/https_client.h"
#include "scrape/addresses.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <string>

class QEventLoop;

namespace vellinor {

// What one fetch left behind, and the plain message for the person when it was not
// a complete answer.
struct FetchResult {
    enum class Kind {
        Complete, // the whole page arrived
        Partial,  // the page buffer holds what arrived: time-out, cut short, error status, cap
        Failed,   // no answer: the page buffer is empty
        Cancelled // cancel() ended it
    };
    Kind kind = Kind::Complete;
    std::string message; // empty when complete
};

class PageFetch : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 20000;
    static constexpr std::size_t kPageCap = 32u * 1024u * 1024u;

    enum class State {
        Idle,        // no fetch runs
        Waiting,     // the request is out, no response yet
        Downloading, // the response has begun
    };

    PageFetch(HttpsClient& client, StorefrontSettings settings, QObject* parent = nullptr);
    ~PageFetch() override;

    const StorefrontSettings& settings() const { return m_settings; }

    // The code sent in the currency cookie of the next request.
    void setCurrencyCode(const std::string& code) { m_currencyCode = code; }
    const std::string& currencyCode() const { return m_currencyCode; }

    // Tests shorten the time-out; the product keeps kTimeoutMs.
    void setTimeoutInterval(int ms) { TmrTimeout.setInterval(ms); }
    void setPageCap(std::size_t bytes) { m_pageCap = bytes; }

    // Starts the fetch of an absolute address; finished() follows once, possibly before
    // start() returns. A start while a fetch runs ends at once, cancelled.
    void start(const std::string& address);
    // The same, waiting on the event loop until it has ended.
    FetchResult fetch(const std::string& address);
    // Query 1 for the name (carriage returns already removed), waiting.
    FetchResult FindDomainName(const std::string& strDomainName);

    // Ends a running fetch at once: the request is aborted and the fetch ends Cancelled.
    // Safe to call when nothing runs.
    void cancel();

    bool bCapturing() const { return m_state != State::Idle; }
    bool bDownloading() const { return m_state == State::Downloading; }
    bool capturing() const { return bCapturing(); }

    const std::string& pageText() const { return strPageText; }

signals:
    void finished(const vellinor::FetchResult& result);

private:
    void onBegins();
    void onPiece(const QByteArray& piece);
    void onEnds(const TransferOutcome& outcome);
    void onTimeout();
    void finish(FetchResult result);
    // Ends the fetch as a failed get: the page buffer is emptied.
    void fail(std::string message);
    std::string describe(const TransferOutcome& outcome) const;

    HttpsClient& m_client;
    StorefrontSettings m_settings;
    std::string m_currencyCode = "USD";
    std::size_t m_pageCap = kPageCap;

    std::string strPageText;
    State m_state = State::Idle;
    QTimer TmrTimeout;

    std::unique_ptr<HttpsRequest> m_request;
    ProxySetting m_proxy; // the proxy of the running request, for its messages
    QEventLoop* m_wait = nullptr;
    FetchResult m_result;
};

} // namespace vellinor

Q_DECLARE_METATYPE(vellinor::FetchResult)
