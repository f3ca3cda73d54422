// One domain's check, as the checker hands it to whoever asked: its answers come by its own
// signals, so no receiver sorts out another's results.
#pragma once

#include "registry/verdict.h"

#include <QObject>
#include <QPointer>

namespace vellinor::registry {

class RegistryChecker;

class RegistryCheck final : public QObject {
    Q_OBJECT
public:
    int id() const { return m_id; }
    const QString& domain() const { return m_domain; }
    // Drops the check, queued or running; no signal follows. The object goes with it.
    void cancel();

signals:
    // The registry said "not registered" and DNS is being asked to confirm it: the result
    // as it stands, its confirmation due (shown as "not registered (confirming…)").
    void confirming(const vellinor::registry::RegistryResult& result);
    // The check's one result. The object is deleted from the event loop afterwards.
    void finished(const vellinor::registry::RegistryResult& result);

private:
    friend class RegistryChecker;
    RegistryCheck(int id, QString domain, RegistryChecker* checker);

    int m_id;
    QString m_domain;
    QPointer<RegistryChecker> m_checker;
};

} // namespace vellinor::registry
