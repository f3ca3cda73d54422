// The program's HTTPS client.
#include "net/https_client.h"

namespace vellinor {
QString ProxySetting::name() const
{
    const QString shown = host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['))
                              ? QLatin1Char('[') + host + QLatin1Char(']')
                              : host;
    return shown + QLatin1Char(':') + QString::number(port);
}

HttpsClient::HttpsClient(QObject* parent)
    : QObject(parent)
{
}

HttpsClient::~HttpsClient() = default;

bool HttpsClient::addCaFile(const QString& pemPath, QString* error)
{
    const auto read = TrustedAuthorities::fromPemFile(pemPath, error);
    if (!read)
        return false;
    m_authorities = m_authorities ? m_authorities->with(*read) : read;
    return true;
}

std::unique_ptr<HttpsRequest>
HttpsClient::newRequest(const QByteArray& url,
                        std::vector<std::pair<QByteArray, QByteArray>> headers, std::size_t pageCap)
{
    RequestDescription description;
    description.url = url;
    description.headers = std::move(headers);
    description.proxy = m_proxy;
    description.authorities = m_authorities;
    description.pageCap = pageCap;
    auto request = std::make_unique<HttpsRequest>(std::move(description));
    request->setObserver(this);
    return request;
}

} // namespace vellinor
