// A watched name as JSON, as `vellinor-watch list --format json` and the MCP server's
// watch_list give it.
#pragma once

#include "watch/watch_store.h"

#include <QJsonObject>

namespace vellinor::watch {

// {"name", "display", "state", "expires", "lastCheck", "nextCheck"}, with "reason" when
// the state has one and "dropEarliest", "dropLatest" when the drop window is known.
QJsonObject watchedNameJson(const WatchedName& name);
// An ISO 8601 UTC time; empty for 0 (never).
QString watchTimeOf(qint64 ms);

} // namespace vellinor::watch
