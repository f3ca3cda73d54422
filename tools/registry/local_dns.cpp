#include "registry/local_dns.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

namespace vellinor::registry {

LocalDns::LocalDns(QHostAddress address)
    : m_address(std::move(address))
{
}

LocalDns::~LocalDns() = default;

bool LocalDns::start()
{
    m_socket = std::make_unique<QUdpSocket>();
    if (!m_socket->bind(m_address, 53)) {
        m_socket.reset();
        return false;
    }
    QObject::connect(m_socket.get(), &QUdpSocket::readyRead, m_socket.get(), [this] { answer(); });
    return true;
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
        const bool delegated = type == 2 && m_delegated.contains(labels.join(u'.'));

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
