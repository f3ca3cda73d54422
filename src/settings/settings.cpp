// Reading the settings: build values, the settings file, the environment.
#include "settings/settings.h"

#include "scrape/rules.h"
#include "scrape/visible_text.h"
#include "settings/regular_file.h"
#include "settings/storefront_host.h"
#include "vellinor_config.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cstdio>

namespace vellinor {
namespace {

QString refused(const QString& where, const QString& value, const QString& why)
{
    return QStringLiteral("%1: %2 is not %3; it is left out.")
        .arg(where, quotedForMessage(value), why);
}

const QString kHostRule = QStringLiteral("a host name or address with an optional port "
                                         "(HOST or HOST:PORT)");
const QString kProgramIdRule = QStringLiteral("a reseller program id (decimal digits)");

} // namespace

Settings builtInSettings()
{
    return {builtInStorefront(), VELLINOR_PROMO_LINKS, true, {}};
}

QString settingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Vellinor/Vellinor.conf");
}

QString preferencesFilePath()
{
    return QFileInfo(settingsFilePath()).absolutePath() + QStringLiteral("/preferences.conf");
}

bool isProgramId(std::string_view text)
{
    // Digits only, and short enough to be a number and not a flood into every address.
    if (text.empty() || text.size() > 18)
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::optional<bool> parseSwitch(const QString& text)
{
    const QString word = text.trimmed().toLower();
    if (word == QLatin1String("true") || word == QLatin1String("1") ||
        word == QLatin1String("yes") || word == QLatin1String("on"))
        return true;
    if (word == QLatin1String("false") || word == QLatin1String("0") ||
        word == QLatin1String("no") || word == QLatin1String("off"))
        return false;
    return std::nullopt;
}

void readSettingsFile(Settings& settings, const QString& path, QStringList& problems)
{
    if (!QFileInfo::exists(path))
        return;
    // A pipe or a device in its place would hold the program up: it is not read.
    if (isOtherThanRegularFile(path)) {
        problems.append(QStringLiteral("Settings file %1 is not a regular file; it is left out.")
                            .arg(QDir::toNativeSeparators(path)));
        return;
    }
    QSettings file(path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError) {
        problems.append(QStringLiteral("Settings file %1 could not be read; it is left out.")
                            .arg(QDir::toNativeSeparators(path)));
        return;
    }
    const auto where = [&path](const char* key) {
        return QStringLiteral("Settings file %1, key %2")
            .arg(QDir::toNativeSeparators(path), QLatin1String(key));
    };
    // An unquoted value with a comma comes back as a list: take it as written, and let
    // the checks below decide.
    const auto text = [&file](const char* key) -> std::optional<QString> {
        const QVariant value = file.value(QLatin1String(key));
        if (!value.isValid())
            return std::nullopt;
        if (value.typeId() == QMetaType::QStringList)
            return value.toStringList().join(QLatin1Char(','));
        return value.toString();
    };

    if (const auto host = text(kHostKey)) {
        if (isStorefrontHost(*host))
            settings.storefront.host = host->toStdString();
        else
            problems.append(refused(where(kHostKey), *host, kHostRule));
    }
    if (const auto id = text(kProgramIdKey)) {
        if (isProgramId(id->toStdString()))
            settings.storefront.programId = id->toStdString();
        else
            problems.append(refused(where(kProgramIdKey), *id, kProgramIdRule));
    }
    if (const auto links = text(kPromoLinksKey)) {
        if (isPromoLinks(links->toStdString()))
            settings.promoLinks = links->toStdString();
        else
            problems.append(refused(where(kPromoLinksKey), *links,
                                    QStringLiteral("three links \"Caption|address\" joined by "
                                                   "\";\" with http or https addresses, the "
                                                   "whole value in double quotes")));
    }
    if (const auto check = text(kRegistryCheckKey)) {
        if (const auto on = parseSwitch(*check))
            settings.registryCheck = *on;
        else
            problems.append(
                refused(where(kRegistryCheckKey), *check, QStringLiteral("true or false")));
    }
    if (const auto whois = text(kWhoisServersKey))
        settings.whoisServers = whois->toStdString();
}

void readEnvironment(Settings& settings, const QProcessEnvironment& environment,
                     QStringList& problems)
{
    const auto variable = [&environment](const char* name) -> std::optional<QString> {
        // Set but empty counts as not set, as shells make it easy to leave one so.
        const QString value = environment.value(QLatin1String(name));
        if (value.isEmpty())
            return std::nullopt;
        return value;
    };
    if (const auto host = variable(kStorefrontVariable)) {
        if (isStorefrontHost(*host))
            settings.storefront.host = host->toStdString();
        else
            problems.append(refused(
                QStringLiteral("Environment variable %1").arg(QLatin1String(kStorefrontVariable)),
                *host, kHostRule));
    }
    if (const auto id = variable(kProgramIdVariable)) {
        if (isProgramId(id->toStdString()))
            settings.storefront.programId = id->toStdString();
        else
            problems.append(refused(
                QStringLiteral("Environment variable %1").arg(QLatin1String(kProgramIdVariable)),
                *id, kProgramIdRule));
    }
}

Settings loadSettings(QStringList& problems)
{
    Settings settings = builtInSettings();
    readSettingsFile(settings, settingsFilePath(), problems);
    readSettingsFile(settings, preferencesFilePath(), problems);
    readEnvironment(settings, QProcessEnvironment::systemEnvironment(), problems);
    return settings;
}

Settings loadSettingsReportingProblems(const char* program, QStringList* problems)
{
    QStringList found;
    Settings settings = loadSettings(found);
    for (const QString& problem : found)
        std::fprintf(stderr, "%s: %s\n", program,
                     asMessage(problem.toUtf8().toStdString()).c_str());
    std::fflush(stderr);
    if (problems)
        problems->append(found);
    return settings;
}

QString quotedForMessage(const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    return QLatin1Char('"') +
           QString::fromStdString(
               withVisibleControls(std::string_view(utf8.constData(), std::size_t(utf8.size())))) +
           QLatin1Char('"');
}

std::optional<std::string> readRememberedCurrency(const QString& path, QStringList& problems)
{
    if (!QFileInfo::exists(path) || isOtherThanRegularFile(path))
        return std::nullopt;
    const QSettings file(path, QSettings::IniFormat);
    const QVariant value = file.value(QLatin1String(kCurrencyKey));
    if (!value.isValid())
        return std::nullopt;
    const QString code = value.toString();
    if (isCurrencyCode(code.toStdString()))
        return code.toStdString();
    problems.append(refused(QStringLiteral("Settings file %1, key %2")
                                .arg(QDir::toNativeSeparators(path), QLatin1String(kCurrencyKey)),
                            code, QStringLiteral("USD, CAD, AUD, EUR or GBP")));
    return std::nullopt;
}

bool rememberCurrency(const QString& path, const std::string& code)
{
    // The first run's dollars need no file.
    QSettings file(path, QSettings::IniFormat);
    if (file.value(QLatin1String(kCurrencyKey), QStringLiteral("USD")).toString().toStdString() ==
        code)
        return true;
    file.setValue(QLatin1String(kCurrencyKey), QString::fromStdString(code));
    file.sync();
    return file.status() == QSettings::NoError;
}

QString storefrontHostRule()
{
    return kHostRule;
}

QString programIdRule()
{
    return kProgramIdRule;
}

} // namespace vellinor
