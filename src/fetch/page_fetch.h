// The fetch sequence: one GET with the currency cookie into the page buffer strPageText,
// bounded by the time-out TmrTimeout before the response begins and again from its
// beginning. Each fetch is its own request; start() returns at once and finished()
// reports how it ended, with the page.
#pragma once

#include "net/https_client.h"
#include "scrape/addresses.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <string>

namespace vellinor {

// Why a query brought no complete answer, for a caller that acts on it; the message of
// the result says it in words. errorKindName() gives each its name in the command line's
// JSON ("error_kinds").
enum class FetchError {
    None,
    Timeout,      // no answer, or no end of it, within the time-out
    Refused,      // the storefront refused the connection
    HostNotFound, // the storefront's host name is unknown
    Tls,          // the secure connection was refused (certificate, handshake, old version)
    Proxy,        // the proxy could not be reached or did not carry the request
    Redirect,     // a redirect loop, or a redirect away from https
    CutShort,     // the connection broke off
    Malformed,    // the answer could not be read to its end
    TooLarge,     // response headers or page beyond their bounds
    HttpStatus,   // an error status
    BadAddress,   // the address could not be made into a request
    NoStorefront, // this copy has no storefront set
    NotAsked,     // the storefront was given up after failing for the names before
    Other,
};
std::string_view errorKindName(FetchError kind);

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
    FetchError error = FetchError::None;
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
    // The storefront of the requests made from now on.
    void setSettings(StorefrontSettings settings) { m_settings = std::move(settings); }

    // The code sent in the currency cookie of the next request.
    void setCurrencyCode(const std::string& code) { m_currencyCode = code; }
    const std::string& currencyCode() const { return m_currencyCode; }

    // Tests shorten the time-out; the product keeps kTimeoutMs.
    void setTimeoutInterval(int ms) { TmrTimeout.setInterval(ms); }
    void setPageCap(std::size_t bytes) { m_pageCap = bytes; }

    // Starts the fetch of an absolute address; finished() follows once, possibly before
    // start() returns. A start while a fetch runs ends at once, cancelled.
    void start(const std::string& address);
    // Starts query 1 for the name (carriage returns already removed).
    void FindDomainName(const std::string& strDomainName);

    // Ends a running fetch at once: the request is aborted and the fetch ends Cancelled.
    // Safe to call when nothing runs.
    void cancel();

    bool bCapturing() const { return m_state != State::Idle; }
    bool bDownloading() const { return m_state == State::Downloading; }
    bool capturing() const { return bCapturing(); }

    const std::string& pageText() const { return strPageText; }

signals:
    // The storefront's answer has begun: the fetch is now downloading, and its time-out
    // starts again from here.
    void answerBegins();
    // The fetch has ended; page is the page buffer as it stands (empty when no answer
    // came), valid while the signal is delivered.
    void finished(const vellinor::FetchResult& result, const std::string& page);

private:
    void onBegins();
    void onPiece(const QByteArray& piece);
    void onEnds(const TransferOutcome& outcome);
    void onTimeout();
    void finish(FetchResult result);
    // Ends the fetch as a failed get: the page buffer is emptied.
    void fail(std::string message, FetchError error);
    std::string describe(const TransferOutcome& outcome) const;
    // Empty when the failure was not at the address a redirect named.
    std::string describeAtRedirectedPeer(const TransferOutcome& outcome) const;
    std::string describeAtStorefront(const TransferOutcome& outcome) const;

    HttpsClient& m_client;
    StorefrontSettings m_settings;
    std::string m_currencyCode = "USD";
    std::size_t m_pageCap = kPageCap;

    std::string strPageText;
    State m_state = State::Idle;
    QTimer TmrTimeout;

    std::unique_ptr<HttpsRequest> m_request;
    ProxySetting m_proxy; // the proxy of the running request, for its messages
};

} // namespace vellinor

Q_DECLARE_METATYPE(vellinor::FetchResult)
