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

RegistryChecker::RegistryChecker(Bootstrap bootstrap, CheckerSettings settings, QObject* parent)
    : QObject(parent)
    , m_bootstrap(std::move(bootstrap))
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

int RegistryChecker::check(const QString& domain)
{
    Check check;
    check.id = m_nextId++;
    check.domain = domain;
    check.ace = aceOf(domain);
    const QUrl base = check.ace.isEmpty() ? QUrl() : m_bootstrap.baseUrlFor(check.ace);
    if (!base.isEmpty()) {
        check.url = base.toEncoded() + "domain/" + check.ace.toLatin1();
        check.host = base.host().toLower() + u':' + QString::number(base.port(443));
    }
    m_waiting.push_back(std::move(check));
    m_busy = true;
    // Results are told from the event loop, never from inside check().
    m_wake.start(0);
    return m_waiting.back().id;
}

void RegistryChecker::cancelAll()
{
    ++m_generation;
    m_waiting.clear();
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
    const auto waiting = std::find_if(m_waiting.begin(), m_waiting.end(),
                                      [id](const Check& c) { return c.id == id; });
    if (waiting != m_waiting.end()) {
        m_waiting.erase(waiting);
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
        } else if (auto* job = qobject_cast<SourceJob*>(requestOrLookup)) {
            job->disconnect(this);
            job->abort();
        }
        requestOrLookup->deleteLater();
        m_wake.start(0);
        return;
    }
}

void RegistryChecker::pump()
{
    // Starts and results are gathered first and told after the walk, so that a receiver
    // may queue or cancel checks.
    std::vector<std::pair<Check, RegistryResult>> done;
    std::vector<Check> rdapStarts;
    std::vector<Check> otherStarts;
    qint64 wakeAt = -1;
    const qint64 t = now();
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (it->ace.isEmpty()) {
            RegistryResult result;
            result.reason = QStringLiteral("not a valid domain name");
            done.emplace_back(std::move(*it), std::move(result));
            it = m_waiting.erase(it);
            continue;
        }
        if (it->url.isEmpty()) {
            otherStarts.push_back(std::move(*it));
            it = m_waiting.erase(it);
            continue;
        }
        const qint64 nextStart = m_pacer.nextStartMs(it->host);
        if (nextStart - t > m_settings.longestWaitMs) {
            RegistryResult result;
            result.reason = QStringLiteral("the registry asked to wait %1 seconds")
                                .arg((nextStart - t + 999) / 1000);
            done.emplace_back(std::move(*it), std::move(result));
            it = m_waiting.erase(it);
            continue;
        }
        if (m_pacer.inFlight() >= Pacer::kMaxInFlight)
            break; // an end wakes the pump again
        if (m_pacer.mayStart(it->host, t)) {
            m_pacer.started(it->host, t);
            rdapStarts.push_back(std::move(*it));
            it = m_waiting.erase(it);
            continue;
        }
        if (m_pacer.host(it->host).inFlight < HostPacing::kMaxInFlight)
            wakeAt = wakeAt < 0 ? nextStart : std::min(wakeAt, nextStart);
        ++it;
    }
    if (wakeAt >= 0)
        m_wake.start(int(std::max<qint64>(wakeAt - t, 0)));

    const quint64 generation = m_generation;
    for (Check& check : rdapStarts)
        if (generation == m_generation)
            startRdap(std::move(check));
    for (Check& check : otherStarts)
        if (generation == m_generation)
            startOtherSource(std::move(check));
    for (auto& [check, result] : done)
        if (generation == m_generation)
            finish(check, std::move(result));
    if (generation == m_generation && m_busy && m_waiting.empty() && m_inFlight.isEmpty()) {
        m_busy = false;
        emit allChecked();
    }
}

void RegistryChecker::startRdap(Check check)
{
    RequestDescription description;
    description.url = check.url;
    description.headers = {{"Accept", "application/rdap+json"}};
    description.proxy = m_settings.proxy;
    description.authorities = m_settings.authorities;
    description.pageCap = m_settings.answerCap;
    description.maxRedirects = m_settings.maxRedirects;

    auto* request = new HttpsRequest(std::move(description), this);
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
        if ((status == 429 || status == 503) && check.retries < m_settings.maxRetries) {
            ++check.retries;
            m_waiting.push_front(std::move(check));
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
    if (const std::optional<WhoisServer> server = whoisTable.serverFor(ace)) {
        WhoisQuestion question;
        question.server = *server;
        question.aceDomain = ace;
        question.proxy = m_settings.proxy;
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
