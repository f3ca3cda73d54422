// One WHOIS question (port 43): one TCP connection, the name and CRLF, then the answer
// read until the server closes, bounded in bytes and in time, through the HTTP proxy's
// CONNECT when one is set. Runs on the event loop; host names are looked up with the
// program's own DNS client.
#pragma once

#include "registry/source_job.h"
#include "registry/verdict.h"
#include "registry/whois_servers.h"

#include "net/transfer.h"

#include <QByteArray>
#include <QPointer>
#include <QTimer>

#include <memory>

class QTcpSocket;

namespace vellinor::registry {

class DnsClient;
class DnsJob;
struct DnsAnswer;

struct WhoisQuestion {
    static constexpr qsizetype kAnswerCap = 256 * 1024;

    WhoisServer server;
    QString aceDomain;
    ProxySetting proxy;
    int timeoutMs = 10000;
    qsizetype answerCap = kAnswerCap;
};

class WhoisJob final : public SourceJob {
    Q_OBJECT
public:
    // Queue the job with a StartQueue keyed by serverKey(); resolver looks up host names.
    WhoisJob(WhoisQuestion question, DnsClient* resolver, QObject* parent = nullptr);
    ~WhoisJob() override;

    // Pacing key: the server's host and port.
    QString serverKey() const;

signals:
    // The verdict, or unknown with the reason the question failed.
    void finished(const vellinor::registry::RegistryResult& result);

private:
    void begin() override;
    void stop() override;
    void connectTo(const QString& host, quint16 port);
    void resolved(const DnsAnswer& answer, quint16 type, quint16 port);
    void connected();
    void readSome();
    void closed();
    void fail(const QString& reason);
    void end(RegistryResult result);

    WhoisQuestion m_question;
    QPointer<DnsClient> m_resolver;
    QPointer<DnsJob> m_lookup;
    QTimer m_timer;
    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_proxyReply; // the proxy's answer to CONNECT, until its blank line
    bool m_tunnelUp = false;
    QByteArray m_answer;
    bool m_done = false;
};

} // namespace vellinor::registry
