#include "watch/watch_store.h"

#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace vellinor::watch {

namespace {

// Each entry brings the schema from its index to the next version.
const char* const kMigrations[] = {
    // 0 -> 1
    R"(CREATE TABLE names(
        id INTEGER PRIMARY KEY,
        name TEXT NOT NULL UNIQUE,
        display TEXT NOT NULL,
        added_ms INTEGER NOT NULL,
        state TEXT NOT NULL,
        state_since_ms INTEGER NOT NULL DEFAULT 0,
        last_clear_ms INTEGER NOT NULL DEFAULT 0,
        free_seen_ms INTEGER NOT NULL DEFAULT 0,
        expires TEXT NOT NULL DEFAULT '',
        reason TEXT NOT NULL DEFAULT '',
        unknown_in_row INTEGER NOT NULL DEFAULT 0,
        drop_earliest_ms INTEGER NOT NULL DEFAULT 0,
        drop_latest_ms INTEGER NOT NULL DEFAULT 0,
        last_check_ms INTEGER NOT NULL DEFAULT 0,
        next_check_ms INTEGER NOT NULL DEFAULT 0);
    CREATE TABLE answers(
        id INTEGER PRIMARY KEY,
        name_id INTEGER NOT NULL REFERENCES names(id) ON DELETE CASCADE,
        at_ms INTEGER NOT NULL,
        asked_by TEXT NOT NULL,
        verdict TEXT NOT NULL,
        source TEXT NOT NULL,
        http_status INTEGER NOT NULL,
        statuses TEXT NOT NULL,
        events TEXT NOT NULL,
        reason TEXT NOT NULL);
    CREATE INDEX answers_by_name ON answers(name_id, at_ms);
    CREATE INDEX answers_by_time ON answers(at_ms);
    CREATE TABLE changes(
        id INTEGER PRIMARY KEY,
        name_id INTEGER NOT NULL REFERENCES names(id) ON DELETE CASCADE,
        answer_id INTEGER NOT NULL REFERENCES answers(id) ON DELETE CASCADE,
        at_ms INTEGER NOT NULL,
        old_state TEXT NOT NULL,
        new_state TEXT NOT NULL,
        drop_earliest_ms INTEGER NOT NULL,
        drop_latest_ms INTEGER NOT NULL);
    CREATE INDEX changes_by_name ON changes(name_id, at_ms);
    CREATE TABLE notifications(
        id INTEGER PRIMARY KEY,
        change_id INTEGER NOT NULL REFERENCES changes(id) ON DELETE CASCADE,
        channel TEXT NOT NULL,
        status TEXT NOT NULL,
        detail TEXT NOT NULL DEFAULT '',
        updated_ms INTEGER NOT NULL DEFAULT 0,
        UNIQUE(change_id, channel));
    CREATE INDEX notifications_by_status ON notifications(status);
    CREATE TABLE notification_attempts(
        id INTEGER PRIMARY KEY,
        notification_id INTEGER NOT NULL REFERENCES notifications(id) ON DELETE CASCADE,
        at_ms INTEGER NOT NULL,
        attempt INTEGER NOT NULL,
        outcome TEXT NOT NULL);
    CREATE TABLE lease(
        id INTEGER PRIMARY KEY CHECK (id = 1),
        holder TEXT NOT NULL,
        expires_ms INTEGER NOT NULL);)",
};
static_assert(std::size(kMigrations) == WatchStore::kSchemaVersion);

std::atomic<int> g_connections{0};

QString statusesJson(const QStringList& statuses)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(statuses)).toJson(QJsonDocument::Compact));
}

QStringList statusesFromJson(const QString& text)
{
    QStringList out;
    for (const QJsonValue& v : QJsonDocument::fromJson(text.toUtf8()).array())
        out.append(v.toString());
    return out;
}

registry::Verdict verdictFrom(const QString& name)
{
    if (name == u"registered")
        return registry::Verdict::Registered;
    if (name == u"not registered")
        return registry::Verdict::NotRegistered;
    return registry::Verdict::Unknown;
}

