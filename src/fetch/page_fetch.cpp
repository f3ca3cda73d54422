// The fetch sequence and the handlers of the HTTPS client's events.
#include "page_fetch.h"

#include "page_text.h"

#include <QEventLoop>

namespace vellinor {

PageFetch::PageFetch(HttpsClient& client, StorefrontSettings settings, QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_settings(std::move(settings))
{
    TmrTimeout.setInterval(kTimeoutMs);
    TmrTimeout.setSingleShot(true);
    connect(&TmrTimeout, &QTimer::timeout, this, &PageFetch::onTimeout);
    connect(&m_client, &HttpsClient::responseBegins, this, &PageFetch::onResponseBegins);
    connect(&m_client, &HttpsClient::dataReceived, this, &PageFetch::onDataReceived);
    connect(&m_client, &HttpsClient::responseEnds, this, &PageFetch::onResponseEnds);
}

PageFetch::~PageFetch()
{
    cancel();
}

FetchResult PageFetch::FindDomainName(const std::string& strDomainName)
{
    return fetch(query1Address(m_settings, strDomainName));
}

FetchResult PageFetch::fetch(const std::string& address)
{
    if (bCapturing)
        return {FetchResult::Kind::Cancelled, {}};

    bCapturing = true;
    m_ended = false;
    m_cancelled = false;
    m_timedOut = false;
    bDownloading = false;
    m_result = {};
    m_client.setRequestCookie(QByteArray::fromStdString(currencyCookie(m_settings, m_currencyCode)));

    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid()) {
        bCapturing = false;
        fail("The address " + address + " is not a valid web address.");
        return m_result;
    }
    // The same timer bounds the wait for a response to begin and, restarted when it
    // begins, the response itself.
    TmrTimeout.start();
    m_requestOpen = true;
    m_client.get(url);

    QEventLoop wait;
    if (!m_ended && !m_cancelled && !m_timedOut) {
        m_wait = &wait;
        wait.exec();
        m_wait = nullptr;
    }

    TmrTimeout.stop();
    bCapturing = false;
    if (m_requestOpen) {
        // Time-out, cap or cancel: stop the transfer; nothing more reaches the buffer.
        m_client.abort();
    }

    if (m_cancelled)
        m_result = {FetchResult::Kind::Cancelled, {}};
    return m_result;
}

void PageFetch::cancel()
{
    if (!bCapturing)
        return;
    m_cancelled = true;
    if (m_wait)
        m_wait->quit();
}

void PageFetch::onResponseBegins()
{
    bDownloading = true;
    TmrTimeout.start();
    strPageText.clear();
}

void PageFetch::onDataReceived(const QByteArray& piece)
{
    if (!bCapturing || m_ended)
        return;
    const std::size_t room = m_pageCap - std::min(m_pageCap, strPageText.size());
    std::string_view bytes(piece.constData(), static_cast<std::size_t>(piece.size()));
    if (bytes.size() > room) {
        ByteArrayToText(strPageText, bytes.substr(0, room));
        m_result = {FetchResult::Kind::Partial,
                    "The storefront sent a page larger than " +
                        std::to_string(m_pageCap / (1024 * 1024)) +
                        " MiB; only its beginning was read."};
        m_ended = true;
        if (m_wait)
            m_wait->quit();
        return;
    }
    ByteArrayToText(strPageText, bytes);
}

void PageFetch::onResponseEnds(const TransferOutcome& outcome)
{
    const bool responseBegan = bDownloading;
    bDownloading = false;
    m_requestOpen = false;
    if (!bCapturing || m_ended)
        return; // a late end of a request the wait already gave up on
    m_ended = true;
    if (outcome.error == TransferError::Aborted && (m_cancelled || m_timedOut))
        return;
    switch (outcome.error) {
    case TransferError::None:
        m_result = {FetchResult::Kind::Complete, {}};
        break;
    case TransferError::CutShort:
    case TransferError::HttpStatus:
        if (responseBegan) {
            m_result = {FetchResult::Kind::Partial, describe(outcome)};
            break;
        }
        // Closed before any answer: nothing of this page arrived, so it is a failed get.
        fail("The storefront " + m_settings.host +
             " closed the connection without answering. Try again later.");
        break;
    default:
        fail(describe(outcome));
        break;
    }
    if (m_wait)
        m_wait->quit();
}

void PageFetch::onTimeout()
{
    // After the end (a dialog opened inside the wait can hold the fetch that long) the
    // page and its outcome are settled.
    if (!bCapturing || m_ended)
        return;
    m_timedOut = true;
    const int seconds = TmrTimeout.interval() / 1000;
    const std::string after =
        seconds > 0 ? std::to_string(seconds) + " seconds" : std::to_string(TmrTimeout.interval()) + " ms";
    if (bDownloading) {
        m_result = {FetchResult::Kind::Partial,
                    "The storefront stopped answering; the results show what arrived in the first " +
                        after + "."};
    } else if (m_client.useHttpProxy()) {
        // The proxy may be the one that never answered; the person has to know it was used.
        fail("The storefront " + m_settings.host + " did not answer within " + after +
             " through the proxy server " + proxyName() + ". Check the proxy settings.");
    } else {
        fail("The storefront " + m_settings.host + " did not answer within " + after +
             ". Check your connection and try again.");
    }
    if (m_wait)
        m_wait->quit();
}

void PageFetch::fail(std::string message)
{
    // No answer: an earlier page must never be read as this one.
    strPageText.clear();
    m_result = {FetchResult::Kind::Failed, std::move(message)};
}

std::string PageFetch::proxyName() const
{
    return m_client.proxyHost().toStdString() + ":" + std::to_string(m_client.proxyPort());
}

std::string PageFetch::describe(const TransferOutcome& outcome) const
{
    const std::string host = m_settings.host;
    const std::string proxy = proxyName();
    const bool viaProxy = m_client.useHttpProxy();
    switch (outcome.error) {
    case TransferError::None:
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
        return "The storefront " + host +
               " could not be found. Check your internet connection.";
    case TransferError::Tls:
        return "The storefront " + host +
               " could not prove its identity (its certificate was refused), so nothing was "
               "read from it.";
    case TransferError::ProxyUnreachable:
        return "The proxy server " + proxy +
               " could not be reached. Check the proxy settings.";
    case TransferError::ProxyRefused:
        return "The proxy server " + proxy +
               " refused to connect to the storefront. Check the proxy settings.";
    case TransferError::Redirect:
        return "The storefront " + host +
               " sent the request elsewhere in a way that is not followed (a redirect loop "
               "or a redirect to an unencrypted page).";
    case TransferError::CutShort:
        return "The connection to the storefront " + host +
               " broke off; the results may be incomplete.";
    case TransferError::HttpStatus:
        // The network layer also files an answer it could not unpack or parse here; its
        // status may well be 200, which is no error to tell.
        if (outcome.httpStatus < 400)
            return "The storefront " + host +
                   " sent a page that could not be read to its end; the results may be "
                   "incomplete.";
        return "The storefront " + host + " answered with an error (HTTP status " +
               std::to_string(outcome.httpStatus) + "); the results may be incomplete.";
    case TransferError::Aborted:
        return "The request to the storefront " + host + " was stopped.";
    case TransferError::Other:
        break;
    }
    if (viaProxy)
        return "The request through the proxy server " + proxy +
               " failed: " + outcome.detail.toStdString() + ". Check the proxy settings.";
    return "The request to the storefront " + host +
           " failed: " + outcome.detail.toStdString() + ".";
}

} // namespace vellinor
