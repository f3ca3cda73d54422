// Opening the watchlist file: what is looked at before anything is written, and the
// schema's migrations.
#include "watch/watch_store.h"

#include "watch/watch_store_rows.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace vellinor::watch {

namespace {

using namespace store_rows;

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

// The tables every watchlist holds.
const char* const kTables[] = {
    "names", "answers", "changes", "notifications", "notification_attempts", "lease"};

// Why an existing file must not be opened for writing; empty when it is a watchlist this
// version can use.
QString refusalOf(QSqlDatabase& db, const QString& path)
{
    QSqlQuery check(db);
    if (!check.exec(QStringLiteral("PRAGMA quick_check")) || !check.next() ||
        check.value(0).toString() != u"ok") {
        const QString detail =
            check.lastError().isValid() ? check.lastError().text() : check.value(0).toString();
        return QStringLiteral("the watchlist file %1 is damaged or is not a watchlist (%2); it "
                              "is left as it is")
            .arg(path, detail);
    }
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return QStringLiteral("the watchlist file %1 cannot be read (%2)")
            .arg(path, q.lastError().text());
    const int version = q.value(0).toInt();
    if (version > WatchStore::kSchemaVersion)
        return QStringLiteral("the watchlist file %1 was written by a newer version of "
                              "Vellinor; it is left as it is")
            .arg(path);
    QSqlQuery tables(db);
    if (!tables.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        return QStringLiteral("the watchlist file %1 cannot be read (%2)")
            .arg(path, tables.lastError().text());
    QStringList found;
    while (tables.next())
        found.append(tables.value(0).toString());
    // Version 0 is a new file, empty; a later one holds every table of a watchlist.
    bool isWatchlist = version == 0 ? found.isEmpty() : true;
    for (const char* table : kTables)
        if (version > 0 && !found.contains(QLatin1String(table)))
            isWatchlist = false;
    if (!isWatchlist)
        return QStringLiteral("the watchlist file %1 is not a watchlist; it is left as it is")
            .arg(path);
    return {};
}

} // namespace

QString WatchStore::inspect(const QString& path) const
{
    const QString connection = m_connection + QStringLiteral("-inspect");
    QString refusal;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open())
            refusal = QStringLiteral("the watchlist file %1 could not be opened (%2); it is left "
                                     "as it is")
                          .arg(path, db.lastError().text());
        else
            refusal = refusalOf(db, path);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return refusal;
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

    if (info.exists() && info.size() > 0) {
        // SQLite writes beside the file (its log), so the folder must take writes too.
        if (!info.isWritable() || !QFileInfo(info.absolutePath()).isWritable())
            return refuse(QStringLiteral("the watchlist file %1 cannot be written (it or its "
                                         "folder is read-only); it is left as it is")
                              .arg(path));
        // Looked at without writing: no journal switch, no migration, until it is known to
        // be a watchlist.
        if (const QString refusal = inspect(path); !refusal.isEmpty())
            return refuse(refusal);
    } else if (!QFileInfo(info.absolutePath()).isWritable()) {
        return refuse(QStringLiteral("the folder of the watchlist file %1 is read-only; no "
                                     "watchlist could be made there")
                          .arg(path));
    }

    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_db.setDatabaseName(path);
    // The window and a runner may hold the file at once: a writer waits for the other.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!m_db.open())
        return refuse(QStringLiteral("the watchlist file %1 could not be opened (%2)")
                          .arg(path, m_db.lastError().text()));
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

} // namespace vellinor::watch
