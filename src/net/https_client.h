// The program's HTTPS client: the settings every request is made with (the proxy, which
// applies from the next request, and the certificate authorities), the bounds on the
// connections it opens and keeps, and the one factory of request objects: the
// storefront's, the registries' and the bootstrap download's.
#pragma once

#include "net/https_request.h"
#include "net/transfer.h"
#include "net/trusted_authorities.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace vellinor {

class HttpsClient : public QObject {
    Q_OBJECT
public:
    explicit HttpsClient(QObject* parent = nullptr);
    ~HttpsClient() override;

    // Also trust the certificate authorities in this PEM file. False when it holds none or
    // cannot be read, and then why in *error.
    [[nodiscard]] bool addCaFile(const QString& pemPath, QString* error = nullptr);
    // The system's authorities read from this PEM bundle in place of libcurl's own
    // (a test's stand-in for the system).
    void setSystemAuthorities(const QString& pemPath);

    void setUseHttpProxy(bool use) { m_proxy.use = use; }
    bool useHttpProxy() const { return m_proxy.use; }
    void setProxyHost(const QString& host) { m_proxy.host = host; }
    QString proxyHost() const { return m_proxy.host; }
    void setProxyPort(int port) { m_proxy.port = port; }
    int proxyPort() const { return m_proxy.port; }
    void setProxy(const ProxySetting& proxy) { m_proxy = proxy; }
    const ProxySetting& proxy() const { return m_proxy; }
    // The authorities added to the system's, or nothing when none were.
    std::shared_ptr<const TrustedAuthorities> authorities() const { return m_authorities; }

    // Who keeps connections open between requests; the program keeps the sum of what
    // each asks for (and a few more).
    enum class Keeper { Storefront, Registry };
    void keepConnections(Keeper keeper, int count);
    // At most this many connections to one host at once (0: no bound). Requests beyond
    // it wait for a connection.
    void setMaxHostConnections(int count);

    // A request for an absolute https address, with the client's proxy and authorities
    // as they are now; the caller starts it.
    std::unique_ptr<HttpsRequest> newRequest(const QByteArray& url,
                                             std::vector<std::pair<QByteArray, QByteArray>> headers,
                                             std::size_t pageCap, int maxRedirects = 20);
    // A POST of body to an absolute https address, made the same way; it follows no
    // redirect.
    std::unique_ptr<HttpsRequest> newPost(const QByteArray& url,
                                          std::vector<std::pair<QByteArray, QByteArray>> headers,
                                          QByteArray body, std::size_t pageCap);

private:
    // A request's description with the client's proxy and authorities as they are now.
    RequestDescription describe(const QByteArray& url,
                                std::vector<std::pair<QByteArray, QByteArray>> headers,
                                std::size_t pageCap) const;

    ProxySetting m_proxy;
    std::shared_ptr<const TrustedAuthorities> m_authorities;
    QByteArray m_systemAuthorities;
};

} // namespace vellinor
