// The program's HTTPS client: the settings every storefront request is made with (the
// proxy, which applies from the next request, and the extra certificate authorities),
// and the factory of request objects.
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

    void setUseHttpProxy(bool use) { m_proxy.use = use; }
    bool useHttpProxy() const { return m_proxy.use; }
    void setProxyHost(const QString& host) { m_proxy.host = host; }
    QString proxyHost() const { return m_proxy.host; }
    void setProxyPort(int port) { m_proxy.port = port; }
    int proxyPort() const { return m_proxy.port; }
    const ProxySetting& proxy() const { return m_proxy; }
    // The authorities added to the system's, or nothing when none were.
    std::shared_ptr<const TrustedAuthorities> authorities() const { return m_authorities; }

    // A request for an absolute https address, with the client's proxy and authorities
    // as they are now; the caller starts it.
    std::unique_ptr<HttpsRequest> newRequest(const QByteArray& url,
                                             std::vector<std::pair<QByteArray, QByteArray>> headers,
                                             std::size_t pageCap);

signals:
    // Told of every request this client made, after the request's own receivers.
    void responseBegins();
    void responseEnds(const vellinor::TransferOutcome& outcome);

private:
    ProxySetting m_proxy;
    std::shared_ptr<const TrustedAuthorities> m_authorities;
};

} // namespace vellinor