WatchedName nameFrom(const QSqlQuery& q)
{
    WatchedName n;
    n.id = q.value(0).toInt();
    n.name = q.value(1).toString();
    n.display = q.value(2).toString();
    n.addedMs = q.value(3).toLongLong();
    n.state.state = stateFromName(q.value(4).toString()).value_or(WatchState::Unknown);
    n.state.sinceMs = q.value(5).toLongLong();
    n.state.lastClearMs = q.value(6).toLongLong();
    n.state.freeSeenMs = q.value(7).toLongLong();
    n.state.expires = q.value(8).toString();
    n.state.reason = q.value(9).toString();
    n.state.unknownInRow = q.value(10).toInt();
    n.state.drop = {q.value(11).toLongLong(), q.value(12).toLongLong()};
    n.lastCheckMs = q.value(13).toLongLong();
    n.nextCheckMs = q.value(14).toLongLong();
    return n;
}

// Qt binds a null string as NULL: the columns hold text, empty when there is none.
QString text(const QString& value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

const QString kNameColumns = QStringLiteral(
    "id, name, display, added_ms, state, state_since_ms, last_clear_ms, free_seen_ms, expires, "
    "reason, unknown_in_row, drop_earliest_ms, drop_latest_ms, last_check_ms, next_check_ms");

StoredChange changeFrom(const QSqlQuery& q)
{
    StoredChange c;
    c.id = q.value(0).toLongLong();
    c.nameId = q.value(1).toInt();
    c.name = q.value(2).toString();
    c.display = q.value(3).toString();
    c.atMs = q.value(4).toLongLong();
    c.from = stateFromName(q.value(5).toString()).value_or(WatchState::Unknown);
    c.to = stateFromName(q.value(6).toString()).value_or(WatchState::Unknown);
    c.drop = {q.value(7).toLongLong(), q.value(8).toLongLong()};
    c.answerId = q.value(9).toLongLong();
    return c;
}

const QString kChangeColumns =
    QStringLiteral("c.id, c.name_id, n.name, n.display, c.at_ms, c.old_state, c.new_state, "
                   "c.drop_earliest_ms, c.drop_latest_ms, c.answer_id");

// A transaction that rolls back unless committed.
class Transaction {
public:
    explicit Transaction(QSqlDatabase& db)
        : m_db(db)
        , m_open(db.transaction())
    {
    }
    ~Transaction()
    {
        if (m_open)
            m_db.rollback();
    }
    bool open() const { return m_open; }
    bool commit()
    {
        m_open = false;
        return m_db.commit();
    }

private:
    QSqlDatabase& m_db;
    bool m_open;
};

} // namespace

WatchStore::WatchStore()
    : m_connection(QStringLiteral("vellinor-watch-%1").arg(g_connections.fetch_add(1)))
{
}

