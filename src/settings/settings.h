// The settings of a run and where they come from: the build's values, then the settings
// file, then the environment; the programs apply their command lines last.
#pragma once

#include "scrape/addresses.h"
#include "settings/promo_links.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>

namespace vellinor {

struct Settings {
    StorefrontSettings storefront;
    std::string promoLinks; // "Caption|address;Caption|address;Caption|address"
    bool registryCheck = true;
    std::string whoisServers; // a WHOIS servers file in place of the built-in table
};

// Keys of the settings file and names of the environment variables.
inline constexpr const char* kHostKey = "Storefront/Host";
inline constexpr const char* kProgramIdKey = "Storefront/ResellerProgramId";
inline constexpr const char* kPromoLinksKey = "Storefront/PromoLinks";
inline constexpr const char* kRegistryCheckKey = "Registry/Check";
inline constexpr const char* kWhoisServersKey = "Registry/WhoisServers";
inline constexpr const char* kCurrencyKey = "Window/Currency";
inline constexpr const char* kStorefrontVariable = "VELLINOR_STOREFRONT";
inline constexpr const char* kProgramIdVariable = "VELLINOR_RESELLER_PROGRAM_ID";

Settings builtInSettings();

// The user's settings file: Vellinor/Vellinor.conf in the configuration folder
// ($XDG_CONFIG_HOME, else ~/.config).
QString settingsFilePath();

// The preferences the window writes: preferences.conf beside the settings file, with the
// same keys. It is read after the settings file, so a hand-written settings file is never
// rewritten; the environment comes after both.
QString preferencesFilePath();

// Checks of a value from any source.
bool isProgramId(std::string_view text);
// isPromoLinks: settings/promo_links.h.
// "true", "false", "1", "0", "yes", "no", "on" or "off", any letter case; none otherwise.
std::optional<bool> parseSwitch(const QString& text);

// Each reads its values over `settings`. A value that fails its check is left out and
// adds one line to `problems` naming the file and key, or the variable, so the value
// of the source before it stays. A missing file or key changes nothing.
void readSettingsFile(Settings& settings, const QString& path, QStringList& problems);
void readEnvironment(Settings& settings, const QProcessEnvironment& environment,
                     QStringList& problems);

// The words the checks of the storefront host and the program id refuse a value with.
QString storefrontHostRule();
QString programIdRule();

// The build's values, then the user's settings file, then the preferences file, then this
// process's environment.
Settings loadSettings(QStringList& problems);

// The window's currency code kept in the settings file ("USD", "CAD", "AUD", "EUR" or
// "GBP"); none when the file has none or a code that is not one of these (a problem).
std::optional<std::string> readRememberedCurrency(const QString& path, QStringList& problems);
// Keeps the code for the next run; the file is written only when the code differs from
// the one kept (USD when none is).
// False when the file could not be written.
bool rememberCurrency(const QString& path, const std::string& code);

// loadSettings, each problem written to standard error once, after "PROGRAM: ".
Settings loadSettingsReportingProblems(const char* program, QStringList* problems = nullptr);

// A value from a settings file or the environment, quoted for a message, its control and
// bidirectional characters written as visible escapes as in every other message.
QString quotedForMessage(const QString& value);

} // namespace vellinor
