// How a change reaches the person: the freedesktop notification service on the session bus
// (else a fallback: the tray or standard output), an https webhook and a command run without
// a shell. Each pending notification in the store is taken once and handed on once.
#pragma once

#include "net/https_client.h"
#include "net/transfer.h"
#include "scrape/addresses.h"
#include "watch/clock.h"
#include "watch/watch_store.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

namespace vellinor::watch {

// The words of a change, for a person and for a machine.
struct ChangeText {
    QString title; // "example.com is free"
    QString body;  // the change and the drop window
};
ChangeText textOf(const StoredChange& change);
// The date of a time on the watchlist's clock, YYYY-MM-DD (UTC); empty for 0.
QString dateOf(qint64 ms);
// The webhook's JSON body.
QByteArray webhookBody(const StoredChange& change);

struct NotifierSettings {
    QUrl webhook;    // https only; empty: no webhook
    QString command; // a program run with the name, old and new state; empty: none
    // Where "Open registration page" leads; none without a storefront.
    std::function<QUrl(const QString& aceName)> registrationPage;
    // The client whose proxy and authorities the webhook's requests use; none: no webhook.
    HttpsClient* client = nullptr;
    int webhookTimeoutMs = 10000;
    int webhookTries = 3;
    qint64 webhookBackoffMs = 2000; // before the second try; doubled before the third
    int commandTimeoutMs = 30000;
    // Offer "Open registration page" on desktop notifications: only a program that stays
    // to hear the choice offers it.
    bool offerActions = true;
};

// The registration pages of a storefront, for "Open registration page"; none for the
// placeholder storefront.
std::function<QUrl(const QString& aceName)> registrationPages(const StorefrontSettings& storefront);

// Whether an address may be a webhook: https with a host, nothing else.
bool isWebhookAddress(const QUrl& url);

class Notifier : public QObject {
    Q_OBJECT
public:
    Notifier(WatchStore& store, const Clock& clock, NotifierSettings settings,
             QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~Notifier() override;

    // The channels each change is told on, from the settings.
    QStringList channels() const;
    // Where a desktop notification goes when the bus has no notification service.
    void setFallback(std::function<void(const ChangeText&)> fallback)
    {
        m_fallback = std::move(fallback);
    }
    // Called with a name when the person picks "Open registration page".
    void setOpener(std::function<void(const QUrl&)> opener) { m_opener = std::move(opener); }

    // Hands on every pending notification in the store. idle follows when none is left
    // in progress: every channel of each has ended (sent, failed after its tries, or given
    // up with a reason).
    void deliverPending();
    bool busy() const { return m_inProgress > 0; }

signals:
    void idle();
    // One notification has been handed on (or has failed for good).
    void delivered(const QString& channel, const vellinor::watch::StoredChange& change, bool ok);

private slots:
    void actionInvoked(uint id, const QString& actionKey);

private:
    void desktop(const PendingNotification& p);
    void webhook(const PendingNotification& p, int attempt);
    void command(const PendingNotification& p);
    void done(const PendingNotification& p, bool ok, const QString& detail);

    WatchStore& m_store;
    const Clock& m_clock;
    NotifierSettings m_settings;
    QDBusConnection m_bus;
    std::function<void(const ChangeText&)> m_fallback;
    std::function<void(const QUrl&)> m_opener;
    QHash<uint, QUrl> m_actions; // notification id -> registration page
    int m_inProgress = 0;
    bool m_handingOn = false; // inside deliverPending: idle waits for its end
};

} // namespace vellinor::watch
