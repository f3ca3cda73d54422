// A proxy that goes wrong on purpose, for the faults tinyproxy will not produce: it
// accepts on a free loopback port, reads the request head (a CONNECT, normally) and
// then closes, stalls or gives a fixed answer. It runs on the thread that made it, so
// that thread must serve its events (a client waiting in a local event loop does).
#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

namespace vellinor::testing {

class MisbehavingProxy {
public:
    enum class Conduct {
        CloseAfterRequest, // read the request head, close without a word
        StallAfterRequest, // read the request head, never answer, hold the connection
        Answer,            // read the request head, send answer(), close
    };

    explicit MisbehavingProxy(Conduct conduct, QByteArray answer = {});
    ~MisbehavingProxy();
    MisbehavingProxy(const MisbehavingProxy&) = delete;
    MisbehavingProxy& operator=(const MisbehavingProxy&) = delete;

    // Listens on a free port of the loopback address (127.0.0.1 unless told ::1).
    [[nodiscard]] bool start(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));
    quint16 port() const { return m_server.serverPort(); }
    // The request heads received so far, in order.
    const QList<QByteArray>& requestHeads() const { return m_heads; }
    // Called each time a request head has been read, before the proxy's conduct.
    void setOnRequest(std::function<void()> onRequest) { m_onRequest = std::move(onRequest); }

private:
    void onConnection();

    Conduct m_conduct;
    QByteArray m_answer;
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
    QList<QByteArray> m_heads;
    std::function<void()> m_onRequest;
};

} // namespace vellinor::testing
