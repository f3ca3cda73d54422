// Names that live through their registry's periods on a clock the test controls: each
// lifecycle is a list of answers, each from a given time on; the test moves its clock and
// the local registry answers as the registry would at that time.
#pragma once

#include "registry/local_registry.h"

#include <QString>

#include <vector>

namespace vellinor::registry {

// How long a name stays in each period; a test may shorten them to keep its runs short.
struct Periods {
    qint64 autoRenewMs = 10LL * 24 * 60 * 60 * 1000; // until the registrar deletes it
    qint64 redemptionMs = 30LL * 24 * 60 * 60 * 1000;
    qint64 pendingDeleteMs = 5LL * 24 * 60 * 60 * 1000;
};

class Lifecycle {
public:
    explicit Lifecycle(QString aceName)
        : m_name(std::move(aceName))
    {
    }
    const QString& name() const { return m_name; }

    // From atMs on (milliseconds since the epoch) the registry answers with `scenario`.
    Lifecycle& from(qint64 atMs, Scenario scenario);
    // The answer at nowMs: the last step begun by then; 404 before the first.
    Scenario scenarioAt(qint64 nowMs) const;
    // The times at which the answer changes.
    std::vector<qint64> changeTimes() const;

    // registered (expiring at expiresMs) -> auto renew at expiresMs -> redemption ->
    // pending delete -> 404, each period as long as `periods` says.
    static Lifecycle dropCycle(const QString& name, qint64 expiresMs, Periods periods = {});
    // registered -> auto renew at expiresMs -> renewed after the auto renew period.
    static Lifecycle renewedInAutoRenew(const QString& name, qint64 expiresMs,
                                        Periods periods = {});
    // A drop cycle whose redemption and pending delete answers carry no events.
    static Lifecycle withoutEventsInRedemption(const QString& name, qint64 expiresMs,
                                               Periods periods = {});
    // A drop cycle, then registered again takenAfterMs after the 404.
    static Lifecycle takenAgain(const QString& name, qint64 expiresMs, qint64 takenAfterMs,
                                Periods periods = {});

private:
    struct Step {
        qint64 atMs;
        Scenario scenario;
    };
    QString m_name;
    std::vector<Step> m_steps; // in time order
};

// The lifecycles of a local registry, moved to the test's time by setNow.
class LifecycleClock {
public:
    explicit LifecycleClock(LocalRegistry& registry)
        : m_registry(registry)
    {
    }
    void add(Lifecycle lifecycle);
    // Every lifecycle answers from now on as it does at nowMs.
    void setNow(qint64 nowMs);

private:
    LocalRegistry& m_registry;
    std::vector<Lifecycle> m_lifecycles;
};

} // namespace vellinor::registry
