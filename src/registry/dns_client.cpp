#include "registry/dns_client.h"

#include <QFile>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUdpSocket>

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>

namespace vellinor::registry {

namespace {

constexpr int kMaxPointerJumps = 64;
constexpr int kMaxRecords = 256;

quint16 u16(const QByteArray& m, qsizetype at)
{
    return quint16(quint8(m[at]) << 8 | quint8(m[at + 1]));
}

// A name at `at`, following compression pointers (each strictly backwards, so it
// ends); bytes that are not name characters, a dot inside a label included, are written
// escaped so they never compare equal to a plain name. *next: just past the name as it
// stands at `at`. False when the name runs off the message or grows too long.
bool readName(const QByteArray& m, qsizetype at, QString* name, qsizetype* next,
              qsizetype size = -1)
{
    if (size < 0)
        size = m.size();
    QString out;
    qsizetype pos = at;
    qsizetype limit = at; // a pointer must point before the label that holds it
    bool jumped = false;
    int jumps = 0;
    int length = 0;
    for (;;) {
        if (pos >= size)
            return false;
        const quint8 len = quint8(m[pos]);
        if (len == 0) {
            if (!jumped)
                *next = pos + 1;
            break;
        }
        if ((len & 0xc0) == 0xc0) {
            if (pos + 1 >= size || ++jumps > kMaxPointerJumps)
                return false;
            const qsizetype target = qsizetype(len & 0x3f) << 8 | quint8(m[pos + 1]);
            if (!jumped)
                *next = pos + 2;
            jumped = true;
            if (target >= limit)
                return false;
            pos = target;
            limit = target;
            continue;
        }
        if ((len & 0xc0) != 0 || pos + 1 + len > size)
            return false;
        length += len + 1;
        if (length > 255)
            return false;
        if (!out.isEmpty())
            out += u'.';
        for (int i = 0; i < len; ++i) {
            const char c = m[pos + 1 + i];
            const char lower = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
            if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') || lower == '-' ||
                lower == '_')
                out += QLatin1Char(lower);
            else
                out += QStringLiteral("\\%1").arg(int(quint8(c)), 3, 10, QLatin1Char('0'));
        }
        pos += 1 + len;
    }
    *name = out;
    return true;
}

} // namespace

DnsServer dnsServerFromResolvConf(const QByteArray& text)
{
    for (const QByteArray& rawLine : text.split('\n')) {
        const QByteArray line = rawLine.simplified();
        if (!line.startsWith("nameserver "))
            continue;
        QByteArray address = line.mid(11);
        const qsizetype space = address.indexOf(' ');
        if (space >= 0)
            address.truncate(space);
        // A scoped IPv6 address ("fe80::1%eth0") keeps its scope.
        const QHostAddress parsed(QString::fromLatin1(address));
        if (!parsed.isNull())
            return DnsServer{parsed, 53};
    }
    return DnsServer{QHostAddress::LocalHost, 53};
}

DnsServer systemDnsServer()
{
    QFile file(QStringLiteral("/etc/resolv.conf"));
    if (!file.open(QIODevice::ReadOnly))
        return dnsServerFromResolvConf({});
    return dnsServerFromResolvConf(file.read(64 * 1024));
}

QByteArray dnsQuestion(quint16 id, const QString& aceName, quint16 type)
{
    QByteArray m;
    m.append(char(id >> 8)).append(char(id & 0xff));
    m.append("\x01\x00", 2); // a query, recursion desired
    m.append("\x00\x01\x00\x00\x00\x00\x00\x00", 8);
    const QByteArray name = aceName.toLatin1();
    if (name.isEmpty() || name.size() > 253)
        return {};
    for (const QByteArray& label : name.split('.')) {
        if (label.isEmpty() || label.size() > 63)
            return {};
        m.append(char(label.size())).append(label);
    }
    m.append('\0');
    m.append(char(type >> 8)).append(char(type & 0xff));
    m.append("\x00\x01", 2); // IN
    return m;
}