WatchStore::~WatchStore()
{
    if (m_db.isValid())
        m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

QString WatchStore::defaultPath()
{
    QString base = QProcessEnvironment::systemEnvironment().value(QStringLiteral("XDG_DATA_HOME"));
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Vellinor/watch.sqlite");
}

bool WatchStore::fail(const QString& what, const QString& detail)
{
    m_lastError = detail.isEmpty() ? what : what + QStringLiteral(": ") + detail;
    return false;
}

bool WatchStore::exec(const QString& sql)
{
    QSqlQuery q(m_db);
    if (!q.exec(sql))
        return fail(QStringLiteral("the watchlist file %1 could not be written").arg(m_path),
                    q.lastError().text());
    return true;
}

bool WatchStore::open(const QString& path, QString* error)
{
    m_path = path;
    const auto refuse = [&](const QString& words) {
        m_lastError = words;
        if (error)
            *error = words;
        if (m_db.isValid())
            m_db.close();
        return false;
    };
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return refuse(QStringLiteral("the watchlist file %1 is not a regular file").arg(path));
    if (info.exists() && !info.isReadable())
        return refuse(
            QStringLiteral("the watchlist file %1 cannot be read; it is left as it is").arg(path));
    if (!QDir().mkpath(info.absolutePath()))
        return refuse(
            QStringLiteral("the folder of the watchlist file %1 could not be made").arg(path));

    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_db.setDatabaseName(path);
    // The window and a runner may hold the file at once: a writer waits for the other.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!m_db.open())
        return refuse(QStringLiteral("the watchlist file %1 could not be opened (%2)")
                          .arg(path, m_db.lastError().text()));

    // Read before anything is written, so that a damaged file is never changed.
    {
        QSqlQuery check(m_db);
        if (!check.exec(QStringLiteral("PRAGMA quick_check")) || !check.next() ||
            check.value(0).toString() != u"ok") {
            const QString detail =
                check.lastError().isValid() ? check.lastError().text() : check.value(0).toString();
            return refuse(QStringLiteral("the watchlist file %1 is damaged or is not a watchlist "
                                         "(%2); it is left as it is")
                              .arg(path, detail));
        }
    }
    int version = 0;
    {
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
            return refuse(QStringLiteral("the watchlist file %1 cannot be read (%2)")
                              .arg(path, q.lastError().text()));
        version = q.value(0).toInt();
    }
    if (version > kSchemaVersion)
        return refuse(QStringLiteral("the watchlist file %1 was written by a newer version of "
                                     "Vellinor; it is left as it is")
                          .arg(path));
    if (version == 0) {
        // A file of version 0 that already holds tables is someone else's database.
        QSqlQuery q(m_db);
        if (q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) && q.next() &&
            q.value(0).toInt() > 0)
            return refuse(QStringLiteral("the watchlist file %1 is not a watchlist; it is left "
                                         "as it is")
                              .arg(path));
    }

    if (!exec(QStringLiteral("PRAGMA journal_mode=WAL")) ||
        // With the write-ahead log a commit survives the process being killed at any
        // moment; only a power cut may take the last ones.
        !exec(QStringLiteral("PRAGMA synchronous=NORMAL")) ||
        !exec(QStringLiteral("PRAGMA foreign_keys=ON")))
        return refuse(m_lastError);
    if (!migrate())
        return refuse(m_lastError);
    return true;
}

bool WatchStore::migrate()
{
    Transaction t(m_db);
    if (!t.open())
        return fail(QStringLiteral("the watchlist file %1 could not be written").arg(m_path),
                    m_db.lastError().text());
    QSqlQuery q(m_db);
    // Read again inside the transaction: another process may have migrated it meanwhile.
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return fail(QStringLiteral("the watchlist file %1 cannot be read").arg(m_path),
                    q.lastError().text());
    int version = q.value(0).toInt();
    if (version == kSchemaVersion) {
        t.commit();
        return true;
    }
    for (; version < kSchemaVersion; ++version) {
        const QStringList statements =
            QString::fromLatin1(kMigrations[version]).split(u';', Qt::SkipEmptyParts);
        for (const QString& statement : statements)
            if (!statement.trimmed().isEmpty() && !exec(statement))
                return false;
    }
    if (!exec(QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion)))
        return false;
    if (!t.commit())
        return fail(QStringLiteral("the watchlist file %1 could not be written").arg(m_path),
                    m_db.lastError().text());
    return true;
}

qint64 WatchStore::dataVersion()
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("PRAGMA data_version")) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

std::vector<WatchedName> WatchStore::names()
{
    std::vector<WatchedName> out;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT %1 FROM names ORDER BY name").arg(kNameColumns))) {
        fail(QStringLiteral("the watchlist file %1 cannot be read").arg(m_path),
             q.lastError().text());
        return out;
    }
    while (q.next())
        out.push_back(nameFrom(q));
    return out;
}

std::optional<WatchedName> WatchStore::find(const QString& name)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT %1 FROM names WHERE name = ?").arg(kNameColumns));
    q.addBindValue(name);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return nameFrom(q);
}

