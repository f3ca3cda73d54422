// vellinor-cli: the window's search for scripts and for many names, without a window.
#include "app/program_options.h"
#include "cli/batch_runner.h"
#include "cli/cli_output.h"
#include "cli/cli_registry.h"
#include "cli/name_source.h"
#include "fetch/search_name.h"
#include "net/curl_engine.h"
#include "net/https_client.h"
#include "settings/settings.h"
#include "vellinor_config.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

namespace {

using namespace vellinor;

constexpr int kInterrupted = 130;

// Writing the results failed: standard output is full, closed, or its reader has gone.
bool writeOut(std::string_view text, int* error)
{
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        *error = errno;
        return false;
    }
    return true;
}

// Names done of total, the rate and the time left, on one line of a terminal's standard
// error, redrawn in place at most ten times a second.
class Progress : public QObject {
public:
    Progress(bool shown, const BatchRunner& runner, const NameSource& names)
        : m_shown(shown)
        , m_runner(runner)
        , m_names(names)
    {
        m_clock.start();
        m_timer.setInterval(100);
        connect(&m_timer, &QTimer::timeout, this, [this] { draw(); });
        if (m_shown)
            m_timer.start();
    }

    // Before other words go to standard error: the line is taken away, and drawn again
    // at the next tick.
    void clear()
    {
        if (!m_drawn)
            return;
        std::fputs("\r\x1B[K", stderr);
        std::fflush(stderr);
        m_drawn = false;
    }

    void stop()
    {
        m_timer.stop();
        clear();
    }

private:
    void draw()
    {
        // More than one name: a single search needs no progress.
        const std::optional<std::size_t> total =
            m_names.exhausted() ? std::optional(m_names.given()) : m_names.knownTotal();
        if (m_names.given() < 2 && (!total || *total < 2))
            return;
        const std::size_t done = m_runner.told();
        const double seconds = std::max(0.001, double(m_clock.elapsed()) / 1000.0);
        const double rate = double(done) / seconds;
        std::string line = "\r" + std::to_string(done);
        if (total)
            line += " of " + std::to_string(*total);
        char figures[96];
        std::snprintf(figures, sizeof figures, " names, %.1f/s", rate);
        line += figures;
        if (total && rate > 0) {
            const long left = long(double(*total - std::min(*total, done)) / rate + 0.5);
            std::snprintf(figures, sizeof figures, ", %ld:%02ld left", left / 60, left % 60);
            line += figures;
        }
        line += "\x1B[K";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        m_drawn = true;
    }

    bool m_shown;
    const BatchRunner& m_runner;
    const NameSource& m_names;
    QElapsedTimer m_clock;
    QTimer m_timer;
    bool m_drawn = false;
};

