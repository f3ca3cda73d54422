#include "watch_peers.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace vellinor::watch::testing {

PrivateBus::~PrivateBus()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(10000))
            m_daemon.kill();
        m_daemon.waitForFinished();
    }
}

bool PrivateBus::start()
{
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted())
        return false;
    // The daemon writes its address once it listens; nothing else comes on its output.
    while (!m_daemon.canReadLine())
        if (!m_daemon.waitForReadyRead(-1) && m_daemon.state() == QProcess::NotRunning)
            return false;
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    return !m_address.isEmpty();
}

QDBusConnection PrivateBus::connect(const QString& connectionName) const
{
    return QDBusConnection::connectToBus(m_address, connectionName);
}

NotificationReceiver::~NotificationReceiver()
{
    // The name goes with the receiver, so the next test's receiver can own it.
    if (m_connection) {
        m_connection->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_connection->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(m_connection->name());
    }
}

bool NotificationReceiver::serve(QDBusConnection connection)
{
    m_connection = std::make_unique<QDBusConnection>(connection);
    return m_connection->isConnected() &&
           m_connection->registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                        QDBusConnection::ExportAllSlots) &&
           m_connection->registerService(QStringLiteral("org.freedesktop.Notifications"));
}

bool NotificationReceiver::invoke(uint id, const QString& actionKey)
{
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    signal << id << actionKey;
    return m_connection && m_connection->send(signal);
}

uint NotificationReceiver::Notify(const QString&, uint, const QString&, const QString& summary,
                                  const QString& body, const QStringList& actions,
                                  const QVariantMap&, int)
{
    received.push_back({summary, body, actions});
    emit arrived();
    return uint(received.size());
}

WebhookReceiver::WebhookReceiver()
    : m_server([this] {
        storefront::LocalStorefront::Options options;
        std::shared_ptr<Shared> shared = m_shared;
        options.handler = [shared, this](const storefront::Request& request) {
            storefront::Reply reply;
            if (request.method != "POST" || request.path() != "/hook") {
                reply.status = 405;
                return reply;
            }
            if (m_failures.fetch_sub(1) > 0) {
                reply.status = 500;
                return reply;
            }
            QMutexLocker lock(&shared->mutex);
            shared->bodies.push_back(request.body);
            reply.status = 200;
            reply.body = "ok";
            if (shared->shape)
                shared->shape(reply);
            return reply;
        };
        return options;
    }())
{
}

std::vector<QByteArray> WebhookReceiver::bodies() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->bodies;
}

} // namespace vellinor::watch::testing
