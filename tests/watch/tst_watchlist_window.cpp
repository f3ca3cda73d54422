// The Watchlist window: adding from the field and from a result, refusals told in the
// window, sorting, removing with the keyboard, and a check asked for by the person.
#include "app/watchlist_window.h"
#include "net/https_client.h"
#include "registry/bootstrap.h"
#include "registry/local_registry.h"
#include "registry/registry_checker.h"
#include "watch/registry_answers.h"
#include "watch/watcher.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace vellinor;
using namespace vellinor::watch;
using registry::Scenario;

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

QTEST_MAIN(WatchlistWindowTest)
#include "tst_watchlist_window.moc"
