#include "watch/watch_runner.h"

#include "watch/notifier.h"
#include "watch/watch_store.h"
#include "watch/watcher.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vellinor::watch {

namespace {

// An unquoted value with a comma comes back from QSettings as a list, its spaces around
// the commas gone: such a value is taken from its line as written.
QString oneString(const QSettings& file, const QString& path, const QString& group,
                  const QString& key)
{
    const QVariant value = file.value(group + u'/' + key);
    if (value.typeId() != QMetaType::QStringList)
        return value.toString();
    QFile raw(path);
    if (raw.open(QIODevice::ReadOnly | QIODevice::Text)) {
        bool inGroup = false;
        while (!raw.atEnd()) {
            const QString line = QString::fromUtf8(raw.readLine(64 * 1024)).trimmed();
            if (line.startsWith(u'['))
                inGroup = line.compare(u'[' + group + u']', Qt::CaseInsensitive) == 0;
            else if (inGroup && line.section(u'=', 0, 0).trimmed() == key)
                if (const QString written = line.section(u'=', 1).trimmed();
                    !written.contains(u'\\') && !written.contains(u'"'))
                    return written;
        }
    }
    return value.toStringList().join(u',');
}

} // namespace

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
    const auto wholeNumber = [&](const QString& key, int fallback) {
        const QVariant value = file.value(key);
        if (!value.isValid())
            return fallback;
        bool ok = false;
        const int number = value.toString().trimmed().toInt(&ok);
        if (ok && number > 0)
            return number;
        problem(
            QStringLiteral("%1 is not a whole number above 0; %2 is used.").arg(key).arg(fallback));
        return fallback;
    };
    out.dailyRequests = wholeNumber(QStringLiteral("Watch/DailyRequests"), out.dailyRequests);
    out.commandTimeoutMs =
        wholeNumber(QStringLiteral("Watch/CommandTimeout"), out.commandTimeoutMs / 1000) * 1000;
    const QString hook =
        oneString(file, path, QStringLiteral("Watch"), QStringLiteral("Webhook")).trimmed();
    if (!hook.isEmpty()) {
        const QUrl url(hook, QUrl::StrictMode);
        if (isWebhookAddress(url))
            out.webhook = url;
        else if (url.isValid() && !url.userInfo().isEmpty())
            // An address is written to logs and shown in messages: no secret goes in it.
            problem(QStringLiteral("Watch/Webhook holds a user name or password, which the "
                                   "address must not carry; no webhook is called."));
        else
            problem(QStringLiteral("Watch/Webhook must be an https address; no webhook is "
                                   "called."));
    }
    if (file.contains(QStringLiteral("Watch/Command")))
        out.command =
            oneString(file, path, QStringLiteral("Watch"), QStringLiteral("Command")).trimmed();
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
    // Each change is told when it is recorded, not at the end of the pass; the end of the
    // pass hands on what is left (an earlier run's too).
    connect(&m_watcher, &Watcher::changed, this, [this] {
        if (m_running)
            m_notifier.deliverPending();
    });
    connect(&m_watcher, &Watcher::passFinished, this, [this] {
        if (m_running)
            m_notifier.deliverPending();
    });
    connect(&m_notifier, &Notifier::idle, this, [this] {
        // The run goes on (or ends) only when the pass and every notification have ended.
        if (!m_running || (m_watcher.running() && !m_stopping))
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
    // What a run that died left being sent goes out again with this run's first pass.
    m_store.resumeAbandonedNotifications(m_clock.nowMs(), kLeaseMs);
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
    // The schedule's time moves with the monotonic clock; the budget's day with the wall's.
    const qint64 now = m_watcher.scheduleNowMs();
    qint64 next = m_watcher.nextDueMs().value_or(now + kLongestSleepMs);
    if (m_watcher.budgetSpent())
        next = std::max(next, now + DailyBudget::nextDayMs(m_clock.nowMs()) - m_clock.nowMs());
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
