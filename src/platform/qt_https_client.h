// HttpsClient over QNetworkAccessManager: strict TLS, no downgrade on redirect,
// explicit proxy (never the environment's), kept-alive connections between queries.
#pragma once

#include "https_client.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSslCertificate>

class QNetworkReply;

namespace vellinor {

class QtHttpsClient final : public HttpsClient {
    Q_OBJECT
public:
    explicit QtHttpsClient(QObject* parent = nullptr);
    ~QtHttpsClient() override;

    // Also trust the certificate authorities in this PEM file. False when it holds none.
    [[nodiscard]] bool addCaFile(const QString& pemPath);

    void setUseHttpProxy(bool use) override { m_useProxy = use; }
    bool useHttpProxy() const override { return m_useProxy; }
    void setProxyHost(const QString& host) override { m_proxyHost = host; }
    QString proxyHost() const override { return m_proxyHost; }
    void setProxyPort(int port) override { m_proxyPort = port; }
    int proxyPort() const override { return m_proxyPort; }
    void setRequestCookie(const QByteArray& cookie) override { m_cookie = cookie; }
    void get(const QUrl& url) override;
    void abort() override;

private:
    // The response begins once, at its headers or its first byte, whichever comes first.
    void beginOnce();
    // Hands on what the reply has buffered, as the next piece of the body.
    void deliver(QNetworkReply* reply);
    void finish(QNetworkReply* reply);

    QNetworkAccessManager m_manager;
    QPointer<QNetworkReply> m_reply;
    QList<QSslCertificate> m_extraCas;
    QByteArray m_cookie;
    QString m_proxyHost;
    int m_proxyPort = 3128;
    bool m_useProxy = false;
    bool m_begun = false;
};

} // namespace vellinor
