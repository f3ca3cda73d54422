// The Watchlist window: adding from the field and from a result, refusals told in the
// window, sorting, removing with the keyboard, and a check asked for by the person; in the
// main window, the Watch entry of a result and a search's answers taken as checks.
#include "app/frmhttp.h"
#include "app/watchlist_window.h"
#include "app/window_watch.h"
#include "net/https_client.h"
#include "platform/url_opener.h"
#include "registry/bootstrap.h"
#include "registry/local_registry.h"
#include "registry/registry_checker.h"
#include "results/theme.h"
#include "support/quiet_window.h"
#include "support/tree_rows.h"
#include "watch/registry_answers.h"
#include "watch/watcher.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

using namespace vellinor;
using namespace vellinor::testing;
using testing::NoOpener;
using testing::SilentDialogs;
using namespace vellinor::watch;
using registry::Scenario;

namespace {

QAction* entry(QMenu* menu, const char* name)
{
    return menu ? menu->findChild<QAction*>(QLatin1String(name)) : nullptr;
}

} // namespace

class WatchlistWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void addsFromTheFieldAndFromAResult();
    void refusedNameIsToldAndKept();
    void sortsAndRemovesWithTheKeyboard();
    void checkNowShowsTheAnswer();
    void watchFromAResultAndTakeTheSearchsAnswers();
    void noRegistryCheckNoWatch();
    void keysOfTheWindow();
    void rowsSayWhatTheyKnow_data();
    void rowsSayWhatTheyKnow();
    void messagesReadOnEitherPalette_data();
    void messagesReadOnEitherPalette();

private:
    QStringList column(int c) const;

    registry::LocalRegistry m_registry;
    QTemporaryDir m_dir;
    HttpsClient m_client;
    std::unique_ptr<registry::RegistryChecker> m_checker;
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<WatchStore> m_store;
    std::unique_ptr<RegistryAnswers> m_answers;
    ManualClock m_clock{1'800'000'000'000};
    std::unique_ptr<Watcher> m_watcher;
    std::unique_ptr<WatchlistWindow> m_window;
};

void WatchlistWindowTest::initTestCase()
{
    QVERIFY(m_registry.start());
    const QString pem = m_dir.filePath(QStringLiteral("ca.pem"));
    QVERIFY(m_registry.writeAuthorityFile(pem));
    QVERIFY(m_client.addCaFile(pem));
    registry::CheckerSettings settings;
    const auto table = registry::Bootstrap::parse(m_registry.bootstrapFor({"test"}));
    QVERIFY(table);
    m_checker = std::make_unique<registry::RegistryChecker>(*table, m_client, settings);
}

void WatchlistWindowTest::init()
{
    m_data = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<WatchStore>();
    QVERIFY(m_store->open(m_data->filePath(QStringLiteral("watch.sqlite")), nullptr));
    m_answers = std::make_unique<RegistryAnswers>(*m_checker);
    m_watcher = std::make_unique<Watcher>(*m_store, *m_answers, m_clock);
    QVERIFY(m_watcher->load());
    m_window = std::make_unique<WatchlistWindow>(*m_watcher);
    m_window->show();
}

void WatchlistWindowTest::cleanup()
{
    m_window.reset();
    m_watcher.reset();
    m_answers.reset();
    m_store.reset();
}

QStringList WatchlistWindowTest::column(int c) const
{
    QStringList out;
    for (int row = 0; row < m_window->table()->rowCount(); ++row)
        out.append(m_window->table()->item(row, c)->text());
    return out;
}

void WatchlistWindowTest::addsFromTheFieldAndFromAResult()
{
    QTest::keyClicks(m_window->nameEdit(), QStringLiteral("zeta.test"));
    QTest::keyClick(m_window->nameEdit(), Qt::Key_Return);
    QVERIFY(m_window->nameEdit()->text().isEmpty());
    QVERIFY(m_window->watch(QStringLiteral("alpha.test")));
    QCOMPARE(column(WatchlistWindow::NameColumn),
             (QStringList{QStringLiteral("alpha.test"), QStringLiteral("zeta.test")}));
    QCOMPARE(column(WatchlistWindow::StateColumn),
             (QStringList{QStringLiteral("unknown"), QStringLiteral("unknown")}));
    QVERIFY(m_store->find(QStringLiteral("zeta.test")));
    // A name watched already is no error.
    QVERIFY(m_window->watch(QStringLiteral("ALPHA.test")));
    QCOMPARE(m_window->table()->rowCount(), 2);
}

