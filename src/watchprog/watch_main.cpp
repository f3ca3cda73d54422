// vellinor-watch: the watchlist from the command line, and its runner.
#include "fetch/search_job.h"
#include "fetch/search_name.h"
#include "net/https_client.h"
#include "options/program_options.h"
#include "options/registry_options.h"
#include "output/cells.h"
#include "platform/stop_signals.h"
#include "platform/translations.h"
#include "scrape/addresses.h"
#include "settings/settings.h"
#include "vellinor_config.h"
#include "watch/notifier.h"
#include "watch/registry_answers.h"
#include "watch/watch_json.h"
#include "watch/watch_runner.h"
#include "watch/watcher.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTimeZone>
#include <QTimer>

#include <unistd.h>

#include <iostream>
#include <optional>

namespace {

using namespace vellinor;
using namespace vellinor::watch;

constexpr const char* kProgram = "vellinor-watch";

const char* const kUsage = QT_TRANSLATE_NOOP(
    "vellinor-watch",
    "Usage: vellinor-watch COMMAND [options]\n"
    "Watches taken domain names at their registries and tells you when they free up.\n"
    "\n"
    "Commands:\n"
    "  add NAME...                add names to the watchlist (checked at the next run)\n"
    "  remove NAME...             take names off the watchlist, with their history\n"
    "  list                       the names: state, expiry, drop window, last and next check\n"
    "  history NAME               every answer and change recorded for NAME\n"
    "  run                        run the checks as they fall due, until stopped\n"
    "  run --once                 run the checks that are due, then exit (for a timer)\n"
    "\n"
    "Options:\n"
    "  --format FORMAT            list: text (default), json, or csv\n"
    "  --proxy HOST:PORT          send the queries through this HTTP proxy\n"
    "  --storefront HOST[:PORT]   the storefront whose registration page notifications open\n"
    "  --ca-file FILE             also trust the certificate authorities in this PEM file\n"
    "  --rdap-bootstrap FILE      take the registries' addresses from this RDAP bootstrap file\n"
    "  --quiet                    run: do not write each change on standard error\n"
    "  -h, --help                 show this help and exit\n"
    "  --version                  show the version and exit\n"
    "\n"
    "Settings (Vellinor.conf, then preferences.conf beside it): Watch/DailyRequests (default\n"
    "2000), Watch/Webhook (an https address), Watch/Command (a program run with the name, old\n"
    "and new state), Watch/CommandTimeout (seconds it may run, default 30).\n"
    "\n"
    "Exit status: 0 on success, 1 when the watchlist file cannot be used or a name to remove\n"
    "is not watched, 2 for a usage error; run exits with 1 while another runner holds the list.\n"
    "SIGTERM ends run after the write in progress, with 0.\n");

int usageError(const std::string& message)
{
    std::cerr << kProgram << ": " << message << "\n" << tryHelp(kProgram) << "\n";
    return 2;
}

std::string visible(const QString& text)
{
    return withVisibleControls(text.toStdString());
}

// A message of ours, already in the person's language, with its %1 replaced by what was
// typed or named, made visible.
std::string said(const QString& text, const QString& named)
{
    return text.arg(QString::fromStdString(visible(named))).toStdString();
}

QString timeOf(qint64 ms)
{
    return watchTimeOf(ms);
}

QString dropOf(const NameState& s)
{
    if (!s.drop.known())
        return {};
    return dateOf(s.drop.earliestMs) + QStringLiteral("..") + dateOf(s.drop.latestMs);
}

QString stateText(const NameState& s)
{
    if (s.state == WatchState::Unknown && !s.reason.isEmpty())
        return QStringLiteral("unknown (%1)").arg(s.reason);
    return stateName(s.state);
}

// The programs' one CSV cell, with its formula guard.
QString csvCell(const QString& text)
{
    return QString::fromStdString(csvField(text.toStdString()));
}

void printList(const std::vector<WatchedName>& names, OutputFormat format)
{
    if (format == OutputFormat::Json) {
        QJsonArray array;
        for (const WatchedName& n : names)
            array.append(watchedNameJson(n));
        // QJsonDocument writes control characters as \u escapes.
        std::cout << QJsonDocument(array).toJson(QJsonDocument::Indented).toStdString();
        return;
    }
    if (format == OutputFormat::Csv) {
        std::cout << "name,state,expires,drop_earliest,drop_latest,last_check,next_check\n";
        for (const WatchedName& n : names)
            std::cout << csvCell(n.name).toStdString() << ','
                      << csvCell(stateText(n.state)).toStdString() << ','
                      << csvCell(n.state.expires).toStdString() << ','
                      << dateOf(n.state.drop.earliestMs).toStdString() << ','
                      << dateOf(n.state.drop.latestMs).toStdString() << ','
                      << timeOf(n.lastCheckMs).toStdString() << ','
                      << timeOf(n.nextCheckMs).toStdString() << "\n";
        return;
    }
    if (names.empty()) {
        std::cout << "No names are watched. Add one with: vellinor-watch add NAME\n";
        return;
    }
    const auto pad = [](QString text, int width) { return text.leftJustified(width, u' ', false); };
    int nameWidth = 4;
    for (const WatchedName& n : names)
        nameWidth = std::max(nameWidth, int(n.name.size()));
    std::cout << pad("NAME", nameWidth + 2).toStdString() << pad("STATE", 16).toStdString()
              << pad("EXPIRES", 12).toStdString() << pad("DROP WINDOW", 24).toStdString()
              << pad("LAST CHECK", 22).toStdString() << "NEXT CHECK\n";
    for (const WatchedName& n : names)
        std::cout << pad(n.name, nameWidth + 2).toStdString()
                  << visible(pad(stateName(n.state.state), 16))
                  << pad(n.state.expires, 12).toStdString()
                  << pad(dropOf(n.state), 24).toStdString()
                  << pad(n.lastCheckMs ? timeOf(n.lastCheckMs) : QStringLiteral("never"), 22)
                         .toStdString()
                  << timeOf(n.nextCheckMs).toStdString() << "\n";
}

void printHistory(WatchStore& store, const WatchedName& n)
{
    struct Line {
        qint64 at;
        int order;
        QString text;
    };
    std::vector<Line> lines;
    for (const StoredAnswer& a : store.answers(n.id)) {
        QString text = QStringLiteral("answer  %1").arg(registry::verdictName(a.answer.verdict));
        if (!a.answer.source.isEmpty())
            text += QStringLiteral(" (%1%2)").arg(
                a.answer.source,
                a.answer.httpStatus ? QStringLiteral(" %1").arg(a.answer.httpStatus) : QString());
        if (!a.answer.status.isEmpty())
            text += QStringLiteral("; status: ") + a.answer.status.join(QStringLiteral(", "));
        if (!a.answer.expires.isEmpty())
            text += QStringLiteral("; expires ") + a.answer.expires;
        if (!a.answer.reason.isEmpty())
            text += QStringLiteral("; ") + a.answer.reason;
        if (a.askedBy != u"watch")
            text += QStringLiteral(" [from a %1]").arg(a.askedBy);
        lines.push_back({a.answer.atMs, 0, text});
    }
    for (const StoredChange& c : store.changes(n.id)) {
        QString text =
            QStringLiteral("change  %1 \u2192 %2").arg(stateName(c.from), stateName(c.to));
        if (c.drop.known())
            text += QStringLiteral("; drop window %1..%2")
                        .arg(dateOf(c.drop.earliestMs), dateOf(c.drop.latestMs));
        lines.push_back({c.atMs, 1, text});
    }
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return a.at != b.at ? a.at < b.at : a.order < b.order;
    });
    std::cout << visible(n.name) << ": " << visible(stateText(n.state)) << "\n";
    for (const Line& line : lines)
        std::cout << timeOf(line.at).toStdString() << "  " << visible(line.text) << "\n";
}

