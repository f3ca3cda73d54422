// The watchlist's file: an SQLite database (Qt SQL) holding the watched names, every answer
// seen, the state changes and the notifications. Write-ahead log, a schema version with
// migrations, one transaction per change; a file that cannot be read is reported by name
// and never written.
#pragma once

#include "watch/lifecycle.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <vector>

namespace vellinor::watch {

struct WatchedName {
    int id = 0;
    QString name;    // ACE form, the key
    QString display; // as the person wrote it
    qint64 addedMs = 0;
    NameState state;
    qint64 lastCheckMs = 0; // last answer of any kind; 0: never asked
    qint64 nextCheckMs = 0;
};

struct StoredAnswer {
    qint64 id = 0;
    QString askedBy; // "watch" or "search"
    Answer answer;
};

struct StoredChange {
    qint64 id = 0;
    int nameId = 0;
    QString name;
    QString display;
    qint64 atMs = 0;
    WatchState from = WatchState::Unknown;
    WatchState to = WatchState::Unknown;
    DropWindow drop;
    qint64 answerId = 0;
};

struct PendingNotification {
    qint64 id = 0;
    QString channel; // "desktop", "webhook", "command"
    StoredChange change;
};

class WatchStore {
public:
    static constexpr int kSchemaVersion = 1;

    WatchStore();
    ~WatchStore();
    WatchStore(const WatchStore&) = delete;
    WatchStore& operator=(const WatchStore&) = delete;

    // watch.sqlite in Vellinor's folder of the user's data folder ($XDG_DATA_HOME, else
    // ~/.local/share).
    static QString defaultPath();

    // Opens or creates the file and brings its schema up to date. False with words that
    // name the file when it cannot be read, is damaged or is of a newer version; such a
    // file is left exactly as it was.
    bool open(const QString& path, QString* error);
    QString path() const { return m_path; }
    // The words of the last failure.
    QString lastError() const { return m_lastError; }
    void clearError() { m_lastError.clear(); }
    // Changes when another connection commits to the file.
    qint64 dataVersion();

    std::vector<WatchedName> names();
    std::optional<WatchedName> find(const QString& name);
    // The new name's id; none when it is watched already (or on failure: see lastError()).
    std::optional<int> add(const QString& name, const QString& display, qint64 nowMs);
    // False when the name was not watched.
    bool remove(const QString& name);
    bool setNextCheck(int nameId, qint64 nextCheckMs);

    // One answer and all it changed, in one transaction: the answer, the name's new state
    // and next check, and when the state changed, the change and one pending notification
    // per channel (none when the change is not told). The change's id when there was one.
    struct Recorded {
        bool ok = false;
        qint64 answerId = 0;
        std::optional<qint64> changeId;
    };
    Recorded record(int nameId, const Answer& answer, const QString& askedBy, const WatchState from,
                    const Step& step, qint64 nextCheckMs, const QStringList& channels);

    std::vector<StoredAnswer> answers(int nameId);
    std::vector<StoredChange> changes(int nameId);

    // Notifications not yet handed on, oldest first. Taking one marks it as being sent, so
    // it is never sent twice, even after a restart.
    std::vector<PendingNotification> pendingNotifications();
    bool takeNotification(qint64 id, qint64 nowMs);
    // Puts back as pending the notifications that a run which no longer runs left being
    // sent (a process of this machine that is gone, or another machine's after staleMs),
    // except a webhook whose receiver took it: that one is sent. How many were found.
    int resumeAbandonedNotifications(qint64 nowMs, qint64 staleMs);
    bool finishNotification(qint64 id, bool delivered, const QString& detail, qint64 nowMs);
    bool recordAttempt(qint64 notificationId, int attempt, const QString& outcome, qint64 nowMs);
    struct Attempt {
        int attempt = 0;
        QString outcome;
        qint64 atMs = 0;
    };
    // The attempts of the notification of a change on a channel.
    std::vector<Attempt> attemptsOf(qint64 changeId, const QString& channel);
    // status and detail of each notification of a change, by channel
    std::vector<std::pair<QString, QString>> notificationStatus(qint64 changeId);

    // Watch requests made since sinceMs.
    int requestsSince(qint64 sinceMs);

    // Only the holder of the lease runs the checks. Taken when free, expired, held by this
    // holder, or held by a process of this machine that no longer runs.
    bool takeLease(const QString& holder, qint64 nowMs, qint64 durationMs);
    void releaseLease(const QString& holder);
    // "host:pid:token" for this process.
    static QString leaseHolderName();

private:
    bool exec(const QString& sql);
    bool fail(const QString& what, const QString& detail);
    bool writeFailed(const QString& detail);
    // The parts of record(), each false or nothing on failure (see lastError()).
    std::optional<qint64> insertAnswer(int nameId, const Answer& answer, const QString& askedBy);
    bool updateName(int nameId, const NameState& s, qint64 checkedMs, qint64 nextCheckMs);
    std::optional<qint64> insertChange(int nameId, qint64 answerId, qint64 atMs, WatchState from,
                                       const NameState& s);
    bool queueNotifications(qint64 changeId, const QStringList& channels, qint64 atMs);
    bool migrate();
    // Why the existing file at path is not to be written, read on a connection that cannot
    // write; empty when it is a watchlist.
    QString inspect(const QString& path) const;

    QString m_connection;
    QString m_path;
    QString m_lastError;
    QSqlDatabase m_db;
};

} // namespace vellinor::watch
