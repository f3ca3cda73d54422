// The local storefront's server: a QTcpServer on its own thread handing each accepted
// socket to a Connection, and the LocalStorefront object that tests hold.
#include "storefront/local_storefront.h"

#include "storefront/connection.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QMutexLocker>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace vellinor::storefront {
namespace {

// Runs a loopback server on a worker thread and gives tests a blocking interface to it from their
// own thread. Server turns each accepted descriptor into a plain or TLS socket and passes it to a
// Connection, or drops it after the first bytes when so configured. LocalStorefront creates the
// server, moves it to the thread and makes it listen there; stop() reverses those steps in order.
// The two sides meet in Shared, whose mutex guards the handler, the request log and the counters.
class Server final : public QTcpServer {
public:
    Server(Shared& shared, const LocalStorefront::Options& options,
           const ServerCredentials& credentials)
        : m_shared(shared)
        , m_tls(options.tls)
        , m_closeAfterHello(options.tls && options.closeAfterHello)
    {
        if (m_tls) {
            m_configuration = QSslConfiguration::defaultConfiguration();
            m_configuration.setLocalCertificate(credentials.certificate);
            m_configuration.setPrivateKey(credentials.key);
            // The client is not asked for a certificate.
            m_configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
            switch (options.tlsVersions) {
            case LocalStorefront::TlsVersions::V1_2OrLater:
                m_configuration.setProtocol(QSsl::TlsV1_2OrLater);
                break;
            case LocalStorefront::TlsVersions::V1_3Only:
                m_configuration.setProtocol(QSsl::TlsV1_3OrLater);
                break;
            case LocalStorefront::TlsVersions::V1_0Only:
                // Qt's own TLS 1.0 setting is deprecated, and OpenSSL 3 refuses TLS 1.0
                // (SHA-1 signatures) above security level 0: both go to OpenSSL directly,
                // and the commands apply after Qt's own protocol and cipher settings.
                m_configuration.setProtocol(QSsl::AnyProtocol);
                m_configuration.setBackendConfigurationOption("MinProtocol", "TLSv1");
                m_configuration.setBackendConfigurationOption("MaxProtocol", "TLSv1");
                m_configuration.setBackendConfigurationOption("CipherString",
                                                              "DEFAULT:@SECLEVEL=0");
                break;
            }
        }
    }

    // Must run on the server's thread, where the sockets live. The listener closes first so that
    // nothing new is accepted. Objects are deleted directly rather than later, so every connection
    // has left the open count when this returns; those that ended earlier are null in the lists.
    void shutdown()
    {
        close();
        for (const QPointer<Connection>& connection : std::as_const(m_connections)) {
            if (connection) {
                connection->abort();
                delete connection.data();
            }
        }
        m_connections.clear();
        for (const QPointer<QTcpSocket>& socket : std::as_const(m_hellos)) {
            if (socket) {
                socket->abort();
                delete socket.data();
            }
        }
        m_hellos.clear();
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // The socket type decides everything that follows: Connection detects a QSslSocket, and
        // startTls() relies on it.
        QTcpSocket* socket = m_tls ? new QSslSocket : new QTcpSocket;
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        int id = 0;
        {
            QMutexLocker lock(&m_shared.mutex);
            // Numbers start at 1 in each run. The lock is released before opened(), which takes
            // the same mutex.
            id = ++m_shared.connectionsAccepted;
        }
        m_shared.opened();
        if (m_closeAfterHello) {
            // The hello is read and dropped; the connection closes before any answer.
            socket->setParent(this);
            connect(socket, &QIODevice::readyRead, socket, [this, socket] {
                socket->readAll();
                {
                    QMutexLocker lock(&m_shared.mutex);
                    ++m_shared.handshakesFailed;
                }
                socket->disconnectFromHost();
            });
            connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            Shared* shared = &m_shared;
            // Tied to the object's destruction, so the count drops once whether the client
            // disconnects or shutdown() deletes the socket. The shared state must therefore
            // outlive every such socket.
            connect(socket, &QObject::destroyed, [shared] { shared->closed(); });
            // Clears out sockets already deleted, so the list does not grow with each connection
            // over a long run.
            m_hellos.removeAll(nullptr);
            m_hellos.append(socket);
            return;
        }
        auto* connection = new Connection(socket, m_shared, id, this);
        m_connections.removeAll(nullptr);
        m_connections.append(connection);
        // Started only after the Connection has connected its signals, so the end of the handshake
        // cannot be missed.
        if (m_tls)
            connection->startTls(m_configuration);
    }

private:
    Shared& m_shared;
    const bool m_tls;
    const bool m_closeAfterHello;
    QSslConfiguration m_configuration;
    QList<QPointer<Connection>> m_connections;
    QList<QPointer<QTcpSocket>> m_hellos;
};

} // namespace

