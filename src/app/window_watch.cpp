#include "app/window_watch.h"

#include "app/frmhttp.h"
#include "app/watchlist_window.h"
#include "platform/url_opener.h"
#include "registry/registry_checker.h"
#include "scrape/visible_text.h"
#include "watch/notifier.h"
#include "watch/registry_answers.h"
#include "watch/watch_runner.h"
#include "watch/watcher.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>

#include <cstdio>

namespace vellinor {

namespace {

const char* const kTurnedOff = QT_TRANSLATE_NOOP("Watchlist", "The registry check is turned off.");

} // namespace

WindowWatch::WindowWatch(frmHTTP& window, StorefrontSettings storefront, UrlOpener& opener,
                         QString settingsPath, QString storePath, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_storefront(std::move(storefront))
    , m_opener(opener)
    , m_settingsPath(std::move(settingsPath))
    , m_storePath(std::move(storePath))
{
    connect(&m_window, &frmHTTP::resultMenuAboutToShow, this, &WindowWatch::addEntries);
    connect(&m_window, &frmHTTP::watchlistRequested, this, &WindowWatch::showWatchlist);
    connect(&m_window, &frmHTTP::registryAnswered, this,
            [this](const registry::RegistryResult& result) {
                // A search's fresh answer about a watched name stands for its next check.
                if (m_watcher)
                    m_watcher->offerAnswer(result);
            });
    m_retry.setInterval(int(watch::kLongestSleepMs));
    connect(&m_retry, &QTimer::timeout, this, &WindowWatch::tryToRun);
}

WindowWatch::~WindowWatch()
{
    // The runner gives the lease back; the window goes before the watcher it shows.
    delete m_list;
    m_runner.reset();
    m_watcher.reset();
    m_notifier.reset();
    m_answers.reset();
}

void WindowWatch::startIfWatching()
{
    if (QFileInfo::exists(m_storePath))
        open();
}

bool WindowWatch::runsChecks() const
{
    return m_runner && m_runner->running();
}

bool WindowWatch::open()
{
    if (m_watcher)
        return true;
    registry::RegistryChecker* checker = m_window.registryChecker();
    if (!checker || m_openFailed)
        return false;
    auto store = std::make_unique<watch::WatchStore>();
    QString error;
    if (!store->open(m_storePath, &error)) {
        // Said once; the file is left as it is.
        m_openFailed = true;
        auto* box = new QMessageBox(
            QMessageBox::Warning, QCoreApplication::translate("Watchlist", "Vellinor"),
            QCoreApplication::translate("Watchlist", "The watchlist cannot be opened: %1")
                .arg(error),
            QMessageBox::Ok, &m_window);
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return false;
    }
    m_store = std::move(store);
    m_clock = std::make_unique<watch::SystemClock>();
    QStringList problems; // the runner program and the window read the same file
    // The preferences the window writes lie beside the settings file and come after it.
    const watch::WatchSettings settings = watch::readWatchSettings(
        QStringList{m_settingsPath,
                    QFileInfo(m_settingsPath).absolutePath() + QStringLiteral("/preferences.conf")},
        &problems);
    for (const QString& problem : problems)
        std::fprintf(stderr, "vellinor: %s\n", problem.toLocal8Bit().constData());

    watch::NotifierSettings ns;
    ns.webhook = settings.webhook;
    ns.command = settings.command;
    ns.client = &checker->client();
    ns.registrationPage = watch::registrationPages(m_storefront);
    m_notifier = std::make_unique<watch::Notifier>(*m_store, *m_clock, ns);
    m_notifier->setFallback(
        [this](const watch::ChangeText& text) { tellAtTray(text.title, text.body); });
    m_notifier->setOpener([this](const QUrl& page) { m_opener.open(page.toString()); });
    m_answers = std::make_unique<watch::RegistryAnswers>(*checker);
    watch::WatcherSettings ws;
    ws.dailyRequests = settings.dailyRequests;
    ws.channels = m_notifier->channels();
    m_watcher = std::make_unique<watch::Watcher>(*m_store, *m_answers, *m_clock, ws);
    m_watcher->load();
    m_runner = std::make_unique<watch::WatchRunner>(*m_store, *m_watcher, *m_notifier, *m_clock);
    connect(m_runner.get(), &watch::WatchRunner::leaseLost, this, [this] { m_retry.start(); });
    // Changes that Check now brings are told as the schedule's are.
    connect(m_watcher.get(), &watch::Watcher::passFinished, this, [this] {
        if (!runsChecks())
            m_notifier->deliverPending();
    });
    tryToRun();
    return true;
}

void WindowWatch::tryToRun()
{
    if (!m_runner || m_runner->running())
        return;
    if (m_runner->start())
        m_retry.stop();
    else
        m_retry.start(); // a runner of the person's own has it; the window shows the list
}

WatchlistWindow* WindowWatch::watchlist()
{
    if (!m_list && open()) {
        m_list = new WatchlistWindow(*m_watcher, &m_window);
        m_list->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    return m_list;
}

void WindowWatch::showWatchlist()
{
    WatchlistWindow* list = watchlist();
    if (!list)
        return;
    list->refresh();
    list->show();
    list->raise();
    list->activateWindow();
}

bool WindowWatch::watch(const QString& name)
{
    WatchlistWindow* list = watchlist();
    if (!list)
        return false;
    const bool watched = list->watch(name);
    showWatchlist();
    return watched;
}

void WindowWatch::addEntries(QMenu* menu, const QString& domain)
{
    menu->addSeparator();
    const bool canCheck = m_window.registryChecker() != nullptr;
    const bool watched = m_watcher && m_watcher->find(watch::watchNameOf(domain).ace);
    QAction* watchAction =
        menu->addAction(watched ? QCoreApplication::translate("Watchlist", "&Watched")
                                : QCoreApplication::translate("Watchlist", "&Watch"),
                        this, [this, domain] { watch(domain); });
    watchAction->setObjectName(QStringLiteral("watch"));
    watchAction->setEnabled(canCheck && !watched);
    QAction* listAction = menu->addAction(QCoreApplication::translate("Watchlist", "Watch&list..."),
                                          this, &WindowWatch::showWatchlist);
    listAction->setObjectName(QStringLiteral("watchlist"));
    // Shown beside the entry; the window's own shortcut does the work.
    listAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    listAction->setShortcutContext(Qt::WidgetShortcut);
    listAction->setEnabled(canCheck);
    if (!canCheck) {
        watchAction->setToolTip(QCoreApplication::translate("Watchlist", kTurnedOff));
        listAction->setToolTip(QCoreApplication::translate("Watchlist", kTurnedOff));
    }
}

void WindowWatch::tellAtTray(const QString& title, const QString& body)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Neither a notification service nor a tray: the terminal the window runs from.
        std::fprintf(stdout, "%s: %s\n", asMessage(title.toStdString()).c_str(),
                     asMessage(body.toStdString()).c_str());
        std::fflush(stdout);
        return;
    }
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(m_window.windowIcon(), this);
        m_tray->setToolTip(QCoreApplication::translate("Watchlist", "Vellinor"));
        connect(m_tray, &QSystemTrayIcon::activated, this, &WindowWatch::showWatchlist);
        connect(m_tray, &QSystemTrayIcon::messageClicked, this, &WindowWatch::showWatchlist);
        m_tray->show();
    }
    m_tray->showMessage(title, body, QSystemTrayIcon::Information);
}

} // namespace vellinor
