// The watchlist file's notifications, their attempts, the day's request count and the lease.
#include "watch/watch_store.h"

#include "watch/watch_store_rows.h"

#include <QHostInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace vellinor::watch {

using namespace store_rows;

namespace {

bool ofThisMachine(const QStringList& holderParts)
{
    return holderParts.size() == 3 && holderParts[0] == QHostInfo::localHostName();
}

// A holder of this machine whose process no longer runs (killed, crashed).
bool holderGone(const QString& holder)
{
    const QStringList parts = holder.split(u':');
    bool isNumber = false;
    const qint64 pid = parts.size() == 3 ? parts[1].toLongLong(&isNumber) : 0;
    return ofThisMachine(parts) && isNumber && pid > 0 && ::kill(pid_t(pid), 0) != 0 &&
           errno == ESRCH;
}

} // namespace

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
    // The taker is kept beside it, so that the next run knows whether it was left behind.
    q.prepare(QStringLiteral("UPDATE notifications SET status='sending', detail=?, updated_ms=? "
                             "WHERE id=? AND status='pending'"));
    q.addBindValue(leaseHolderName());
    q.addBindValue(nowMs);
    q.addBindValue(id);
    return q.exec() && q.numRowsAffected() == 1;
}

int WatchStore::resumeAbandonedNotifications(qint64 nowMs, qint64 staleMs)
{
    Transaction t(m_db);
    if (!t.open())
        return 0;
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT id, detail, updated_ms FROM notifications "
                               "WHERE status = 'sending'")))
        return 0;
    std::vector<qint64> abandoned;
    while (q.next()) {
        const QString holder = q.value(1).toString();
        if (holder == leaseHolderName())
            continue;
        const bool stale =
            !ofThisMachine(holder.split(u':')) && nowMs - q.value(2).toLongLong() >= staleMs;
        if (holderGone(holder) || stale)
            abandoned.push_back(q.value(0).toLongLong());
    }
    for (const qint64 id : abandoned) {
        // A webhook the receiver took before the run ended counts as sent: never twice.
        QSqlQuery u(m_db);
        u.prepare(
            QStringLiteral("UPDATE notifications SET updated_ms = ?, "
                           "status = CASE WHEN EXISTS(SELECT 1 FROM notification_attempts a WHERE "
                           "a.notification_id = notifications.id AND a.outcome LIKE 'status 2%') "
                           "THEN 'sent' ELSE 'pending' END, "
                           "detail = CASE WHEN EXISTS(SELECT 1 FROM notification_attempts a WHERE "
                           "a.notification_id = notifications.id AND a.outcome LIKE 'status 2%') "
                           "THEN 'sent by a run that ended before it was marked' "
                           "ELSE 'taken up again after the run that sent it ended' END "
                           "WHERE id = ? AND status = 'sending'"));
        u.addBindValue(nowMs);
        u.addBindValue(id);
        if (!u.exec())
            return 0;
    }
    return t.commit() ? int(abandoned.size()) : 0;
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
        // A holder of this machine that has gone holds nothing.
        if (!free && !holderGone(current))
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