void WatchlistWindowTest::refusedNameIsToldAndKept()
{
    QTest::keyClicks(m_window->nameEdit(), QStringLiteral("no spaces.test"));
    QTest::keyClick(m_window->nameEdit(), Qt::Key_Return);
    QCOMPARE(m_window->table()->rowCount(), 0);
    QVERIFY(!m_window->message().isEmpty());
    // What the person typed stays for them to mend.
    QCOMPARE(m_window->nameEdit()->text(), QStringLiteral("no spaces.test"));
}

void WatchlistWindowTest::sortsAndRemovesWithTheKeyboard()
{
    for (const char* name : {"mid.test", "zed.test", "abe.test"})
        QVERIFY(m_window->watch(QString::fromLatin1(name)));
    m_window->table()->sortByColumn(WatchlistWindow::NameColumn, Qt::DescendingOrder);
    QCOMPARE(column(WatchlistWindow::NameColumn),
             (QStringList{QStringLiteral("zed.test"), QStringLiteral("mid.test"),
                          QStringLiteral("abe.test")}));
    m_window->table()->setFocus();
    m_window->table()->selectRow(1);
    QTest::keyClick(m_window->table(), Qt::Key_Delete);
    QCOMPARE(column(WatchlistWindow::NameColumn),
             (QStringList{QStringLiteral("zed.test"), QStringLiteral("abe.test")}));
    QVERIFY(!m_store->find(QStringLiteral("mid.test")));
}

void WatchlistWindowTest::checkNowShowsTheAnswer()
{
    m_registry.setScenario(QStringLiteral("bluefinch.test"),
                           Scenario::registered(QStringLiteral("2028-01-30T00:00:00Z"),
                                                {QStringLiteral("redemption period")}));
    QVERIFY(m_window->watch(QStringLiteral("bluefinch.test")));
    m_window->table()->selectRow(0);
    QSignalSpy pass(m_watcher.get(), &Watcher::passFinished);
    m_window->checkSelected();
    QCOMPARE(m_window->cursor().shape(), Qt::BusyCursor);
    QVERIFY(pass.wait(120000));
    QCOMPARE(column(WatchlistWindow::StateColumn), QStringList{QStringLiteral("redemption")});
    QVERIFY(!column(WatchlistWindow::DropColumn).constFirst().isEmpty());
    QCOMPARE(m_window->cursor().shape(), Qt::ArrowCursor);
}

