// The watchlist's file: what a change writes, what survives a reopen, files that are not
// to be written, and the lease between two users of one file.
#include "watch/watch_store.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHostInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace vellinor::watch;
using vellinor::registry::Verdict;

namespace {

constexpr qint64 kT0 = 1'800'000'000'000;

QByteArray digestOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

Answer redemptionAnswer(qint64 at)
{
    Answer a;
    a.atMs = at;
    a.verdict = Verdict::Registered;
    a.source = QStringLiteral("rdap");
    a.httpStatus = 200;
    a.status = {QStringLiteral("redemption period")};
    return a;
}

} // namespace

class WatchStoreTest : public QObject {
    Q_OBJECT
private slots:
    void changeAndNotificationsSurviveReopen();
    void filesThatAreLeftAlone_data();
    void filesThatAreLeftAlone();
    void leaseBetweenTwoUsers();
    void twoConnectionsWriteAtOnce();
    void notificationsLeftBeingSent_data();
    void notificationsLeftBeingSent();
    void readOnlyFolderIsNamedAsSuch();
};

void WatchStoreTest::changeAndNotificationsSurviveReopen()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/watch.sqlite"));
    qint64 changeId = 0;
    {
        WatchStore store;
        QString error;
        QVERIFY2(store.open(path, &error), qPrintable(error));
        const auto id =
            store.add(QStringLiteral("example.com"), QStringLiteral("Example.com"), kT0);
        QVERIFY(id);
        QVERIFY(!store.add(QStringLiteral("example.com"), QStringLiteral("x"), kT0));

        NameState before;
        before.state = WatchState::AutoRenew;
        before.lastClearMs = kT0 - kDayMs;
        const Answer answer = redemptionAnswer(kT0);
        const Step step = advance(before, answer);
        QVERIFY(step.changed && step.notify);
        const auto recorded =
            store.record(*id, answer, QStringLiteral("watch"), before.state, step, kT0 + kHourMs,
                         {QStringLiteral("desktop"), QStringLiteral("webhook")});
        QVERIFY2(recorded.ok, qPrintable(store.lastError()));
        QVERIFY(recorded.changeId);
        changeId = *recorded.changeId;

        // Taken once: a second take of the same notification is refused.
        const auto pending = store.pendingNotifications();
        QCOMPARE(pending.size(), std::size_t(2));
        QVERIFY(store.takeNotification(pending[0].id, kT0));
        QVERIFY(!store.takeNotification(pending[0].id, kT0));
        QVERIFY(store.recordAttempt(pending[0].id, 1, QStringLiteral("status 500"), kT0));
    }
    WatchStore store;
    QVERIFY(store.open(path, nullptr));
    const auto name = store.find(QStringLiteral("example.com"));
    QVERIFY(name);
    QCOMPARE(name->display, QStringLiteral("Example.com"));
    QCOMPARE(name->state.state, WatchState::Redemption);
    QCOMPARE(name->state.drop, dropWindowFor(WatchState::Redemption, kT0, kT0 - kDayMs));
    QCOMPARE(name->nextCheckMs, kT0 + kHourMs);
    const auto answers = store.answers(name->id);
    QCOMPARE(answers.size(), std::size_t(1));
    QCOMPARE(answers[0].answer.status, QStringList{QStringLiteral("redemption period")});
    QCOMPARE(answers[0].answer.httpStatus, 200);
    const auto changes = store.changes(name->id);
    QCOMPARE(changes.size(), std::size_t(1));
    QCOMPARE(changes[0].id, changeId);
    QCOMPARE(changes[0].from, WatchState::AutoRenew);
    QCOMPARE(changes[0].to, WatchState::Redemption);
    // Only the notification not taken before the restart is still pending.
    const auto pending = store.pendingNotifications();
    QCOMPARE(pending.size(), std::size_t(1));
    QCOMPARE(pending[0].change.name, QStringLiteral("example.com"));

    QVERIFY(store.remove(QStringLiteral("example.com")));
    QVERIFY(!store.remove(QStringLiteral("example.com")));
    QVERIFY(store.pendingNotifications().empty());
}

