#include "watch/watch_store.h"

#include "watch/watch_store_rows.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

namespace vellinor::watch {

namespace {

using namespace store_rows;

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

const QString kNameColumns = QStringLiteral(
    "id, name, display, added_ms, state, state_since_ms, last_clear_ms, free_seen_ms, expires, "
    "reason, unknown_in_row, drop_earliest_ms, drop_latest_ms, last_check_ms, next_check_ms");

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
    Transaction t(m_db);
    if (!t.open()) {
        writeFailed(m_db.lastError().text());
        return recorded;
    }
    const std::optional<qint64> answerId = insertAnswer(nameId, answer, askedBy);
    if (!answerId)
        return Recorded{};
    recorded.answerId = *answerId;
    if (!updateName(nameId, step.next, answer.atMs, nextCheckMs))
        return Recorded{};
    if (step.changed) {
        recorded.changeId = insertChange(nameId, recorded.answerId, answer.atMs, from, step.next);
        if (!recorded.changeId)
            return Recorded{};
        if (step.notify && !queueNotifications(*recorded.changeId, channels, answer.atMs))
            return Recorded{};
    }
    if (!t.commit()) {
        writeFailed(m_db.lastError().text());
        return Recorded{};
    }
    recorded.ok = true;
    return recorded;
}

bool WatchStore::writeFailed(const QString& detail)
{
    return fail(QStringLiteral("the watchlist file %1 could not be written").arg(m_path), detail);
}

std::optional<qint64> WatchStore::insertAnswer(int nameId, const Answer& answer,
                                               const QString& askedBy)
{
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
    if (!answer.changed.isEmpty())
        events.insert(QStringLiteral("last changed"), answer.changed);
    if (!answer.created.isEmpty())
        events.insert(QStringLiteral("registration"), answer.created);
    q.addBindValue(QString::fromUtf8(QJsonDocument(events).toJson(QJsonDocument::Compact)));
    q.addBindValue(text(answer.reason));
    if (!q.exec()) {
        writeFailed(q.lastError().text());
        return std::nullopt;
    }
    return q.lastInsertId().toLongLong();
}

bool WatchStore::updateName(int nameId, const NameState& s, qint64 checkedMs, qint64 nextCheckMs)
{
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
    u.addBindValue(checkedMs);
    u.addBindValue(nextCheckMs);
    u.addBindValue(nameId);
    if (!u.exec())
        return writeFailed(u.lastError().text());
    if (u.numRowsAffected() != 1)
        return fail(QStringLiteral("the name is no longer watched"), {});
    return true;
}

std::optional<qint64> WatchStore::insertChange(int nameId, qint64 answerId, qint64 atMs,
                                               WatchState from, const NameState& s)
{
    QSqlQuery c(m_db);
    c.prepare(QStringLiteral("INSERT INTO changes(name_id, answer_id, at_ms, old_state, "
                             "new_state, drop_earliest_ms, drop_latest_ms) "
                             "VALUES(?,?,?,?,?,?,?)"));
    c.addBindValue(nameId);
    c.addBindValue(answerId);
    c.addBindValue(atMs);
    c.addBindValue(stateName(from));
    c.addBindValue(stateName(s.state));
    c.addBindValue(s.drop.earliestMs);
    c.addBindValue(s.drop.latestMs);
    if (!c.exec()) {
        writeFailed(c.lastError().text());
        return std::nullopt;
    }
    return c.lastInsertId().toLongLong();
}

bool WatchStore::queueNotifications(qint64 changeId, const QStringList& channels, qint64 atMs)
{
    for (const QString& channel : channels) {
        QSqlQuery n(m_db);
        n.prepare(QStringLiteral("INSERT INTO notifications(change_id, channel, status, "
                                 "updated_ms) VALUES(?,?,'pending',?)"));
        n.addBindValue(changeId);
        n.addBindValue(text(channel));
        n.addBindValue(atMs);
        if (!n.exec())
            return writeFailed(n.lastError().text());
    }
    return true;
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
        const QJsonObject events = QJsonDocument::fromJson(q.value(7).toString().toUtf8()).object();
        a.answer.expires = events.value(u"expiration").toString();
        a.answer.changed = events.value(u"last changed").toString();
        a.answer.created = events.value(u"registration").toString();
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

} // namespace vellinor::watch
