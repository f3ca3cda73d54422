// A DNS stub client on the event loop: questions go over UDP (TCP when the answer is
// cut) to one server, the system's resolver from /etc/resolv.conf unless told another,
// at most eight at a time, each timed from when it is really sent. An answer is taken
// only from the server asked, with the question's id and the question itself.
#pragma once

#include "registry/source_job.h"
#include "registry/verdict.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class QTcpSocket;
class QUdpSocket;

namespace vellinor::registry {

namespace dns {
inline constexpr quint16 kA = 1;
inline constexpr quint16 kNs = 2;
inline constexpr quint16 kCname = 5;
inline constexpr quint16 kSoa = 6;
inline constexpr quint16 kPtr = 12;
inline constexpr quint16 kMx = 15;
inline constexpr quint16 kDname = 39;
inline constexpr quint16 kAaaa = 28;
} // namespace dns

enum class DnsStatus {
    Answer,        // the server answered the question (possibly with no records)
    NoSuchName,    // NXDOMAIN
    TimedOut,      // no answer in time
    ServerFailure, // SERVFAIL, or another error code
    Refused,       // REFUSED
    Unreadable,    // an answer to the question that could not be read
    Unreachable,   // the server could not be asked (no route, port closed)
};

struct DnsRecord {
    QString owner; // lower-case ACE, without the final dot
    quint16 type = 0;
    QString target;       // NS and CNAME: the name it points to
    QHostAddress address; // A and AAAA
};

struct DnsAnswer {
    DnsStatus status = DnsStatus::Unreadable;
    std::vector<DnsRecord> records;        // the answer section
    std::vector<DnsRecord> authority = {}; // the authority section's NS and SOA records
};

// What an NS answer shows of a name's delegation, read the same way wherever a registry's
// "not registered" is checked against DNS.
enum class Delegation {
    Shown,    // NS records owned by the name
    NotShown, // NXDOMAIN, or no such NS and the parent zone's SOA in the authority section
    NoAnswer, // no usable answer: time-out, failure, an answer that cannot be read
};
struct DelegationReading {
    Delegation delegation = Delegation::NoAnswer;
    QString problem; // for NoAnswer, in words: "DNS did not answer within 10 seconds"
};
DelegationReading readDelegation(const DnsAnswer& answer, const QString& aceDomain,
                                 int timeoutSeconds);

struct DnsServer {
    QHostAddress address;
    quint16 port = 53;
};

// The first nameserver of a resolv.conf text; the loopback resolver when it names none
// (as the system's resolver library does).
DnsServer dnsServerFromResolvConf(const QByteArray& text);
// The system's server, from /etc/resolv.conf.
DnsServer systemDnsServer();

// The question message for name (ACE) and type, with the given id; empty when the name
// cannot be written as DNS labels.
QByteArray dnsQuestion(quint16 id, const QString& aceName, quint16 type);
// The answer in message to that question; nothing when the message is not an answer to
// it (another id, another question, a question not a reply): such a message is ignored.
// *truncated is set when the server cut the answer to fit a datagram. Every name of every
// section is read: a compression pointer that loops or points forward, a record cut
// short, or more records than the client keeps make the answer Unreadable, never an
// answer without the records it could not read.
std::optional<DnsAnswer> readDnsAnswer(const QByteArray& message, quint16 id,
                                       const QString& aceName, quint16 type,
                                       bool* truncated = nullptr);

// The verdict of an NS answer about aceDomain: registered only for NS records owned by
// the name itself; DNS never shows that a name is free, so otherwise unknown with the
// reason the answer gives.
RegistryResult verdictFromDns(const DnsAnswer& answer, const QString& aceDomain,
                              int timeoutSeconds);

class DnsClient;

class DnsJob final : public SourceJob {
    Q_OBJECT
public:
    ~DnsJob() override;

signals:
    void answered(const vellinor::registry::DnsAnswer& answer);

private:
    friend class DnsClient;
    DnsJob(DnsServer server, QString name, quint16 type, int timeoutMs, QObject* parent);
    void begin() override;
    void stop() override;
    void readDatagrams();
    void askOverTcp();
    void readTcp();
    void end(DnsAnswer answer);

    DnsServer m_server;
    QString m_name;
    quint16 m_type;
    int m_timeoutMs;
    quint16 m_id = 0;
    QTimer m_timer;
    std::unique_ptr<QUdpSocket> m_udp;
    std::unique_ptr<QTcpSocket> m_tcp;
    QByteArray m_tcpBytes;
    bool m_done = false;
};

class DnsClient : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxInFlight = 8;
    static constexpr int kMaxTcpAnswerBytes = 65535 + 2;

    DnsClient(DnsServer server, int timeoutMs, QObject* parent = nullptr);

    // A question, queued; its answer comes by the job's answered() signal, once, unless
    // the job is aborted. The job is a child of parent (or of the client).
    DnsJob* ask(const QString& aceName, quint16 type, QObject* parent = nullptr);
    int timeoutMs() const { return m_timeoutMs; }

private:
    DnsServer m_server;
    int m_timeoutMs;
    StartQueue m_queue;
};

} // namespace vellinor::registry

Q_DECLARE_METATYPE(vellinor::registry::DnsAnswer)