void WatchStoreTest::filesThatAreLeftAlone_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QString>("words");
    QTest::newRow("bytes that are no database")
        << QByteArray("garbage") << QStringLiteral("damaged");
    QTest::newRow("a database of a newer version")
        << QByteArray("newer") << QStringLiteral("newer");
    QTest::newRow("someone else's database")
        << QByteArray("other") << QStringLiteral("not a watchlist");
    QTest::newRow("someone else's database with the watchlist's version number")
        << QByteArray("other at version 1") << QStringLiteral("not a watchlist");
    QTest::newRow("a damaged page in a watchlist")
        << QByteArray("torn") << QStringLiteral("damaged");
}

void WatchStoreTest::filesThatAreLeftAlone()
{
    QFETCH(QByteArray, kind);
    QFETCH(QString, words);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("watch.sqlite"));
    if (kind == "garbage") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    } else if (kind == "torn") {
        {
            WatchStore store;
            QVERIFY(store.open(path, nullptr));
            for (int i = 0; i < 200; ++i)
                QVERIFY(store.add(QStringLiteral("name%1.com").arg(i), QStringLiteral("n"), kT0));
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.size() > 3 * 4096);
        f.seek(2 * 4096 + 10);
        f.write(QByteArray(3000, '\xff'));
    } else {
        const QString connection =
            QStringLiteral("maker-") + QString::fromLatin1(kind).replace(u' ', u'-');
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            if (kind == "newer")
                QVERIFY(q.exec(QStringLiteral("PRAGMA user_version=99")));
            if (kind == "other at version 1")
                QVERIFY(q.exec(QStringLiteral("PRAGMA user_version=1")));
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE t(x)")));
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
    }
    const QByteArray before = digestOf(path);
    WatchStore store;
    QString error;
    QVERIFY(!store.open(path, &error));
    QVERIFY2(error.contains(path), qPrintable(error));
    QVERIFY2(error.contains(words), qPrintable(error));
    QCOMPARE(digestOf(path), before);
    QVERIFY(!QFile::exists(path + QStringLiteral("-wal")) ||
            QFile(path + QStringLiteral("-wal")).size() == 0);
}

void WatchStoreTest::leaseBetweenTwoUsers()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("watch.sqlite"));
    WatchStore a;
    WatchStore b;
    QVERIFY(a.open(path, nullptr));
    QVERIFY(b.open(path, nullptr));
    const QString me = WatchStore::leaseHolderName();
    QVERIFY(a.takeLease(me, kT0, kMinuteMs));
    QVERIFY(!b.takeLease(QStringLiteral("elsewhere:1:x"), kT0 + 1000, kMinuteMs));
    QVERIFY(a.takeLease(me, kT0 + 2000, kMinuteMs)); // renewed by its holder
    QVERIFY(!b.takeLease(QStringLiteral("elsewhere:1:x"), kT0 + kMinuteMs, kMinuteMs));
    QVERIFY(b.takeLease(QStringLiteral("elsewhere:1:x"), kT0 + 2000 + kMinuteMs, kMinuteMs));
    b.releaseLease(QStringLiteral("elsewhere:1:x"));

    // A holder on this machine that no longer runs holds nothing.
    QProcess gone;
    gone.start(QStringLiteral("true"));
    QVERIFY(gone.waitForStarted());
    const qint64 pid = gone.processId();
    QVERIFY(gone.waitForFinished());
    const QString dead = QStringLiteral("%1:%2:y").arg(me.section(u':', 0, 0)).arg(pid);
    QVERIFY(a.takeLease(dead, kT0, kDayMs));
    QVERIFY(b.takeLease(me, kT0 + 1, kMinuteMs));
}

void WatchStoreTest::twoConnectionsWriteAtOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("watch.sqlite"));
    WatchStore window;
    WatchStore runner;
    QVERIFY(window.open(path, nullptr));
    QVERIFY(runner.open(path, nullptr));
    QVERIFY(window.add(QStringLiteral("one.com"), QStringLiteral("one.com"), kT0));
    const qint64 version = runner.dataVersion();
    QVERIFY(runner.add(QStringLiteral("two.com"), QStringLiteral("two.com"), kT0));
    QVERIFY(window.add(QStringLiteral("three.com"), QStringLiteral("three.com"), kT0));
    QVERIFY(runner.dataVersion() != version);
    QCOMPARE(runner.names().size(), std::size_t(3));
    QCOMPARE(window.names().size(), std::size_t(3));
}

