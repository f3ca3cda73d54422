// A tiny DNS server on a loopback address for tests: it answers NS questions for the
// delegated names it is given with one NS record, and every other question with NXDOMAIN.
// Port 53 only, as the system's resolver library asks there; start() fails without the
// right to listen on it.
#pragma once

#include <QHostAddress>
#include <QSet>
#include <QString>

#include <memory>

class QUdpSocket;

namespace vellinor::registry {

class LocalDns {
public:
    explicit LocalDns(QHostAddress address = QHostAddress(QStringLiteral("127.0.83.1")));
    ~LocalDns();

    [[nodiscard]] bool start();
    QHostAddress address() const { return m_address; }
    void addDelegation(const QString& aceDomain) { m_delegated.insert(aceDomain.toLower()); }
    int questions() const { return m_questions; }

private:
    void answer();

    QHostAddress m_address;
    QSet<QString> m_delegated;
    std::unique_ptr<QUdpSocket> m_socket;
    int m_questions = 0;
};

} // namespace vellinor::registry
