// A local WHOIS server (plain TCP on 127.0.0.1) for tests and the offline demo: it reads
// one question line and answers from a scenario table, keeping a log of the questions
// with their arrival times. It answers on a thread of its own.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace vellinor::registry {

enum class WhoisScenario {
    Free,        // "Domain: NAME" and "Status: free"
    Registered,  // key: value fields with dates, registrar, status and name servers
    RateLimited, // a text asking to slow down
    Silent,      // reads the question, never answers, keeps the connection open
    Endless,     // answers without end until the client closes
    Latin1,      // a registered answer with a holder's name in Latin-1
    KeptOpen,    // the registered answer, then the connection stays open
};

// "free", "registered", "rate-limited", "silent", "endless", "latin1", "kept-open"; false
// when unknown.
bool whoisScenarioFromName(const QString& name, WhoisScenario* scenario);

struct WhoisQuestionLog {
    qint64 atMs = 0; // arrival of the question line, milliseconds since start()
    QByteArray line; // as sent, without CRLF
};

class LocalWhois {
public:
    // The text a free answer holds, as a hint for a WHOIS servers file.
    static constexpr char kFreeHint[] = "Status: free";

    LocalWhois();
    ~LocalWhois();
    LocalWhois(const LocalWhois&) = delete;
    LocalWhois& operator=(const LocalWhois&) = delete;

    [[nodiscard]] bool start();
    void stop();
    quint16 port() const;
    // "127.0.0.1:PORT", as a WHOIS servers file names it.
    QString hostAndPort() const;

    // The answer for a domain (lower-case ACE); for others, their extension's, else the
    // fallback.
    void setScenario(const QString& aceDomain, WhoisScenario scenario);
    void setExtensionScenario(const QString& extension, WhoisScenario scenario);
    void setFallback(WhoisScenario scenario);

    std::vector<WhoisQuestionLog> questions() const;
    void clearQuestions();
    // Connections open now (a silent scenario holds its own until the client leaves).
    int openConnections() const;

    // A WHOIS servers file naming this server, with the free answer's hint, for these
    // extensions.
    QByteArray serversFileFor(const QStringList& extensions) const;

private:
    struct State;
    static void serve(State* state);
    std::shared_ptr<State> m_state;
};

} // namespace vellinor::registry
