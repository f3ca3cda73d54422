// What the window takes from the settings, and what it keeps for itself between runs in a
// state file of its own: the currency, the window's and the All results window's sizes and
// the names searched last. The settings file is only read.
#pragma once

#include "settings/settings.h"

#include <QString>
#include <QStringList>

namespace vellinor {

class frmHTTP;

// Vellinor/state.conf in the state folder ($XDG_STATE_HOME, else ~/.local/state).
QString stateFilePath();

// How many searched names the state keeps and the name box offers.
inline constexpr int kRecentNames = 20;
// The names with `name` first, each once, at most kRecentNames.
QStringList withRecentName(QStringList names, const QString& name);

// Shows the currency kept in the state file at `statePath` and keeps the window's choice
// there whenever it changes. While the state holds none, a currency kept in the settings
// file at `settingsPath` by earlier versions is taken over, once.
void keepCurrencyBetweenRuns(frmHTTP& window, const QString& statePath, QStringList& problems,
                             const QString& settingsPath = {});
// The window's size (and whether it was maximised), the All results window's size and the
// names searched, kept in the state file; the window's size is written when it closes.
void keepWindowState(frmHTTP& window, const QString& statePath);

} // namespace vellinor
