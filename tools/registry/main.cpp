// vellinor-registry: serves a local RDAP registry and a WHOIS server until interrupted, for
// the offline demo and for trying the registry check by hand. It writes a bootstrap file
// and a WHOIS servers file naming itself.
#include "registry/lifecycle.h"
#include "registry/local_dns.h"
#include "registry/local_registry.h"
#include "registry/local_whois.h"
#include "storefront/serving.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTextStream>
#include <QTimer>

namespace {

int fail(const QString& message)
{
    QTextStream(stderr) << "vellinor-registry: " << message << '\n';
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    using namespace vellinor::registry;
    using vellinor::storefront::writeWhole;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vellinor-registry"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves a local RDAP registry on 127.0.0.1 with a certificate authority made for this "
        "run. By default every .com name is answered as registered (--registered-extensions "
        "com) and every other name as not registered; --registered adds single names, and "
        "--lifecycle moves names through their drop on a fast clock."));
    parser.addHelpOption();
    const QCommandLineOption caFileOption(
        QStringLiteral("ca-file"), QStringLiteral("Write the authority certificate to <file>."),
        QStringLiteral("file"), QDir::temp().filePath(QStringLiteral("vellinor-registry-ca.pem")));
    const QCommandLineOption bootstrapOption(
        QStringLiteral("bootstrap-file"),
        QStringLiteral("Write a bootstrap file naming this registry to <file>."),
        QStringLiteral("file"),
        QDir::temp().filePath(QStringLiteral("vellinor-registry-bootstrap.json")));
    const QCommandLineOption extensionsOption(
        QStringLiteral("extensions"),
        QStringLiteral("The extensions the bootstrap file gives to this registry, with commas."),
        QStringLiteral("list"), QStringLiteral("com,net,org,info,biz,app,dev,xyz"));
    const QCommandLineOption registeredOption(
        QStringLiteral("registered"),
        QStringLiteral("Domains answered as registered, with commas."), QStringLiteral("list"));
    const QCommandLineOption registeredExtensionsOption(
        QStringLiteral("registered-extensions"),
        QStringLiteral("Every name under these extensions is registered, with commas."),
        QStringLiteral("list"), QStringLiteral("com"));
    const QCommandLineOption rateOption(
        QStringLiteral("rate-limit"),
        QStringLiteral("Answer 429 beyond <n> requests a second (0: no limit)."),
        QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption readyFileOption(
        QStringLiteral("ready-file"),
        QStringLiteral("Once listening, write the base URL to <file> (for scripts)."),
        QStringLiteral("file"));
    const QCommandLineOption whoisFileOption(
        QStringLiteral("whois-file"),
        QStringLiteral("Write a WHOIS servers file naming this registry's WHOIS server to <file>."),
        QStringLiteral("file"),
        QDir::temp().filePath(QStringLiteral("vellinor-registry-whois.json")));
    const QCommandLineOption whoisOption(
        QStringLiteral("whois"),
        QStringLiteral("The extensions of the WHOIS server and how it answers under each, as "
                       "extension=scenario with commas (free, registered, rate-limited, silent, "
                       "endless, latin1)."),
        QStringLiteral("list"), QStringLiteral("io=free,de=latin1,eu=rate-limited"));
    const QCommandLineOption dnsFileOption(
        QStringLiteral("dns-file"),
        QStringLiteral("Write the address of this registry's DNS server (127.0.0.1:PORT), which "
                       "shows the registered names' delegations, to <file>."),
        QStringLiteral("file"));
    const QCommandLineOption lifecycleOption(
        QStringLiteral("lifecycle"),
        QStringLiteral("Domains that go through their drop from now on, with commas: registered, "
                       "expired (auto renew), redemption, pending delete, then not registered, "
                       "each step lasting --lifecycle-seconds."),
        QStringLiteral("list"));
    const QCommandLineOption lifecycleSecondsOption(
        QStringLiteral("lifecycle-seconds"),
        QStringLiteral("How long each step of a --lifecycle name lasts (default 60)."),
        QStringLiteral("n"), QStringLiteral("60"));
    parser.addOptions({caFileOption, bootstrapOption, extensionsOption, registeredOption,
                       registeredExtensionsOption, rateOption, readyFileOption, whoisFileOption,
                       whoisOption, dnsFileOption, lifecycleOption, lifecycleSecondsOption});
    parser.process(app);

    bool rateOk = false;
    const int rate = parser.value(rateOption).toInt(&rateOk);
    if (!rateOk || rate < 0)
        return fail(QStringLiteral("--rate-limit takes a whole number, 0 or more"));
    bool stepOk = false;
    const int stepSeconds = parser.value(lifecycleSecondsOption).toInt(&stepOk);
    if (!stepOk || stepSeconds < 1 || stepSeconds > 86400)
        return fail(QStringLiteral("--lifecycle-seconds takes a whole number from 1 to 86400"));

    LocalRegistry registry;
    registry.setRateLimit(rate);
    // Registered names expire on the scenario's own date and are active.
    const Scenario registered = Scenario::of(Scenario::Kind::Registered);
    for (const QString& domain : parser.value(registeredOption).split(u',', Qt::SkipEmptyParts))
        registry.setScenario(domain.trimmed(), registered);
    registry.setExtensionScenario(
        parser.value(registeredExtensionsOption).split(u',', Qt::SkipEmptyParts), registered);
    // The drop on the wall clock, each period shortened to one step: the dates the registry
    // gives are the real ones of the steps.
    LifecycleClock lifecycles(registry);
    const qint64 stepMs = qint64(stepSeconds) * 1000;
    const qint64 startMs = QDateTime::currentMSecsSinceEpoch();
    const QStringList cycling = parser.value(lifecycleOption).split(u',', Qt::SkipEmptyParts);
    for (const QString& domain : cycling)
        lifecycles.add(Lifecycle::dropCycle(domain.trimmed().toLower(), startMs + stepMs,
                                            Periods{stepMs, stepMs, stepMs}));
    lifecycles.setNow(startMs);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &tick,
                     [&lifecycles] { lifecycles.setNow(QDateTime::currentMSecsSinceEpoch()); });
    if (!cycling.isEmpty())
        tick.start(1000);
    LocalWhois whois;
    QStringList whoisExtensions;
    for (const QString& item : parser.value(whoisOption).split(u',', Qt::SkipEmptyParts)) {
        WhoisScenario scenario{};
        const QString extension = item.section(u'=', 0, 0).trimmed().toLower();
        if (extension.isEmpty() ||
            !whoisScenarioFromName(item.section(u'=', 1).trimmed(), &scenario))
            return fail(
                QStringLiteral("--whois takes extension=scenario pairs, not \"%1\"").arg(item));
        whois.setExtensionScenario(extension, scenario);
        whoisExtensions.append(extension);
    }
    for (const QString& domain : parser.value(registeredOption).split(u',', Qt::SkipEmptyParts))
        whois.setScenario(domain.trimmed(), WhoisScenario::Registered);
    // The zone beside the registry: registered names are delegated, others are not, so a
    // registry's 404 is confirmed as it is in the world.
    LocalDns dns(QHostAddress(QHostAddress::LocalHost), 0);
    for (const QString& domain : parser.value(registeredOption).split(u',', Qt::SkipEmptyParts))
        dns.addDelegation(domain.trimmed());
    for (const QString& extension :
         parser.value(registeredExtensionsOption).split(u',', Qt::SkipEmptyParts))
        dns.addDelegatedExtension(extension.trimmed());
    if (!dns.start())
        return fail(QStringLiteral("cannot start the DNS server: no free port on 127.0.0.1"));
    const QString dnsAddress = QStringLiteral("127.0.0.1:%1").arg(dns.port());
    if (!whois.start())
        return fail(QStringLiteral("cannot start the WHOIS server: no free port on 127.0.0.1"));
    if (!registry.start())
        return fail(QStringLiteral("cannot start: no certificate or no free port on 127.0.0.1"));

    const QString caFile = parser.value(caFileOption);
    if (!registry.writeAuthorityFile(caFile))
        return fail(QStringLiteral("cannot write the authority certificate to %1").arg(caFile));
    const QString bootstrapFile = parser.value(bootstrapOption);
    const QStringList extensions = parser.value(extensionsOption).split(u',', Qt::SkipEmptyParts);
    if (!writeWhole(bootstrapFile, registry.bootstrapFor(extensions)))
        return fail(QStringLiteral("cannot write %1").arg(bootstrapFile));
    const QString whoisFile = parser.value(whoisFileOption);
    if (!writeWhole(whoisFile, whois.serversFileFor(whoisExtensions)))
        return fail(QStringLiteral("cannot write %1").arg(whoisFile));
    if (parser.isSet(dnsFileOption) &&
        !writeWhole(parser.value(dnsFileOption), dnsAddress.toLatin1() + '\n'))
        return fail(QStringLiteral("cannot write %1").arg(parser.value(dnsFileOption)));
    if (parser.isSet(readyFileOption) &&
        !writeWhole(parser.value(readyFileOption), registry.baseUrl() + '\n'))
        return fail(QStringLiteral("cannot write %1").arg(parser.value(readyFileOption)));

    QTextStream out(stdout);
    out << "Local registry at " << registry.baseUrl() << '\n'
        << "Authority certificate: " << caFile << '\n'
        << "Bootstrap file: " << bootstrapFile << '\n'
        << "WHOIS server at " << whois.hostAndPort() << ", servers file: " << whoisFile << '\n'
        << "DNS server at " << dnsAddress << '\n'
        << "Try: VELLINOR_DNS_SERVER=" << dnsAddress
        << " vellinor-cli --registry-only --rdap-bootstrap " << bootstrapFile << " --whois-servers "
        << whoisFile << " --ca-file " << caFile << " --tlds io,de,eu,co,com NAME\n";
    if (!cycling.isEmpty())
        out << "Going through their drop, a step every " << stepSeconds
            << " s: " << cycling.join(QStringLiteral(", ")) << '\n';
    out << "Stop with Ctrl+C." << Qt::endl;

    vellinor::storefront::runUntilInterrupted();
    whois.stop();
    return registry.stop() ? 0 : 1;
}
