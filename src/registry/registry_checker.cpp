#include "registry/registry_checker.h"

#include "registry/ace.h"
#include "registry/dns_client.h"
#include "registry/rdap_job.h"
#include "registry/source_job.h"
#include "registry/whois_answer.h"
#include "registry/whois_client.h"

#include "net/https_client.h"

#include <QUrl>

#include <algorithm>

namespace vellinor::registry {

RegistryCheck::RegistryCheck(int id, QString domain, RegistryChecker* checker)
    : QObject(checker)
    , m_id(id)
    , m_domain(std::move(domain))
    , m_checker(checker)
{
}

void RegistryCheck::cancel()
{
    if (m_checker)
        m_checker->cancel(m_id);
}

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

RegistryChecker::Check RegistryChecker::newCheck(const QString& domain, Priority priority)
{
    Check check;
    check.id = m_nextId++;
    check.domain = domain;
    check.priority = priority;
    check.ace = aceOf(domain);
    check.handle = new RegistryCheck(check.id, domain, this);
    m_handles.insert(check.id, check.handle);
    return check;
}

RegistryCheck* RegistryChecker::start(const QString& domain, Priority priority)
{
    Check check = newCheck(domain, priority);
    const QUrl base = check.ace.isEmpty() ? QUrl() : m_bootstrap.baseUrlFor(check.ace);
    if (!base.isEmpty()) {
        check.url = base.toEncoded() + "domain/" + check.ace.toLatin1();
        check.host = base.host().toLower() + u':' + QString::number(base.port(443));
    }
    RegistryCheck* handle = check.handle;
    queue(std::move(check), false);
    m_busy = true;
    // Results are told from the event loop, never from inside start().
    m_wake.start(0);
    return handle;
}

RegistryCheck* RegistryChecker::startDelegation(const QString& domain)
{
    Check check = newCheck(domain, Priority::Interactive);
    check.delegationOnly = true; // no registry host: DNS questions are not paced per registry
    RegistryCheck* handle = check.handle;
    queue(std::move(check), false);
    m_busy = true;
    m_wake.start(0);
    return handle;
}

void RegistryChecker::cancelAll()
{
    ++m_generation;
    for (const QPointer<RegistryCheck>& handle : std::exchange(m_handles, {}))
        if (handle)
            handle->deleteLater();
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
    const auto running = std::exchange(m_inFlight, {});
    for (auto it = running.begin(); it != running.end(); ++it) {
        if (qobject_cast<RdapJob*>(it.key()) && !it.value()->toConfirm)
            m_pacer.ended(it.value()->check.host);
        dropInFlight(it.key());
    }
    m_busy = false;
    m_wake.stop();
}

void RegistryChecker::dropInFlight(QObject* job)
{
    job->disconnect(this);
    if (auto* source = qobject_cast<SourceJob*>(job))
        source->abort();
    job->deleteLater();
}

void RegistryChecker::dropHandle(int id)
{
    const QPointer<RegistryCheck> handle = m_handles.take(id);
    if (handle)
        handle->deleteLater();
}

void RegistryChecker::cancel(int id)
{
    const auto waiting = m_waiting.find(id);
    if (waiting != m_waiting.end()) {
        // Left in its queue, and skipped when met there.
        const int hostIndex = waiting.value();
        m_waiting.erase(waiting);
        dropHandle(id);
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
        QObject* job = it.key();
        const std::shared_ptr<Running> running = it.value();
        m_inFlight.erase(it);
        if (qobject_cast<RdapJob*>(job) && !running->toConfirm) {
            m_pacer.ended(running->check.host);
            hostEnded(running->check.host);
        }
        dropInFlight(job);
        dropHandle(id);
        m_wake.start(0);
        return;
    }
}

void RegistryChecker::takeUnpaced(std::vector<Check>* starts,
                                  std::vector<std::pair<Check, RegistryResult>>* done)
{
    for (Check& check : std::exchange(m_unpaced, {})) {
        if (m_waiting.remove(check.id) == 0)
            continue;
        if (check.ace.isEmpty()) {
            RegistryResult result;
            result.reason = QStringLiteral("not a valid domain name");
            done->emplace_back(std::move(check), std::move(result));
        } else {
            starts->push_back(std::move(check));
        }
    }
}

void RegistryChecker::endLongWaits(qint64 t, std::vector<std::pair<Check, RegistryResult>>* done)
{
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
                done->emplace_back(std::move(check), std::move(result));
            }
            relist(hostIndex);
        }
    }
}

void RegistryChecker::takeReady(qint64 t, std::vector<Check>* starts)
{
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
            starts->push_back(std::move(*check));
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
}

void RegistryChecker::pump()
{
    // Starts and results are gathered first and told after the walk, so that a receiver
    // may queue or cancel checks. A wake-up visits the hosts that may start now, never
    // the checks that wait.
    std::vector<std::pair<Check, RegistryResult>> done;
    std::vector<Check> starts;
    const qint64 t = now();
    takeUnpaced(&starts, &done);
    endLongWaits(t, &done);
    takeReady(t, &starts);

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
    RdapQuestion question;
    question.url = check.url;
    question.aceDomain = check.ace;
    question.timeoutMs = m_settings.requestTimeoutMs;
    question.maxRedirects = m_settings.maxRedirects;
    question.answerCap = m_settings.answerCap;
    auto* job = new RdapJob(std::move(question), m_client, this);
    auto running = std::make_shared<Running>();
    running->check = std::move(check);
    m_inFlight.insert(job, running);
    connect(job, &RdapJob::ended, this,
            [this, job](const RdapReply& reply) { rdapEnded(job, reply); });
    job->startNow();
}

