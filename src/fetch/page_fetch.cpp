// The fetch sequence and the handlers of its request's events.
#include "fetch/page_fetch.h"

#include "scrape/page_text.h"
#include "scrape/visible_text.h"

#include <QUrl>

namespace vellinor {

PageFetch::PageFetch(HttpsClient& client, StorefrontSettings settings, QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_settings(std::move(settings))
{
    qRegisterMetaType<FetchResult>();
    TmrTimeout.setInterval(kTimeoutMs);
    TmrTimeout.setSingleShot(true);
    connect(&TmrTimeout, &QTimer::timeout, this, &PageFetch::onTimeout);
}

PageFetch::~PageFetch()
{
    if (m_request)
        m_request->abort();
}

std::string_view errorKindName(FetchError kind)
{
    switch (kind) {
    case FetchError::None:
        return "none";
    case FetchError::Timeout:
        return "timeout";
    case FetchError::Refused:
        return "refused";
    case FetchError::HostNotFound:
        return "host_not_found";
    case FetchError::Tls:
        return "tls";
    case FetchError::Proxy:
        return "proxy";
    case FetchError::Redirect:
        return "redirect";
    case FetchError::CutShort:
        return "cut_short";
    case FetchError::Malformed:
        return "malformed";
    case FetchError::TooLarge:
        return "too_large";
    case FetchError::HttpStatus:
        return "http_status";
    case FetchError::BadAddress:
        return "bad_address";
    case FetchError::NoStorefront:
        return "no_storefront";
    case FetchError::NotAsked:
        return "not_asked";
    case FetchError::Other:
        break;
    }
    return "other";
}

namespace {

FetchError errorOf(const TransferOutcome& outcome, bool viaProxy)
{
    switch (outcome.error) {
    case TransferError::None:
        return FetchError::None;
    case TransferError::ConnectionRefused:
        return viaProxy ? FetchError::Proxy : FetchError::Refused;
    case TransferError::HostNotFound:
        return viaProxy ? FetchError::Proxy : FetchError::HostNotFound;
    case TransferError::Tls:
    case TransferError::TlsHandshake:
    case TransferError::TlsVersion:
        return FetchError::Tls;
    case TransferError::ProxyUnreachable:
    case TransferError::ProxyRefused:
        return FetchError::Proxy;
    case TransferError::Redirect:
    case TransferError::InsecureRedirect:
        return FetchError::Redirect;
    case TransferError::CutShort:
        return FetchError::CutShort;
    case TransferError::Malformed:
        return FetchError::Malformed;
    case TransferError::HeadersTooLarge:
    case TransferError::PageCap:
        return FetchError::TooLarge;
    case TransferError::HttpStatus:
        return FetchError::HttpStatus;
    case TransferError::Other:
        break;
    }
    return FetchError::Other;
}

} // namespace

void PageFetch::FindDomainName(const std::string& strDomainName)
{
    start(query1Address(m_settings, strDomainName));
}

void PageFetch::start(const std::string& address)
{
    if (bCapturing()) {
        Q_EMIT finished({FetchResult::Kind::Cancelled, {}}, strPageText);
        return;
    }
    m_proxy = m_client.proxy();
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https")) {
        fail("The address " + address + " is not a valid web address.", FetchError::BadAddress);
        return;
    }
    m_state = State::Waiting;
    m_request = m_client.newRequest(
        QByteArray::fromStdString(address),
        {{"Cookie", QByteArray::fromStdString(currencyCookie(m_settings, m_currencyCode))}},
        m_pageCap);
    connect(m_request.get(), &HttpsRequest::begins, this, &PageFetch::onBegins);
    connect(m_request.get(), &HttpsRequest::piece, this, &PageFetch::onPiece);
    connect(m_request.get(), &HttpsRequest::ends, this, &PageFetch::onEnds);
    // The same timer bounds the wait for a response to begin and, restarted when it
    // begins, the response itself.
    TmrTimeout.start();
    m_request->start();
}

void PageFetch::cancel()
{
    if (!bCapturing())
        return;
    finish({FetchResult::Kind::Cancelled, {}});
}

void PageFetch::onBegins()
{
    m_state = State::Downloading;
    TmrTimeout.start();
    strPageText.clear();
    emit answerBegins();
}

void PageFetch::onPiece(const QByteArray& piece)
{
    if (m_state != State::Downloading)
        return;
    ByteArrayToText(strPageText,
                    std::string_view(piece.constData(), static_cast<std::size_t>(piece.size())));
}

void PageFetch::onEnds(const TransferOutcome& outcome)
{
    const bool responseBegan = bDownloading();
    const FetchError error = errorOf(outcome, m_proxy.use);
    switch (outcome.error) {
    case TransferError::None:
        finish({FetchResult::Kind::Complete, {}, error});
        return;
    case TransferError::PageCap:
        finish({FetchResult::Kind::Partial,
                "The storefront sent a page larger than " +
                    std::to_string(m_pageCap / (1024 * 1024)) +
                    " MiB; only its beginning was read.",
                error});
        return;
    case TransferError::CutShort:
    case TransferError::HttpStatus:
    case TransferError::Malformed:
        if (responseBegan) {
            finish({FetchResult::Kind::Partial, describe(outcome), error});
            return;
        }
        if (outcome.error == TransferError::Malformed) {
            // Refused at its headers: a message whose framing contradicts itself is no answer.
            fail("The storefront " + m_settings.host +
                     " sent an answer whose framing contradicts itself (" +
                     outcome.detail.toStdString() + "); nothing of it was read.",
                 error);
            return;
        }
        if (outcome.error == TransferError::CutShort) {
            // Closed before any answer: nothing of this page arrived, so it is a failed get.
            fail("The storefront " + m_settings.host +
                     " closed the connection without answering. Try again later.",
                 error);
            return;
        }
        break;
    default:
        break;
    }
    fail(describe(outcome), error);
}

void PageFetch::onTimeout()
{
    if (!bCapturing())
        return;
    const int seconds = TmrTimeout.interval() / 1000;
    const std::string after = seconds > 0 ? std::to_string(seconds) + " seconds"
                                          : std::to_string(TmrTimeout.interval()) + " ms";
    if (bDownloading()) {
        finish({FetchResult::Kind::Partial,
                "The storefront stopped answering; the results show what arrived in the first " +
                    after + ".",
                FetchError::Timeout});
    } else if (m_proxy.use) {
        // The proxy may be the one that never answered; the person has to know it was used.
        fail("The storefront " + m_settings.host + " did not answer within " + after +
                 " through the proxy server " + m_proxy.name().toStdString() +
                 ". Check the proxy settings.",
             FetchError::Timeout);
    } else {
        fail("The storefront " + m_settings.host + " did not answer within " + after +
                 ". Check your connection and try again.",
             FetchError::Timeout);
    }
}

void PageFetch::fail(std::string message, FetchError error)
{
    // No answer: an earlier page must never be read as this one.
    strPageText.clear();
    finish({FetchResult::Kind::Failed, std::move(message), error});
}

void PageFetch::finish(FetchResult result)
{
    TmrTimeout.stop();
    if (m_request) {
        // Time-out, cap or cancel: the transfer stops; nothing more reaches the buffer.
        m_request->abort();
        m_request->disconnect(this);
        m_request.release()->deleteLater();
    }
    m_state = State::Idle;
    Q_EMIT finished(result, strPageText);
}

namespace {

// "host:port" of the address a redirect led to, shown safely; empty when none was followed.
std::string redirectedPeer(const TransferOutcome& outcome)
{
    if (outcome.finalUrl.isEmpty())
        return {};
    const QUrl url = QUrl::fromEncoded(outcome.finalUrl, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    QString peer = url.host(QUrl::EncodeUnicode);
    if (peer.contains(u':'))
        peer = u'[' + peer + u']';
    peer += u':' + QString::number(url.port(443));
    return withVisibleControls(peer.toStdString());
}

} // namespace

std::string PageFetch::describe(const TransferOutcome& outcome) const
{
    // After a redirect the connection was to the address it named: that one is the peer
    // the words are about.
    if (std::string words = describeAtRedirectedPeer(outcome); !words.empty())
        return words;
    return describeAtStorefront(outcome);
}

std::string PageFetch::describeAtRedirectedPeer(const TransferOutcome& outcome) const
{
    const std::string peer = redirectedPeer(outcome);
    if (peer.empty() || outcome.httpStatus != 0)
        return {};
    const std::string where = "The address " + peer + ", to which the storefront " +
                              m_settings.host + " redirected the request,";
    switch (outcome.error) {
    case TransferError::ConnectionRefused:
        if (!m_proxy.use)
            return where + " refused the connection.";
        break;
    case TransferError::HostNotFound:
        if (!m_proxy.use)
            return where + " could not be found.";
        break;
    case TransferError::Tls:
        return where + " could not prove its identity (its certificate was refused), so "
                       "nothing was read from it.";
    case TransferError::TlsVersion:
    case TransferError::TlsHandshake:
        return where + " could not set up a secure connection, so nothing was read from it.";
    default:
        break;
    }
    return {};
}

// Empty for an outcome that is no failure.
std::string PageFetch::describeAtStorefront(const TransferOutcome& outcome) const
{
    const std::string host = m_settings.host;
    const std::string proxy = m_proxy.name().toStdString();
    const bool viaProxy = m_proxy.use;
    switch (outcome.error) {
    case TransferError::None:
    case TransferError::PageCap:
        return {};
    case TransferError::ConnectionRefused:
        if (viaProxy)
            return "The proxy server " + proxy +
                   " refused the connection. Check the proxy settings.";
        return "The storefront " + host + " refused the connection. Try again later.";
    case TransferError::HostNotFound:
        // Through a proxy, the unknown name can be the proxy's own or the storefront's as
        // the proxy looked it up.
        if (viaProxy)
            return "The proxy server " + proxy + " or the storefront " + host +
                   " could not be found. Check the proxy settings.";
        return "The storefront " + host + " could not be found. Check your internet connection.";
    case TransferError::Tls:
        return "The storefront " + host +
               " could not prove its identity (its certificate was refused), so nothing was "
               "read from it.";
    case TransferError::TlsVersion:
        return "The storefront " + host +
               " offers only an old version of TLS (older than 1.2), which is not safe; "
               "nothing was read from it.";
    case TransferError::TlsHandshake:
        return "A secure connection to the storefront " + host +
               " could not be set up (the answer to the TLS greeting was missing or wrong), so "
               "nothing was read from it.";
    case TransferError::ProxyUnreachable:
        return "The proxy server " + proxy + " could not be reached. Check the proxy settings.";
    case TransferError::ProxyRefused:
        return "The proxy server " + proxy +
               " refused to connect to the storefront. Check the proxy settings.";
    case TransferError::Redirect:
        return "The storefront " + host +
               " sent the request elsewhere again and again (a redirect loop); it was not "
               "followed to its end.";
    case TransferError::InsecureRedirect:
        return "The storefront " + host +
               " redirected the request to an address that is not https (such as an "
               "unencrypted page); the redirect was refused.";
    case TransferError::CutShort:
        return "The connection to the storefront " + host +
               " broke off; the results may be incomplete.";
    case TransferError::Malformed:
        return "The storefront " + host + " sent a page that could not be read to its end (" +
               outcome.detail.toStdString() + "); the results may be incomplete.";
    case TransferError::HeadersTooLarge:
        return "The storefront " + host + " sent response headers larger than " +
               std::to_string(RequestDescription::kHeaderBound / 1024) +
               " KiB; the answer was refused.";
    case TransferError::HttpStatus:
        return "The storefront " + host + " answered with an error (HTTP status " +
               std::to_string(outcome.httpStatus) + "); the results may be incomplete.";
    case TransferError::Other:
        break;
    }
    if (viaProxy)
        return "The request through the proxy server " + proxy +
               " failed: " + outcome.detail.toStdString() + ". Check the proxy settings.";
    return "The request to the storefront " + host + " failed: " + outcome.detail.toStdString() +
           ".";
}

} // namespace vellinor
