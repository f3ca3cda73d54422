#include "registry/local_dns.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

namespace vellinor::registry {

LocalDns::LocalDns(QHostAddress address, quint16 port)
    : m_address(std::move(address))
    , m_port(port)
{
}

LocalDns::~LocalDns() = default;

bool LocalDns::start()
{
    m_socket = std::make_unique<QUdpSocket>();
    if (!m_socket->bind(m_address, m_port)) {
        m_socket.reset();
        return false;
    }
    m_port = m_socket->localPort();
    QObject::connect(m_socket.get(), &QUdpSocket::readyRead, m_socket.get(), [this] { answer(); });
    return true;
}

QByteArray LocalDns::replyOf(Reply kind, const QByteArray& query, const QByteArray& question)
{
    QByteArray reply = query.left(2);
    const QByteArray server("\x03ns1\x08registry\x04test\x00", 19);
    auto record = [&](const QByteArray& owner, char type, const QByteArray& data) {
        reply.append(owner);
        reply.append("\x00", 1).append(type).append("\x00\x01", 2);
        reply.append("\x00\x00\x0e\x10", 4);
        reply.append(char(data.size() >> 8)).append(char(data.size() & 0xff));
        reply.append(data);
    };
    switch (kind) {
    case Reply::Silent:
        return {};
    case Reply::ServerFailure:
    case Reply::Refused:
        reply.append(char(0x81)).append(char(kind == Reply::Refused ? 0x85 : 0x82));
        reply.append("\x00\x01\x00\x00\x00\x00\x00\x00", 8);
        reply.append(question);
        return reply;
    case Reply::Garbage:
        reply.append(char(0x81)).append(char(0x80));
        reply.append("\x00\x01\x00\x05\x00\x00\x00\x00", 8);
        reply.append(question);
        reply.append("\xc0\xff\x00", 3); // a pointer past the end
        return reply;
    case Reply::OtherOwner:
        reply.append(char(0x81)).append(char(0x80));
        reply.append("\x00\x01\x00\x01\x00\x00\x00\x00", 8);
        reply.append(question);
        record(QByteArray("\x05other\x04test\x00", 12), 2, server);
        return reply;
    case Reply::PointerLoop:
    case Reply::ForwardPointer:
    case Reply::PastCap:
    case Reply::NoDataSoa:
    case Reply::NoDataBare:
        return malformedReply(kind, query, question);
    case Reply::Cname: {
        reply.append(char(0x81)).append(char(0x80));
        reply.append("\x00\x01\x00\x02\x00\x00\x00\x00", 8);
        reply.append(question);
        const QByteArray target("\x09"
                                "delegated\x06nordap\x00",
                                18);
        record("\xc0\x0c", 5, target);
        record(target, 2, server);
        return reply;
    }
    }
    return {};
}

QByteArray LocalDns::malformedReply(Reply kind, const QByteArray& query, const QByteArray& question)
{
    QByteArray reply = query.left(2);
    reply.append(char(0x81)).append(char(0x80));
    const int answers = kind == Reply::PastCap ? 257 : kind == Reply::NoDataSoa ? 0 : 1;
    const int authority = kind == Reply::NoDataSoa ? 1 : 0;
    reply.append("\x00\x01", 2);
    reply.append(char(answers >> 8)).append(char(answers & 0xff));
    reply.append(char(authority >> 8)).append(char(authority & 0xff));
    reply.append("\x00\x00", 2);
    reply.append(question);
    auto header = [&reply](const QByteArray& owner, char type, int length) {
        reply.append(owner);
        reply.append("\x00", 1).append(type).append("\x00\x01", 2);
        reply.append("\x00\x00\x0e\x10", 4);
        reply.append(char(length >> 8)).append(char(length & 0xff));
    };
    switch (kind) {
    case Reply::PointerLoop: {
        header("\xc0\x0c", 2, 2);
        const int at = int(reply.size()); // the target points at itself
        reply.append(char(0xc0 | (at >> 8))).append(char(at & 0xff));
        break;
    }
    case Reply::ForwardPointer: {
        header("\xc0\x0c", 2, 2);
        const int at = int(reply.size()) + 2; // just past the record
        reply.append(char(0xc0 | (at >> 8))).append(char(at & 0xff));
        reply.append("\x03ns1\x00", 5);
        break;
    }
    case Reply::PastCap:
        for (int i = 0; i < 256; ++i) {
            header("\xc0\x0c", 1, 4);
            reply.append("\x7f\x00\x00", 3).append(char(i));
        }
        header("\xc0\x0c", 2, 19);
        reply.append("\x03ns1\x08registry\x04test\x00", 19);
        break;
    case Reply::NoDataSoa: {
        // The zone above: the question's name past its first label.
        const int parent = 12 + 1 + quint8(question[0]);
        QByteArray zone;
        zone.append(char(0xc0 | (parent >> 8))).append(char(parent & 0xff));
        const QByteArray soa = QByteArray("\x03ns1\x08registry\x04test\x00", 19) +
                               QByteArray("\x04host\xc0", 6) + QByteArray(1, char(parent)) +
                               QByteArray(20, '\x01');
        header(zone, 6, int(soa.size()));
        reply.append(soa);
        break;
    }
    case Reply::NoDataBare:
        // A record of another type and no SOA: nothing about the delegation.
        header("\xc0\x0c", 16, 3);
        reply.append("\x02hi", 3);
        break;
    default:
        break;
    }
    return reply;
}

void LocalDns::answer()
{
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram(512);
        const QByteArray query = datagram.data();
        if (query.size() < 12)
            continue;
        ++m_questions;
        // The question: labels up to the root, then type and class.
        qsizetype at = 12;
        QStringList labels;
        while (at < query.size() && quint8(query[at]) != 0 && quint8(query[at]) < 64) {
            const int length = quint8(query[at]);
            labels.append(QString::fromLatin1(query.mid(at + 1, length)).toLower());
            at += 1 + length;
        }
        if (at + 5 > query.size())
            continue;
        const QByteArray question = query.mid(12, at + 5 - 12);
        const quint16 type = quint16(quint8(query[at + 1]) << 8 | quint8(query[at + 2]));
        const QString name = labels.join(u'.');
        const bool delegated =
            type == 2 && (m_delegated.contains(name) ||
                          (labels.size() == 2 && m_delegatedExtensions.contains(labels.back())));
        if (m_replies.contains(name)) {
            const QByteArray reply =
                replyOf(m_replies.value(name), query, query.mid(12, at + 5 - 12));
            if (!reply.isEmpty())
                m_socket->writeDatagram(reply, datagram.senderAddress(),
                                        quint16(datagram.senderPort()));
            continue;
        }

        QByteArray reply;
        reply.append(query.left(2));                                    // the question's id
        reply.append(char(0x81)).append(char(delegated ? 0x80 : 0x83)); // answer, NXDOMAIN or not
        reply.append("\x00\x01", 2)
            .append(delegated ? QByteArray("\x00\x01", 2) : QByteArray("\x00\x00", 2));
        reply.append("\x00\x00\x00\x00", 4);
        reply.append(question);
        if (delegated) {
            const QByteArray server("\x03ns1\x08registry\x04test\x00", 19);
            reply.append("\xc0\x0c", 2);         // the question's name
            reply.append("\x00\x02\x00\x01", 4); // NS, IN
            reply.append("\x00\x00\x0e\x10", 4); // an hour
            reply.append(char(0)).append(char(server.size()));
            reply.append(server);
        }
        // Sent from the bound address itself: a resolver takes answers only from the
        // server it asked.
        m_socket->writeDatagram(reply, datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}

} // namespace vellinor::registry
