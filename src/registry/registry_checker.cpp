#include "registry/registry_checker.h"

#include "registry/ace.h"
#include "registry/dns_client.h"
#include "registry/source_job.h"
#include "registry/whois_answer.h"
#include "registry/whois_client.h"

#include "net/https_client.h"
#include "net/https_request.h"

#include <QUrl>

#include <algorithm>

namespace vellinor::registry {

struct RegistryChecker::Running {
    Check check;
    QByteArray body;
    QTimer timer;
};

namespace {

QString reasonFor(const TransferOutcome& outcome)
{
    switch (outcome.error) {
    case TransferError::Tls:
    case TransferError::TlsHandshake:
    case TransferError::TlsVersion:
        return QStringLiteral("TLS refused (%1)").arg(outcome.detail);
    case TransferError::Redirect:
        return QString::fromUtf16(reasons::kTooManyRedirects);
    case TransferError::InsecureRedirect:
        return QString::fromUtf16(reasons::kInsecureRedirect);
    case TransferError::HostNotFound:
        return QStringLiteral("the registry's host is unknown (%1)").arg(outcome.detail);
    case TransferError::ConnectionRefused:
        return QStringLiteral("the registry refused the connection");
    case TransferError::ProxyUnreachable:
    case TransferError::ProxyRefused:
        return QStringLiteral("the proxy did not carry the request (%1)").arg(outcome.detail);
    case TransferError::PageCap:
        return QStringLiteral("the answer is larger than any RDAP answer");
    default:
        break;
    }
    return QStringLiteral("no complete answer from the registry (%1)").arg(outcome.detail);
}

} // namespace

RegistryChecker::RegistryChecker(Bootstrap bootstrap, HttpsClient& client, CheckerSettings settings,
                                 QObject* parent)
    : QObject(parent)
    , m_bootstrap(std::move(bootstrap))
    , m_client(client)
    , m_settings(std::move(settings))
{
    qRegisterMetaType<RegistryResult>();
    m_clock.start();
    m_wake.setSingleShot(true);
    // A coarse timer may fire late by 5 % of the gap, and the lateness adds up over a host's
    // queue.
    m_wake.setTimerType(Qt::PreciseTimer);
    connect(&m_wake, &QTimer::timeout, this, &RegistryChecker::pump);
    const DnsServer dnsServer = m_settings.dnsServer.isNull()
                                    ? systemDnsServer()
                                    : DnsServer{m_settings.dnsServer, m_settings.dnsPort};
    m_dns = new DnsClient(dnsServer, m_settings.requestTimeoutMs, this);
    // WHOIS servers ban sooner than RDAP ones: one question at a time and a second apart
    // per server, slower when one asks.
    m_whoisStarts = new StartQueue(1, Pacer::kMaxInFlight, 1000, 60000, this);
}

RegistryChecker::~RegistryChecker()
{
    cancelAll();
}

int RegistryChecker::check(const QString& domain, Priority priority)
{
    Check check;
    check.id = m_nextId++;
    check.domain = domain;
    check.priority = priority;
    check.ace = aceOf(domain);
    const QUrl base = check.ace.isEmpty() ? QUrl() : m_bootstrap.baseUrlFor(check.ace);
    if (!base.isEmpty()) {
        check.url = base.toEncoded() + "domain/" + check.ace.toLatin1();
        check.host = base.host().toLower() + u':' + QString::number(base.port(443));
    }
    const int id = check.id;
    queue(std::move(check), false);
    m_busy = true;
    // Results are told from the event loop, never from inside check().
    m_wake.start(0);
    return id;
}

int RegistryChecker::checkDelegation(const QString& domain)
{
    Check check;
    check.id = m_nextId++;
    check.domain = domain;
    check.ace = aceOf(domain);
    check.delegationOnly = true; // no registry host: DNS questions are not paced per registry
    const int id = check.id;
    queue(std::move(check), false);
    m_busy = true;
    m_wake.start(0);
    return id;
}

void RegistryChecker::queue(Check check, bool atFront)
{
    if (check.host.isEmpty()) {
        m_waiting.insert(check.id, -1);
        if (atFront)
            m_unpaced.push_front(std::move(check));
        else
            m_unpaced.push_back(std::move(check));
        return;
    }
    auto found = m_hostIndex.constFind(check.host);
    if (found == m_hostIndex.cend()) {
        found = m_hostIndex.insert(check.host, int(m_hosts.size()));
        m_hosts.push_back(HostQueue{});
        m_hosts.back().host = check.host;
        // Each host's connections are kept between its requests.
        m_client.keepConnections(HttpsClient::Keeper::Registry,
                                 HostPacing::kMaxInFlight * int(m_hosts.size()));
    }
    const int index = found.value();
    HostQueue& host = m_hosts[std::size_t(index)];
    m_waiting.insert(check.id, index);
    ++host.live;
    auto& waiting = host.waiting[int(check.priority)];
    if (atFront)
        waiting.push_front(std::move(check));
    else
        waiting.push_back(std::move(check));
    relist(index);
}

void RegistryChecker::relist(int hostIndex)
{
    HostQueue& host = m_hosts[std::size_t(hostIndex)];
    if (host.listedIn >= 0) {
        m_ready[host.listedIn].erase({host.listedAt, hostIndex});
        host.listedIn = -1;
    }
    if (host.live == 0) {
        // Only cancelled checks are left, if any.
        host.waiting[0].clear();
        host.waiting[1].clear();
        return;
    }
    const HostPacing pacing = m_pacer.host(host.host);
    if (pacing.inFlight >= HostPacing::kMaxInFlight)
        return; // an end lists it again
    // Cancelled checks at the front of a queue are dropped on the way.
    int priority = -1;
    for (int p = 0; p < 2 && priority < 0; ++p) {
        auto& waiting = host.waiting[p];
        while (!waiting.empty() && !m_waiting.contains(waiting.front().id))
            waiting.pop_front();
        if (!waiting.empty())
            priority = p;
    }
    if (priority < 0)
        return;
    host.listedIn = priority;
    host.listedAt = pacing.nextStartMs;
    m_ready[priority].insert({host.listedAt, hostIndex});
}

std::optional<RegistryChecker::Check> RegistryChecker::takeNext(HostQueue& host)
{
    for (auto& waiting : host.waiting) {
        while (!waiting.empty()) {
            Check check = std::move(waiting.front());
            waiting.pop_front();
            if (m_waiting.remove(check.id) == 0)
                continue; // cancelled while it waited
            --host.live;
            return check;
        }
    }
    return std::nullopt;
}

std::vector<RegistryChecker::Check> RegistryChecker::takeAll(HostQueue& host)
{
    std::vector<Check> all;
    while (std::optional<Check> check = takeNext(host))
        all.push_back(std::move(*check));
    return all;
}

void RegistryChecker::cancelAll()
{
    ++m_generation;
    m_waiting.clear();
    m_unpaced.clear();
    for (HostQueue& host : m_hosts) {
        host.waiting[0].clear();
        host.waiting[1].clear();
        host.live = 0;
        host.listedIn = -1;
    }
    m_ready[0].clear();
    m_ready[1].clear();
    const auto running = m_inFlight;
    m_inFlight.clear();
    for (auto it = running.begin(); it != running.end(); ++it) {
        if (auto* request = qobject_cast<HttpsRequest*>(it.key())) {
            request->abort();
            m_pacer.ended(it.value()->check.host);
        } else if (auto* job = qobject_cast<SourceJob*>(it.key())) {
            job->disconnect(this);
            job->abort();
        }
        it.key()->deleteLater();
    }
    m_busy = false;
    m_wake.stop();
}

void RegistryChecker::cancel(int id)
{
    const auto waiting = m_waiting.find(id);
    if (waiting != m_waiting.end()) {
        // Left in its queue, and skipped when met there.
        const int hostIndex = waiting.value();
        m_waiting.erase(waiting);
        if (hostIndex >= 0) {
            --m_hosts[std::size_t(hostIndex)].live;
            relist(hostIndex);
        } else if (m_waiting.isEmpty()) {
            m_unpaced.clear();
        }
        m_wake.start(0);
        return;
    }
    for (auto it = m_inFlight.begin(); it != m_inFlight.end(); ++it) {
        if (it.value()->check.id != id)
            continue;
        QObject* requestOrLookup = it.key();
        const QString host = it.value()->check.host;
        m_inFlight.erase(it);
        if (auto* request = qobject_cast<HttpsRequest*>(requestOrLookup)) {
            request->abort();
            m_pacer.ended(host);
            hostEnded(host);
        } else if (auto* job = qobject_cast<SourceJob*>(requestOrLookup)) {
            job->disconnect(this);
            job->abort();
        }
        requestOrLookup->deleteLater();
        m_wake.start(0);
        return;
    }
}

void RegistryChecker::hostEnded(const QString& host)
{
    const auto found = m_hostIndex.constFind(host);
    if (found != m_hostIndex.cend())
        relist(found.value());
}

void RegistryChecker::pump()
{
    // Starts and results are gathered first and told after the walk, so that a receiver
    // may queue or cancel checks. A wake-up visits the hosts that may start now, never
    // the checks that wait.
    std::vector<std::pair<Check, RegistryResult>> done;
    std::vector<Check> starts;
    const qint64 t = now();

    for (Check& check : std::exchange(m_unpaced, {})) {
        if (m_waiting.remove(check.id) == 0)
            continue;
        if (check.ace.isEmpty()) {
            RegistryResult result;
            result.reason = QStringLiteral("not a valid domain name");
            done.emplace_back(std::move(check), std::move(result));
        } else {
            starts.push_back(std::move(check));
        }
    }

    // A registry that asks for a longer wait than any gets no more requests: what waits
    // for it ends now.
    for (auto& ready : m_ready) {
        while (!ready.empty() && ready.rbegin()->first - t > m_settings.longestWaitMs) {
            const auto [nextStart, hostIndex] = *ready.rbegin();
            HostQueue& host = m_hosts[std::size_t(hostIndex)];
            const QString reason = QStringLiteral("the registry asked to wait %1 seconds")
                                       .arg((nextStart - t + 999) / 1000);
            for (Check& check : takeAll(host)) {
                RegistryResult result;
                result.reason = reason;
                done.emplace_back(std::move(check), std::move(result));
            }
            relist(hostIndex);
        }
    }

    while (m_pacer.inFlight() < Pacer::kMaxInFlight) {
        std::set<ReadyKey>* from = nullptr;
        for (auto& ready : m_ready)
            if (!from && !ready.empty() && ready.begin()->first <= t)
                from = &ready;
        if (!from)
            break;
        const int hostIndex = from->begin()->second;
        HostQueue& host = m_hosts[std::size_t(hostIndex)];
        if (std::optional<Check> check = takeNext(host)) {
            m_pacer.started(host.host, t);
            starts.push_back(std::move(*check));
        }
        relist(hostIndex);
    }
    if (m_pacer.inFlight() < Pacer::kMaxInFlight) {
        qint64 wakeAt = -1;
        for (const auto& ready : m_ready)
            if (!ready.empty())
                wakeAt = wakeAt < 0 ? ready.begin()->first : std::min(wakeAt, ready.begin()->first);
        if (wakeAt >= 0)
            m_wake.start(int(std::max<qint64>(wakeAt - t, 0)));
    }

    const quint64 generation = m_generation;
    for (Check& check : starts)
        if (generation == m_generation)
            dispatch(std::move(check));
    for (auto& [check, result] : done)
        if (generation == m_generation)
            finish(check, std::move(result));
    if (generation == m_generation && m_busy && m_waiting.isEmpty() && m_inFlight.isEmpty()) {
        m_busy = false;
        emit allChecked();
    }
}

void RegistryChecker::dispatch(Check check)
{
    if (check.url.isEmpty())
        startOtherSource(std::move(check));
    else
        startRdap(std::move(check));
}

void RegistryChecker::startRdap(Check check)
{
    HttpsRequest* request = m_client
                                .newRequest(check.url, {{"Accept", "application/rdap+json"}},
                                            m_settings.answerCap, m_settings.maxRedirects)
                                .release();
    request->setParent(this);
    auto running = std::make_shared<Running>();
    running->check = std::move(check);
    m_inFlight.insert(request, running);

    connect(request, &HttpsRequest::piece, this,
            [running](const QByteArray& bytes) { running->body.append(bytes); });
    connect(request, &HttpsRequest::ends, this, [this, request](const TransferOutcome& outcome) {
        const std::shared_ptr<Running> running = takeInFlight(request);
        if (!running)
            return;
        request->deleteLater();
        running->timer.stop();
        Check check = running->check;

        const bool answered =
            outcome.error == TransferError::None || outcome.error == TransferError::HttpStatus;
        if (!answered) {
            m_pacer.ended(check.host);
            hostEnded(check.host);
            RegistryResult result;
            result.reason = reasonFor(outcome);
            finish(check, std::move(result));
            m_wake.start(0);
            return;
        }
        // A redirect to the address of another name answers about that name, whatever it
        // says (a 404 there says nothing of this one).
        if (!outcome.finalUrl.isEmpty()) {
            const QByteArray path =
                QUrl::fromEncoded(outcome.finalUrl).path(QUrl::FullyDecoded).toUtf8();
            const QByteArray asked = "/domain/" + check.ace.toLatin1();
            if (!path.toLower().endsWith(asked)) {
                m_pacer.answered(check.host, now(), outcome.httpStatus, std::nullopt);
                hostEnded(check.host);
                RegistryResult result;
                result.source = QStringLiteral("rdap");
                result.reason = QString::fromUtf16(reasons::kOtherName);
                finish(check, std::move(result));
                m_wake.start(0);
                return;
            }
        }
        const int status = outcome.httpStatus;
        std::optional<qint64> wait;
        if (!outcome.retryAfter.isEmpty())
            wait = retryAfterMs(outcome.retryAfter, QDateTime::currentDateTimeUtc());
        m_pacer.answered(check.host, now(), status, wait);
        hostEnded(check.host);
        if ((status == 429 || status == 503) && check.retries < m_settings.maxRetries) {
            ++check.retries;
            queue(std::move(check), true);
        } else {
            RegistryResult result = verdictFromRdap(status, running->body, check.ace);
            if (status == 429 || status == 503)
                result.reason = QStringLiteral("the registry answered with status %1 after %2 "
                                               "retries")
                                    .arg(status)
                                    .arg(check.retries);
            finish(check, std::move(result));
        }
        m_wake.start(0);
    });

    running->timer.setSingleShot(true);
    connect(&running->timer, &QTimer::timeout, this, [this, request] {
        const std::shared_ptr<Running> running = takeInFlight(request);
        if (!running)
            return;
        request->abort();
        request->deleteLater();
        m_pacer.ended(running->check.host);
        hostEnded(running->check.host);
        RegistryResult result;
        result.reason = QString::fromUtf16(reasons::kTimeOut);
        finish(running->check, std::move(result));
        m_wake.start(0);
    });
    running->timer.start(m_settings.requestTimeoutMs);
    request->start();
}

std::shared_ptr<RegistryChecker::Running> RegistryChecker::takeInFlight(QObject* requestOrLookup)
{
    const auto found = m_inFlight.find(requestOrLookup);
    if (found == m_inFlight.end())
        return nullptr;
    std::shared_ptr<Running> running = found.value();
    m_inFlight.erase(found);
    return running;
}

void RegistryChecker::startOtherSource(Check check)
{
    const WhoisServers& whoisTable =
        m_settings.whoisServers ? *m_settings.whoisServers : WhoisServers::builtIn();
    auto running = std::make_shared<Running>();
    running->check = std::move(check);
    const QString ace = running->check.ace;
    // Each source's job times itself from when its question really leaves, so a long
    // queue never runs out a timer.
    auto done = [this](QObject* job, RegistryResult result) {
        const std::shared_ptr<Running> running = takeInFlight(job);
        if (!running)
            return;
        job->disconnect(this);
        job->deleteLater();
        finish(running->check, std::move(result));
        m_wake.start(0);
    };
    const std::optional<WhoisServer> server =
        running->check.delegationOnly ? std::nullopt : whoisTable.serverFor(ace);
    if (server) {
        WhoisQuestion question;
        question.server = *server;
        question.aceDomain = ace;
        question.proxy = m_client.proxy();
        question.timeoutMs = m_settings.requestTimeoutMs;
        auto* job = new WhoisJob(std::move(question), m_dns, this);
        m_inFlight.insert(job, running);
        const QString key = job->serverKey();
        connect(job, &WhoisJob::finished, this,
                [this, job, key, done](const RegistryResult& result) {
                    if (result.reason == QString::fromUtf16(reasons::kWhoisSlowDown))
                        m_whoisStarts->slowDown(key);
                    done(job, result);
                });
        m_whoisStarts->enqueue(key, job);
        return;
    }
    DnsJob* job = m_dns->ask(ace, dns::kNs, this);
    m_inFlight.insert(job, running);
    connect(job, &DnsJob::answered, this, [this, job, ace, done](const DnsAnswer& answer) {
        done(job, verdictFromDns(answer, ace, (m_settings.requestTimeoutMs + 999) / 1000));
    });
}

void RegistryChecker::finish(const Check& check, RegistryResult result)
{
    result.domain = check.domain;
    emit checked(check.id, result);
}

} // namespace vellinor::registry
