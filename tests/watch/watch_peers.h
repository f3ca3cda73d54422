// Real peers for the watchlist's tests: a private D-Bus session bus with a notification
// service that keeps what it is sent, and an https receiver of webhook POSTs.
#pragma once

#include "storefront/local_storefront.h"

#include <QDBusConnection>
#include <QMutex>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace vellinor::watch::testing {

// A dbus-daemon of the test's own; stopped with the object.
class PrivateBus {
public:
    PrivateBus() = default;
    ~PrivateBus();
    [[nodiscard]] bool start();
    QString address() const { return m_address; }
    // A new connection to the bus under a name of the caller's.
    QDBusConnection connect(const QString& connectionName) const;

private:
    QProcess m_daemon;
    QString m_address;
};

struct ReceivedNotification {
    QString summary;
    QString body;
    QStringList actions;
};

// Owns org.freedesktop.Notifications on a bus and keeps every Notify call.
class NotificationReceiver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    ~NotificationReceiver() override;
    [[nodiscard]] bool serve(QDBusConnection connection);
    // The person picks an action of notification id (1 for the first received).
    bool invoke(uint id, const QString& actionKey);
    std::vector<ReceivedNotification> received;

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout);
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }

signals:
    void arrived();

private:
    std::unique_ptr<QDBusConnection> m_connection;
};

// An https server that keeps every POST body; the first `failures` POSTs get 500.
class WebhookReceiver {
public:
    WebhookReceiver();
    [[nodiscard]] bool start() { return m_server.start(); }
    QUrl url() const { return m_server.url(QStringLiteral("/hook")); }
    QSslCertificate authority() const { return m_server.authority(); }
    bool writeAuthorityFile(const QString& path) const { return m_server.writeAuthorityFile(path); }
    void failFirst(int count) { m_failures = count; }
    // Each answer after a POST is taken goes through shape first (a long body, a redirect).
    void shapeAnswers(std::function<void(storefront::Reply&)> shape)
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->shape = std::move(shape);
    }
    std::vector<QByteArray> bodies() const;

private:
    struct Shared {
        mutable QMutex mutex;
        std::vector<QByteArray> bodies;
        std::function<void(storefront::Reply&)> shape;
    };
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    std::atomic<int> m_failures{0};
    storefront::LocalStorefront m_server;
};

} // namespace vellinor::watch::testing
