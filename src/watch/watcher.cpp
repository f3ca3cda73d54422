#include "watch/watcher.h"

#include "fetch/search_name.h"
#include "registry/registry_checker.h"
#include "watch/registry_answers.h"

#include <QSqlQuery>
#include <QTimer>
#include <QUrl>

#include <cstdlib>
#include <random>

namespace vellinor::watch {

WatchName watchNameOf(const QString& typed)
{
    WatchName out;
    const QString trimmed = typed.trimmed();
    out.display = trimmed;
    if (const auto problem = registryNameProblem(trimmed.toStdString())) {
        out.problem = QString::fromStdString(*problem);
        return out;
    }
    QString ace =
        QString::fromLatin1(QUrl::toAce(trimmed, QUrl::AceTransitionalProcessing)).toLower();
    if (ace.endsWith(u'.'))
        ace.chop(1);
    if (ace.isEmpty()) {
        out.problem = QString::fromLatin1(kNotValidDomain)
                          .arg(QString::fromStdString(withVisibleControls(trimmed.toStdString())));
        return out;
    }
    if (!ace.contains(u'.')) {
        out.problem = QString::fromLatin1(kNoExtension)
                          .arg(QString::fromStdString(withVisibleControls(trimmed.toStdString())));
        return out;
    }
    out.ace = ace;
    return out;
}

Watcher::Watcher(WatchStore& store, RegistryAnswers& answers, const Clock& clock,
                 WatcherSettings settings, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_answers(answers)
    , m_clock(clock)
    , m_settings(std::move(settings))
    , m_schedule(m_settings.seed ? m_settings.seed : std::random_device{}())
    , m_budget(m_settings.dailyRequests)
{
    connect(&m_answers, &RegistryAnswers::answered, this, [this](int ticket, Answer answer) {
        const auto found = m_inFlight.find(ticket);
        if (found == m_inFlight.end())
            return;
        const int id = found.value();
        m_inFlight.erase(found);
        m_asking.remove(id);
        answer.atMs = m_clock.nowMs();
        handle(id, std::move(answer), QStringLiteral("watch"));
        if (m_inFlight.isEmpty() && m_inPass) {
            m_inPass = false;
            emit passFinished();
        }
    });
}

Watcher::~Watcher()
{
    cancel();
}

bool Watcher::load()
{
    m_store.clearError();
    std::vector<WatchedName> all = m_store.names();
    if (!m_store.lastError().isEmpty())
        return false;
    m_names.clear();
    m_byName.clear();
    const qint64 now = m_clock.nowMs();
    for (const WatchedName& n : all) {
        m_byName.insert(n.name, n.id);
        m_names[n.id] = n;
    }
    replan();
    m_budget.setSpent(now, m_store.requestsSince(now / kDayMs * kDayMs));
    m_dataVersion = m_store.dataVersion();
    return true;
}

void Watcher::reloadIfChanged()
{
    // Another process may have added, removed or checked names: pick up the list as stored.
    const qint64 version = m_store.dataVersion();
    if (version == m_dataVersion)
        return;
    m_dataVersion = version;
    std::vector<WatchedName> all = m_store.names();
    QSet<int> seen;
    const qint64 now = scheduleNowMs();
    for (const WatchedName& n : all) {
        seen.insert(n.id);
        const auto mine = m_names.find(n.id);
        if (mine == m_names.end() || mine->second.lastCheckMs != n.lastCheckMs ||
            mine->second.nextCheckMs != n.nextCheckMs) {
            m_names[n.id] = n;
            m_byName.insert(n.name, n.id);
            if (!m_asking.contains(n.id))
                m_schedule.setDue(n.id, plannedDue(n, now),
                                  urgencyOf(n.state.state, n.state.drop, now));
        }
    }
    for (auto it = m_names.begin(); it != m_names.end();) {
        if (!seen.contains(it->first)) {
            m_schedule.remove(it->first);
            m_byName.remove(it->second.name);
            it = m_names.erase(it);
        } else {
            ++it;
        }
    }
}

Watcher::Added Watcher::add(const QString& typed, QString* message)
{
    const WatchName name = watchNameOf(typed);
    if (!name.problem.isEmpty()) {
        if (message)
            *message = name.problem;
        return Added::Refused;
    }
    const qint64 now = m_clock.nowMs();
    const std::optional<int> id = m_store.add(name.ace, name.display, now);
    if (!id) {
        if (m_store.find(name.ace)) {
            if (message)
                *message = QString::fromLatin1(kWatchedAlready).arg(name.ace);
            return Added::AlreadyWatched;
        }
        if (message)
            *message = m_store.lastError();
        return Added::Failed;
    }
    WatchedName n;
    n.id = *id;
    n.name = name.ace;
    n.display = name.display;
    n.addedMs = now;
    n.nextCheckMs = now;
    m_names[n.id] = n;
    m_byName.insert(n.name, n.id);
    m_schedule.setDue(n.id, now, urgencyOf(WatchState::Unknown, {}, now));
    return Added::Added;
}

bool Watcher::remove(const QString& typed)
{
    const WatchName name = watchNameOf(typed);
    const QString key = name.ace.isEmpty() ? typed.trimmed().toLower() : name.ace;
    const bool removed = m_store.remove(key);
    const int id = m_byName.take(key);
    if (id) {
        m_schedule.remove(id);
        m_names.erase(id);
        m_asking.remove(id);
        for (auto it = m_inFlight.begin(); it != m_inFlight.end();)
            it = it.value() == id ? m_inFlight.erase(it) : std::next(it);
    }
    return removed;
}

std::optional<WatchedName> Watcher::find(const QString& aceName) const
{
    const int id = m_byName.value(aceName);
    const auto found = m_names.find(id);
    if (found == m_names.end())
        return std::nullopt;
    return found->second;
}

std::optional<qint64> Watcher::nextDueMs() const
{
    return m_schedule.nextDue();
}

void Watcher::replanIfClockMoved()
{
    const qint64 offset = m_clock.nowMs() - m_clock.monotonicMs();
    if (std::llabs(offset - m_planOffset) > kMinuteMs)
        replan();
}

void Watcher::replan()
{
    const qint64 now = m_clock.nowMs();
    m_planOffset = now - m_clock.monotonicMs();
    for (const auto& [id, n] : m_names)
        if (!m_asking.contains(id))
            m_schedule.setDue(id, plannedDue(n, now), urgencyOf(n.state.state, n.state.drop, now));
}

qint64 Watcher::plannedDue(const WatchedName& n, qint64 nowMs) const
{
    // A check stored further ahead than the state would put it from now was planned on a
    // clock that has since been set back: it is due now.
    NameState fromNow = n.state;
    if (fromNow.freeSeenMs > nowMs)
        fromNow.freeSeenMs = nowMs;
    const qint64 latest = nextCheckWindow(fromNow, false, nowMs).toMs;
    return n.nextCheckMs > latest ? nowMs : n.nextCheckMs;
}

void Watcher::runDue()
{
    if (m_inPass)
        return;
    replanIfClockMoved();
    reloadIfChanged();
    const qint64 now = scheduleNowMs();
    const int remaining = m_budget.remaining(m_clock.nowMs());
    const std::vector<int> due = m_schedule.due(now, std::size_t(remaining));
    QList<int> fresh;
    for (const int id : due) {
        if (m_asking.contains(id))
            continue;
        const WatchedName& n = m_names.at(id);
        // An answer a search got a moment ago stands for this check (one dated after now
        // was taken on a clock since set back, and stands for nothing).
        if (n.lastCheckMs > 0 && now >= n.lastCheckMs && now - n.lastCheckMs < kFreshAnswerMs &&
            n.state.freeSeenMs == 0 && n.nextCheckMs > n.lastCheckMs) {
            fresh.append(id);
            continue;
        }
        const int ticket = m_answers.ask(n.name);
        m_inFlight.insert(ticket, id);
        m_asking.insert(id);
        m_budget.spend(m_clock.nowMs());
    }
    for (const int id : fresh) {
        WatchedName& n = m_names.at(id);
        const qint64 next = m_schedule.place(id, nextCheckWindow(n.state, false, n.lastCheckMs),
                                             urgencyOf(n.state.state, n.state.drop, now));
        n.nextCheckMs = next;
        m_store.setNextCheck(id, next);
    }
    if (m_inFlight.isEmpty()) {
        // Told from the event loop, like every other end of a pass.
        QTimer::singleShot(0, this, &Watcher::passFinished);
        return;
    }
    m_inPass = true;
}

bool Watcher::checkNow(const QString& typed)
{
    const WatchName name = watchNameOf(typed);
    const int id = m_byName.value(name.ace);
    if (!id || m_asking.contains(id))
        return false;
    // Someone asked for it and waits: it goes with a search's checks.
    const int ticket = m_answers.ask(name.ace, registry::Priority::Interactive);
    m_inFlight.insert(ticket, id);
    m_asking.insert(id);
    m_budget.spend(m_clock.nowMs());
    m_inPass = true;
    return true;
}

void Watcher::offerAnswer(const registry::RegistryResult& result)
{
    const WatchName name = watchNameOf(result.domain);
    const int id = m_byName.value(name.ace);
    if (!id || m_asking.contains(id))
        return;
    Answer answer = RegistryAnswers::answerOf(result);
    answer.atMs = m_clock.nowMs();
    handle(id, std::move(answer), QStringLiteral("search"));
}

void Watcher::cancel()
{
    m_answers.cancelAll();
    m_inFlight.clear();
    m_asking.clear();
    m_inPass = false;
}

void Watcher::handle(int id, Answer answer, const QString& askedBy)
{
    const auto found = m_names.find(id);
    if (found == m_names.end())
        return;
    WatchedName& n = found->second;
    const Step step = advance(n.state, answer);
    const bool entered = step.changed || (n.state.lastClearMs == 0 && step.next.lastClearMs > 0);
    const qint64 due = m_schedule.place(id, nextCheckWindow(step.next, entered, answer.atMs),
                                        urgencyOf(step.next.state, step.next.drop, answer.atMs));
    const WatchState from = n.state.state;
    const WatchStore::Recorded kept =
        m_store.record(id, answer, askedBy, from, step, due, m_settings.channels);
    if (!kept.ok) {
        // Nothing was kept: the name stays as it was and is asked again in a minute.
        m_schedule.place(id, {answer.atMs + kMinuteMs, answer.atMs + kMinuteMs},
                         urgencyOf(n.state.state, n.state.drop, answer.atMs));
        emit failed(m_store.lastError());
        return;
    }
    // A first "not registered" from the registry: DNS is asked at once whether the
    // delegation is gone too, which confirms it without waiting for the second answer.
    const bool confirmByDns = step.next.freeSeenMs > 0 && n.state.freeSeenMs == 0 &&
                              !answer.delegationCheck && answer.source != u"dns";
    n.state = step.next;
    n.lastCheckMs = answer.atMs;
    n.nextCheckMs = due;
    // The checker asked DNS already when its "no delegation" came with the answer.
    const bool confirmedNow = confirmByDns && answer.confirmedByDns;
    if (confirmByDns && !confirmedNow && !m_asking.contains(id)) {
        const int ticket = m_answers.askDelegation(n.name);
        m_inFlight.insert(ticket, id);
        m_asking.insert(id);
        m_budget.spend(answer.atMs);
        m_inPass = true; // the pass ends with the confirmation's answer
    }
    emit recorded(n);
    if (kept.changeId) {
        StoredChange change;
        change.id = *kept.changeId;
        change.nameId = id;
        change.name = n.name;
        change.display = n.display;
        change.atMs = answer.atMs;
        change.from = from;
        change.to = step.next.state;
        change.drop = step.next.drop;
        change.answerId = kept.answerId;
        emit changed(change, step.notify);
    }
    if (confirmedNow) {
        Answer delegation;
        delegation.atMs = answer.atMs;
        delegation.verdict = registry::Verdict::NotRegistered;
        delegation.source = QStringLiteral("dns");
        delegation.reason = QStringLiteral("DNS shows no delegation");
        delegation.delegationCheck = true;
        handle(id, std::move(delegation), askedBy);
    }
}

} // namespace vellinor::watch
