// One GET over the program's libcurl engine.
#include "net/https_request.h"

#include "net/curl_engine.h"
#include "net/https_client.h"

namespace vellinor {

HttpsRequest::HttpsRequest(RequestDescription description, QObject* parent)
    : QObject(parent)
    , m_description(std::move(description))
{
}

HttpsRequest::~HttpsRequest()
{
    abort();
}

void HttpsRequest::start()
{
    if (m_started)
        return;
    m_started = true;
    m_transfer = std::make_shared<Transfer>();
    m_transfer->owner = this;
    m_transfer->description = m_description;
    CurlEngine::instance().start(m_transfer);
}

void HttpsRequest::abort()
{
    if (!m_transfer)
        return;
    const std::shared_ptr<Transfer> transfer = std::exchange(m_transfer, {});
    if (CurlEngine* engine = CurlEngine::existing())
        engine->drop(transfer.get());
}

void HttpsRequest::handOnBegin()
{
    const QPointer<HttpsClient> observer = m_observer;
    Q_EMIT begins();
    if (observer)
        Q_EMIT observer->responseBegins();
}

void HttpsRequest::handOnPiece(const QByteArray& bytes)
{
    Q_EMIT piece(bytes);
}

void HttpsRequest::handOnEnd(const TransferOutcome& outcome)
{
    m_transfer.reset();
    const QPointer<HttpsClient> observer = m_observer;
    Q_EMIT ends(outcome);
    if (observer)
        Q_EMIT observer->responseEnds(outcome);
}

} // namespace vellinor