int usageError(const std::string& message)
{
    std::cerr << "vellinor-cli: " << message << "\n"
              << "Try 'vellinor-cli --help' for more information.\n";
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    // A reader that has gone (| head -1) shows as a failed write, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    // Ctrl-C and SIGTERM are read from a descriptor on the event loop; blocked before any
    // thread starts, so every thread leaves them to it.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("vellinor-cli");
    QCoreApplication::setApplicationVersion(VELLINOR_VERSION);

    ProgramOptions options;
    try {
        options = parseProgramOptions(Program::CommandLine, QCoreApplication::arguments());
        if (!options.help && !options.version && options.names.empty() && options.files.empty())
            throw UsageError("no name to search for");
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

    HttpsClient client;
    if (!options.caFile.empty() && !client.addCaFile(QString::fromStdString(options.caFile))) {
        std::cerr << "vellinor-cli: no certificate could be read from "
                  << withVisibleControls(options.caFile) << "\n";
        return 2;
    }
    client.setUseHttpProxy(options.useProxy);
    client.setProxyHost(QString::fromStdString(options.proxyHost));
    if (options.useProxy)
        client.setProxyPort(options.proxyPort);

    std::string unreadable;
    const std::unique_ptr<NameSource> names =
        NameSource::open(options.names, options.files, &unreadable);
    if (!names)
        return usageError("the file \"" + withVisibleControls(unreadable) +
                          "\" cannot be read: " + std::strerror(errno));

    if (options.registryOnly)
        return runRegistryOnly(options, client.authorities(), *names);

    BatchSettings settings;
    settings.storefront = loadSettingsReportingProblems("vellinor-cli").storefront;
    if (!options.storefront.empty())
        settings.storefront.host = options.storefront;
    settings.currency = options.currency;
    settings.timeoutMs = options.timeoutMs;
    settings.jobs = options.jobs;

    if (isPlaceholderStorefront(settings.storefront.host)) {
        std::cerr << "vellinor-cli: " << kNoStorefrontMessage << "\n";
        return 1;
    }

    std::unique_ptr<registry::RegistryChecker> checker;
    if (options.registry) {
        std::string problem;
        checker = makeRegistryChecker(options, client.authorities(), &problem);
        if (!checker)
            return usageError(problem);
    }

    BatchRunner runner(client, settings, *names);
    Progress progress(!options.quiet && isatty(STDERR_FILENO), runner, *names);

    bool refusedName = false;
    bool incomplete = false;
    bool interrupted = false;
    bool firstName = true;
    bool searchesDone = false; // the runner has finished; registry checks may still run
    int writeError = 0;
    const auto stopOnWriteFailure = [&](int error) {
        writeError = error == 0 ? EIO : error;
        runner.abort();
        if (searchesDone)
            QCoreApplication::exit(0);
    };

    QObject::connect(&runner, &BatchRunner::refused,
                     [&](const std::string& given, const std::string& problem) {
                         progress.clear();
                         std::cerr << "vellinor-cli: \"" << withVisibleControls(given)
                                   << "\": " << problem << "\n";
                         refusedName = true;
                     });
    const auto writeReport = [&](const std::string& name, const SearchReport& report,
                                 const RegistryColumn* registry) {
        if (writeError)
            return;
        int error = 0;
        if (!writeOut(
                formatReport(options.format, options.currency, name, report, firstName, registry),
                &error)) {
            stopOnWriteFailure(error);
            return;
        }
        firstName = false;
        if (options.format != OutputFormat::Json && !report.messages.empty()) {
            progress.clear();
            for (const auto& message : report.messages)
                std::cerr << withVisibleControls(name) << ": " << withVisibleControls(message)
                          << "\n";
        }
    };
    std::unique_ptr<ReportRegistryQueue> registryQueue;
    if (checker)
        registryQueue = std::make_unique<ReportRegistryQueue>(
            *checker,
            [&](const std::string& name, const SearchReport& report, const RegistryColumn& column) {
                writeReport(name, report, &column);
                if (searchesDone && registryQueue->idle())
                    QCoreApplication::exit(0);
            });
    QObject::connect(&runner, &BatchRunner::searched,
                     [&](const std::string& name, const SearchReport& report) {
                         if (writeError)
                             return;
                         incomplete = incomplete || !report.complete;
                         if (registryQueue)
                             registryQueue->add(name, report);
                         else
                             writeReport(name, report, nullptr);
                     });
    QObject::connect(&runner, &BatchRunner::finished, &app, [&](bool) {
        progress.stop();
        searchesDone = true;
        if (!registryQueue || registryQueue->idle() || writeError || interrupted)
            QCoreApplication::exit(0);
    });

    const int signalDescriptor = signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC);
    QSocketNotifier signalNotifier(signalDescriptor, QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&] {
        signalfd_siginfo info;
        while (read(signalDescriptor, &info, sizeof info) == sizeof info)
            interrupted = true;
        runner.abort();
        if (searchesDone)
            QCoreApplication::exit(0);
    });

    int error = 0;
    if (options.format == OutputFormat::Csv && !writeOut(csvHeader(options.registry), &error))
        stopOnWriteFailure(error);
    else
        runner.start();
    if (runner.running() || (registryQueue && !registryQueue->idle()))
        QCoreApplication::exec();
    if (registryQueue)
        registryQueue->stop();
    progress.stop();
    close(signalDescriptor);

    if (interrupted)
        return kInterrupted;
    if (writeError) {
        if (writeError != EPIPE) // a reader that took what it wanted and went: nothing to tell
            std::cerr << "vellinor-cli: the results could not be written: "
                      << std::strerror(writeError) << "\n";
        return 1;
    }
    if (refusedName)
        return 2;
    return incomplete ? 1 : 0;
}
