// The window program: the main window over the storefront of the settings (build,
// settings file, environment), or another one given on the command line.
#include "app/frmhttp.h"

#include "app/curl_on_demand.h"
#include "app/find_names_window.h"
#include "app/quit_at_first_paint.h"
#include "app/window_preferences.h"
#include "app/window_settings.h"
#include "app/window_watch.h"
#include "fetch/search_name.h"
#include "net/https_client.h"
#include "options/program_options.h"
#include "options/registry_options.h"
#include "platform/stop_signals.h"
#include "platform/translations.h"
#include "platform/url_opener.h"
#include "scrape/addresses.h"
#include "settings/settings.h"
#include "vellinor_config.h"
#include "watch/watch_store.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>

namespace {

// Runs a step once the watched window has painted for the first time, after that paint.
class AfterFirstPaint : public QObject {
public:
    explicit AfterFirstPaint(std::function<void()> step)
        : m_step(std::move(step))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_step) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, std::exchange(m_step, nullptr));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_step;
};

const char kNoDisplay[] =
    "vellinor: The window needs a display, and none could be opened. To search from a terminal, "
    "run vellinor-cli NAME (see vellinor-cli --help).\n";

// Qt's own words while it looks for a display are held back: when no display can be opened
// the person reads one line of ours; when one is, they are passed on as they came.
struct StartupMessages {
    static inline QtMessageHandler previous = nullptr;
    static inline QList<std::pair<QtMsgType, QString>> held;
    static inline QMessageLogContext emptyContext;

    static void hold(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtFatalMsg) {
            // The toolkit gives up when no platform can start: that is the missing display.
            std::fputs(kNoDisplay, stderr);
            std::fflush(stderr);
            std::_Exit(1);
        }
        Q_UNUSED(context);
        if (held.size() < 100)
            held.append({type, text});
    }

    static void release()
    {
        qInstallMessageHandler(previous);
        for (const auto& [type, text] : std::exchange(held, {}))
            previous ? previous(type, emptyContext, text)
                     : void(std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()));
    }
};

// No platform was named and the desktop gives no display to talk to: nothing to try.
bool noDisplayAtAll()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return false;
    return qEnvironmentVariableIsEmpty("DISPLAY") &&
           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
           qEnvironmentVariableIsEmpty("WAYLAND_SOCKET");
}

// A message may quote what was typed (a file name, a value): its control characters
// are written visibly.
int usageError(const QString& message)
{
    std::fprintf(stderr, "vellinor: %s\n", vellinor::asMessage(message.toStdString()).c_str());
    return 2;
}

// Help and version need no window: answer them without a display.
bool asksOnlyForText(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--help" || arg == "-h" || arg == "-?" || arg == "--help-all" ||
            arg == "--version" || arg == "-v")
            return true;
    }
    return false;
}

// False, told on standard error, when there is no display to open; help and version
// need none.
bool displayChosen(int argc, char* argv[])
{
    if (asksOnlyForText(argc, argv)) {
        qputenv("QT_QPA_PLATFORM", "minimal");
    } else if (noDisplayAtAll()) {
        std::fputs(kNoDisplay, stderr);
        return false;
    }
    return true;
}

