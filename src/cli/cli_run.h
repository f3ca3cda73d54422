// One run of vellinor-cli, whatever its mode (the storefront's search, with or without the
// registries, or the registries only): the batch of sessions, its output in order, the
// progress line, the stop signals, and the exit status, decided here and nowhere else.
#pragma once

#include "cli/batch_runner.h"
#include "options/program_options.h"

#include <QObject>

#include <memory>
#include <string>

namespace vellinor {

class Progress;
class StopSignals;

class CommandLineRun : public QObject {
    Q_OBJECT
public:
    static constexpr int kInterrupted = 130;

    // Names come from names; the registries are asked through checker when it is given
    // (--registry, --registry-only).
    CommandLineRun(const ProgramOptions& options, BatchSettings settings, HttpsClient& client,
                   registry::RegistryChecker* checker, NameSource& names,
                   QObject* parent = nullptr);
    ~CommandLineRun() override;

    // Reads SIGINT and SIGTERM from this descriptor (a signalfd) on the event loop.
    void watchStopSignals(int signalDescriptor);
    // The zones held settle domains ("com (2026-12-19)"): the run ends with how many they
    // settled and how many were asked.
    void setZones(std::string held) { m_zones = std::move(held); }

    // Writes the CSV header and starts the batch; finished() follows once every name is
    // told, or the run was stopped.
    void start();
    // Ctrl-C or SIGTERM: the sessions in flight are stopped, every name done before is
    // written, and the run ends with kInterrupted.
    void interrupt();

    bool ended() const { return m_ended; }
    // errno of the write that failed, 0 when every write went out.
    int writeError() const { return m_writeError; }
    // 130 after a stop signal; 1 when the results could not be written; 2 when a name
    // could not be searched or the names could not be read from the first; 1 when a query
    // failed or was incomplete (with --registry-only: when a verdict is unknown), or the
    // names could not be read on; else 0.
    int exitStatus() const;

signals:
    void finished(int exitStatus);
    // A name's registry verdicts, as its line is written.
    void verdicts(const std::vector<vellinor::registry::RegistryResult>& verdicts);

private:
    void write(const std::string& text);
    void onSearched(const SessionReport& report);
    void onRefused(const std::string& given, const std::string& problem);
    void complain(const std::string& line);
    void end();

    ProgramOptions m_options;
    BatchRunner m_runner;
    std::unique_ptr<Progress> m_progress;
    std::unique_ptr<StopSignals> m_signals;
    bool m_firstName = true;
    bool m_refusedName = false;
    bool m_namesFailed = false;
    bool m_incomplete = false;
    bool m_interrupted = false;
    bool m_ended = false;
    int m_writeError = 0;
    std::string m_zones;
    std::size_t m_zoneSettled = 0;
    std::size_t m_asked = 0;
};

} // namespace vellinor
