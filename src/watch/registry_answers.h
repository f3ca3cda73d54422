// The watchlist's one way to the registries: checks through the program's RegistryChecker
// (its pacing per host, its verdict rules and DNS confirmation, ACE names), each answer
// handed back as the watchlist keeps it. Only the checks asked here are heard or cancelled.
#pragma once

#include "registry/registry_checker.h"
#include "watch/lifecycle.h"

#include <QHash>
#include <QObject>
#include <QPointer>

namespace vellinor::registry {
class RegistryChecker;
struct RegistryResult;
} // namespace vellinor::registry

namespace vellinor::watch {

class RegistryAnswers : public QObject {
    Q_OBJECT
public:
    explicit RegistryAnswers(registry::RegistryChecker& checker, QObject* parent = nullptr);
    ~RegistryAnswers() override;

    // Asks about the domain (ACE); the answer comes as answered(ticket, ...), its time left
    // for the receiver to set. Scheduled checks wait behind the checks of a search.
    int ask(const QString& aceName, registry::Priority priority = registry::Priority::Background);
    // Asks DNS alone whether the name is delegated; the answer comes as answered(ticket, ...)
    // marked as a delegation check.
    int askDelegation(const QString& aceName);
    void cancelAll();
    int pending() const { return int(m_checks.size()); }

    // A registry result as the watchlist keeps it (time left at 0).
    static Answer answerOf(const registry::RegistryResult& result);

signals:
    void answered(int ticket, const vellinor::watch::Answer& answer);

private:
    int follow(registry::RegistryCheck* check, bool delegation);

    QPointer<registry::RegistryChecker> m_checker;
    QHash<int, QPointer<registry::RegistryCheck>> m_checks; // ticket -> its check
};

} // namespace vellinor::watch

Q_DECLARE_METATYPE(vellinor::watch::Answer)