void nameApplication()
{
    QApplication::setApplicationName(QStringLiteral("vellinor"));
    QApplication::setApplicationVersion(QStringLiteral(VELLINOR_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("vellinor"));
    vellinor::installTranslations();
}

// The options, or the exit status when the program ends with them: a usage error, a
// help page or the version.
std::optional<int> readOptions(vellinor::ProgramOptions& options)
{
    try {
        options =
            vellinor::parseProgramOptions(vellinor::Program::Window, QApplication::arguments());
    } catch (const vellinor::UsageError& error) {
        return usageError(QString::fromStdString(error.what()));
    }
    if (options.helpAll) {
        // The toolkit's own options beside ours: its parser prints them, and exits.
        QCommandLineParser parser;
        parser.setApplicationDescription(
            QCoreApplication::translate("main", "Finds available domain names."));
        parser.addHelpOption();
        parser.addVersionOption();
        vellinor::addProgramOptions(vellinor::Program::Window, parser);
        parser.process(QApplication::arguments());
    }
    if (options.help) {
        std::fputs(vellinor::usageText(vellinor::Program::Window).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("vellinor %s\n", VELLINOR_VERSION);
        return 0;
    }
    return std::nullopt;
}

// A usage error when the certificate authorities the person names cannot be read.
std::optional<int> addCaFile(vellinor::HttpsClient& client, const vellinor::ProgramOptions& options)
{
    if (QString why;
        !options.caFile.empty() && !client.addCaFile(QString::fromStdString(options.caFile), &why))
        return usageError(QCoreApplication::translate(
                              "main", "No certificate authority could be read from \"%1\": %2.")
                              .arg(QString::fromStdString(options.caFile), why));
    return std::nullopt;
}

// The links and menus of the settings, and what the window keeps between runs.
void furnishWindow(vellinor::frmHTTP& window, const vellinor::Settings& settings,
                   QStringList& problems)
{
    window.setPromoLinks(vellinor::parsePromoLinks(settings.promoLinks));
    vellinor::offerFindNamesInResultMenus(window);
    const QString statePath = vellinor::stateFilePath();
    vellinor::keepCurrencyBetweenRuns(window, statePath, problems, vellinor::settingsFilePath());
    vellinor::keepWindowState(window, statePath);
}

// Said once, on the terminal and in the window, where a desktop start shows it.
void tellSettingsProblems(const QStringList& problems, QWidget& window)
{
    for (const QString& problem : problems)
        std::fprintf(stderr, "vellinor: %s\n", problem.toLocal8Bit().constData());
    auto* box =
        new QMessageBox(QMessageBox::Warning, QCoreApplication::translate("main", "Vellinor"),
                        QCoreApplication::translate("main", "Some settings were left out:\n\n") +
                            problems.join(QStringLiteral("\n\n")),
                        QMessageBox::Ok, &window);
    box->setTextFormat(Qt::PlainText); // the values are the file's, not markup
    box->setAttribute(Qt::WA_DeleteOnClose);
    QTimer::singleShot(0, box, [box] { box->open(); });
}

// The searched name is told on standard output when the trees are filled, and the
// program quits.
void quitWhenSearched(vellinor::frmHTTP& window)
{
    QObject::connect(&window, &vellinor::frmHTTP::searchEnded, qApp, [] {
        std::fputs("searched\n", stdout);
        std::fflush(stdout);
        QCoreApplication::quit();
    });
}

void searchFor(vellinor::frmHTTP& window, const QString& name)
{
    if (auto* box = window.findChild<QLineEdit*>(QStringLiteral("txtDomainName")))
        box->setText(name);
    window.btnGoClick();
}

} // namespace

int main(int argc, char* argv[])
{
    // First, before the toolkit starts its threads.
    const int stopDescriptor = vellinor::catchStopSignals();
    if (!displayChosen(argc, argv))
        return 1;
    StartupMessages::previous = qInstallMessageHandler(&StartupMessages::hold);
    QApplication app(argc, argv);
    StartupMessages::release();
    nameApplication();

    vellinor::ProgramOptions options;
    if (const std::optional<int> status = readOptions(options))
        return *status;

    QStringList problems;
    const vellinor::Settings settings = vellinor::loadSettings(problems);
    vellinor::StorefrontSettings storefront = settings.storefront;
    if (!options.storefront.empty())
        storefront.host = options.storefront;

    vellinor::HttpsClient client;
    if (const std::optional<int> status = addCaFile(client, options))
        return *status;

    // The window draws its own icon; its dialogs take it from there.
    vellinor::DesktopUrlOpener opener;
    // --no-registry or Registry/Check=false in the settings turn the check off. A bootstrap
    // file the person names is read now, so that a bad one is told before the window
    // opens; the built-in or cached table is read after the window's first paint.
    const bool checksRegistry = !options.noRegistry && settings.registryCheck;
    const bool checkerNow = checksRegistry && (!options.rdapBootstrap.empty() ||
                                               qEnvironmentVariableIsSet("VELLINOR_DNS_SERVER"));
    std::unique_ptr<vellinor::registry::RegistryChecker> checker;
    if (checkerNow) {
        std::string problem;
        checker = vellinor::makeRegistryChecker(options, client, &problem);
        if (!checker)
            return usageError(QString::fromStdString(problem));
    }
    vellinor::frmHTTP window(client, opener, storefront);
    window.setRegistryChecker(std::move(checker));
    furnishWindow(window, settings, problems);
    vellinor::WindowPreferences preferences(window, client, options);
    if (!problems.isEmpty())
        tellSettingsProblems(problems, window);
    // With VELLINOR_QUIT_AT_FIRST_PAINT set the program quits at its first paint:
    // scripts/bench times the start with it.
    vellinor::QuitAtFirstPaint quitAtFirstPaint;
    if (qEnvironmentVariableIsSet("VELLINOR_QUIT_AT_FIRST_PAINT"))
        window.installEventFilter(&quitAtFirstPaint);
    // With VELLINOR_SEARCH_AND_QUIT=NAME the window searches for NAME once it is shown,
    // writes "searched" to standard output when the trees are filled, and quits:
    // scripts/bench measures the window's memory on large pages with it.
    const QString benchName = qEnvironmentVariable("VELLINOR_SEARCH_AND_QUIT");
    if (!benchName.isEmpty())
        quitWhenSearched(window);
    // What a search needs but the first paint does not: libcurl, loaded on a worker
    // thread, and the registry checker with its bootstrap table.
    // The watchlist: opened after the first paint when there is one, else when first asked
    // for; its checks go through the window's registry checker.
    vellinor::WindowWatch watchlist(window, storefront, opener, vellinor::settingsFilePath(),
                                    vellinor::watch::WatchStore::defaultPath());
    AfterFirstPaint setUp([&] {
        vellinor::loadCurlInBackground();
        if (checksRegistry && !checkerNow) {
            std::string problem;
            window.setRegistryChecker(vellinor::makeRegistryChecker(options, client, &problem));
        }
        if (benchName.isEmpty())
            watchlist.startIfWatching();
        if (!benchName.isEmpty())
            searchFor(window, benchName);
    });
    // Timing the start, the program ends at its first paint: what comes after it is not
    // begun, so that the figures are the first paint's alone.
    if (!qEnvironmentVariableIsSet("VELLINOR_QUIT_AT_FIRST_PAINT"))
        window.installEventFilter(&setUp);
    // Ctrl-C in the terminal that started the window, or SIGTERM, closes it as the person
    // would: what a close keeps is kept, and the other windows close with it.
    std::optional<vellinor::StopSignals> stopSignals;
    if (stopDescriptor >= 0)
        stopSignals.emplace(stopDescriptor, [] {
            QApplication::closeAllWindows();
            QCoreApplication::quit();
        });
    window.show();
    return QApplication::exec();
}
