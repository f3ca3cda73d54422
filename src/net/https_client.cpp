// The program's HTTPS client.
#include "net/https_client.h"

#include "net/engine/curl_engine.h"

#include <QFile>

#include <array>

namespace vellinor {
namespace {

// What each keeper asked to keep, for the one engine of the program.
std::array<int, 2> g_kept{};

} // namespace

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

void HttpsClient::setSystemAuthorities(const QString& pemPath)
{
    m_systemAuthorities = QFile::encodeName(pemPath);
}

void HttpsClient::keepConnections(Keeper keeper, int count)
{
    g_kept[std::size_t(keeper)] = std::max(0, count);
    CurlEngine::instance().setKeptConnections(g_kept[0] + g_kept[1]);
}

void HttpsClient::setMaxHostConnections(int count)
{
    CurlEngine::instance().setMaxHostConnections(count);
}

RequestDescription HttpsClient::describe(const QByteArray& url,
                                         std::vector<std::pair<QByteArray, QByteArray>> headers,
                                         std::size_t pageCap) const
{
    RequestDescription description;
    description.url = url;
    description.headers = std::move(headers);
    description.proxy = m_proxy;
    description.authorities = m_authorities;
    description.systemAuthorities = m_systemAuthorities;
    description.pageCap = pageCap;
    return description;
}

std::unique_ptr<HttpsRequest>
HttpsClient::newRequest(const QByteArray& url,
                        std::vector<std::pair<QByteArray, QByteArray>> headers, std::size_t pageCap,
                        int maxRedirects)
{
    RequestDescription description = describe(url, std::move(headers), pageCap);
    description.maxRedirects = maxRedirects;
    return std::unique_ptr<HttpsRequest>(new HttpsRequest(std::move(description)));
}

std::unique_ptr<HttpsRequest>
HttpsClient::newPost(const QByteArray& url, std::vector<std::pair<QByteArray, QByteArray>> headers,
                     QByteArray body, std::size_t pageCap)
{
    RequestDescription description = describe(url, std::move(headers), pageCap);
    description.maxRedirects = 0;
    description.post = true;
    description.postBody = std::move(body);
    return std::unique_ptr<HttpsRequest>(new HttpsRequest(std::move(description)));
}

} // namespace vellinor