namespace {

DnsStatus statusOfCode(int rcode)
{
    switch (rcode) {
    case 0:
        return DnsStatus::Answer;
    case 3:
        return DnsStatus::NoSuchName;
    case 5:
        return DnsStatus::Refused;
    default:
        break;
    }
    return DnsStatus::ServerFailure;
}

// The data of a record of a type that holds names, read whole: false when a name in it
// cannot be read or the names do not fill the data exactly.
bool readRecordData(const QByteArray& m, qsizetype data, qsizetype end, DnsRecord* record)
{
    qsizetype after = 0;
    QString ignored;
    switch (record->type) {
    case dns::kNs:
    case dns::kCname:
    case dns::kPtr:
    case dns::kDname:
        return readName(m, data, &record->target, &after, end) && after == end;
    case dns::kMx:
        return end - data >= 3 && readName(m, data + 2, &ignored, &after, end) && after == end;
    case dns::kSoa:
        return readName(m, data, &record->target, &after, end) &&
               readName(m, after, &ignored, &after, end) && after + 20 == end;
    case dns::kA:
        if (end - data != 4)
            return false;
        record->address = QHostAddress(quint32(quint8(m[data]) << 24 | quint8(m[data + 1]) << 16 |
                                               quint8(m[data + 2]) << 8 | quint8(m[data + 3])));
        return true;
    case dns::kAaaa: {
        if (end - data != 16)
            return false;
        Q_IPV6ADDR bytes;
        for (int b = 0; b < 16; ++b)
            bytes[b] = quint8(m[data + b]);
        record->address = QHostAddress(bytes);
        return true;
    }
    default:
        break;
    }
    return true; // a type whose data is not read
}

// One resource record at *at, which moves past it; false when it cannot be read.
bool readRecord(const QByteArray& m, qsizetype* at, DnsRecord* record, bool* internet)
{
    if (!readName(m, *at, &record->owner, at) || *at + 10 > m.size())
        return false;
    record->type = u16(m, *at);
    *internet = u16(m, *at + 2) == 1;
    const qsizetype data = *at + 10;
    const qsizetype end = data + u16(m, *at + 8);
    if (end > m.size() || !readRecordData(m, data, end, record))
        return false;
    *at = end;
    return true;
}

bool keptInAnswer(quint16 type)
{
    return type == dns::kNs || type == dns::kCname || type == dns::kA || type == dns::kAaaa;
}

} // namespace

std::optional<DnsAnswer> readDnsAnswer(const QByteArray& m, quint16 id, const QString& aceName,
                                       quint16 type, bool* truncated)
{
    if (m.size() < 12 || u16(m, 0) != id || !(quint8(m[2]) & 0x80))
        return std::nullopt;
    const quint16 questions = u16(m, 4);
    if (questions != 1)
        return std::nullopt;
    QString asked;
    qsizetype at = 12;
    if (!readName(m, at, &asked, &at) || at + 4 > m.size())
        return std::nullopt;
    if (asked != aceName.toLower() || u16(m, at) != type || u16(m, at + 2) != 1)
        return std::nullopt;
    at += 4;

    if (truncated)
        *truncated = quint8(m[2]) & 0x02;
    DnsAnswer answer;
    const DnsAnswer unreadable{DnsStatus::Unreadable, {}, {}};
    const int counts[3] = {u16(m, 6), u16(m, 8), u16(m, 10)};
    // Past the cap the records the client would leave out could be the ones that matter.
    if (counts[0] + counts[1] + counts[2] > kMaxRecords)
        return unreadable;
    for (int section = 0; section < 3; ++section) {
        for (int i = 0; i < counts[section]; ++i) {
            DnsRecord record;
            bool internet = false;
            if (!readRecord(m, &at, &record, &internet))
                return unreadable;
            if (!internet)
                continue;
            if (section == 0 && keptInAnswer(record.type))
                answer.records.push_back(std::move(record));
            else if (section == 1 && (record.type == dns::kNs || record.type == dns::kSoa))
                answer.authority.push_back(std::move(record));
        }
    }
    answer.status = statusOfCode(quint8(m[3]) & 0x0f);
    if (answer.status != DnsStatus::Answer) {
        answer.records.clear();
        answer.authority.clear();
    }
    return answer;
}