struct LocalStorefront::Impl {
    Options options;
    Shared shared;
    std::unique_ptr<QThread> thread;
    // Non-null means running. It is a plain pointer because the server changes threads, and stop()
    // deletes it once it is back on the caller's.
    Server* server = nullptr;
    quint16 port = 0;
    QSslCertificate authority;
};

LocalStorefront::LocalStorefront()
    : LocalStorefront(Options{})
{
}

LocalStorefront::LocalStorefront(Options options)
    : d(std::make_unique<Impl>())
{
    d->options = std::move(options);
    d->shared.handler = d->options.handler ? d->options.handler : storefrontHandler();
}

LocalStorefront::~LocalStorefront()
{
    // The thread and server use the shared state in Impl, so they must end before it is destroyed.
    if (isRunning())
        (void)stop();
}

// Everything that can fail without a thread comes first. Once the server exists, a failure to
// listen goes through stop(), so a false return leaves nothing running and a later start() is
// possible.
bool LocalStorefront::start()
{
    if (isRunning())
        return false;
    ServerCredentials credentials;
    if (d->options.tls) {
        credentials = makeServerCredentials(d->options.certificate);
        if (credentials.isNull())
            return false;
    }
    {
        // Cleared on start rather than on stop, so a test can still read the log and counters of a
        // run that has ended.
        QMutexLocker lock(&d->shared.mutex);
        d->shared.requests.clear();
        d->shared.connectionsAccepted = 0;
        d->shared.handshakesFailed = 0;
        d->shared.openConnections = 0;
        d->shared.peakOpenConnections = 0;
    }
    d->thread = std::make_unique<QThread>();
    d->thread->setObjectName(QStringLiteral("local storefront"));
    // Created without a parent, because an object with a parent cannot be moved to another thread.
    d->server = new Server(d->shared, d->options, credentials);
    d->server->moveToThread(d->thread.get());
    d->thread->start();

    bool listening = false;
    Server* server = d->server;
    // Listening has to happen on the thread that will handle the socket's events. The call blocks
    // until the lambda is done, which is why it can write to a local variable by reference.
    QMetaObject::invokeMethod(
        server,
        [server, &listening, port = d->options.port] {
            // Room for a client that opens many connections at once.
            server->setListenBacklogSize(256);
            listening = server->listen(QHostAddress::LocalHost, port);
        },
        Qt::BlockingQueuedConnection);
    if (!listening) {
        (void)stop();
        return false;
    }
    // Asked from the server, since with Options::port 0 the system has chosen the number.
    d->port = server->serverPort();
    d->authority = credentials.authority;
    return true;
}

