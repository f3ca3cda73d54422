#include "watch/registry_answers.h"

#include "registry/registry_checker.h"

#include <QRegularExpression>

namespace vellinor::watch {

RegistryAnswers::RegistryAnswers(registry::RegistryChecker& checker, QObject* parent)
    : QObject(parent)
    , m_checker(&checker)
{
    qRegisterMetaType<Answer>();
}

RegistryAnswers::~RegistryAnswers()
{
    cancelAll();
}

int RegistryAnswers::follow(registry::RegistryCheck* check, bool delegation)
{
    const int ticket = check->id();
    m_checks.insert(ticket, check);
    connect(check, &registry::RegistryCheck::finished, this,
            [this, ticket, delegation](const registry::RegistryResult& result) {
                m_checks.remove(ticket);
                Answer answer = answerOf(result);
                if (delegation) {
                    answer.delegationCheck = true;
                    // Asked of DNS alone, no delegation is the answer looked for: the name
                    // is not in the zone any more.
                    if (result.verdict == registry::Verdict::NotRegistered)
                        answer.reason = QStringLiteral("DNS shows no delegation");
                }
                emit answered(ticket, answer);
            });
    return ticket;
}

int RegistryAnswers::ask(const QString& aceName, registry::Priority priority)
{
    return follow(m_checker->start(aceName, priority), false);
}

int RegistryAnswers::askDelegation(const QString& aceName)
{
    return follow(m_checker->startDelegation(aceName), true);
}

void RegistryAnswers::cancelAll()
{
    for (const QPointer<registry::RegistryCheck>& check : std::as_const(m_checks))
        if (check)
            check->cancel();
    m_checks.clear();
}

Answer RegistryAnswers::answerOf(const registry::RegistryResult& result)
{
    Answer answer;
    answer.verdict = result.verdict;
    answer.source = result.source;
    answer.status = result.status;
    answer.expires = result.expires;
    answer.changed = result.record.changed;
    answer.created = result.record.created;
    answer.reason = result.reason;
    // The watchlist keeps its own rule for a 404 that DNS contradicts: it is a first "not
    // registered", which only the registry's second one, ten minutes on, confirms.
    if (result.verdict == registry::Verdict::Unknown &&
        result.reason == QString::fromUtf16(registry::reasons::kDelegationShown))
        answer.verdict = registry::Verdict::NotRegistered;
    // The history says it in the words of the state table.
    if (result.verdict == registry::Verdict::NotRegistered && result.confirmed == false)
        answer.reason = QStringLiteral("not confirmed by DNS: ") + result.reason;
    answer.confirmedByDns = result.verdict == registry::Verdict::NotRegistered &&
                            result.source != u"dns" && result.confirmed.value_or(false);
    if (result.source == u"rdap") {
        if (result.verdict == registry::Verdict::Registered)
            answer.httpStatus = 200;
        else if (answer.verdict == registry::Verdict::NotRegistered)
            answer.httpStatus = 404;
    }
    if (answer.httpStatus == 0 && !result.reason.isEmpty()) {
        // "... answered with status 503 ..." keeps the registry's status in the history.
        static const QRegularExpression status(QStringLiteral("status (\\d{3})\\b"));
        const QRegularExpressionMatch match = status.match(result.reason);
        if (match.hasMatch())
            answer.httpStatus = match.captured(1).toInt();
    }
    return answer;
}

} // namespace vellinor::watch
