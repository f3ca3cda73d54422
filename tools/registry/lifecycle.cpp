#include "registry/lifecycle.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>

namespace vellinor::registry {

namespace {

constexpr qint64 kDayMs = 24 * 60 * 60 * 1000;

QString rdapDate(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate);
}

Scenario inStatus(qint64 expiresMs, QStringList status, bool withEvents = true)
{
    Scenario s = Scenario::registered(rdapDate(expiresMs), std::move(status));
    s.withEvents = withEvents;
    return s;
}

} // namespace

Lifecycle& Lifecycle::from(qint64 atMs, Scenario scenario)
{
    const auto at = std::upper_bound(m_steps.begin(), m_steps.end(), atMs,
                                     [](qint64 t, const Step& s) { return t < s.atMs; });
    m_steps.insert(at, Step{atMs, std::move(scenario)});
    return *this;
}

Scenario Lifecycle::scenarioAt(qint64 nowMs) const
{
    Scenario current = Scenario::notFound();
    for (const Step& step : m_steps) {
        if (step.atMs > nowMs)
            break;
        current = step.scenario;
    }
    return current;
}

std::vector<qint64> Lifecycle::changeTimes() const
{
    std::vector<qint64> out;
    for (const Step& step : m_steps)
        out.push_back(step.atMs);
    return out;
}

Lifecycle Lifecycle::dropCycle(const QString& name, qint64 expiresMs, Periods periods)
{
    const qint64 renewed = expiresMs + 365 * kDayMs; // the registry renews for the registrar
    const qint64 redemption = expiresMs + periods.autoRenewMs;
    const qint64 pendingDelete = redemption + periods.redemptionMs;
    const qint64 gone = pendingDelete + periods.pendingDeleteMs;
    Lifecycle l(name);
    l.from(0, inStatus(expiresMs, {QStringLiteral("active")}))
        .from(expiresMs,
              inStatus(renewed, {QStringLiteral("active"), QStringLiteral("auto renew period")}))
        .from(redemption, inStatus(renewed, {QStringLiteral("redemption period"),
                                             QStringLiteral("pending delete")}))
        .from(pendingDelete, inStatus(renewed, {QStringLiteral("pending delete")}))
        .from(gone, Scenario::notFound());
    return l;
}

Lifecycle Lifecycle::renewedInAutoRenew(const QString& name, qint64 expiresMs, Periods periods)
{
    const qint64 renewed = expiresMs + 365 * kDayMs;
    Lifecycle l(name);
    l.from(0, inStatus(expiresMs, {QStringLiteral("active")}))
        .from(expiresMs,
              inStatus(renewed, {QStringLiteral("active"), QStringLiteral("auto renew period")}))
        .from(expiresMs + periods.autoRenewMs, inStatus(renewed, {QStringLiteral("active")}));
    return l;
}

Lifecycle Lifecycle::withoutEventsInRedemption(const QString& name, qint64 expiresMs,
                                               Periods periods)
{
    Lifecycle l = dropCycle(name, expiresMs, periods);
    Lifecycle out(name);
    for (const qint64 t : l.changeTimes()) {
        Scenario s = l.scenarioAt(t);
        if (s.kind == Scenario::Kind::Registered &&
            !s.status.contains(QStringLiteral("auto renew period")) &&
            !s.status.contains(QStringLiteral("active")))
            s.withEvents = false;
        out.from(t, s);
    }
    return out;
}

Lifecycle Lifecycle::takenAgain(const QString& name, qint64 expiresMs, qint64 takenAfterMs,
                                Periods periods)
{
    Lifecycle l = dropCycle(name, expiresMs, periods);
    const qint64 gone = l.changeTimes().back();
    l.from(gone + takenAfterMs,
           inStatus(gone + takenAfterMs + 365 * kDayMs, {QStringLiteral("active")}));
    return l;
}

void LifecycleClock::add(Lifecycle lifecycle)
{
    m_lifecycles.push_back(std::move(lifecycle));
}

void LifecycleClock::setNow(qint64 nowMs)
{
    for (const Lifecycle& l : m_lifecycles)
        m_registry.setScenario(l.name(), l.scenarioAt(nowMs));
}

} // namespace vellinor::registry
