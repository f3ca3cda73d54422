// A local RDAP registry for tests, benchmarks and the offline demo: the local storefront's
// TLS server with a handler that answers "GET /rdap/domain/NAME" from a scenario table,
// keeps a log of every request with its time, and can hold each client to N requests a
// second. It writes a bootstrap file that names itself for a set of extensions.
#pragma once

#include "storefront/latch.h"
#include "storefront/local_storefront.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace vellinor::registry {

// How the registry answers for one domain.
struct Scenario {
    enum class Kind {
        NotFound,    // 404
        Registered,  // 200, a domain object with events and status
        Redirect,    // 302 to redirectTo + "domain/" + the name asked for
        Unavailable, // 503, always
        Malformed,   // 200 with broken JSON
        OtherClass,  // 200 with an entity object in place of a domain
    };
    Kind kind = Kind::NotFound;
    QString expires = QStringLiteral("2027-03-01T04:00:00Z"); // Registered: expiration event
    QStringList status{QStringLiteral("active")};             // Registered: status array
    bool withEvents = true; // Registered: false leaves the events out, as some registries do
    QString changed;        // Registered: the "last changed" event's date; none when empty
    // NotFound and Registered: when set, the answer's body in place of the one made up (a
    // 404 with notices, a whole registration record).
    QByteArray body;
    QByteArray redirectTo;   // Redirect: another base URL
    QByteArray redirectName; // Redirect: another domain to send to; empty: the one asked
    // Before the answer above, this many answers of busyStatus (429 or 503), each with
    // the given Retry-After value (none when empty).
    int busyTimes = 0;
    int busyStatus = 429;
    QByteArray retryAfter;
    std::chrono::milliseconds delay{0}; // wait before answering (a slow registry)
    // When set, the answer also waits until the test releases this latch.
    std::shared_ptr<storefront::Latch> heldUntil;

    static Scenario notFound() { return {}; }
    static Scenario registered(QString expires, QStringList status);
    static Scenario redirect(QByteArray otherBase);
    static Scenario busy(int times, int status, QByteArray retryAfter, Scenario then);
    static Scenario of(Kind kind);
};

// One request as the registry saw it.
struct LoggedRequest {
    qint64 atMs = 0;       // arrival, milliseconds since start()
    QByteArray path;       // as sent
    QByteArray domain;     // the name asked for, percent-decoded; empty for other paths
    int status = 0;        // the answer's status
    QByteArray retryAfter; // the answer's Retry-After, when it had one
    storefront::HeaderList headers;
};

class LocalRegistry {
public:
    LocalRegistry();
    ~LocalRegistry();
    LocalRegistry(const LocalRegistry&) = delete;
    LocalRegistry& operator=(const LocalRegistry&) = delete;

    [[nodiscard]] bool start();
    [[nodiscard]] bool stop();
    quint16 port() const;
    int connectionsAccepted() const; // TLS connections since start()
    // https://127.0.0.1:PORT/rdap/ : the base URL a bootstrap file names.
    QByteArray baseUrl() const;
    [[nodiscard]] bool writeAuthorityFile(const QString& path) const;
    // The certificate authority of this run, as PEM.
    QByteArray authorityPem() const;

    // The answer for a domain (ACE form, any letter case); others get the fallback.
    void setScenario(const QString& aceDomain, Scenario scenario);
    void setFallback(Scenario scenario);
    // The answer for every domain under these extensions that has no scenario of its own.
    void setExtensionScenario(const QStringList& extensions, Scenario scenario);
    // Served at /rdap/dns.json, as a bootstrap file to download.
    void setBootstrapBody(QByteArray body);
    // At most this many requests a second from any one client (all of loopback is one
    // client); beyond it 429 with Retry-After. 0: no limit.
    void setRateLimit(int perSecond);

    std::vector<LoggedRequest> requests() const;
    void clearRequests();

    // A bootstrap file naming this registry for these extensions.
    QByteArray bootstrapFor(const QStringList& extensions) const;
    // A bootstrap file of several services, each a list of extensions and base URLs.
    static QByteArray
    bootstrapFile(const std::vector<std::pair<QStringList, QStringList>>& services);

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::unique_ptr<storefront::LocalStorefront> m_server;
};

} // namespace vellinor::registry
