// The HTTPS client the storefront queries travel through: a GET with a Cookie header,
// an optional HTTP proxy, and the response reported as begins / data pieces / ends.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

namespace vellinor {

// How a request ended, in the terms the fetch needs.
enum class TransferError {
    None,              // the whole body arrived
    ConnectionRefused, // the storefront (or the proxy) refused the connection
    HostNotFound,      // the storefront's host name is unknown
    Tls,               // certificate refused or TLS handshake failed
    ProxyUnreachable,  // the proxy could not be reached
    ProxyRefused,      // the proxy refused the tunnel (403, 407, 502, ...)
    Redirect,          // a redirect loop or a redirect from https down to http
    CutShort,          // the body ended early (connection reset, fewer bytes than announced)
    HttpStatus,        // the storefront answered with an error status (4xx, 5xx)
    Aborted,           // abort() was called
    Other,
};

struct TransferOutcome {
    TransferError error = TransferError::None;
    int httpStatus = 0;   // the final response's status, 0 when there was none
    QString detail;       // the network layer's own words, for the message
};

class HttpsClient : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~HttpsClient() override = default;

    virtual void setUseHttpProxy(bool use) = 0;
    virtual bool useHttpProxy() const = 0;
    virtual void setProxyHost(const QString& host) = 0;
    virtual QString proxyHost() const = 0;
    virtual void setProxyPort(int port) = 0;
    virtual int proxyPort() const = 0;
    // Sent as the Cookie header of the following requests.
    virtual void setRequestCookie(const QByteArray& cookie) = 0;
    // Starts a GET of an absolute https address; the answer comes back as signals.
    virtual void get(const QUrl& url) = 0;
    // Ends the running request, if any; it then ends with TransferError::Aborted.
    virtual void abort() = 0;

signals:
    // The final response's headers have arrived (after any redirects).
    void responseBegins();
    // The next piece of the body, in order.
    void dataReceived(const QByteArray& piece);
    // The request is over: emitted exactly once per get(), success or not.
    void responseEnds(const vellinor::TransferOutcome& outcome);
};

} // namespace vellinor
