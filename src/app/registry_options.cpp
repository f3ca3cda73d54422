#include "app/registry_options.h"

#include "fetch/search_name.h"
#include "registry/bootstrap_store.h"

namespace vellinor {

std::unique_ptr<registry::RegistryChecker>
makeRegistryChecker(const ProgramOptions& options,
                    std::shared_ptr<const TrustedAuthorities> authorities, std::string* error)
{
    registry::CheckerSettings settings;
    settings.authorities = std::move(authorities);
    // A DNS server in place of the system's, for tests and offline runs that must not
    // ask the outside world.
    const QByteArray dnsServer = qgetenv("VELLINOR_DNS_SERVER");
    if (!dnsServer.isEmpty()) {
        settings.dnsServer = QHostAddress(QString::fromLatin1(dnsServer));
        if (settings.dnsServer.isNull()) {
            *error = "VELLINOR_DNS_SERVER is not an IP address";
            return nullptr;
        }
    }
    settings.proxy.use = options.useProxy;
    settings.proxy.host = QString::fromStdString(options.proxyHost);
    if (options.useProxy)
        settings.proxy.port = options.proxyPort;

    if (!options.rdapBootstrap.empty()) {
        QString problem;
        auto table =
            registry::loadBootstrapFile(QString::fromStdString(options.rdapBootstrap), &problem);
        if (!table) {
            *error = withVisibleControls(problem.toStdString());
            return nullptr;
        }
        return std::make_unique<registry::RegistryChecker>(std::move(*table), settings);
    }
    const QString cacheDir = registry::bootstrapCacheDir();
    auto checker =
        std::make_unique<registry::RegistryChecker>(registry::newestBootstrap(cacheDir), settings);
    auto* refresher =
        new registry::BootstrapRefresher(cacheDir, registry::kBootstrapAddress, checker.get());
    refresher->setProxy(settings.proxy);
    // Not at start: a run that checks nothing asks nothing of the network.
    QObject::connect(
        checker.get(), &registry::RegistryChecker::checked, refresher,
        [refresher] { refresher->refreshIfDue(); }, Qt::SingleShotConnection);
    return checker;
}

} // namespace vellinor
