// Asks the registries about domains: RDAP over the network layer where the bootstrap
// table names an https service, else WHOIS where the WHOIS table names a server, else DNS
// NS records. Requests are paced per registry host and bounded in all; each domain gets
// exactly one result.
#pragma once

#include "registry/bootstrap.h"
#include "registry/pacing.h"
#include "registry/verdict.h"
#include "registry/whois_servers.h"

#include "net/transfer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <memory>

namespace vellinor {
class HttpsRequest;
class TrustedAuthorities;
} // namespace vellinor

namespace vellinor::registry {

class DnsClient;
class StartQueue;

struct CheckerSettings {
    ProxySetting proxy;                                    // as for the storefront
    std::shared_ptr<const TrustedAuthorities> authorities; // trusted beside the system's
    QHostAddress dnsServer;                                // null: the system's resolver
    quint16 dnsPort = 53;
    std::shared_ptr<const WhoisServers> whoisServers; // null: the built-in table
    int requestTimeoutMs = 10000;
    int maxRedirects = 5;
    int maxRetries = 3;
    qint64 longestWaitMs = 60000; // a registry asking for a longer wait gets no more requests
    std::size_t answerCap = 1024 * 1024;
};

class RegistryChecker : public QObject {
    Q_OBJECT
public:
    explicit RegistryChecker(Bootstrap bootstrap, CheckerSettings settings = {},
                             QObject* parent = nullptr);
    ~RegistryChecker() override;

    // Queues a check of domain (Unicode or ACE); its result comes as checked(id, ...).
    int check(const QString& domain);
    // Drops every check still queued or running; no signal follows for them.
    void cancelAll();
    // Drops one check still queued or running; no signal follows for it.
    void cancel(int id);
    int pending() const { return int(m_waiting.size()) + int(m_inFlight.size()); }

    const Pacer& pacer() const { return m_pacer; }
    // The proxy for requests started from now on.
    void setProxy(const ProxySetting& proxy) { m_settings.proxy = proxy; }

signals:
    void checked(int id, const vellinor::registry::RegistryResult& result);
    // Every queued check has its result.
    void allChecked();

private:
    struct Check {
        int id = 0;
        QString domain;
        QString ace;
        QByteArray url;
        QString host; // pacing key: host and port of the registry's base URL
        int retries = 0;
    };
    struct Running;

    void pump();
    void startRdap(Check check);
    // A check for an extension without RDAP service: WHOIS, else DNS.
    void startOtherSource(Check check);
    void finish(const Check& check, RegistryResult result);
    // The check of a request or lookup that has ended or run out of time, taken out of
    // those in flight; null when it was taken out before (a late end, a cancel).
    std::shared_ptr<Running> takeInFlight(QObject* requestOrLookup);
    qint64 now() const { return m_clock.elapsed(); }

    Bootstrap m_bootstrap;
    CheckerSettings m_settings;
    Pacer m_pacer;
    QElapsedTimer m_clock;
    QTimer m_wake;
    std::deque<Check> m_waiting;
    QHash<QObject*, std::shared_ptr<Running>> m_inFlight; // request or lookup -> its check
    DnsClient* m_dns = nullptr;                           // child: NS lookups and WHOIS host names
    StartQueue* m_whoisStarts = nullptr;                  // child: WHOIS questions paced per server
    int m_nextId = 1;
    bool m_busy = false;      // checks queued since allChecked was last told
    quint64 m_generation = 0; // bumped by cancelAll, so late ends are dropped
};

} // namespace vellinor::registry

Q_DECLARE_METATYPE(vellinor::registry::RegistryResult)