void WatchlistWindowTest::watchFromAResultAndTakeTheSearchsAnswers()
{
    m_registry.setScenario(QStringLiteral("bluefinch.com"),
                           Scenario::registered(QStringLiteral("2029-01-30T00:00:00Z"), {}));
    const auto table = registry::Bootstrap::parse(m_registry.bootstrapFor({"com"}));
    QVERIFY(table);
    NoOpener opener;
    SilentDialogs dialogs;
    StorefrontSettings storefront = builtInStorefront();
    storefront.host = "storefront.vellinor.example"; // none: the registries answer
    frmHTTP window(m_client, opener, storefront, &dialogs);
    registry::CheckerSettings settings;
    settings.dnsServer = QHostAddress::LocalHost; // nothing leaves the machine
    window.setRegistryChecker(
        std::make_unique<registry::RegistryChecker>(*table, m_client, settings));
    const QString storePath = m_data->filePath(QStringLiteral("window-watch.sqlite"));
    WindowWatch watch(window, storefront, opener, m_data->filePath(QStringLiteral("none.conf")),
                      storePath);
    window.show();
    // No watchlist yet: nothing is opened or created at start.
    watch.startIfWatching();
    QVERIFY(!QFileInfo::exists(storePath));

    const auto searchAndWait = [&window] {
        window.findChild<QLineEdit*>(QStringLiteral("txtDomainName"))
            ->setText(QStringLiteral("bluefinch"));
        QSignalSpy checked(&window, &frmHTTP::checksEnded);
        window.btnGoClick();
        return checked.wait(120000);
    };
    QVERIFY(searchAndWait());
    TreeNode row = rootNode(window.findChild<QTreeView*>(QStringLiteral("TreeCommon")))->child(0);
    QVERIFY(row && row->text(0).startsWith(QStringLiteral("bluefinch.com")));
    row->treeWidget()->setCurrentIndex(row);

    // Watch from the result's menu: the Watchlist window shows the name and its first check.
    QMenu* menu = window.openResultMenu(row, window.mapToGlobal(QPoint(10, 10)));
    QAction* watchEntry = entry(menu, "watch");
    QVERIFY(watchEntry && watchEntry->isEnabled());
    QVERIFY(entry(menu, "watchlist") && entry(menu, "watchlist")->isEnabled());
    watchEntry->trigger();
    QTest::keyClick(menu, Qt::Key_Escape);
    WatchlistWindow* list = watch.watchlist();
    QVERIFY(list && list->isVisible());
    QVERIFY(watch.runsChecks());
    QTRY_COMPARE_WITH_TIMEOUT(list->table()->item(0, WatchlistWindow::StateColumn)->text(),
                              QStringLiteral("registered"), 120000);
    menu = window.openResultMenu(row, window.mapToGlobal(QPoint(10, 10)));
    QVERIFY(entry(menu, "watch") && !entry(menu, "watch")->isEnabled()); // watched already
    QTest::keyClick(menu, Qt::Key_Escape);

    // The next search's answer about the name is its check: the registry is asked once, by
    // the search, and the watchlist records the answer as the search's.
    const auto asked = [this] {
        int n = 0;
        for (const auto& r : m_registry.requests())
            n += r.domain == "bluefinch.com";
        return n;
    };
    const int before = asked();
    QVERIFY(searchAndWait());
    QCOMPARE(asked(), before + 1);
    WatchStore reader;
    QVERIFY(reader.open(storePath, nullptr));
    const auto watched = reader.find(QStringLiteral("bluefinch.com"));
    QVERIFY(watched);
    const auto answers = reader.answers(watched->id);
    QVERIFY(answers.size() == 2);
    QCOMPARE(answers.back().askedBy, QStringLiteral("search"));

    // Ctrl+Shift+L brings the Watchlist window back.
    list->hide();
    const QKeySequence key(Qt::CTRL | Qt::SHIFT | Qt::Key_L);
    QShortcut* shortcut = nullptr;
    for (QShortcut* each : window.findChildren<QShortcut*>())
        if (each->key() == key)
            shortcut = each;
    QVERIFY(shortcut);
    emit shortcut->activated();
    QVERIFY(list->isVisible());
}

void WatchlistWindowTest::noRegistryCheckNoWatch()
{
    NoOpener opener;
    SilentDialogs dialogs;
    StorefrontSettings storefront = builtInStorefront();
    storefront.host = "storefront.vellinor.example";
    frmHTTP window(m_client, opener, storefront, &dialogs);
    WindowWatch watch(window, storefront, opener, m_data->filePath(QStringLiteral("none.conf")),
                      m_data->filePath(QStringLiteral("off.sqlite")));
    window.show();
    QVERIFY(!watch.watchlist());
    QMenu menu;
    emit window.resultMenuAboutToShow(&menu, QStringLiteral("bluefinch.test"));
    QVERIFY(entry(&menu, "watch") && !entry(&menu, "watch")->isEnabled());
    QCOMPARE(entry(&menu, "watch")->toolTip(), QStringLiteral("The registry check is turned off."));
}

void WatchlistWindowTest::keysOfTheWindow()
{
    // Opened to watch a name: the name box has the keys; Escape closes the window.
    m_window->hide();
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(m_window->nameEdit()));
    QTest::keyClick(m_window->nameEdit(), Qt::Key_Escape);
    QVERIFY(!m_window->isVisible());
}

