// A tiny DNS server on a loopback address for tests and the offline demo: it answers NS
// questions for the delegated names it is given (or any name under a delegated extension)
// with one NS record, and every other question with NXDOMAIN.
// Port 53 by default, as the system's resolver library asks there (start() fails without
// the right to listen on it); a client of its own may be pointed at any other port (0: one
// the system picks).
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
    explicit LocalDns(QHostAddress address = QHostAddress(QStringLiteral("127.0.83.1")),
                      quint16 port = 53);
    ~LocalDns();

    [[nodiscard]] bool start();
    QHostAddress address() const { return m_address; }
    quint16 port() const { return m_port; }
    void addDelegation(const QString& aceDomain) { m_delegated.insert(aceDomain.toLower()); }
    void removeDelegation(const QString& aceDomain) { m_delegated.remove(aceDomain.toLower()); }
    // Every name of one label under the extension is delegated.
    void addDelegatedExtension(const QString& extension)
    {
        m_delegatedExtensions.insert(extension.toLower());
    }
    // Answers of a hostile or broken server for one name.
    enum class Reply {
        OtherOwner,     // an NS record owned by another name
        Cname,          // a CNAME to a delegated name, and that name's NS record
        ServerFailure,  // SERVFAIL
        Refused,        // REFUSED
        Silent,         // no answer at all
        Garbage,        // an answer with the question's id that cannot be read
        PointerLoop,    // the name's NS record, its target a compression pointer to itself
        ForwardPointer, // the name's NS record, its target a pointer past itself
        PastCap,        // 256 other records, then the name's own NS record
        NoDataSoa,      // no records, and the parent zone's SOA in the authority section
        NoDataBare,     // no records and no SOA: an answer that shows nothing
    };
    void setReply(const QString& aceDomain, Reply reply)
    {
        m_replies.insert(aceDomain.toLower(), reply);
    }
    int questions() const { return m_questions; }

private:
    void answer();
    static QByteArray replyOf(Reply kind, const QByteArray& query, const QByteArray& question);
    static QByteArray malformedReply(Reply kind, const QByteArray& query,
                                     const QByteArray& question);

    QHostAddress m_address;
    quint16 m_port;
    QSet<QString> m_delegated;
    QSet<QString> m_delegatedExtensions;
    QHash<QString, Reply> m_replies;
    std::unique_ptr<QUdpSocket> m_socket;
    int m_questions = 0;
};

} // namespace vellinor::registry