// The command line: the command, --once, and the options shared with the other programs.
struct CommandLine {
    QString command;
    bool once = false;
    ProgramOptions options;
};

// Reads the command line; a status to exit with when the program ends here (help, version,
// a usage error).
std::optional<int> readCommandLine(const QStringList& arguments, CommandLine& line)
{
    // The command is the first argument that is not an option.
    QStringList shared{arguments.value(0)};
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == u"--once") {
            line.once = true;
            continue;
        }
        for (const std::string& refused : kWatchRefusedOptions) {
            const QString other = QStringLiteral("--") + QString::fromStdString(refused);
            if (a == other || a.startsWith(other + u'='))
                return usageError(said(QCoreApplication::translate(
                                           "vellinor-watch", "vellinor-watch does not take %1"),
                                       other));
        }
        if (line.command.isEmpty() && !a.startsWith(u'-')) {
            line.command = a;
            continue;
        }
        shared.append(a);
    }
    try {
        line.options = parseProgramOptions(Program::CommandLine, shared);
    } catch (const UsageError& error) {
        return usageError(error.what());
    }
    const ProgramOptions& options = line.options;
    const QString& command = line.command;
    if (options.help) {
        std::cout << QCoreApplication::translate("vellinor-watch", kUsage).toStdString();
        return 0;
    }
    if (options.version) {
        std::cout << kProgram << " " << VELLINOR_VERSION << "\n";
        return 0;
    }
    const QStringList known{"add", "remove", "list", "history", "run"};
    if (command.isEmpty())
        return usageError(QCoreApplication::translate(
                              "vellinor-watch", "no command; use add, remove, list, history or run")
                              .toStdString());
    if (!known.contains(command))
        return usageError(said(
            QCoreApplication::translate(
                "vellinor-watch", "unknown command \"%1\"; use add, remove, list, history or run"),
            command));
    if (line.once && command != u"run")
        return usageError(
            QCoreApplication::translate("vellinor-watch", "--once goes with run").toStdString());
    const bool takesNames = command == u"add" || command == u"remove" || command == u"history";
    if (takesNames && options.names.empty())
        //: %1 is the command: add, remove or history.
        return usageError(
            said(QCoreApplication::translate("vellinor-watch", "no name given to %1"), command));
    if (!takesNames && !options.names.empty())
        //: %1 is the command: list or run.
        return usageError(
            said(QCoreApplication::translate("vellinor-watch", "%1 takes no names"), command));
    if (command == u"history" && options.names.size() > 1)
        return usageError(
            QCoreApplication::translate("vellinor-watch", "history takes one name").toStdString());
    return std::nullopt;
}

