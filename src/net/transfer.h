// What a GET asks for and how it ended: the values the network layer takes and gives.
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace vellinor {

// How a request ended, in the terms the fetch needs.
enum class TransferError {
    None,              // the whole body arrived
    ConnectionRefused, // the storefront (or the proxy) refused the connection
    HostNotFound,      // the storefront's (or the proxy's) host name is unknown
    Tls,               // the certificate was refused
    TlsHandshake,      // the secure connection could not be set up for another reason
    TlsVersion,        // the server offers only TLS versions older than 1.2
    ProxyUnreachable,  // the proxy could not be reached or closed before the tunnel stood
    ProxyRefused,      // the proxy refused the tunnel (403, 407, 502, ...)
    Redirect,          // a redirect loop
    InsecureRedirect,  // a redirect to an address that is not https
    CutShort,          // the body ended early (connection reset, fewer bytes than announced)
    Malformed,         // broken chunking or content encoding
    HeadersTooLarge,   // the response headers passed the bound
    PageCap,           // the body passed the page cap; what came before it was delivered
    HttpStatus,        // the storefront answered with an error status (4xx, 5xx)
    Other,
};

struct TransferOutcome {
    TransferError error = TransferError::None;
    int httpStatus = 0;    // the final response's status, 0 when there was none
    QString detail;        // the network layer's own words, for the message
    QByteArray retryAfter; // the final response's Retry-After value, empty when it had none
    QByteArray finalUrl;   // the address last asked after redirects; empty when none was followed
};

// The HTTP proxy a request goes through, or none: then no proxy at all, whatever the
// environment says.
struct ProxySetting {
    bool use = false;
    QString host;
    int port = 3128;

    // "host:port", with an IPv6 address in brackets.
    QString name() const;
};

// Extra certificate authorities, trusted beside the system's.
class TrustedAuthorities;

// One request (a GET, or a POST): everything the request needs, fixed when it is made.
struct RequestDescription {
    // Response header bytes at most, all responses of the request together.
    static constexpr std::size_t kHeaderBound = 64u * 1024u;

    QByteArray url; // an absolute https address, sent byte for byte
    std::vector<std::pair<QByteArray, QByteArray>> headers; // such as the currency cookie
    ProxySetting proxy;
    std::shared_ptr<const TrustedAuthorities> authorities; // trusted beside the system's
    QByteArray systemAuthorities;              // a PEM bundle in place of libcurl's own system one
    std::size_t pageCap = 32u * 1024u * 1024u; // body bytes handed on at most
    int maxRedirects = 20;                     // redirects followed at most
    bool post = false; // a POST of postBody in place of the GET; redirects are not followed
    QByteArray postBody;
};

} // namespace vellinor

Q_DECLARE_METATYPE(vellinor::TransferOutcome)