void RegistryChecker::rdapEnded(QObject* job, const RdapReply& reply)
{
    const std::shared_ptr<Running> running = takeInFlight(job);
    if (!running)
        return;
    job->disconnect(this);
    job->deleteLater();
    Check check = running->check;
    if (!reply.answered) {
        m_pacer.ended(check.host);
        hostEnded(check.host);
        finish(check, reply.result);
        m_wake.start(0);
        return;
    }
    const int status = reply.httpStatus;
    m_pacer.answered(check.host, now(), status, reply.waitMs);
    hostEnded(check.host);
    const bool busy = (status == 429 || status == 503) &&
                      reply.result.reason != QString::fromUtf16(reasons::kOtherName);
    if (busy && check.retries < m_settings.maxRetries) {
        ++check.retries;
        queue(std::move(check), true);
    } else {
        RegistryResult result = reply.result;
        if (busy)
            result.reason = QStringLiteral("the registry answered with status %1 after %2 "
                                           "retries")
                                .arg(status)
                                .arg(check.retries);
        confirmByDns(check, std::move(result));
    }
    m_wake.start(0);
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
    const std::optional<WhoisServer> server =
        running->check.delegationOnly ? std::nullopt : whoisTable.serverFor(ace);
    if (!server) {
        startDns(std::move(running));
        return;
    }
    WhoisQuestion question;
    question.server = *server;
    question.aceDomain = ace;
    question.proxy = m_client.proxy();
    question.timeoutMs = m_settings.requestTimeoutMs;
    auto* job = new WhoisJob(std::move(question), m_dns, this);
    m_inFlight.insert(job, running);
    const QString key = job->serverKey();
    connect(job, &WhoisJob::finished, this, [this, job, key](const RegistryResult& result) {
        if (result.reason == QString::fromUtf16(reasons::kWhoisSlowDown))
            m_whoisStarts->slowDown(key);
        sourceDone(job, result);
    });
    m_whoisStarts->enqueue(key, job);
}

void RegistryChecker::startDns(std::shared_ptr<Running> running)
{
    const QString ace = running->check.ace;
    DnsJob* job = m_dns->ask(ace, dns::kNs, this);
    const bool delegationOnly = running->check.delegationOnly;
    m_inFlight.insert(job, std::move(running));
    connect(job, &DnsJob::answered, this,
            [this, job, ace, delegationOnly](const DnsAnswer& answer) {
                const int seconds = (m_settings.requestTimeoutMs + 999) / 1000;
                RegistryResult result;
                if (!delegationOnly) {
                    result = verdictFromDns(answer, ace, seconds);
                } else {
                    const DelegationReading reading = readDelegation(answer, ace, seconds);
                    result.source = QStringLiteral("dns");
                    if (reading.delegation == Delegation::Shown) {
                        result.verdict = Verdict::Registered;
                    } else if (reading.delegation == Delegation::NotShown) {
                        result.verdict = Verdict::NotRegistered;
                        result.confirmed = true;
                    } else {
                        result.source.clear();
                        result.reason = reading.problem;
                    }
                }
                result.record.asked = QStringLiteral("dns:") + ace;
                sourceDone(job, std::move(result));
            });
}

void RegistryChecker::sourceDone(QObject* job, RegistryResult result)
{
    const std::shared_ptr<Running> running = takeInFlight(job);
    if (!running)
        return;
    job->disconnect(this);
    job->deleteLater();
    confirmByDns(running->check, std::move(result));
    m_wake.start(0);
}

void RegistryChecker::confirmByDns(const Check& check, RegistryResult result)
{
    if (result.verdict != Verdict::NotRegistered || result.confirmed) {
        finish(check, std::move(result));
        return;
    }
    result.domain = check.domain;
    if (check.handle)
        emit check.handle->confirming(result);
    auto running = std::make_shared<Running>();
    running->check = check;
    running->toConfirm = std::move(result);
    const QString ace = check.ace;
    DnsJob* job = m_dns->ask(ace, dns::kNs, this);
    m_inFlight.insert(job, running);
    connect(job, &DnsJob::answered, this, [this, job, ace](const DnsAnswer& answer) {
        const std::shared_ptr<Running> running = takeInFlight(job);
        if (!running)
            return;
        job->disconnect(this);
        job->deleteLater();
        RegistryResult result = std::move(*running->toConfirm);
        const DelegationReading reading =
            readDelegation(answer, ace, (m_settings.requestTimeoutMs + 999) / 1000);
        switch (reading.delegation) {
        case Delegation::NotShown:
            result.confirmed = true;
            break;
        case Delegation::Shown:
            // Two sources that disagree: never "not registered".
            result.verdict = Verdict::Unknown;
            result.reason = QString::fromUtf16(reasons::kDelegationShown);
            break;
        case Delegation::NoAnswer:
            result.confirmed = false;
            result.reason = reading.problem;
            break;
        }
        finish(running->check, std::move(result));
        m_wake.start(0);
    });
}

void RegistryChecker::finish(const Check& check, RegistryResult result)
{
    result.domain = check.domain;
    m_handles.remove(check.id);
    if (check.handle) {
        emit check.handle->finished(result);
        if (check.handle)
            check.handle->deleteLater();
    }
    emit checked(check.id, result);
}

} // namespace vellinor::registry
