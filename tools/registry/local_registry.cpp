#include "registry/local_registry.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>

#include <deque>

namespace vellinor::registry {

using storefront::Reply;
using storefront::Request;

Scenario Scenario::registered(QString expires, QStringList status)
{
    Scenario s;
    s.kind = Kind::Registered;
    s.expires = std::move(expires);
    s.status = std::move(status);
    return s;
}

Scenario Scenario::redirect(QByteArray otherBase)
{
    Scenario s;
    s.kind = Kind::Redirect;
    s.redirectTo = std::move(otherBase);
    return s;
}

Scenario Scenario::busy(int times, int status, QByteArray retryAfter, Scenario then)
{
    then.busyTimes = times;
    then.busyStatus = status;
    then.retryAfter = std::move(retryAfter);
    return then;
}

Scenario Scenario::of(Kind kind)
{
    Scenario s;
    s.kind = kind;
    return s;
}

struct LocalRegistry::State {
    mutable QMutex mutex;
    QElapsedTimer clock;
    QHash<QString, Scenario> scenarios;
    QHash<QString, int> answered; // requests seen per domain, for busyTimes
    Scenario fallback;
    QHash<QString, Scenario> byExtension;
    QByteArray bootstrapBody;
    int rateLimit = 0;
    std::deque<qint64> recentStarts; // arrival times within the last second
    std::vector<LoggedRequest> log;
};

namespace {

const QByteArray kPrefix = "/rdap/domain/";

Reply rdapReply(int status, const QJsonObject& object)
{
    Reply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", "application/rdap+json"}};
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

Reply errorReply(int status)
{
    return rdapReply(status, QJsonObject{{"errorCode", status}, {"title", "error"}});
}

Reply answerFor(const Scenario& scenario, const QByteArray& domain)
{
    if (!scenario.body.isEmpty() && (scenario.kind == Scenario::Kind::NotFound ||
                                     scenario.kind == Scenario::Kind::Registered)) {
        Reply reply = rdapReply(scenario.kind == Scenario::Kind::NotFound ? 404 : 200, {});
        reply.body = scenario.body;
        return reply;
    }
    switch (scenario.kind) {
    case Scenario::Kind::NotFound:
        return errorReply(404);
    case Scenario::Kind::Registered: {
        QJsonArray status;
        for (const QString& value : scenario.status)
            status.append(value);
        QJsonObject object{{"objectClassName", "domain"},
                           {"ldhName", QString::fromLatin1(domain)},
                           {"status", status},
                           {"events", QJsonArray{QJsonObject{{"eventAction", "registration"},
                                                             {"eventDate", "2001-02-03T04:05:06Z"}},
                                                 QJsonObject{{"eventAction", "expiration"},
                                                             {"eventDate", scenario.expires}}}}};
        if (!scenario.changed.isEmpty()) {
            QJsonArray events = object.value(u"events").toArray();
            events.append(
                QJsonObject{{"eventAction", "last changed"}, {"eventDate", scenario.changed}});
            object.insert(QStringLiteral("events"), events);
        }
        if (!scenario.withEvents)
            object.remove(QStringLiteral("events"));
        return rdapReply(200, object);
    }
    case Scenario::Kind::Redirect:
        return Reply::redirect(scenario.redirectTo + "domain/" +
                               (scenario.redirectName.isEmpty() ? domain : scenario.redirectName));
    case Scenario::Kind::Unavailable:
        return errorReply(503);
    case Scenario::Kind::Malformed: {
        Reply reply = rdapReply(200, {});
        reply.body = R"({"objectClassName": "domain", "ldhName": )";
        return reply;
    }
    case Scenario::Kind::OtherClass:
        return rdapReply(200, QJsonObject{{"objectClassName", "entity"}, {"handle", "E1"}});
    }
    return errorReply(500);
}

} // namespace

LocalRegistry::LocalRegistry()
    : m_state(std::make_shared<State>())
{
    storefront::LocalStorefront::Options options;
    std::weak_ptr<State> weak = m_state;
    options.handler = [weak](const Request& request) -> Reply {
        const auto state = weak.lock();
        if (!state)
            return errorReply(500);
        QMutexLocker lock(&state->mutex);
        LoggedRequest entry;
        entry.atMs = state->clock.elapsed();
        entry.path = request.target;
        entry.headers = request.headers;
        Reply reply;
        const QByteArray path = request.path();
        if (request.method == "GET" && path == "/rdap/dns.json" &&
            !state->bootstrapBody.isEmpty()) {
            reply.status = 200;
            reply.headers = {{"Content-Type", "application/json"}};
            reply.body = state->bootstrapBody;
        } else if (request.method != "GET" || !path.startsWith(kPrefix)) {
            reply = errorReply(400);
        } else {
            entry.domain = QByteArray::fromPercentEncoding(path.mid(kPrefix.size())).toLower();
            bool limited = false;
            if (state->rateLimit > 0) {
                while (!state->recentStarts.empty() &&
                       state->recentStarts.front() <= entry.atMs - 1000)
                    state->recentStarts.pop_front();
                if (qsizetype(state->recentStarts.size()) >= state->rateLimit) {
                    limited = true;
                    reply = errorReply(429);
                    reply.headers.append(std::pair<QByteArray, QByteArray>("Retry-After", "1"));
                } else {
                    state->recentStarts.push_back(entry.atMs);
                }
            }
            if (!limited) {
                const QString key = QString::fromLatin1(entry.domain);
                const qsizetype dot = key.indexOf(u'.');
                const Scenario scenario = state->scenarios.value(
                    key, state->byExtension.value(dot < 0 ? QString() : key.mid(dot + 1),
                                                  state->fallback));
                const int seen = state->answered[key]++;
                if (seen < scenario.busyTimes) {
                    reply = errorReply(scenario.busyStatus);
                    if (!scenario.retryAfter.isEmpty())
                        reply.headers.append(
                            std::pair<QByteArray, QByteArray>("Retry-After", scenario.retryAfter));
                } else {
                    reply = answerFor(scenario, entry.domain);
                }
                reply.headerDelay = scenario.delay;
                reply.heldUntil = scenario.heldUntil;
            }
        }
        entry.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            if (name == "Retry-After")
                entry.retryAfter = value;
        state->log.push_back(std::move(entry));
        return reply;
    };
    m_server = std::make_unique<storefront::LocalStorefront>(std::move(options));
}

LocalRegistry::~LocalRegistry() = default;

bool LocalRegistry::start()
{
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->clock.start();
        m_state->log.clear();
        m_state->answered.clear();
        m_state->recentStarts.clear();
    }
    return m_server->start();
}

bool LocalRegistry::stop()
{
    return m_server->stop();
}

quint16 LocalRegistry::port() const
{
    return m_server->port();
}

int LocalRegistry::connectionsAccepted() const
{
    return m_server->connectionsAccepted();
}

QByteArray LocalRegistry::baseUrl() const
{
    return "https://127.0.0.1:" + QByteArray::number(port()) + "/rdap/";
}

bool LocalRegistry::writeAuthorityFile(const QString& path) const
{
    return m_server->writeAuthorityFile(path);
}

QByteArray LocalRegistry::authorityPem() const
{
    return m_server->authority().toPem();
}

void LocalRegistry::setScenario(const QString& aceDomain, Scenario scenario)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->scenarios.insert(aceDomain.toLower(), std::move(scenario));
}

