// vellinor-cli: the window's search for scripts and for many names, without a window.
#include "cli/cli_run.h"
#include "cli/cli_watch.h"
#include "cli/made_names.h"
#include "cli/mcp_server.h"
#include "fetch/search_name.h"
#include "net/https_client.h"
#include "options/program_options.h"
#include "options/registry_options.h"
#include "platform/pattern_faults.h"
#include "platform/stop_signals.h"
#include "platform/translations.h"
#include "settings/settings.h"
#include "vellinor_config.h"
#include "watch/watch_store.h"
#include "zone/zone_index.h"
#include "zone/zone_screen.h"

#include <QCoreApplication>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>

namespace {

using namespace vellinor;

// The message may quote what was typed: its control characters are written visibly.
int usageError(const std::string& message)
{
    std::cerr << "vellinor-cli: " << asMessage(message) << "\n" << tryHelp("vellinor-cli") << "\n";
    return 2;
}

// The options, or the exit status when the program ends with them: a usage error,
// --help or --version.
std::optional<int> readOptions(ProgramOptions& options)
{
    try {
        options = parseProgramOptions(Program::CommandLine, QCoreApplication::arguments());
        if (!options.help && !options.version && !options.mcp && options.names.empty() &&
            options.files.empty() && options.patterns.empty() && options.hacks.empty())
            throw UsageError(QCoreApplication::translate("vellinor-cli", "No name to search for.")
                                 .toStdString());
    } catch (const UsageError& error) {
        return usageError(error.what());
    }
    if (options.help) {
        std::cout << usageText(Program::CommandLine);
        return 0;
    }
    if (options.version) {
        std::cout << "vellinor-cli " << VELLINOR_VERSION << "\n";
        return 0;
    }
    return std::nullopt;
}

// The names the patterns and hacks make, or the exit status when the program ends with
// them: a pattern that cannot be read, or --count.
std::optional<int> readMadeNames(const ProgramOptions& options, MadeNames& made)
{
    try {
        made = madeNamesOf(options);
    } catch (const PatternUsageError& error) {
        const names::PatternError& fault = error.fault;
        //: %1 is the pattern, %2 where and why, in words of its own.
        return usageError(
            QCoreApplication::translate("vellinor-cli", "The pattern \"%1\" cannot be read %2.")
                .arg(
                    QString::fromStdString(error.pattern),
                    patternFaultText(int(fault.fault), fault.column, fault.arguments, fault.reason))
                .toStdString());
    } catch (const WordedUsageError& error) {
        return usageError(error.shown().toStdString());
    } catch (const UsageError& error) {
        return usageError(error.what());
    }
    if (options.countOnly) {
        std::cout << (made.count.overflow ? "more than " : "") << made.count.value << "\n";
        return 0;
    }
    return std::nullopt;
}

// False, told on standard error, when the certificates asked for cannot be read.
bool setUpClient(HttpsClient& client, const ProgramOptions& options)
{
    if (QString why; !options.caFile.empty() &&
                     !client.addCaFile(QString::fromStdString(options.caFile), &why)) {
        std::cerr << "vellinor-cli: "
                  << QCoreApplication::translate("vellinor-cli",
                                                 "No certificate could be read from %1: %2.")
                         .arg(QString::fromStdString(withVisibleControls(options.caFile)),
                              QString::fromStdString(withVisibleControls(why.toStdString())))
                         .toStdString()
                  << "\n";
        return false;
    }
    client.setUseHttpProxy(options.useProxy);
    client.setProxyHost(QString::fromStdString(options.proxyHost));
    if (options.useProxy)
        client.setProxyPort(options.proxyPort);
    return true;
}

// False, told on standard error, when the storefront to ask is still the placeholder.
bool readBatchSettings(const ProgramOptions& options, BatchSettings& settings)
{
    settings.currency = options.currency;
    settings.timeoutMs = options.timeoutMs;
    settings.jobs = options.jobs;
    settings.askStorefront = !options.registryOnly;
    settings.extensions = options.tlds;
    if (settings.askStorefront) {
        settings.storefront = loadSettingsReportingProblems("vellinor-cli").storefront;
        if (!options.storefront.empty())
            settings.storefront.host = options.storefront;
        if (isPlaceholderStorefront(settings.storefront.host)) {
            std::cerr << "vellinor-cli: "
                      << asMessage(QCoreApplication::translate("SearchMessages",
                                                               kNoStorefrontMessage.data())
                                       .toStdString())
                      << "\n";
            return false;
        }
    }
    return true;
}

// The zones held, settling the verdicts they can before the registries are asked; none
// when no zone is held. Fails with a usage error when --zones asks for them and none is.
std::optional<int> openZones(const ProgramOptions& options, BatchSettings& settings,
                             std::unique_ptr<zone::ZoneScreen>& zones)
{
    std::vector<std::string> problems;
    zones = zone::ZoneScreen::open(zone::zonesFolder(), &problems);
    for (const std::string& p : problems)
        std::cerr << "vellinor-cli: " << asMessage(p) << "\n";
    if (zones->empty() && options.zones)
        return usageError(
            QCoreApplication::translate(
                "vellinor-cli",
                "--zones: no zone is held; import one with vellinor-zone import FILE.")
                .toStdString());
    if (zones->empty())
        zones.reset();
    else
        settings.settle = [screen = zones.get()](const QString& domain) {
            return screen->settle(domain);
        };
    return std::nullopt;
}

// A search's verdict about a watched name stands for its next check, as in the window.
std::unique_ptr<CliWatchFeed> feedWatchlist(CommandLineRun& run, registry::RegistryChecker& checker)
{
    auto watchFeed = std::make_unique<CliWatchFeed>(checker, watch::WatchStore::defaultPath(),
                                                    settingsFilePath());
    QObject::connect(
        &run, &CommandLineRun::verdicts, &run,
        [feed = watchFeed.get()](const std::vector<registry::RegistryResult>& verdicts) {
            feed->offer(verdicts);
        });
    return watchFeed;
}

void reportWriteError(const CommandLineRun& run)
{
    if (const int error = run.writeError(); error != 0 && error != EPIPE)
        // A reader that took what it wanted and went is nothing to tell.
        std::cerr << "vellinor-cli: "
                  << QCoreApplication::translate("vellinor-cli",
                                                 "The results could not be written: %1.")
                         .arg(QString::fromLocal8Bit(std::strerror(error)))
                         .toStdString()
                  << "\n";
}

// Made names the rules refuse are expected ({a-z}{1,3} under the storefront's
// three-character rule): one line, not one a name; only nothing left is a fault.
int statusAfterLeftOut(const NameSource& names, bool namesGiven, int status)
{
    if (names.madeLeftOut() == 0)
        return status;
    const std::uint64_t leftOut = names.madeLeftOut();
    //: %1 is how many (more than one), %2 why the first of them was left out.
    const char* const many = QT_TRANSLATE_NOOP(
        "vellinor-cli", "%1 made names were left out by the name rules, the first %2");
    //: %2 is why the one name was left out.
    const char* const one = QT_TRANSLATE_NOOP(
        "vellinor-cli", "%1 made name was left out by the name rules, the first %2");
    std::cerr << "vellinor-cli: "
              << asMessage(QCoreApplication::translate("vellinor-cli", leftOut == 1 ? one : many)
                               .arg(QString::number(leftOut),
                                    QString::fromStdString(names.leftOutReason()))
                               .toStdString())
              << "\n";
    if (names.given() == 0 && !namesGiven && status == 0)
        return 2;
    return status;
}

} // namespace

