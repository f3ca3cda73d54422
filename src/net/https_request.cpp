// One GET over the program's libcurl engine.
#include "net/https_request.h"

#include "net/engine/curl_engine.h"

namespace vellinor {

class HttpsRequest::Receiver final : public TransferReceiver {
public:
    explicit Receiver(HttpsRequest& request)
        : m_request(request)
    {
    }

    void transferBegins() override { Q_EMIT m_request.begins(); }
    void transferPiece(const QByteArray& bytes) override { Q_EMIT m_request.piece(bytes); }
    void transferEnds(const TransferOutcome& outcome) override
    {
        m_request.m_transfer.reset();
        Q_EMIT m_request.ends(outcome);
    }

private:
    HttpsRequest& m_request;
};

HttpsRequest::HttpsRequest(RequestDescription description, QObject* parent)
    : QObject(parent)
    , m_description(std::move(description))
    , m_receiver(std::make_unique<Receiver>(*this))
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
    m_transfer = CurlEngine::instance().start(m_description, m_receiver.get());
}

void HttpsRequest::abort()
{
    if (!m_transfer)
        return;
    const std::shared_ptr<Transfer> transfer = std::exchange(m_transfer, {});
    if (CurlEngine* engine = CurlEngine::existing())
        engine->drop(transfer.get());
}

} // namespace vellinor
