#include "watch/registry_answers.h"

#include "registry/registry_checker.h"

#include <QRegularExpression>

namespace vellinor::watch {

RegistryAnswers::RegistryAnswers(registry::RegistryChecker& checker, QObject* parent)
    : QObject(parent)
    , m_checker(&checker)
{
    qRegisterMetaType<Answer>();
    connect(&checker, &registry::RegistryChecker::checked, this,
            [this](int id, const registry::RegistryResult& result) {
                if (!m_tickets.remove(id))
                    return; // a check of someone else's
                Answer answer = answerOf(result);
                if (m_delegations.remove(id)) {
                    answer.delegationCheck = true;
                    // Asked of DNS alone, no delegation is the answer looked for: the name
                    // is not in the zone any more.
                    if (result.reason ==
                        QString::fromUtf16(registry::reasons::kNoServiceNoDelegation)) {
                        answer.verdict = registry::Verdict::NotRegistered;
                        answer.source = QStringLiteral("dns");
                        answer.reason = QStringLiteral("DNS shows no delegation");
                    }
                }
                emit answered(id, answer);
            });
}

RegistryAnswers::~RegistryAnswers()
{
    cancelAll();
}

int RegistryAnswers::ask(const QString& aceName, registry::Priority priority)
{
    const int id = m_checker->check(aceName, priority);
    m_tickets.insert(id);
    return id;
}

int RegistryAnswers::askDelegation(const QString& aceName)
{
    const int id = m_checker->checkDelegation(aceName);
    m_tickets.insert(id);
    m_delegations.insert(id);
    return id;
}

void RegistryAnswers::cancelAll()
{
    if (m_checker)
        for (const int id : std::as_const(m_tickets))
            m_checker->cancel(id);
    m_tickets.clear();
    m_delegations.clear();
}

Answer RegistryAnswers::answerOf(const registry::RegistryResult& result)
{
    Answer answer;
    answer.verdict = result.verdict;
    answer.source = result.source;
    answer.status = result.status;
    answer.expires = result.expires;
    answer.reason = result.reason;
    if (result.source == u"rdap") {
        if (result.verdict == registry::Verdict::Registered)
            answer.httpStatus = 200;
        else if (result.verdict == registry::Verdict::NotRegistered)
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
