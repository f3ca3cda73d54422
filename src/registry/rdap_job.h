// One RDAP question: a GET of a domain's address, its answer read whole (bounded), timed
// from when it really leaves, and ended with one signal. The checker's per-host queues
// decide when it starts.
#pragma once

#include "registry/source_job.h"
#include "registry/verdict.h"

#include "net/transfer.h"

#include <QByteArray>
#include <QTimer>

#include <optional>

namespace vellinor {
class HttpsClient;
class HttpsRequest;
} // namespace vellinor

namespace vellinor::registry {

struct RdapQuestion {
    QByteArray url; // the registry's base URL + "domain/" + the ACE name
    QString aceDomain;
    int timeoutMs = 10000;
    int maxRedirects = 5;
    std::size_t answerCap = 1024 * 1024;
};

// How an RDAP question ended, for the checker's pacing and its verdict.
struct RdapReply {
    bool answered = false;        // the registry gave a status (else: no answer, time-out)
    int httpStatus = 0;           // the final status, when answered
    std::optional<qint64> waitMs; // what its Retry-After asks, when it sent one
    RegistryResult result;        // the verdict of the answer, or unknown with the reason
};

class RdapJob final : public SourceJob {
    Q_OBJECT
public:
    RdapJob(RdapQuestion question, HttpsClient& client, QObject* parent = nullptr);
    ~RdapJob() override;
    // Asks now: the per-host queues have already given it its turn.
    void startNow() { begin(); }

signals:
    void ended(const vellinor::registry::RdapReply& reply);

private:
    void begin() override;
    void stop() override;
    void onEnds(const TransferOutcome& outcome);
    void end(RdapReply reply);

    RdapQuestion m_question;
    HttpsClient& m_client;
    HttpsRequest* m_request = nullptr;
    QByteArray m_body;
    QTimer m_timer;
    bool m_done = false;
};

} // namespace vellinor::registry

Q_DECLARE_METATYPE(vellinor::registry::RdapReply)