std::optional<int> WatchStore::add(const QString& name, const QString& display, qint64 nowMs)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("INSERT OR IGNORE INTO names(name, display, added_ms, state, "
                             "next_check_ms) VALUES(?, ?, ?, ?, ?)"));
    q.addBindValue(name);
    q.addBindValue(text(display));
    q.addBindValue(nowMs);
    q.addBindValue(stateName(WatchState::Unknown));
    q.addBindValue(nowMs);
    if (!q.exec()) {
        fail(QStringLiteral("the watchlist file %1 could not be written").arg(m_path),
             q.lastError().text());
        return std::nullopt;
    }
    if (q.numRowsAffected() != 1)
        return std::nullopt;
    return q.lastInsertId().toInt();
}

bool WatchStore::remove(const QString& name)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("DELETE FROM names WHERE name = ?"));
    q.addBindValue(name);
    if (!q.exec())
        return fail(QStringLiteral("the watchlist file %1 could not be written").arg(m_path),
                    q.lastError().text());
    return q.numRowsAffected() == 1;
}

bool WatchStore::setNextCheck(int nameId, qint64 nextCheckMs)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("UPDATE names SET next_check_ms = ? WHERE id = ?"));
    q.addBindValue(nextCheckMs);
    q.addBindValue(nameId);
    if (!q.exec())
        return fail(QStringLiteral("the watchlist file %1 could not be written").arg(m_path),
                    q.lastError().text());
    return true;
}

WatchStore::Recorded WatchStore::record(int nameId, const Answer& answer, const QString& askedBy,
                                        const WatchState from, const Step& step, qint64 nextCheckMs,
                                        const QStringList& channels)
{
    Recorded recorded;
    const auto failed = [&](const QSqlQuery& q) {
        fail(QStringLiteral("the watchlist file %1 could not be written").arg(m_path),
             q.lastError().text());
        return Recorded{};
    };
    Transaction t(m_db);
    if (!t.open()) {
        fail(QStringLiteral("the watchlist file %1 could not be written").arg(m_path),
             m_db.lastError().text());
        return recorded;
    }

    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("INSERT INTO answers(name_id, at_ms, asked_by, verdict, source, "
                             "http_status, statuses, events, reason) VALUES(?,?,?,?,?,?,?,?,?)"));
    q.addBindValue(nameId);
    q.addBindValue(answer.atMs);
    q.addBindValue(text(askedBy));
    q.addBindValue(registry::verdictName(answer.verdict));
    q.addBindValue(text(answer.source));
    q.addBindValue(answer.httpStatus);
    q.addBindValue(statusesJson(answer.status));
    QJsonObject events;
    if (!answer.expires.isEmpty())
        events.insert(QStringLiteral("expiration"), answer.expires);
    q.addBindValue(QString::fromUtf8(QJsonDocument(events).toJson(QJsonDocument::Compact)));
    q.addBindValue(text(answer.reason));
    if (!q.exec())
        return failed(q);
    recorded.answerId = q.lastInsertId().toLongLong();

    const NameState& s = step.next;
    QSqlQuery u(m_db);
    u.prepare(QStringLiteral("UPDATE names SET state=?, state_since_ms=?, last_clear_ms=?, "
                             "free_seen_ms=?, expires=?, reason=?, unknown_in_row=?, "
                             "drop_earliest_ms=?, drop_latest_ms=?, last_check_ms=?, "
                             "next_check_ms=? WHERE id=?"));
    u.addBindValue(stateName(s.state));
    u.addBindValue(s.sinceMs);
    u.addBindValue(s.lastClearMs);
    u.addBindValue(s.freeSeenMs);
    u.addBindValue(text(s.expires));
    u.addBindValue(text(s.reason));
    u.addBindValue(s.unknownInRow);
    u.addBindValue(s.drop.earliestMs);
    u.addBindValue(s.drop.latestMs);
    u.addBindValue(answer.atMs);
    u.addBindValue(nextCheckMs);
    u.addBindValue(nameId);
    if (!u.exec())
        return failed(u);
    if (u.numRowsAffected() != 1) {
        fail(QStringLiteral("the name is no longer watched"), {});
        return Recorded{};
    }

    if (step.changed) {
        QSqlQuery c(m_db);
        c.prepare(QStringLiteral("INSERT INTO changes(name_id, answer_id, at_ms, old_state, "
                                 "new_state, drop_earliest_ms, drop_latest_ms) "
                                 "VALUES(?,?,?,?,?,?,?)"));
        c.addBindValue(nameId);
        c.addBindValue(recorded.answerId);
        c.addBindValue(answer.atMs);
        c.addBindValue(stateName(from));
        c.addBindValue(stateName(s.state));
        c.addBindValue(s.drop.earliestMs);
        c.addBindValue(s.drop.latestMs);
        if (!c.exec())
            return failed(c);
        recorded.changeId = c.lastInsertId().toLongLong();
        if (step.notify) {
            for (const QString& channel : channels) {
                QSqlQuery n(m_db);
                n.prepare(QStringLiteral("INSERT INTO notifications(change_id, channel, status, "
                                         "updated_ms) VALUES(?,?,'pending',?)"));
                n.addBindValue(*recorded.changeId);
                n.addBindValue(text(channel));
                n.addBindValue(answer.atMs);
                if (!n.exec())
                    return failed(n);
            }
        }
    }
    if (!t.commit()) {
        fail(QStringLiteral("the watchlist file %1 could not be written").arg(m_path),
             m_db.lastError().text());
        return Recorded{};
    }
    recorded.ok = true;
    return recorded;
}