int main(int argc, char* argv[])
{
    // First, before any thread starts. Nothing before the loop waits on anything a signal
    // would have to end: files are checked to be regular files first.
    const int signalDescriptor = takeStopSignals();

    // Nothing of a desktop runs here, so no GLib main loop is needed: Qt's own event
    // dispatcher costs less at each wake-up of a batch. Programs started later do not
    // inherit the choice.
    const bool glibChosen = !qEnvironmentVariableIsSet("QT_NO_GLIB");
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    if (glibChosen)
        qunsetenv("QT_NO_GLIB");
    QCoreApplication::setApplicationName("vellinor-cli");
    QCoreApplication::setApplicationVersion(VELLINOR_VERSION);
    installTranslations();

    ProgramOptions options;
    if (const std::optional<int> status = readOptions(options))
        return *status;
    MadeNames made;
    if (const std::optional<int> status = readMadeNames(options, made))
        return *status;

    HttpsClient client;
    if (!setUpClient(client, options))
        return 2;

    std::string problem;
    if (options.mcp) {
        const auto checker = makeRegistryChecker(options, client, &problem);
        if (!checker)
            return usageError(problem);
        const int status = runMcpServer(options, client, *checker, signalDescriptor);
        close(signalDescriptor);
        return status;
    }
    const std::unique_ptr<NameSource> names =
        NameSource::open(options.names, options.files, &problem);
    if (!names)
        return usageError(problem);
    const bool namesGiven = !options.names.empty() || !options.files.empty();
    names->addMade(std::move(made.patterns), std::move(made.hackDomains), options.registryOnly);

    BatchSettings settings;
    if (!readBatchSettings(options, settings))
        return 1;

    std::unique_ptr<registry::RegistryChecker> checker;
    if (options.registry || options.registryOnly) {
        checker = makeRegistryChecker(options, client, &problem);
        if (!checker)
            return usageError(problem);
    }

    std::unique_ptr<zone::ZoneScreen> zones;
    if (checker && !options.noZones)
        if (const std::optional<int> status = openZones(options, settings, zones))
            return *status;

    CommandLineRun run(options, std::move(settings), client, checker.get(), *names);
    std::unique_ptr<CliWatchFeed> watchFeed;
    if (checker)
        watchFeed = feedWatchlist(run, *checker);
    if (zones)
        run.setZones(zones->describe());
    run.watchStopSignals(signalDescriptor);
    QObject::connect(&run, &CommandLineRun::finished, &app, [] { QCoreApplication::exit(0); });
    run.start();
    if (!run.ended())
        QCoreApplication::exec();
    close(signalDescriptor);

    reportWriteError(run);
    return statusAfterLeftOut(*names, namesGiven, run.exitStatus());
}