void LocalRegistry::setFallback(Scenario scenario)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->fallback = std::move(scenario);
}

void LocalRegistry::setExtensionScenario(const QStringList& extensions, Scenario scenario)
{
    QMutexLocker lock(&m_state->mutex);
    for (const QString& extension : extensions)
        m_state->byExtension.insert(extension.trimmed().toLower(), scenario);
}

void LocalRegistry::setBootstrapBody(QByteArray body)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->bootstrapBody = std::move(body);
}

void LocalRegistry::setRateLimit(int perSecond)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->rateLimit = std::max(perSecond, 0);
}

std::vector<LoggedRequest> LocalRegistry::requests() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->log;
}

void LocalRegistry::clearRequests()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->log.clear();
}

QByteArray LocalRegistry::bootstrapFor(const QStringList& extensions) const
{
    return bootstrapFile({{extensions, {QString::fromLatin1(baseUrl())}}});
}

QByteArray
LocalRegistry::bootstrapFile(const std::vector<std::pair<QStringList, QStringList>>& services)
{
    QJsonArray list;
    for (const auto& [extensions, urls] : services)
        list.append(
            QJsonArray{QJsonArray::fromStringList(extensions), QJsonArray::fromStringList(urls)});
    return QJsonDocument(QJsonObject{{"description", "local registry"},
                                     {"publication", "2026-01-01T00:00:00Z"},
                                     {"services", list},
                                     {"version", "1.0"}})
        .toJson();
}

} // namespace vellinor::registry
