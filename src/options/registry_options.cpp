#include "options/registry_options.h"

#include "fetch/search_name.h"
#include "registry/bootstrap_store.h"
#include "registry/whois_servers.h"
#include "settings/settings.h"

#include <QCoreApplication>

#include <iostream>

namespace vellinor {

bool readDnsServer(const QString& text, QHostAddress* address, quint16* port, std::string* warning)
{
    const QHostAddress bare(text);
    if (!bare.isNull()) {
        *address = bare;
        *port = 53;
        const bool local = bare.isLoopback() || bare.isLinkLocal() || bare.isSiteLocal() ||
                           bare.isUniqueLocalUnicast();
        const qsizetype colon = text.lastIndexOf(u':');
        bool digits = false;
        text.mid(colon + 1).toUInt(&digits);
        if (bare.protocol() == QAbstractSocket::IPv6Protocol && !local && digits)
            *warning = "VELLINOR_DNS_SERVER " + text.toStdString() +
                       " is read as the IPv6 address " + bare.toString().toStdString() +
                       " with port 53; if :" + text.mid(colon + 1).toStdString() +
                       " was meant as the port, write [" + text.left(colon).toStdString() +
                       "]:" + text.mid(colon + 1).toStdString();
        return true;
    }
    const auto withPort = registry::parseWhoisHost(text);
    if (!withPort || QHostAddress(withPort->host).isNull())
        return false;
    *address = QHostAddress(withPort->host);
    *port = withPort->port;
    return true;
}

std::unique_ptr<registry::RegistryChecker>
makeRegistryChecker(const ProgramOptions& options, HttpsClient& client, std::string* error)
{
    registry::CheckerSettings settings;
    // A DNS server in place of the system's, for tests and offline runs that must not
    // ask the outside world.
    const QByteArray dnsServer = qgetenv("VELLINOR_DNS_SERVER");
    if (!dnsServer.isEmpty()) {
        std::string warning;
        if (!readDnsServer(QString::fromLatin1(dnsServer), &settings.dnsServer, &settings.dnsPort,
                           &warning)) {
            *error = "VELLINOR_DNS_SERVER is not an IP address";
            return nullptr;
        }
        if (!warning.empty())
            std::cerr << QCoreApplication::applicationName().toStdString() << ": "
                      << withVisibleControls(warning) << "\n";
    }
    std::string whoisFile = options.whoisServers;
    if (whoisFile.empty()) {
        QStringList ignored; // told by the program that reads the settings for itself
        whoisFile = loadSettings(ignored).whoisServers;
    }
    if (!whoisFile.empty()) {
        QString problem;
        auto table = registry::loadWhoisServersFile(QString::fromStdString(whoisFile), &problem);
        if (!table) {
            *error = withVisibleControls(problem.toStdString());
            return nullptr;
        }
        settings.whoisServers = std::make_shared<const registry::WhoisServers>(std::move(*table));
    }

    if (!options.rdapBootstrap.empty()) {
        QString problem;
        auto table =
            registry::loadBootstrapFile(QString::fromStdString(options.rdapBootstrap), &problem);
        if (!table) {
            *error = withVisibleControls(problem.toStdString());
            return nullptr;
        }
        return std::make_unique<registry::RegistryChecker>(std::move(*table), client, settings);
    }
    const QString cacheDir = registry::bootstrapCacheDir();
    auto checker = std::make_unique<registry::RegistryChecker>(registry::newestBootstrap(cacheDir),
                                                               client, settings);
    auto* refresher = new registry::BootstrapRefresher(client, cacheDir,
                                                       registry::kBootstrapAddress, checker.get());
    // Not at start: a run that checks nothing asks nothing of the network.
    QObject::connect(
        checker.get(), &registry::RegistryChecker::checked, refresher,
        [refresher] { refresher->refreshIfDue(); }, Qt::SingleShotConnection);
    return checker;
}

} // namespace vellinor
