// HttpsClient over QNetworkAccessManager.
#include "qt_https_client.h"

#include "vellinor_config.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace vellinor {
namespace {

TransferError classify(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::NoError:
        return TransferError::None;
    case QNetworkReply::ConnectionRefusedError:
        return TransferError::ConnectionRefused;
    case QNetworkReply::HostNotFoundError:
        return TransferError::HostNotFound;
    case QNetworkReply::SslHandshakeFailedError:
        return TransferError::Tls;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyConnectionClosedError:
        return TransferError::ProxyUnreachable;
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return TransferError::ProxyRefused;
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return TransferError::Redirect;
    case QNetworkReply::RemoteHostClosedError:
        return TransferError::CutShort;
    case QNetworkReply::OperationCanceledError:
        return TransferError::Aborted;
    default:
        break;
    }
    if (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownServerError)
        return TransferError::HttpStatus;
    return TransferError::Other;
}

} // namespace

QtHttpsClient::QtHttpsClient(QObject* parent)
    : HttpsClient(parent)
{
    // Redirects are followed, but never from https down to http.
    m_manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QtHttpsClient::~QtHttpsClient()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        delete m_reply;
    }
}

bool QtHttpsClient::addCaFile(const QString& pemPath)
{
    const auto cas = QSslCertificate::fromPath(pemPath, QSsl::Pem);
    if (cas.isEmpty())
        return false;
    m_extraCas += cas;
    return true;
}

void QtHttpsClient::get(const QUrl& url)
{
    abort();

    QNetworkProxy proxy(QNetworkProxy::NoProxy);
    if (m_useProxy)
        proxy = QNetworkProxy(QNetworkProxy::HttpProxy, m_proxyHost,
                              static_cast<quint16>(m_proxyPort));
    m_manager.setProxy(proxy);

    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    if (!m_extraCas.isEmpty())
        tls.addCaCertificates(m_extraCas);
    request.setSslConfiguration(tls);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QByteArrayLiteral("Vellinor/" VELLINOR_VERSION));
    request.setRawHeader("Cookie", m_cookie);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    m_begun = false;
    QNetworkReply* reply = m_manager.get(request);
    m_reply = reply;

    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (m_begun)
            return;
        // The headers of a redirect are not the answer; the redirected request's are.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400 &&
            reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
            return;
        beginOnce();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        beginOnce();
        deliver(reply);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
}

void QtHttpsClient::beginOnce()
{
    if (m_begun)
        return;
    m_begun = true;
    Q_EMIT responseBegins();
}

void QtHttpsClient::deliver(QNetworkReply* reply)
{
    // An aborted reply is closed: reading it would only draw a warning, and nothing of
    // it is wanted any more.
    if (!reply->isOpen())
        return;
    const QByteArray piece = reply->readAll();
    if (piece.isEmpty())
        return;
    beginOnce();
    Q_EMIT dataReceived(piece);
}

void QtHttpsClient::finish(QNetworkReply* reply)
{
    if (reply != m_reply)
        return;
    // Whatever is still buffered belongs to the body.
    deliver(reply);
    TransferOutcome outcome;
    outcome.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    outcome.error = classify(reply->error());
    outcome.detail = reply->errorString();
    if (outcome.error == TransferError::None && outcome.httpStatus >= 400)
        outcome.error = TransferError::HttpStatus;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    Q_EMIT responseEnds(outcome);
}

void QtHttpsClient::abort()
{
    if (m_reply)
        m_reply->abort(); // emits finished(), which reports Aborted
}

} // namespace vellinor