int listNames(WatchStore& store, OutputFormat format)
{
    store.clearError();
    const auto names = store.names();
    if (!store.lastError().isEmpty()) {
        std::cerr << kProgram << ": " << visible(store.lastError()) << "\n";
        return 1;
    }
    printList(names, format);
    return std::cout.flush() ? 0 : 1;
}

int showHistory(WatchStore& store, const std::string& typed)
{
    const WatchName name = watchNameOf(QString::fromStdString(typed));
    const auto n = name.ace.isEmpty() ? std::nullopt : store.find(name.ace);
    if (!n) {
        std::cerr << kProgram << ": "
                  << said(QCoreApplication::translate("vellinor-watch", "%1 is not watched"),
                          name.display)
                  << "\n";
        return 1;
    }
    printHistory(store, *n);
    return 0;
}

int addOrRemove(WatchStore& store, const QString& command, const std::vector<std::string>& typed)
{
    // Every name is checked before any is written: a refused name changes nothing.
    std::vector<WatchName> names;
    for (const std::string& one : typed) {
        WatchName name = watchNameOf(QString::fromStdString(one));
        if (!name.problem.isEmpty() && command == u"add")
            return usageError(visible(shownNameProblem(name.problem)));
        names.push_back(std::move(name));
    }
    int status = 0;
    for (const WatchName& name : names) {
        if (command == u"add") {
            if (store.add(name.ace, name.display, QDateTime::currentMSecsSinceEpoch()))
                continue;
            if (store.find(name.ace)) {
                std::cerr << kProgram << ": "
                          << said(QCoreApplication::translate("vellinor-watch",
                                                              "%1 is watched already"),
                                  name.ace)
                          << "\n";
                continue;
            }
            std::cerr << kProgram << ": " << visible(store.lastError()) << "\n";
            return 1;
        }
        const QString key = name.ace.isEmpty() ? name.display.toLower() : name.ace;
        store.clearError();
        if (!store.remove(key)) {
            if (!store.lastError().isEmpty()) {
                std::cerr << kProgram << ": " << visible(store.lastError()) << "\n";
                return 1;
            }
            std::cerr << kProgram << ": "
                      << said(QCoreApplication::translate("vellinor-watch", "%1 is not watched"),
                              name.display)
                      << "\n";
            status = 1;
        }
    }
    return status;
}

// The notifications' settings of a run: from the settings file and the command line.
NotifierSettings notifierSettings(const ProgramOptions& options, const WatchSettings& watchSettings,
                                  HttpsClient& client, bool once)
{
    StorefrontSettings storefront = loadSettingsReportingProblems(kProgram).storefront;
    if (!options.storefront.empty())
        storefront.host = options.storefront;
    NotifierSettings ns;
    ns.webhook = watchSettings.webhook;
    ns.command = watchSettings.command;
    ns.commandTimeoutMs = watchSettings.commandTimeoutMs;
    ns.client = &client;
    ns.registrationPage = registrationPages(storefront);
    // A run that ends at once is not there to hear "Open registration page".
    ns.offerActions = !once;
    return ns;
}

