// Asks the registries about domains: RDAP over the network layer where the bootstrap
// table names an https service, else WHOIS where the WHOIS table names a server, else DNS
// NS records. Requests are paced per registry host and bounded in all; each domain gets
// exactly one result, by the RegistryCheck object its asker was handed. A registry's "not
// registered" is checked against DNS before it is told: no delegation confirms it, a
// delegation makes it unknown, no usable DNS answer leaves it unconfirmed.
#pragma once

#include "registry/bootstrap.h"
#include "registry/pacing.h"
#include "registry/registry_check.h"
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
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace vellinor {
class HttpsClient;
class HttpsRequest;
} // namespace vellinor

namespace vellinor::registry {

class DnsClient;
struct RdapReply;
class StartQueue;

struct CheckerSettings {
    QHostAddress dnsServer; // null: the system's resolver
    quint16 dnsPort = 53;
    std::shared_ptr<const WhoisServers> whoisServers; // null: the built-in table
    int requestTimeoutMs = 10000;
    int maxRedirects = 5;
    int maxRetries = 3;
    qint64 longestWaitMs = 60000; // a registry asking for a longer wait gets no more requests
    std::size_t answerCap = 1024 * 1024;
};

// Who waits for a check: a search (asked first) or work in the background.
enum class Priority { Interactive, Background };

class RegistryChecker : public QObject {
    Q_OBJECT
public:
    // Requests go out through client, with its proxy and authorities as they are when
    // each starts.
    RegistryChecker(Bootstrap bootstrap, HttpsClient& client, CheckerSettings settings = {},
                    QObject* parent = nullptr);
    ~RegistryChecker() override;

    // Queues a check of domain (Unicode or ACE); its result comes by the check's
    // finished() (and checked(id, ...)). A registry's interactive checks start before its
    // background ones. The check is the checker's child and is deleted after its result.
    RegistryCheck* start(const QString& domain, Priority priority = Priority::Interactive);
    int check(const QString& domain, Priority priority = Priority::Interactive)
    {
        return start(domain, priority)->id();
    }
    // Asks DNS alone whether the domain is delegated (its NS records), whatever source the
    // checks of its extension use: registered for a delegation shown, not registered
    // (confirmed, source "dns") for none, unknown for no usable answer.
    RegistryCheck* startDelegation(const QString& domain);
    // Drops every check still queued or running; no signal follows for them.
    void cancelAll();
    // Drops one check still queued or running; no signal follows for it.
    void cancel(int id);
    int pending() const { return int(m_waiting.size()) + int(m_inFlight.size()); }

    const Pacer& pacer() const { return m_pacer; }
    HttpsClient& client() const { return m_client; }

signals:
    // Every check's result, after its own finished(): for those that watch all of them
    // (the bootstrap's refresher, measurements), never to pick out one's own.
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
        Priority priority = Priority::Interactive;
        bool delegationOnly = false;
        QPointer<RegistryCheck> handle;
    };
    struct Running {
        Check check;
        std::optional<RegistryResult> toConfirm; // a "not registered" DNS is asked about
    };
    // The checks waiting for one registry host, in order within each priority.
    struct HostQueue {
        QString host;
        std::deque<Check> waiting[2]; // by Priority; cancelled checks are skipped when met
        int live = 0;                 // waiting checks not cancelled
        int listedIn = -1;            // the ready list it is in (its first live priority)
        qint64 listedAt = 0;          // its key there: the next start its pacing allows
    };
    using ReadyKey = std::pair<qint64, int>; // next allowed start, host index

    Check newCheck(const QString& domain, Priority priority);
    void queue(Check check, bool atFront);
    // Puts a host in the ready list of its first waiting priority, keyed by its next
    // allowed start, or takes it out when it waits for nothing or has its most in flight.
    void relist(int hostIndex);
    // A request to host ended or was answered: its place in the ready lists changes.
    void hostEnded(const QString& host);
    // The next live check of a host, taken out of its queue.
    std::optional<Check> takeNext(HostQueue& queue);
    // Every live check waiting for a host, taken out.
    std::vector<Check> takeAll(HostQueue& queue);
    void pump();
    // The checks that end in the pump itself: invalid names, registries asking too long a
    // wait. Checks that may start now go to starts.
    void takeUnpaced(std::vector<Check>* starts,
                     std::vector<std::pair<Check, RegistryResult>>* done);
    void endLongWaits(qint64 t, std::vector<std::pair<Check, RegistryResult>>* done);
    void takeReady(qint64 t, std::vector<Check>* starts);
    // Sends one check to the source that answers it.
    void dispatch(Check check);
    void startRdap(Check check);
    void rdapEnded(QObject* job, const RdapReply& reply);
    // A check for an extension without RDAP service: WHOIS, else DNS.
    void startOtherSource(Check check);
    void startDns(std::shared_ptr<Running> running);
    // A source's result: a "not registered" waits for DNS, every other is told.
    void sourceDone(QObject* job, RegistryResult result);
    void confirmByDns(const Check& check, RegistryResult result);
    void finish(const Check& check, RegistryResult result);
    void dropInFlight(QObject* job);
    // The check's object goes, with no signal of its own: it was cancelled.
    void dropHandle(int id);
    // The check of a request or lookup that has ended or run out of time, taken out of
    // those in flight; null when it was taken out before (a late end, a cancel).
    std::shared_ptr<Running> takeInFlight(QObject* requestOrLookup);
    qint64 now() const { return m_clock.elapsed(); }

    Bootstrap m_bootstrap;
    HttpsClient& m_client;
    CheckerSettings m_settings;
    Pacer m_pacer;
    QElapsedTimer m_clock;
    QTimer m_wake;
    std::vector<HostQueue> m_hosts;  // every registry host met
    QHash<QString, int> m_hostIndex; // host -> index in m_hosts
    std::set<ReadyKey> m_ready[2];   // hosts with waiting checks, by priority
    std::deque<Check> m_unpaced;     // checks that wait for no registry host
    QHash<int, int> m_waiting;       // id of a waiting check -> host index (-1: unpaced)
    QHash<int, QPointer<RegistryCheck>> m_handles; // id of a check not yet told -> its object
    QHash<QObject*, std::shared_ptr<Running>> m_inFlight; // source job -> its check
    DnsClient* m_dns = nullptr;                           // child: NS lookups and WHOIS host names
    StartQueue* m_whoisStarts = nullptr;                  // child: WHOIS questions paced per server
    int m_nextId = 1;
    bool m_busy = false;      // checks queued since allChecked was last told
    quint64 m_generation = 0; // bumped by cancelAll, so late ends are dropped
};

} // namespace vellinor::registry
