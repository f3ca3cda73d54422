#include "watch/watch_runner.h"

#include "watch/notifier.h"
#include "watch/watch_store.h"
#include "watch/watcher.h"

#include <QFileInfo>

#include <algorithm>

namespace vellinor::watch {

WatchSettings readWatchSettings(const QString& path, QStringList* problems)
{
    WatchSettings out;
    readWatchSettingsInto(out, path, problems);
    return out;
}

WatchSettings readWatchSettings(const QStringList& paths, QStringList* problems)
{
    WatchSettings out;
    for (const QString& path : paths)
        readWatchSettingsInto(out, path, problems);
    return out;
}

void readWatchSettingsInto(WatchSettings& out, const QString& path, QStringList* problems)
{
    if (!QFileInfo::exists(path))
        return;
    const QSettings file(path, QSettings::IniFormat);
    const auto problem = [&](const QString& words) {
        if (problems)
            problems->append(QStringLiteral("%1: %2").arg(path, words));
    };
    const QVariant daily = file.value(QStringLiteral("Watch/DailyRequests"));
    if (daily.isValid()) {
        bool ok = false;
        const int value = daily.toString().trimmed().toInt(&ok);
        if (ok && value > 0)
            out.dailyRequests = value;
        else
            problem(QStringLiteral("Watch/DailyRequests is not a whole number above 0; 2000 is "
                                   "used."));
    }
    const QString hook = file.value(QStringLiteral("Watch/Webhook")).toString().trimmed();
    if (!hook.isEmpty()) {
        const QUrl url(hook, QUrl::StrictMode);
        if (isWebhookAddress(url))
            out.webhook = url;
        else
            problem(QStringLiteral("Watch/Webhook must be an https address; no webhook is "
                                   "called."));
    }
    if (file.contains(QStringLiteral("Watch/Command")))
        out.command = file.value(QStringLiteral("Watch/Command")).toString().trimmed();
}

WatchRunner::WatchRunner(WatchStore& store, Watcher& watcher, Notifier& notifier,
                         const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_watcher(watcher)
    , m_notifier(notifier)
    , m_clock(clock)
    , m_holder(WatchStore::leaseHolderName())
{
    m_wake.setSingleShot(true);
    connect(&m_wake, &QTimer::timeout, this, &WatchRunner::wake);
    connect(&m_watcher, &Watcher::passFinished, this, [this] {
        if (m_running)
            m_notifier.deliverPending();
    });
    connect(&m_notifier, &Notifier::idle, this, [this] {
        if (!m_running)
            return;
        if (m_stopping || m_once)
            finish();
        else
            sleepUntilDue();
    });
}

WatchRunner::~WatchRunner()
{
    if (m_running) {
        m_watcher.cancel();
        m_store.releaseLease(m_holder);
    }
}

bool WatchRunner::start(bool once)
{
    if (m_running)
        return true;
    if (!m_store.takeLease(m_holder, m_clock.nowMs(), kLeaseMs))
        return false;
    m_running = true;
    m_stopping = false;
    m_once = once;
    // The first pass also hands on notifications an earlier run left pending.
    m_watcher.runDue();
    return true;
}

void WatchRunner::stop()
{
    if (!m_running || m_stopping)
        return;
    // Every write is one transaction done on this thread: none is in progress here.
    m_stopping = true;
    m_wake.stop();
    m_watcher.cancel();
    if (!m_notifier.busy())
        finish();
}

void WatchRunner::wake()
{
    if (!m_running || m_stopping)
        return;
    if (!m_store.takeLease(m_holder, m_clock.nowMs(), kLeaseMs)) {
        m_watcher.cancel();
        m_running = false;
        emit leaseLost();
        emit finished();
        return;
    }
    m_watcher.runDue();
}

void WatchRunner::sleepUntilDue()
{
    const qint64 now = m_clock.nowMs();
    qint64 next = m_watcher.nextDueMs().value_or(now + kLongestSleepMs);
    if (m_watcher.budgetSpent())
        next = std::max(next, DailyBudget::nextDayMs(now));
    m_wake.start(int(std::clamp<qint64>(next - now, 0, kLongestSleepMs)));
}

void WatchRunner::finish()
{
    m_watcher.cancel();
    m_store.releaseLease(m_holder);
    m_running = false;
    m_stopping = false;
    emit finished();
}

} // namespace vellinor::watch