std::vector<StoredAnswer> WatchStore::answers(int nameId)
{
    std::vector<StoredAnswer> out;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT id, at_ms, asked_by, verdict, source, http_status, "
                             "statuses, events, reason FROM answers WHERE name_id = ? "
                             "ORDER BY at_ms, id"));
    q.addBindValue(nameId);
    if (!q.exec())
        return out;
    while (q.next()) {
        StoredAnswer a;
        a.id = q.value(0).toLongLong();
        a.answer.atMs = q.value(1).toLongLong();
        a.askedBy = q.value(2).toString();
        a.answer.verdict = verdictFrom(q.value(3).toString());
        a.answer.source = q.value(4).toString();
        a.answer.httpStatus = q.value(5).toInt();
        a.answer.status = statusesFromJson(q.value(6).toString());
        a.answer.expires = QJsonDocument::fromJson(q.value(7).toString().toUtf8())
                               .object()
                               .value(u"expiration")
                               .toString();
        a.answer.reason = q.value(8).toString();
        out.push_back(std::move(a));
    }
    return out;
}

std::vector<StoredChange> WatchStore::changes(int nameId)
{
    std::vector<StoredChange> out;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT %1 FROM changes c JOIN names n ON n.id = c.name_id "
                             "WHERE c.name_id = ? ORDER BY c.at_ms, c.id")
                  .arg(kChangeColumns));
    q.addBindValue(nameId);
    if (!q.exec())
        return out;
    while (q.next())
        out.push_back(changeFrom(q));
    return out;
}

std::vector<PendingNotification> WatchStore::pendingNotifications()
{
    std::vector<PendingNotification> out;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT %1, o.id, o.channel FROM notifications o "
                               "JOIN changes c ON c.id = o.change_id "
                               "JOIN names n ON n.id = c.name_id "
                               "WHERE o.status = 'pending' ORDER BY c.at_ms, c.id, o.id")
                    .arg(kChangeColumns)))
        return out;
    while (q.next()) {
        PendingNotification p;
        p.change = changeFrom(q);
        p.id = q.value(10).toLongLong();
        p.channel = q.value(11).toString();
        out.push_back(std::move(p));
    }
    return out;
}

bool WatchStore::takeNotification(qint64 id, qint64 nowMs)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("UPDATE notifications SET status='sending', updated_ms=? "
                             "WHERE id=? AND status='pending'"));
    q.addBindValue(nowMs);
    q.addBindValue(id);
    return q.exec() && q.numRowsAffected() == 1;
}

