// One run of vellinor-cli.
#include "cli/cli_run.h"

#include "platform/stop_signals.h"

#include "cli/cli_output.h"
#include "cli/cli_registry.h"
#include "fetch/search_name.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vellinor {

// Names done of total, the rate and the time left, on one line of a terminal's standard
// error, redrawn in place at most ten times a second. The total of regular files is
// counted ahead between the draws.
class Progress : public QObject {
public:
    Progress(const BatchRunner& runner, NameSource& names)
        : m_runner(runner)
        , m_names(names)
    {
        m_clock.start();
        m_timer.setInterval(100);
        connect(&m_timer, &QTimer::timeout, this, [this] { draw(); });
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
        for (int block = 0; block < 64 && !m_names.countAhead(); ++block) {
        }
        const std::optional<std::size_t> total =
            m_names.exhausted() ? std::optional(m_names.given()) : m_names.knownTotal();
        // More than one name: a single search needs no progress.
        if (m_names.given() < 2 && (!total || *total < 2))
            return;
        const std::size_t done = m_runner.told();
        const double seconds = std::max(0.001, double(m_clock.elapsed()) / 1000.0);
        const double rate = double(done) / seconds;
        // Appended piece by piece: a literal followed by a temporary string trips GCC 12's
        // -Wrestrict in release builds.
        std::string line = "\r";
        line += std::to_string(done);
        if (total)
            line.append(" of ").append(std::to_string(*total));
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

    const BatchRunner& m_runner;
    NameSource& m_names;
    QElapsedTimer m_clock;
    QTimer m_timer;
    bool m_drawn = false;
};

CommandLineRun::CommandLineRun(const ProgramOptions& options, BatchSettings settings,
                               HttpsClient& client, registry::RegistryChecker* checker,
                               NameSource& names, QObject* parent)
    : QObject(parent)
    , m_options(options)
    , m_runner(client, checker, std::move(settings), names)
{
    if (!options.quiet && isatty(STDERR_FILENO))
        m_progress = std::make_unique<Progress>(m_runner, names);
    connect(&m_runner, &BatchRunner::searched, this, &CommandLineRun::onSearched);
    connect(&m_runner, &BatchRunner::refused, this, &CommandLineRun::onRefused);
    connect(&m_runner, &BatchRunner::storefrontGivenUp, this,
            [this](const std::string& message) { complain(message); });
    connect(&m_runner, &BatchRunner::namesFailed, this, [this, &names](const std::string& message) {
        // Before the first name it is the list that is wrong; after it, the run is incomplete.
        m_namesFailed = true;
        m_refusedName = m_refusedName || names.given() == 0;
        complain(message);
    });
    connect(&m_runner, &BatchRunner::finished, this, [this] { end(); });
}

CommandLineRun::~CommandLineRun() = default;

void CommandLineRun::watchStopSignals(int signalDescriptor)
{
    m_signals = std::make_unique<StopSignals>(signalDescriptor, [this] { interrupt(); });
}

void CommandLineRun::start()
{
    if (m_options.format == OutputFormat::Csv)
        write(m_options.registryOnly ? registryOnlyCsvHeader() : csvHeader(m_options.registry));
    if (m_writeError) {
        end();
        return;
    }
    m_runner.start();
}

void CommandLineRun::interrupt()
{
    m_interrupted = true;
    m_runner.abort();
}

void CommandLineRun::write(const std::string& text)
{
    if (m_writeError)
        return;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        // Standard output is full, closed, or its reader has gone.
        m_writeError = errno == 0 ? EIO : errno;
        m_runner.abort();
    }
}

void CommandLineRun::complain(const std::string& line)
{
    if (m_progress)
        m_progress->clear();
    std::fprintf(stderr, "vellinor-cli: %s\n", asMessage(line).c_str());
}

void CommandLineRun::onRefused(const std::string& given, const std::string& problem)
{
    m_refusedName = true;
    std::string line = "\"";
    line.append(withVisibleControls(given))
        .append("\": ")
        .append(shownNameProblem(QString::fromStdString(problem)).toStdString());
    complain(line);
}

void CommandLineRun::onSearched(const SessionReport& report)
{
    if (!report.verdicts.empty())
        Q_EMIT verdicts(report.verdicts);
    if (m_writeError)
        return;
    for (const registry::RegistryResult& verdict : report.verdicts)
        ++(verdict.source == u"zone" ? m_zoneSettled : m_asked);
    if (m_options.registryOnly) {
        for (const registry::RegistryResult& verdict : report.verdicts)
            m_incomplete = m_incomplete || verdict.verdict == registry::Verdict::Unknown;
        write(formatRegistryOnly(m_options.format, report, m_options.onlyFree, m_options.details));
    } else {
        m_incomplete = m_incomplete || !report.search.complete;
        ReportOutput how;
        how.format = m_options.format;
        how.currency = m_options.currency;
        how.withRegistry = m_options.registry;
        how.onlyFree = m_options.onlyFree;
        how.details = m_options.details;
        write(formatReport(how, report, m_firstName));
        if (m_options.format != OutputFormat::Json && !report.search.messages.empty()) {
            if (m_progress)
                m_progress->clear();
            // A name not asked is covered by the one message that the storefront was given up.
            for (std::size_t i = 0; i < report.search.messages.size(); ++i)
                if (report.search.errorKinds[i] != FetchError::NotAsked)
                    std::fprintf(stderr, "%s: %s\n", withVisibleControls(report.name).c_str(),
                                 asMessage(report.search.messages[i]).c_str());
        }
    }
    m_firstName = false;
}

void CommandLineRun::end()
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_progress)
        m_progress->stop();
    if (!m_zones.empty() && !m_options.quiet)
        std::fprintf(stderr, "vellinor-cli: %s\n",
                     QCoreApplication::translate("vellinor-cli",
                                                 "the zones held (%1) settled %2 domains; %3 were "
                                                 "asked of the registries.")
                         .arg(QString::fromStdString(m_zones), QString::number(m_zoneSettled),
                              QString::number(m_asked))
                         .toUtf8()
                         .constData());
    Q_EMIT finished(exitStatus());
}

int CommandLineRun::exitStatus() const
{
    if (m_interrupted)
        return kInterrupted;
    if (m_writeError)
        return 1;
    if (m_refusedName)
        return 2;
    return m_incomplete || m_namesFailed ? 1 : 0;
}

} // namespace vellinor
