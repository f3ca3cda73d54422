// Runs the watchlist's schedule: holds the lease that lets one process check, wakes when the
// next check falls due (at least once a minute, to renew the lease and see names added
// elsewhere), hands each pass's notifications on, and stops without cutting a write or a
// notification short. Both the runner program and the window run it.
#pragma once

#include "watch/clock.h"
#include "watch/schedule.h"

#include <QObject>
#include <QSettings>
#include <QTimer>
#include <QUrl>

namespace vellinor::watch {

class Notifier;
class Watcher;
class WatchStore;

inline constexpr qint64 kLeaseMs = 5 * kMinuteMs;
// The runner wakes at least this often.
inline constexpr qint64 kLongestSleepMs = kMinuteMs;

// The watchlist's part of the settings file.
struct WatchSettings {
    int dailyRequests = kDefaultDailyRequests;
    QUrl webhook;
    QString command;
    int commandTimeoutMs = 30000;
};
// Reads Watch/DailyRequests, Watch/Webhook, Watch/Command and Watch/CommandTimeout
// (seconds); a value that cannot be used
// is left out with a sentence in problems that names the file.
WatchSettings readWatchSettings(const QString& path, QStringList* problems);
// The same over several files in order, a later file's values in place of an earlier's.
WatchSettings readWatchSettings(const QStringList& paths, QStringList* problems);
// The same over `out`: what the file does not hold stays as it was.
void readWatchSettingsInto(WatchSettings& out, const QString& path, QStringList* problems);

class WatchRunner : public QObject {
    Q_OBJECT
public:
    WatchRunner(WatchStore& store, Watcher& watcher, Notifier& notifier, const Clock& clock,
                QObject* parent = nullptr);
    ~WatchRunner() override;

    // Takes the lease and runs what is due now, then on as checks fall due (or, with once,
    // ends after the first pass). False when another process holds the lease.
    bool start(bool once = false);
    // Ends the run: no further check starts, answers still awaited are dropped, the
    // notifications under way finish; finished() follows and the lease is given back.
    void stop();
    bool running() const { return m_running; }

signals:
    void finished();
    // Another process took the lease over: the run has ended.
    void leaseLost();

private:
    void wake();
    void sleepUntilDue();
    void finish();

    WatchStore& m_store;
    Watcher& m_watcher;
    Notifier& m_notifier;
    const Clock& m_clock;
    QString m_holder;
    QTimer m_wake;
    bool m_running = false;
    bool m_stopping = false;
    bool m_once = false;
};

} // namespace vellinor::watch