bool WatchStore::finishNotification(qint64 id, bool delivered, const QString& detail, qint64 nowMs)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("UPDATE notifications SET status=?, detail=?, updated_ms=? "
                             "WHERE id=?"));
    q.addBindValue(delivered ? QStringLiteral("sent") : QStringLiteral("failed"));
    q.addBindValue(text(detail));
    q.addBindValue(nowMs);
    q.addBindValue(id);
    return q.exec();
}

bool WatchStore::recordAttempt(qint64 notificationId, int attempt, const QString& outcome,
                               qint64 nowMs)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("INSERT INTO notification_attempts(notification_id, at_ms, "
                             "attempt, outcome) VALUES(?,?,?,?)"));
    q.addBindValue(notificationId);
    q.addBindValue(nowMs);
    q.addBindValue(attempt);
    q.addBindValue(text(outcome));
    return q.exec();
}

std::vector<WatchStore::Attempt> WatchStore::attemptsOf(qint64 changeId, const QString& channel)
{
    std::vector<Attempt> out;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT a.attempt, a.outcome, a.at_ms FROM notification_attempts a "
                             "JOIN notifications o ON o.id = a.notification_id "
                             "WHERE o.change_id = ? AND o.channel = ? ORDER BY a.id"));
    q.addBindValue(changeId);
    q.addBindValue(text(channel));
    if (!q.exec())
        return out;
    while (q.next())
        out.push_back({q.value(0).toInt(), q.value(1).toString(), q.value(2).toLongLong()});
    return out;
}

std::vector<std::pair<QString, QString>> WatchStore::notificationStatus(qint64 changeId)
{
    std::vector<std::pair<QString, QString>> out;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT channel, status FROM notifications WHERE change_id = ? "
                             "ORDER BY id"));
    q.addBindValue(changeId);
    if (!q.exec())
        return out;
    while (q.next())
        out.emplace_back(q.value(0).toString(), q.value(1).toString());
    return out;
}

int WatchStore::requestsSince(qint64 sinceMs)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT count(*) FROM answers WHERE at_ms >= ? AND "
                             "asked_by = 'watch'"));
    q.addBindValue(sinceMs);
    if (!q.exec() || !q.next())
        return 0;
    return q.value(0).toInt();
}

QString WatchStore::leaseHolderName()
{
    static const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    return QStringLiteral("%1:%2:%3")
        .arg(QHostInfo::localHostName())
        .arg(qint64(::getpid()))
        .arg(token);
}

bool WatchStore::takeLease(const QString& holder, qint64 nowMs, qint64 durationMs)
{
    Transaction t(m_db);
    if (!t.open())
        return false;
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT holder, expires_ms FROM lease WHERE id = 1")))
        return false;
    if (q.next()) {
        const QString current = q.value(0).toString();
        const qint64 expires = q.value(1).toLongLong();
        bool free = current == holder || expires <= nowMs;
        if (!free) {
            // A holder of this machine that has gone (killed, crashed) holds nothing.
            const QStringList parts = current.split(u':');
            bool isNumber = false;
            const qint64 pid = parts.size() == 3 ? parts[1].toLongLong(&isNumber) : 0;
            if (parts.size() == 3 && parts[0] == QHostInfo::localHostName() && isNumber &&
                pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
                free = true;
        }
        if (!free)
            return false;
    }
    QSqlQuery w(m_db);
    w.prepare(QStringLiteral("INSERT OR REPLACE INTO lease(id, holder, expires_ms) "
                             "VALUES(1, ?, ?)"));
    w.addBindValue(holder);
    w.addBindValue(nowMs + durationMs);
    if (!w.exec())
        return false;
    return t.commit();
}

void WatchStore::releaseLease(const QString& holder)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("DELETE FROM lease WHERE id = 1 AND holder = ?"));
    q.addBindValue(holder);
    q.exec();
}

} // namespace vellinor::watch
