#include "registry/local_whois.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace vellinor::registry {

// The server runs on a thread of its own, so that a client blocking the test's thread
// (a child process waited for) is still answered.
struct LocalWhois::State {
    QThread thread;
    QObject context;              // lives on thread
    QTcpServer* server = nullptr; // lives on thread
    quint16 port = 0;
    mutable QMutex mutex; // guards what follows
    QElapsedTimer clock;
    QHash<QString, WhoisScenario> domains;
    QHash<QString, WhoisScenario> extensions;
    WhoisScenario fallback = WhoisScenario::Free;
    std::vector<WhoisQuestionLog> log;
    int open = 0;

    WhoisScenario scenarioFor(const QString& domain) const
    {
        QMutexLocker lock(&mutex);
        if (domains.contains(domain))
            return domains.value(domain);
        const QString extension = domain.section(u'.', -1);
        return extensions.value(extension, fallback);
    }
};

namespace {

QByteArray answerFor(WhoisScenario scenario, const QByteArray& domain)
{
    switch (scenario) {
    case WhoisScenario::Free:
        return "% Local registry WHOIS\r\n\r\nDomain: " + domain + "\r\nStatus: free\r\n";
    case WhoisScenario::Registered:
        return "Domain Name: " + domain.toUpper() +
               "\r\nRegistry Domain ID: 1234_DOMAIN\r\n"
               "Registrar: Local Registrar Ltd\r\n"
               "Creation Date: 2019-05-01T00:00:00Z\r\n"
               "Registry Expiry Date: 2027-03-01T04:00:00Z\r\n"
               "Domain Status: clientTransferProhibited "
               "https://icann.org/epp#clientTransferProhibited\r\n"
               "Name Server: ns1.registry.test\r\n"
               "Name Server: ns2.registry.test\r\n"
               ">>> Last update of WHOIS database: 2026-12-01T00:00:00Z <<<\r\n";
    case WhoisScenario::RateLimited:
        return "% Query rate limit exceeded. Please try again later.\r\n";
    case WhoisScenario::Latin1:
        return "Domain: " + domain +
               "\r\nHolder: M\xfcller & S\xf6hne GmbH\r\n"
               "Status: connect\r\n"
               "Changed: 2024-02-11T10:00:00+01:00\r\n"
               "Nserver: ns1.registry.test\r\n";
    case WhoisScenario::KeptOpen:
        return answerFor(WhoisScenario::Registered, domain);
    case WhoisScenario::Silent:
    case WhoisScenario::Endless:
        break;
    }
    return {};
}

} // namespace

bool whoisScenarioFromName(const QString& name, WhoisScenario* scenario)
{
    static const QHash<QString, WhoisScenario> names{
        {QStringLiteral("free"), WhoisScenario::Free},
        {QStringLiteral("registered"), WhoisScenario::Registered},
        {QStringLiteral("rate-limited"), WhoisScenario::RateLimited},
        {QStringLiteral("silent"), WhoisScenario::Silent},
        {QStringLiteral("endless"), WhoisScenario::Endless},
        {QStringLiteral("latin1"), WhoisScenario::Latin1},
        {QStringLiteral("kept-open"), WhoisScenario::KeptOpen},
    };
    if (!names.contains(name))
        return false;
    *scenario = names.value(name);
    return true;
}

LocalWhois::LocalWhois()
    : m_state(std::make_shared<State>())
{
}

LocalWhois::~LocalWhois()
{
    stop();
}

bool LocalWhois::start()
{
    State* state = m_state.get();
    state->context.moveToThread(&state->thread);
    state->thread.start();
    bool listening = false;
    QMetaObject::invokeMethod(
        &state->context,
        [state, &listening] {
            state->server = new QTcpServer;
            serve(state);
            listening = state->server->listen(QHostAddress::LocalHost, 0);
            state->port = state->server->serverPort();
        },
        Qt::BlockingQueuedConnection);
    QMutexLocker lock(&state->mutex);
    state->clock.start();
    return listening;
}

void LocalWhois::serve(State* state)
{
    QObject::connect(state->server, &QTcpServer::newConnection, state->server, [state] {
        while (QTcpSocket* socket = state->server->nextPendingConnection()) {
            {
                QMutexLocker lock(&state->mutex);
                ++state->open;
            }
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [state, socket] {
                QMutexLocker lock(&state->mutex);
                --state->open;
                socket->deleteLater();
            });
            auto line = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [state, socket, line] {
                if (line->endsWith('\n'))
                    return;
                *line += socket->read(1024);
                if (!line->endsWith('\n') && line->size() < 1024)
                    return;
                const QByteArray question = line->trimmed();
                {
                    QMutexLocker lock(&state->mutex);
                    state->log.push_back({state->clock.elapsed(), question});
                }
                const WhoisScenario scenario =
                    state->scenarioFor(QString::fromLatin1(question).toLower());
                if (scenario == WhoisScenario::Silent)
                    return;
                if (scenario == WhoisScenario::Endless) {
                    auto more = [socket] {
                        if (socket->bytesToWrite() < 64 * 1024)
                            socket->write(QByteArray(16 * 1024, 'x') + "\r\n");
                    };
                    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
                    more();
                    return;
                }
                socket->write(answerFor(scenario, question));
                if (scenario != WhoisScenario::KeptOpen)
                    socket->disconnectFromHost();
            });
        }
    });
}

void LocalWhois::stop()
{
    State* state = m_state.get();
    if (!state->thread.isRunning())
        return;
    QMetaObject::invokeMethod(
        &state->context,
        [state] {
            delete state->server; // its connections with it
            state->server = nullptr;
        },
        Qt::BlockingQueuedConnection);
    state->thread.quit();
    state->thread.wait();
}

quint16 LocalWhois::port() const
{
    return m_state->port;
}

QString LocalWhois::hostAndPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

void LocalWhois::setScenario(const QString& aceDomain, WhoisScenario scenario)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->domains.insert(aceDomain.toLower(), scenario);
}

void LocalWhois::setExtensionScenario(const QString& extension, WhoisScenario scenario)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->extensions.insert(extension.toLower(), scenario);
}

void LocalWhois::setFallback(WhoisScenario scenario)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->fallback = scenario;
}

std::vector<WhoisQuestionLog> LocalWhois::questions() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->log;
}

void LocalWhois::clearQuestions()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->log.clear();
}

int LocalWhois::openConnections() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->open;
}

QByteArray LocalWhois::serversFileFor(const QStringList& extensions) const
{
    QJsonObject file;
    for (const QString& extension : extensions) {
        QJsonObject entry;
        entry.insert(QStringLiteral("whois"), hostAndPort());
        entry.insert(QStringLiteral("available"),
                     QJsonArray{QJsonObject{{QStringLiteral("text"), QLatin1String(kFreeHint)}}});
        file.insert(extension, entry);
    }
    return QJsonDocument(file).toJson();
}

} // namespace vellinor::registry
