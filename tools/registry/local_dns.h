// A tiny DNS server on a loopback address for tests: it answers NS questions for the
// delegated names it is given with one NS record, and every other question with NXDOMAIN.
// Port 53 only, as the system's resolver library asks there; start() fails without the
// right to listen on it.
#pragma once

#include <QHash>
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
    // Answers of a hostile or broken server for one name.
    enum class Reply {
        OtherOwner,    // an NS record owned by another name
        Cname,         // a CNAME to a delegated name, and that name's NS record
        ServerFailure, // SERVFAIL
        Refused,       // REFUSED
        Silent,        // no answer at all
        Garbage,       // an answer with the question's id that cannot be read
    };
    void setReply(const QString& aceDomain, Reply reply)
    {
        m_replies.insert(aceDomain.toLower(), reply);
    }
    int questions() const { return m_questions; }

private:
    void answer();
    static QByteArray replyOf(Reply kind, const QByteArray& query, const QByteArray& question);

    QHostAddress m_address;
    QSet<QString> m_delegated;
    QHash<QString, Reply> m_replies;
    std::unique_ptr<QUdpSocket> m_socket;
    int m_questions = 0;
};

} // namespace vellinor::registry