void WatchlistWindowTest::rowsSayWhatTheyKnow_data()
{
    QTest::addColumn<int>("state"); // WatchState
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("expires");
    QTest::addColumn<QString>("stateShown");
    QTest::addColumn<QString>("expiresShown");
    QTest::newRow("unknown with the answer's reason")
        << int(WatchState::Unknown) << QStringLiteral("the registry did not answer in time")
        << QString() << QStringLiteral("unknown (the registry did not answer in time)")
        << QString();
    QTest::newRow("unknown after an answer without a reason")
        << int(WatchState::Unknown) << QString() << QString()
        << QStringLiteral("unknown (no clear answer yet)") << QString();
    QTest::newRow("a free name keeps no old expiry")
        << int(WatchState::Free) << QString() << QStringLiteral("2026-01-30")
        << QStringLiteral("free") << QString();
    QTest::newRow("a registered name shows its expiry")
        << int(WatchState::Registered) << QString() << QStringLiteral("2028-01-30")
        << QStringLiteral("registered") << QStringLiteral("2028-01-30");
}

void WatchlistWindowTest::rowsSayWhatTheyKnow()
{
    QFETCH(int, state);
    QFETCH(QString, reason);
    QFETCH(QString, expires);
    QFETCH(QString, stateShown);
    QFETCH(QString, expiresShown);
    const auto id =
        m_store->add(QStringLiteral("row.test"), QStringLiteral("row.test"), m_clock.nowMs());
    QVERIFY(id);
    Answer answer;
    answer.atMs = m_clock.nowMs();
    answer.verdict = state == int(WatchState::Unknown) ? registry::Verdict::Unknown
                     : state == int(WatchState::Free)  ? registry::Verdict::NotRegistered
                                                       : registry::Verdict::Registered;
    answer.reason = reason;
    Step step;
    step.next.state = WatchState(state);
    step.next.reason = reason;
    step.next.expires = expires;
    step.changed = state != int(WatchState::Unknown);
    QVERIFY(m_store
                ->record(*id, answer, QStringLiteral("watch"), WatchState::Unknown, step,
                         m_clock.nowMs() + kMinuteMs, {})
                .ok);
    QVERIFY(m_watcher->load());
    m_window->refresh();
    QCOMPARE(column(WatchlistWindow::StateColumn), QStringList{stateShown});
    QCOMPARE(column(WatchlistWindow::ExpiresColumn), QStringList{expiresShown});
}

void WatchlistWindowTest::messagesReadOnEitherPalette_data()
{
    QTest::addColumn<QColor>("window");
    QTest::addColumn<QColor>("text");
    QTest::newRow("light") << QColor(239, 239, 239) << QColor(0, 0, 0);
    QTest::newRow("dark") << QColor(45, 45, 48) << QColor(230, 230, 230);
    QTest::newRow("dark with a dim text colour") << QColor(30, 30, 30) << QColor(160, 160, 160);
}

void WatchlistWindowTest::messagesReadOnEitherPalette()
{
    QFETCH(QColor, window);
    QFETCH(QColor, text);
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    m_window->setPalette(palette);
    auto* message = m_window->findChild<QLabel*>();
    QVERIFY(message);
    // A refused name: the problem's words, and then an ordinary message.
    QVERIFY(!m_window->watch(QStringLiteral("no spaces.test")));
    QLabel* shown = nullptr;
    for (QLabel* label : m_window->findChildren<QLabel*>())
        if (label->text() == m_window->message())
            shown = label;
    QVERIFY(shown);
    const QColor problem = shown->palette().color(QPalette::WindowText);
    QVERIFY2(contrastRatio(problem, window) >= kTextContrast,
             qPrintable(QString::number(contrastRatio(problem, window))));
    QVERIFY(problem != text); // told apart from the ordinary words
    QVERIFY(m_window->watch(QStringLiteral("fine.test")));
    QVERIFY(contrastRatio(shown->palette().color(QPalette::WindowText), window) >= kTextContrast);
}

QTEST_MAIN(WatchlistWindowTest)
#include "tst_watchlist_window.moc"
