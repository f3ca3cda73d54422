// Preferences: read, checked and written.
#include "app/preferences.h"

#include "registry/whois_servers.h"
#include "settings/regular_file.h"
#include "settings/settings.h"
#include "settings/storefront_host.h"
#include "watch/notifier.h"
#include "watch/watch_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

namespace vellinor {

namespace {

const QString kDailyKey = QStringLiteral("Watch/DailyRequests");
const QString kWebhookKey = QStringLiteral("Watch/Webhook");
const QString kCommandKey = QStringLiteral("Watch/Command");

QString refusedIn(const char* key, const QString& value, const QString& rule)
{
    return QCoreApplication::translate("Preferences", "%1: %2 is not %3.")
        .arg(QLatin1String(key), quotedForMessage(value), rule);
}

} // namespace

Preferences preferencesOf(const QString& settingsPath, const QString& preferencesPath)
{
    Settings settings = builtInSettings();
    QStringList ignored; // told when the programs start
    readSettingsFile(settings, settingsPath, ignored);
    QStringList files{settingsPath};
    if (!preferencesPath.isEmpty()) {
        readSettingsFile(settings, preferencesPath, ignored);
        files.append(preferencesPath);
    }
    const watch::WatchSettings watching = watch::readWatchSettings(files, nullptr);
    Preferences out;
    out.host = QString::fromStdString(settings.storefront.host);
    out.programId = QString::fromStdString(settings.storefront.programId);
    out.registryCheck = settings.registryCheck;
    out.whoisServers = QString::fromStdString(settings.whoisServers);
    out.dailyRequests = watching.dailyRequests;
    out.webhook = watching.webhook.toString();
    out.command = watching.command;
    return out;
}

QStringList preferenceProblems(const Preferences& p, const Preferences& base)
{
    QStringList problems;
    // A value as the settings give it is not refused: no storefront in a build without one.
    if (p.host.trimmed() != base.host && !isStorefrontHost(p.host.trimmed()))
        problems.append(refusedIn(kHostKey, p.host, storefrontHostRule()));
    if (p.programId.trimmed() != base.programId &&
        !isProgramId(p.programId.trimmed().toStdString()))
        problems.append(refusedIn(kProgramIdKey, p.programId, programIdRule()));
    if (!p.whoisServers.trimmed().isEmpty()) {
        QString why;
        if (!registry::loadWhoisServersFile(p.whoisServers.trimmed(), &why))
            problems.append(QStringLiteral("%1: %2").arg(QLatin1String(kWhoisServersKey), why));
    }
    if (p.dailyRequests <= 0)
        problems.append(QCoreApplication::translate(
            "Preferences", "Watch/DailyRequests is not a whole number above 0."));
    if (!p.webhook.trimmed().isEmpty() &&
        !watch::isWebhookAddress(QUrl(p.webhook.trimmed(), QUrl::StrictMode)))
        problems.append(
            QCoreApplication::translate("Preferences", "Watch/Webhook must be an https address."));
    return problems;
}

bool writePreferences(const QString& path, const Preferences& p, const Preferences& base,
                      QString* problem)
{
    if (QFileInfo::exists(path) && isOtherThanRegularFile(path)) {
        if (problem)
            *problem = QCoreApplication::translate("Preferences", "%1 is not a regular file.")
                           .arg(QDir::toNativeSeparators(path));
        return false;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings file(path, QSettings::IniFormat);
    const auto keep = [&file](const QString& key, const QVariant& value, bool differs) {
        if (differs)
            file.setValue(key, value);
        else
            file.remove(key);
    };
    keep(QLatin1String(kHostKey), p.host.trimmed(), p.host.trimmed() != base.host);
    keep(QLatin1String(kProgramIdKey), p.programId.trimmed(),
         p.programId.trimmed() != base.programId);
    keep(QLatin1String(kRegistryCheckKey),
         p.registryCheck ? QStringLiteral("true") : QStringLiteral("false"),
         p.registryCheck != base.registryCheck);
    keep(QLatin1String(kWhoisServersKey), p.whoisServers.trimmed(),
         p.whoisServers.trimmed() != base.whoisServers);
    keep(kDailyKey, p.dailyRequests, p.dailyRequests != base.dailyRequests);
    keep(kWebhookKey, p.webhook.trimmed(), p.webhook.trimmed() != base.webhook);
    keep(kCommandKey, p.command.trimmed(), p.command.trimmed() != base.command);
    file.sync();
    if (file.status() != QSettings::NoError) {
        if (problem)
            *problem = QCoreApplication::translate("Preferences",
                                                   "The preferences could not be written to %1.")
                           .arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

} // namespace vellinor