DelegationReading readDelegation(const DnsAnswer& answer, const QString& aceDomain,
                                 int timeoutSeconds)
{
    const QString owner = aceDomain.toLower();
    switch (answer.status) {
    case DnsStatus::Answer: {
        const auto owns = [&](const DnsRecord& record) {
            return record.owner == owner && (record.type == dns::kNs || record.type == dns::kCname);
        };
        if (std::any_of(answer.records.begin(), answer.records.end(), owns) ||
            std::any_of(answer.authority.begin(), answer.authority.end(), owns))
            return {Delegation::Shown, {}};
        // No data for the name, told by the zone above it.
        for (const DnsRecord& record : answer.authority)
            if (record.type == dns::kSoa && !record.owner.isEmpty() &&
                owner.endsWith(u'.' + record.owner))
                return {Delegation::NotShown, {}};
        return {Delegation::NoAnswer,
                QStringLiteral("the DNS answer shows neither a delegation nor the zone above")};
    }
    case DnsStatus::NoSuchName:
        return {Delegation::NotShown, {}};
    case DnsStatus::TimedOut:
        return {Delegation::NoAnswer,
                QStringLiteral("DNS did not answer within %1 seconds").arg(timeoutSeconds)};
    case DnsStatus::ServerFailure:
        return {Delegation::NoAnswer, QStringLiteral("the DNS server failed to answer")};
    case DnsStatus::Refused:
        return {Delegation::NoAnswer, QStringLiteral("the DNS server refused the question")};
    case DnsStatus::Unreadable:
        break;
    case DnsStatus::Unreachable:
        return {Delegation::NoAnswer, QStringLiteral("the DNS server could not be reached")};
    }
    return {Delegation::NoAnswer, QStringLiteral("the DNS answer could not be read")};
}

RegistryResult verdictFromDns(const DnsAnswer& answer, const QString& aceDomain, int timeoutSeconds)
{
    RegistryResult result;
    const QString owner = aceDomain.toLower();
    switch (answer.status) {
    case DnsStatus::Answer:
        for (const DnsRecord& record : answer.records) {
            if (record.type == dns::kNs && record.owner == owner) {
                result.verdict = Verdict::Registered;
                result.source = QStringLiteral("dns");
                return result;
            }
        }
        [[fallthrough]];
    case DnsStatus::NoSuchName:
        result.reason = QString::fromUtf16(reasons::kNoServiceNoDelegation);
        break;
    case DnsStatus::TimedOut:
        result.reason = QStringLiteral("no RDAP service; DNS did not answer within %1 seconds")
                            .arg(timeoutSeconds);
        break;
    case DnsStatus::ServerFailure:
        result.reason = QStringLiteral("no RDAP service; the DNS server failed to answer");
        break;
    case DnsStatus::Refused:
        result.reason = QStringLiteral("no RDAP service; the DNS server refused the question");
        break;
    case DnsStatus::Unreadable:
        result.reason = QStringLiteral("no RDAP service; the DNS answer could not be read");
        break;
    case DnsStatus::Unreachable:
        result.reason = QStringLiteral("no RDAP service; the DNS server could not be reached");
        break;
    }
    return result;
}

DnsJob::DnsJob(DnsServer server, QString name, quint16 type, int timeoutMs, QObject* parent)
    : SourceJob(parent)
    , m_server(std::move(server))
    , m_name(std::move(name))
    , m_type(type)
    , m_timeoutMs(timeoutMs)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        end(DnsAnswer{DnsStatus::TimedOut, {}, {}});
    });
}

DnsJob::~DnsJob() = default;

void DnsJob::begin()
{
    m_timer.start(m_timeoutMs);
    m_id = quint16(QRandomGenerator::system()->generate());
    const QByteArray question = dnsQuestion(m_id, m_name, m_type);
    if (question.isEmpty()) {
        QTimer::singleShot(0, this, [this] { end(DnsAnswer{DnsStatus::Unreadable, {}, {}}); });
        return;
    }
    m_udp = std::make_unique<QUdpSocket>();
    const bool v6 = m_server.address.protocol() == QAbstractSocket::IPv6Protocol;
    // A socket of its own on a random port, connected to the server: the system then
    // hands it only datagrams from that server.
    m_udp->bind(v6 ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4, 0);
    m_udp->connectToHost(m_server.address, m_server.port);
    connect(m_udp.get(), &QUdpSocket::readyRead, this, &DnsJob::readDatagrams);
    connect(m_udp.get(), &QUdpSocket::errorOccurred, this, [this] {
        // A port that nobody listens on answers with ICMP; wait for the time-out on other
        // errors, as a lost datagram would.
        if (m_udp && m_udp->error() == QAbstractSocket::ConnectionRefusedError)
            end(DnsAnswer{DnsStatus::Unreachable, {}, {}});
    });
    m_udp->write(question);
}