// "Open registration page": the desktop's opener of addresses, run directly with the
// address as its one argument.
void openInBrowser(const QUrl& page)
{
    if (page.scheme() == u"https" && !page.host().isEmpty())
        QProcess::startDetached(QStringLiteral("xdg-open"), {page.toString(QUrl::FullyEncoded)});
}

// Runs the checks: until stopped, or with once the first pass.
int runChecks(const ProgramOptions& options, bool once, WatchStore& store, int signalDescriptor)
{
    HttpsClient client;
    client.setUseHttpProxy(options.useProxy);
    client.setProxyHost(QString::fromStdString(options.proxyHost));
    if (options.useProxy)
        client.setProxyPort(options.proxyPort);
    if (!options.caFile.empty() && !client.addCaFile(QString::fromStdString(options.caFile))) {
        std::cerr << kProgram << ": "
                  << said(QCoreApplication::translate("vellinor-watch",
                                                      "no certificate could be read from %1"),
                          QString::fromStdString(options.caFile))
                  << "\n";
        return 2;
    }
    std::string problem;
    const std::unique_ptr<registry::RegistryChecker> checker =
        makeRegistryChecker(options, client, &problem);
    if (!checker)
        return usageError(problem);

    QStringList settingsProblems;
    const WatchSettings watchSettings = readWatchSettings(
        QStringList{settingsFilePath(), preferencesFilePath()}, &settingsProblems);
    for (const QString& problem : settingsProblems)
        std::cerr << kProgram << ": " << visible(problem) << "\n";
    SystemClock clock;
    const NotifierSettings ns = notifierSettings(options, watchSettings, client, once);
    Notifier notifier(store, clock, ns);
    notifier.setFallback([](const ChangeText& text) {
        // One line: the body already names the name and the change.
        std::cout << visible(text.body) << std::endl;
    });
    if (!once)
        notifier.setOpener(openInBrowser);
    RegistryAnswers answers(*checker);
    WatcherSettings ws;
    ws.dailyRequests = watchSettings.dailyRequests;
    ws.channels = notifier.channels();
    Watcher watcher(store, answers, clock, ws);
    if (!watcher.load()) {
        std::cerr << kProgram << ": " << visible(store.lastError()) << "\n";
        return 1;
    }

    int exitStatus = 0;
    QObject::connect(&watcher, &Watcher::failed, &watcher, [&](const QString& message) {
        std::cerr << kProgram << ": " << visible(message) << "\n";
        exitStatus = 1;
    });
    QObject::connect(&watcher, &Watcher::changed, &watcher, [&](const StoredChange& change, bool) {
        if (!options.quiet)
            std::cerr << kProgram << ": " << visible(change.name) << ": "
                      << visible(stateName(change.from)) << " \u2192 "
                      << visible(stateName(change.to)) << std::endl;
    });
    WatchRunner runner(store, watcher, notifier, clock);
    QObject::connect(&runner, &WatchRunner::leaseLost, &runner, [&] {
        std::cerr << kProgram << ": "
                  << QCoreApplication::translate("vellinor-watch",
                                                 "another runner took the watchlist over; stopping")
                         .toStdString()
                  << "\n";
        exitStatus = 1;
    });
    QObject::connect(&runner, &WatchRunner::finished, &runner,
                     [&] { QCoreApplication::exit(exitStatus); });
    StopSignals stop(signalDescriptor, [&] { runner.stop(); });
    if (!runner.start(once)) {
        std::cerr << kProgram << ": "
                  << QCoreApplication::translate("vellinor-watch",
                                                 "another vellinor-watch or the Vellinor window "
                                                 "runs the checks of this watchlist; nothing was "
                                                 "checked")
                         .toStdString()
                  << "\n";
        return once ? 0 : 1;
    }
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char* argv[])
{
    const int signalDescriptor = takeStopSignals();

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(kProgram));
    QCoreApplication::setApplicationVersion(VELLINOR_VERSION);
    installTranslations();

    CommandLine line;
    if (const std::optional<int> status = readCommandLine(QCoreApplication::arguments(), line))
        return *status;

    WatchStore store;
    QString error;
    if (!store.open(WatchStore::defaultPath(), &error)) {
        std::cerr << kProgram << ": " << visible(error) << "\n";
        return 1;
    }
    if (line.command == u"list")
        return listNames(store, line.options.format);
    if (line.command == u"history")
        return showHistory(store, line.options.names.front());
    if (line.command == u"add" || line.command == u"remove")
        return addOrRemove(store, line.command, line.options.names);
    const int status = runChecks(line.options, line.once, store, signalDescriptor);
    close(signalDescriptor);
    return status;
}
