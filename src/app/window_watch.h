// The watchlist in the window program: a Watch entry and a Watchlist entry on each result,
// the Watchlist window (also Ctrl+Shift+L), the watchlist's scheduled checks while the window
// runs (unless a runner of its own holds the watchlist), answers that searches got taken as
// checks, and each change told on the desktop's notification service, else at the tray.
#pragma once

#include "scrape/addresses.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace vellinor {

namespace watch {
class Notifier;
class RegistryAnswers;
class SystemClock;
class Watcher;
class WatchRunner;
class WatchStore;
} // namespace watch

class frmHTTP;
class UrlOpener;
class WatchlistWindow;

class WindowWatch : public QObject {
    Q_OBJECT
public:
    // The watchlist file is opened when first needed, or at once by startIfWatching.
    WindowWatch(frmHTTP& window, StorefrontSettings storefront, UrlOpener& opener,
                QString settingsPath, QString storePath, QObject* parent = nullptr);
    ~WindowWatch() override;

    // Opens the watchlist now when its file exists, so that its checks run while the
    // window does.
    void startIfWatching();
    // Adds the name and shows the Watchlist window, which tells how it went. False when the
    // name is not watched afterwards.
    bool watch(const QString& name);
    // The Watchlist window, its file opened on first use; null when the registry check is
    // off or the file cannot be opened (the person has been told why).
    WatchlistWindow* watchlist();
    void showWatchlist();
    // The watchlist's checks run here (this process holds its lease).
    bool runsChecks() const;

private:
    bool open();
    void addEntries(QMenu* menu, const QString& domain);
    void tryToRun();
    void tellAtTray(const QString& title, const QString& body);

    frmHTTP& m_window;
    StorefrontSettings m_storefront;
    UrlOpener& m_opener;
    QString m_settingsPath;
    QString m_storePath;
    bool m_openFailed = false;
    std::unique_ptr<watch::SystemClock> m_clock;
    std::unique_ptr<watch::WatchStore> m_store;
    std::unique_ptr<watch::RegistryAnswers> m_answers;
    std::unique_ptr<watch::Notifier> m_notifier;
    std::unique_ptr<watch::Watcher> m_watcher;
    std::unique_ptr<watch::WatchRunner> m_runner;
    QPointer<WatchlistWindow> m_list;
    QSystemTrayIcon* m_tray = nullptr;
    QTimer m_retry; // another process holds the lease: asked again now and then
};

} // namespace vellinor
