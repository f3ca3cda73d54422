// The rows of the watchlist file as both halves of the store read and write them.
#pragma once

#include "watch/watch_store.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace vellinor::watch::store_rows {

// Qt binds a null string as NULL: the columns hold text, empty when there is none.
inline QString text(const QString& value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

inline StoredChange changeFrom(const QSqlQuery& q)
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

inline const QString kChangeColumns =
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

} // namespace vellinor::watch::store_rows
