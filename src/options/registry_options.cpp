#include "options/registry_options.h"

#include "fetch/search_name.h"
#include "registry/bootstrap_store.h"
#include "registry/whois_servers.h"
#include "settings/settings.h"

namespace vellinor {

std::unique_ptr<registry::RegistryChecker>
makeRegistryChecker(const ProgramOptions& options, HttpsClient& client, std::string* error)
{
    registry::CheckerSettings settings;
    // A DNS server in place of the system's, for tests and offline runs that must not
    // ask the outside world.
    const QByteArray dnsServer = qgetenv("VELLINOR_DNS_SERVER");
    if (!dnsServer.isEmpty()) {
        // An address, or an address with a port ("127.0.0.1:5353", "[::1]:5353").
        settings.dnsServer = QHostAddress(QString::fromLatin1(dnsServer));
        if (settings.dnsServer.isNull()) {
            const auto withPort = registry::parseWhoisHost(QString::fromLatin1(dnsServer));
            if (withPort && !QHostAddress(withPort->host).isNull()) {
                settings.dnsServer = QHostAddress(withPort->host);
                settings.dnsPort = withPort->port;
            }
        }
        if (settings.dnsServer.isNull()) {
            *error = "VELLINOR_DNS_SERVER is not an IP address";
            return nullptr;
        }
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