void DnsJob::readDatagrams()
{
    if (m_udp) {
        // The system's word that the server's port is closed (ICMP) wakes the socket with
        // no datagram, and Qt does not tell it as an error: look before Qt does.
        char byte = 0;
        if (::recv(int(m_udp->socketDescriptor()), &byte, 1, MSG_DONTWAIT | MSG_PEEK) < 0 &&
            errno == ECONNREFUSED) {
            end(DnsAnswer{DnsStatus::Unreachable, {}, {}});
            return;
        }
    }
    while (m_udp && m_udp->hasPendingDatagrams()) {
        QByteArray datagram(qMax<qint64>(m_udp->pendingDatagramSize(), 0), Qt::Uninitialized);
        const qint64 size = m_udp->readDatagram(datagram.data(), datagram.size());
        if (size < 0)
            break;
        datagram.truncate(size);
        bool truncated = false;
        std::optional<DnsAnswer> answer = readDnsAnswer(datagram, m_id, m_name, m_type, &truncated);
        if (!answer)
            continue; // not the answer to this question
        if (truncated) {
            askOverTcp();
            return;
        }
        end(std::move(*answer));
        return;
    }
}

void DnsJob::askOverTcp()
{
    m_udp.reset();
    m_tcp = std::make_unique<QTcpSocket>();
    m_tcp->setProxy(QNetworkProxy::NoProxy);
    connect(m_tcp.get(), &QTcpSocket::connected, this, [this] {
        const QByteArray question = dnsQuestion(m_id, m_name, m_type);
        QByteArray framed;
        framed.append(char(question.size() >> 8)).append(char(question.size() & 0xff));
        m_tcp->write(framed + question);
    });
    connect(m_tcp.get(), &QTcpSocket::readyRead, this, &DnsJob::readTcp);
    connect(m_tcp.get(), &QTcpSocket::errorOccurred, this, [this] {
        if (!m_done)
            end(DnsAnswer{
                m_tcpBytes.isEmpty() ? DnsStatus::Unreachable : DnsStatus::Unreadable, {}, {}});
    });
    m_tcp->connectToHost(m_server.address, m_server.port);
}

void DnsJob::readTcp()
{
    m_tcpBytes += m_tcp->read(DnsClient::kMaxTcpAnswerBytes - m_tcpBytes.size());
    if (m_tcpBytes.size() < 2)
        return;
    const int length = u16(m_tcpBytes, 0);
    if (m_tcpBytes.size() < 2 + length)
        return;
    std::optional<DnsAnswer> answer =
        readDnsAnswer(m_tcpBytes.mid(2, length), m_id, m_name, m_type, nullptr);
    end(answer ? std::move(*answer) : DnsAnswer{DnsStatus::Unreadable, {}, {}});
}

void DnsJob::stop()
{
    m_done = true;
    m_timer.stop();
    if (m_udp)
        m_udp->disconnect(this);
    if (m_tcp)
        m_tcp->disconnect(this);
    // Sockets are closed from the event loop: a signal of theirs may be on the stack.
    if (m_udp)
        m_udp.release()->deleteLater();
    if (m_tcp)
        m_tcp.release()->deleteLater();
}

void DnsJob::end(DnsAnswer answer)
{
    if (m_done)
        return;
    stop();
    over();
    emit answered(answer);
}

DnsClient::DnsClient(DnsServer server, int timeoutMs, QObject* parent)
    : QObject(parent)
    , m_server(std::move(server))
    , m_timeoutMs(timeoutMs)
    , m_queue(kMaxInFlight, kMaxInFlight, 0, 0)
{
    qRegisterMetaType<DnsAnswer>();
}

DnsJob* DnsClient::ask(const QString& aceName, quint16 type, QObject* parent)
{
    auto* job = new DnsJob(m_server, aceName, type, m_timeoutMs, parent ? parent : this);
    m_queue.enqueue(QStringLiteral("dns"), job);
    return job;
}

} // namespace vellinor::registry