void WatchStoreTest::notificationsLeftBeingSent_data()
{
    QTest::addColumn<QString>("holder");
    QTest::addColumn<qint64>("takenAgoMs");
    QTest::addColumn<QString>("attempt");
    QTest::addColumn<QString>("status");
    QTest::newRow("by a run of this machine that died") << "dead" << qint64(0) << ""
                                                        << "pending";
    QTest::newRow("by a run that died after the receiver took it")
        << "dead" << qint64(0) << "status 200"
        << "sent";
    QTest::newRow("by a run that died after a refusal") << "dead" << qint64(0) << "status 500"
                                                        << "pending";
    QTest::newRow("by this run") << "me" << qint64(0) << ""
                                 << "sending";
    QTest::newRow("by another run that still runs") << "alive" << qint64(0) << ""
                                                    << "sending";
    QTest::newRow("by another machine's run, long ago")
        << "elsewhere" << qint64(10 * kMinuteMs) << ""
        << "pending";
    QTest::newRow("by another machine's run, a moment ago") << "elsewhere" << qint64(0) << ""
                                                            << "sending";
}

void WatchStoreTest::notificationsLeftBeingSent()
{
    QFETCH(QString, holder);
    QFETCH(qint64, takenAgoMs);
    QFETCH(QString, attempt);
    QFETCH(QString, status);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("watch.sqlite"));
    WatchStore store;
    QVERIFY(store.open(path, nullptr));
    const auto id = store.add(QStringLiteral("left.com"), QStringLiteral("left.com"), kT0);
    NameState before;
    before.state = WatchState::AutoRenew;
    const Answer answer = redemptionAnswer(kT0);
    const Step step = advance(before, answer);
    const auto recorded = store.record(*id, answer, QStringLiteral("watch"), before.state, step,
                                       kT0 + kHourMs, {QStringLiteral("webhook")});
    QVERIFY(recorded.ok);
    const qint64 notification = store.pendingNotifications().at(0).id;
    QVERIFY(store.takeNotification(notification, kT0 - takenAgoMs));
    if (!attempt.isEmpty())
        QVERIFY(store.recordAttempt(notification, 1, attempt, kT0));

    QString taker = WatchStore::leaseHolderName();
    if (holder == u"dead") {
        QProcess gone;
        gone.start(QStringLiteral("/bin/true"));
        QVERIFY(gone.waitForStarted());
        const qint64 pid = gone.processId();
        QVERIFY(gone.waitForFinished());
        taker = QStringLiteral("%1:%2:deadbeef").arg(QHostInfo::localHostName()).arg(pid);
    } else if (holder == u"alive") {
        taker = QStringLiteral("%1:%2:another").arg(QHostInfo::localHostName()).arg(::getpid());
    } else if (holder == u"elsewhere") {
        taker = QStringLiteral("elsewhere.invalid:4242:token");
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "left-behind");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE notifications SET detail = ? WHERE id = ?"));
        q.addBindValue(taker);
        q.addBindValue(notification);
        QVERIFY(q.exec());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("left-behind"));

    store.resumeAbandonedNotifications(kT0, 5 * kMinuteMs);
    QCOMPARE(store.notificationStatus(*recorded.changeId).at(0).second, status);
    // Taken up again: it goes out once more, and only once.
    if (status == u"pending") {
        QCOMPARE(store.pendingNotifications().size(), std::size_t(1));
        QVERIFY(store.takeNotification(notification, kT0));
        QVERIFY(!store.takeNotification(notification, kT0));
    }
}

void WatchStoreTest::readOnlyFolderIsNamedAsSuch()
{
    if (::geteuid() == 0)
        QSKIP("a folder's permissions do not bind the superuser");
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    const QString path = folder + QStringLiteral("/watch.sqlite");
    {
        WatchStore store;
        QVERIFY(store.open(path, nullptr));
        QVERIFY(store.add(QStringLiteral("kept.com"), QStringLiteral("kept.com"), kT0));
    }
    const QByteArray before = digestOf(path);
    QFile::Permissions all = QFile::permissions(folder);
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    WatchStore store;
    QString error;
    const bool opened = store.open(path, &error);
    QVERIFY(QFile::setPermissions(folder, all));
    QVERIFY(!opened);
    QVERIFY2(error.contains(QStringLiteral("read-only")) && !error.contains(u"damaged"),
             qPrintable(error));
    QCOMPARE(digestOf(path), before);
}

QTEST_GUILESS_MAIN(WatchStoreTest)
#include "tst_watch_store.moc"