bool LocalStorefront::stop()
{
    if (!isRunning())
        return false;
    Server* server = d->server;
    // Taken here because inside the lambda the current thread is the server's.
    QThread* caller = QThread::currentThread();
    QMetaObject::invokeMethod(
        server,
        [server, caller] {
            server->shutdown();
            // An object can only be pushed to another thread from the one it lives in, so the
            // server hands itself back before its event loop ends. The caller can then delete it.
            server->moveToThread(caller);
        },
        Qt::BlockingQueuedConnection);
    d->thread->quit();
    const bool ended = d->thread->wait(QDeadlineTimer(10000));
    delete d->server;
    d->server = nullptr;
    d->thread.reset();
    d->port = 0;
    d->authority = QSslCertificate();
    return ended;
}

bool LocalStorefront::isRunning() const
{
    return d->server != nullptr;
}

quint16 LocalStorefront::port() const
{
    return d->port;
}

QString LocalStorefront::hostAndPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(d->port);
}

QUrl LocalStorefront::url(const QString& pathAndQuery) const
{
    const QString scheme = d->options.tls ? QStringLiteral("https") : QStringLiteral("http");
    return QUrl(scheme + QStringLiteral("://") + hostAndPort() +
                (pathAndQuery.isEmpty() ? QStringLiteral("/") : pathAndQuery));
}

QSslCertificate LocalStorefront::authority() const
{
    return d->authority;
}

bool LocalStorefront::writeAuthorityFile(const QString& path) const
{
    // Null between runs and also under plain HTTP, where no credentials are made.
    if (d->authority.isNull())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray pem = d->authority.toPem();
    // A short write counts as failure, and flushing brings out errors that buffering would
    // otherwise hide until the file closes.
    return file.write(pem) == pem.size() && file.flush();
}

void LocalStorefront::setHandler(Handler handler)
{
    // A request already being answered keeps the copy of the handler it took.
    QMutexLocker lock(&d->shared.mutex);
    d->shared.handler = std::move(handler);
}

std::vector<Request> LocalStorefront::requests() const
{
    // Returns a copy made under the lock, so the caller can go through it while more requests
    // arrive.
    QMutexLocker lock(&d->shared.mutex);
    return d->shared.requests;
}

void LocalStorefront::clearRequests()
{
    QMutexLocker lock(&d->shared.mutex);
    d->shared.requests.clear();
}

// Polls about every 5 ms. The log is checked before the deadline, so a count of 0 succeeds at once
// and an expired timeout still gets one look. The lock is dropped before each wait; otherwise the
// server thread could not add the awaited request.
bool LocalStorefront::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
{
    const QDeadlineTimer deadline(timeout);
    for (;;) {
        {
            QMutexLocker lock(&d->shared.mutex);
            if (d->shared.requests.size() >= count)
                return true;
        }
        if (deadline.hasExpired())
            return false;
        // A nested event loop needs a dispatcher. A thread without one has no events to serve, so
        // it simply sleeps.
        if (QThread::currentThread()->eventDispatcher()) {
            QEventLoop loop;
            QTimer::singleShot(5, &loop, &QEventLoop::quit);
            loop.exec();
        } else {
            QThread::msleep(5);
        }
    }
}

int LocalStorefront::connectionsAccepted() const
{
    QMutexLocker lock(&d->shared.mutex);
    return d->shared.connectionsAccepted;
}

int LocalStorefront::openConnections() const
{
    QMutexLocker lock(&d->shared.mutex);
    return d->shared.openConnections;
}

int LocalStorefront::peakOpenConnections() const
{
    QMutexLocker lock(&d->shared.mutex);
    return d->shared.peakOpenConnections;
}

void LocalStorefront::resetPeakOpenConnections()
{
    QMutexLocker lock(&d->shared.mutex);
    // With 2 connections open and a peak of 6, the peak becomes 2, and the next connection
    // accepted raises it to 3.
    d->shared.peakOpenConnections = d->shared.openConnections;
}

// Counts TLS connections that ended before encryption was established, and hellos dropped under
// closeAfterHello.
int LocalStorefront::handshakesFailed() const
{
    QMutexLocker lock(&d->shared.mutex);
    return d->shared.handshakesFailed;
}

} // namespace vellinor::storefront
