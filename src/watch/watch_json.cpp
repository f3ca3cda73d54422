// Watched names as JSON.
#include "watch/watch_json.h"

#include "watch/notifier.h"

#include <QDateTime>
#include <QTimeZone>

namespace vellinor::watch {

QString watchTimeOf(qint64 ms)
{
    if (ms <= 0)
        return {};
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate);
}

QJsonObject watchedNameJson(const WatchedName& n)
{
    QJsonObject o{{"name", n.name},
                  {"display", n.display},
                  {"state", stateName(n.state.state)},
                  {"expires", n.state.expires},
                  {"lastCheck", watchTimeOf(n.lastCheckMs)},
                  {"nextCheck", watchTimeOf(n.nextCheckMs)}};
    if (!n.state.reason.isEmpty())
        o.insert("reason", n.state.reason);
    if (n.state.drop.known()) {
        o.insert("dropEarliest", dateOf(n.state.drop.earliestMs));
        o.insert("dropLatest", dateOf(n.state.drop.latestMs));
    }
    return o;
}

} // namespace vellinor::watch
