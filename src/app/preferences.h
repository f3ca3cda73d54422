// The preferences a person sets in the window: what they are, where they come from, the
// checks they must pass and the file they are written to (preferences.conf, beside the
// settings file, which is only ever read).
#pragma once

#include <QString>
#include <QStringList>

namespace vellinor {

struct Preferences {
    QString host;      // the storefront, HOST or HOST:PORT
    QString programId; // the reseller program id
    bool registryCheck = true;
    QString whoisServers; // a WHOIS servers file; empty: the built-in table
    int dailyRequests = 0;
    QString webhook; // an https address; empty: none
    QString command; // empty: none

    friend bool operator==(const Preferences&, const Preferences&) = default;
};

// The values the build and the settings file at `settingsPath` give, and then those same
// values with the preferences file at `preferencesPath` over them.
Preferences preferencesOf(const QString& settingsPath, const QString& preferencesPath = {});

// What is wrong with each value, one sentence each, in the words the settings' own
// messages use; empty when all are good. A value as `base` has it is not refused.
QStringList preferenceProblems(const Preferences& preferences, const Preferences& base);

// Writes the values that differ from `base` (what the settings file gives) to the
// preferences file and takes out those that do not; false with the reason when it
// cannot be written.
bool writePreferences(const QString& path, const Preferences& preferences, const Preferences& base,
                      QString* problem = nullptr);

} // namespace vellinor
