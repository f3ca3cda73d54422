// What the window takes from the settings, and the currency choice it keeps for the
// next run.
#pragma once

#include "settings/settings.h"

#include <QString>
#include <QStringList>

namespace vellinor {

class frmHTTP;

// Shows the currency kept by the last run, if any, and keeps the window's choice in the
// settings file at `path` whenever it changes.
void keepCurrencyBetweenRuns(frmHTTP& window, const QString& path, QStringList& problems);

} // namespace vellinor
