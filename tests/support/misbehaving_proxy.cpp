// The misbehaving proxy.
#include "support/misbehaving_proxy.h"

#include <QTcpSocket>

namespace vellinor::testing {

namespace {
constexpr qsizetype kMaxHead = 64 * 1024;
}

MisbehavingProxy::MisbehavingProxy(Conduct conduct, QByteArray answer)
    : m_conduct(conduct)
    , m_answer(std::move(answer))
{
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { onConnection(); });
}

MisbehavingProxy::~MisbehavingProxy()
{
    m_server.close();
    for (const QPointer<QTcpSocket>& socket : std::as_const(m_sockets)) {
        if (socket) {
            socket->abort();
            delete socket.data();
        }
    }
}

bool MisbehavingProxy::start(const QHostAddress& address)
{
    return m_server.listen(address, 0);
}

void MisbehavingProxy::onConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        m_sockets.removeAll(nullptr);
        m_sockets.append(socket);
        auto* head = new QByteArray;
        QObject::connect(socket, &QObject::destroyed, [head] { delete head; });
        QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket, head] {
            if (head->endsWith("\r\n\r\n"))
                return; // the request was read already; whatever follows is ignored
            *head += socket->readAll();
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0 && head->size() <= kMaxHead)
                return;
            head->truncate(end < 0 ? head->size() : end + 4);
            if (!head->endsWith("\r\n\r\n"))
                head->append("\r\n\r\n"); // an overlong head counts as read
            m_heads.append(head->left(head->size() - 4));
            if (m_onRequest)
                m_onRequest();
            switch (m_conduct) {
            case Conduct::CloseAfterRequest:
                socket->disconnectFromHost();
                break;
            case Conduct::StallAfterRequest:
                break;
            case Conduct::Answer:
                socket->write(m_answer);
                socket->disconnectFromHost();
                break;
            }
        });
    }
}

} // namespace vellinor::testing
