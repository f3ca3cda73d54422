// The fetch sequence: one GET with the currency cookie into the page buffer
// strPageText, waiting on the event loop until the response has ended or the
// time-out has run out. Window events are served while it waits.
#pragma once

#include "addresses.h"
#include "https_client.h"

#include <QObject>
#include <QTimer>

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

    PageFetch(HttpsClient& client, StorefrontSettings settings, QObject* parent = nullptr);
    ~PageFetch() override;

    const StorefrontSettings& settings() const { return m_settings; }
    HttpsClient& client() { return m_client; }

    // The code sent in the currency cookie of the next request.
    void setCurrencyCode(const std::string& code) { m_currencyCode = code; }
    const std::string& currencyCode() const { return m_currencyCode; }

    // Tests shorten the time-out; the product keeps kTimeoutMs.
    void setTimeoutInterval(int ms) { TmrTimeout.setInterval(ms); }
    void setPageCap(std::size_t bytes) { m_pageCap = bytes; }

    // The fetch sequence for an absolute address. Returns when the response has ended,
    // the time-out has run out, or cancel() was called.
    FetchResult fetch(const std::string& address);
    // Query 1 for the name (carriage returns already removed).
    FetchResult FindDomainName(const std::string& strDomainName);

    // Ends a running fetch at once: the request is aborted and the wait returns
    // Cancelled. Safe to call when nothing runs.
    void cancel();
    bool capturing() const { return bCapturing; }

    const std::string& pageText() const { return strPageText; }

private:
    void onResponseBegins();
    void onDataReceived(const QByteArray& piece);
    void onResponseEnds(const TransferOutcome& outcome);
    void onTimeout();
    // Ends the fetch as a failed get: the page buffer is emptied.
    void fail(std::string message);
    std::string proxyName() const;
    std::string describe(const TransferOutcome& outcome) const;

    HttpsClient& m_client;
    StorefrontSettings m_settings;
    std::string m_currencyCode = "USD";
    std::size_t m_pageCap = kPageCap;

    std::string strPageText;
    bool bDownloading = false;
    bool bCapturing = false;
    QTimer TmrTimeout;

    QEventLoop* m_wait = nullptr;
    FetchResult m_result;
    bool m_ended = false;
    bool m_requestOpen = false;
    bool m_cancelled = false;
    bool m_timedOut = false;
};

} // namespace vellinor
