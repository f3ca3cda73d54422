#include "registry/rdap_job.h"

#include "net/https_client.h"
#include "net/https_request.h"

#include <QUrl>

namespace vellinor::registry {

namespace {

QString reasonFor(const TransferOutcome& outcome)
{
    switch (outcome.error) {
    case TransferError::Tls:
    case TransferError::TlsHandshake:
    case TransferError::TlsVersion:
        return QStringLiteral("TLS refused (%1)").arg(outcome.detail);
    case TransferError::Redirect:
        return QString::fromUtf16(reasons::kTooManyRedirects);
    case TransferError::InsecureRedirect:
        return QString::fromUtf16(reasons::kInsecureRedirect);
    case TransferError::HostNotFound:
        return QStringLiteral("the registry's host is unknown (%1)").arg(outcome.detail);
    case TransferError::ConnectionRefused:
        return QStringLiteral("the registry refused the connection");
    case TransferError::ProxyUnreachable:
    case TransferError::ProxyRefused:
        return QStringLiteral("the proxy did not carry the request (%1)").arg(outcome.detail);
    case TransferError::PageCap:
        return QStringLiteral("the answer is larger than any RDAP answer");
    default:
        break;
    }
    return QStringLiteral("no complete answer from the registry (%1)").arg(outcome.detail);
}

} // namespace

RdapJob::RdapJob(RdapQuestion question, HttpsClient& client, QObject* parent)
    : SourceJob(parent)
    , m_question(std::move(question))
    , m_client(client)
{
    qRegisterMetaType<RdapReply>();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        RdapReply reply;
        reply.result.reason = QString::fromUtf16(reasons::kTimeOut);
        end(std::move(reply));
    });
}

RdapJob::~RdapJob()
{
    if (!m_done)
        stop();
}

void RdapJob::begin()
{
    m_request = m_client
                    .newRequest(m_question.url, {{"Accept", "application/rdap+json"}},
                                m_question.answerCap, m_question.maxRedirects)
                    .release();
    m_request->setParent(this);
    connect(m_request, &HttpsRequest::piece, this,
            [this](const QByteArray& bytes) { m_body.append(bytes); });
    connect(m_request, &HttpsRequest::ends, this, &RdapJob::onEnds);
    m_timer.start(m_question.timeoutMs);
    m_request->start();
}

void RdapJob::onEnds(const TransferOutcome& outcome)
{
    RdapReply reply;
    reply.answered =
        outcome.error == TransferError::None || outcome.error == TransferError::HttpStatus;
    if (!reply.answered) {
        reply.result.reason = reasonFor(outcome);
        end(std::move(reply));
        return;
    }
    reply.httpStatus = outcome.httpStatus;
    if (!outcome.retryAfter.isEmpty())
        reply.waitMs = retryAfterMs(outcome.retryAfter, QDateTime::currentDateTimeUtc());
    // A redirect to the address of another name answers about that name, whatever it says
    // (a 404 there says nothing of this one).
    if (!outcome.finalUrl.isEmpty()) {
        const QByteArray path =
            QUrl::fromEncoded(outcome.finalUrl).path(QUrl::FullyDecoded).toUtf8();
        if (!path.toLower().endsWith("/domain/" + m_question.aceDomain.toLatin1())) {
            reply.waitMs.reset();
            reply.result.source = QStringLiteral("rdap");
            reply.result.reason = QString::fromUtf16(reasons::kOtherName);
            end(std::move(reply));
            return;
        }
    }
    reply.result = verdictFromRdap(reply.httpStatus, m_body, m_question.aceDomain);
    reply.result.record.asked = QString::fromLatin1(
        outcome.finalUrl.isEmpty() ? m_question.url : QByteArray(outcome.finalUrl));
    end(std::move(reply));
}

void RdapJob::stop()
{
    m_done = true;
    m_timer.stop();
    if (m_request) {
        m_request->disconnect(this);
        m_request->abort();
        // Deleted from the event loop: its signal may be on the stack.
        m_request->setParent(nullptr);
        m_request->deleteLater();
        m_request = nullptr;
    }
}

void RdapJob::end(RdapReply reply)
{
    if (m_done)
        return;
    stop();
    over();
    emit ended(reply);
}

} // namespace vellinor::registry
