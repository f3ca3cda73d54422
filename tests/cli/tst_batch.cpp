// vellinor-cli's batch: searches at once in input order, the --jobs bounds and the
// per-host connection cap as the storefront sees it, a failing name amid others, Ctrl-C
// mid-batch, names from a file, and the proxy over IPv6. The program runs as a process
// against the local storefront; the test serves its own events while it runs.
#include "storefront/local_storefront.h"
#include "support/misbehaving_proxy.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

using namespace vellinor::storefront;
using namespace std::chrono_literals;

namespace {

struct Run {
    int exitCode = -1; // -1: did not start, crashed or hung
    QByteArray out;
    QByteArray err;
};

QStringList numberedNames(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("batchname%1").arg(i, 3, 10, QLatin1Char('0'));
    return names;
}

// The names of a JSON output, line by line; empty when a line is no whole object.
QStringList namesOf(const QByteArray& out)
{
    QStringList names;
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        names << object.value(QStringLiteral("name")).toString();
    }
    return names;
}

// A query's answer waits a while that depends on its name, the same on every run.
Handler delayedBy(std::function<int(const QByteArray& name)> delayMs)
{
    const Handler standard = storefrontHandler();
    return [standard, delayMs](const Request& request) {
        Reply reply = standard(request);
        const QByteArray name = request.queryItem("domainToCheck").value_or("");
        reply.headerDelay = std::chrono::milliseconds(delayMs(name.left(name.indexOf('.'))));
        return reply;
    };
}

} // namespace

class TestBatch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void outputKeepsInputOrderUnderRandomDelays();
    void jobsBounds_data();
    void jobsBounds();
    void hostConnectionsStayWithinJobs_data();
    void hostConnectionsStayWithinJobs();
    void failingNameLeavesTheOthersAlone();
    void interruptWritesFinishedLinesAndExits130_data();
    void interruptWritesFinishedLinesAndExits130();
    void namesFromFiles();
    void missingFileIsAUsageError();
    void noFileOfNamesIsRefused_data();
    void noFileOfNamesIsRefused();
    void namedPipeIsReadAsItFillsAndASignalEndsTheWait();
    void namesTricklingInHoldUpNoSearch();
    void overlongLineIsRefusedAndTheRestSearched();
    void proxyOverIpv6();

private:
    QStringList storefrontArguments() const;
    // Runs the program; onStarted may act on the running process.
    Run run(const QStringList& arguments, const QByteArray& input = {},
            const std::function<void(QProcess&)>& whileRunning = {});

    std::unique_ptr<LocalStorefront> m_store;
    QTemporaryDir m_dir;
    QString m_caFile;
};

void TestBatch::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestBatch::init()
{
    m_store = std::make_unique<LocalStorefront>();
    QVERIFY(m_store->start());
    m_caFile = m_dir.filePath(QStringLiteral("ca.pem"));
    QVERIFY(m_store->writeAuthorityFile(m_caFile));
}

void TestBatch::cleanup()
{
    if (m_store && m_store->isRunning())
        QVERIFY(m_store->stop());
    m_store.reset();
}

QStringList TestBatch::storefrontArguments() const
{
    // The product's time-out: no answer here is meant to be late.
    return {QStringLiteral("--storefront"), m_store->hostAndPort(), QStringLiteral("--ca-file"),
            m_caFile};
}

Run TestBatch::run(const QStringList& arguments, const QByteArray& input,
                   const std::function<void(QProcess&)>& whileRunning)
{
    QProcess process;
    process.start(QStringLiteral(VELLINOR_CLI), arguments);
    Run result;
    if (!process.waitForStarted(30000))
        return result;
    process.write(input);
    process.closeWriteChannel();
    if (whileRunning)
        whileRunning(process);
    if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, 180000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    if (process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

void TestBatch::outputKeepsInputOrderUnderRandomDelays()
{
    m_store->setHandler(delayedBy([](const QByteArray& name) { return int(qHash(name) % 200); }));
    const QStringList names = numberedNames(16);
    const Run r =
        run(storefrontArguments() + QStringList{"--jobs", "6", "--format", "json"} + names);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(namesOf(r.out), names);
    // Each line holds its own name's trees: no answer went to another name.
    for (const QByteArray& line : r.out.trimmed().split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        const QString name = object.value(QStringLiteral("name")).toString();
        QVERIFY2(object.value(QStringLiteral("common"))
                     .toArray()
                     .first()
                     .toString()
                     .startsWith(name + ".com"),
                 line.constData());
        QVERIFY2(object.value(QStringLiteral("smart")).toArray().first().toString().contains(name),
                 line.constData());
    }
    QCOMPARE(m_store->requests().size(), std::size_t(2 * names.size()));
}

void TestBatch::jobsBounds_data()
{
    QTest::addColumn<QString>("jobs");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("one") << "1" << 0;
    QTest::newRow("sixty-four") << "64" << 0;
    QTest::newRow("zero") << "0" << 2;
    QTest::newRow("sixty-five") << "65" << 2;
    QTest::newRow("not a number") << "many" << 2;
}

void TestBatch::jobsBounds()
{
    QFETCH(QString, jobs);
    QFETCH(int, exitCode);
    const Run r = run(storefrontArguments() + QStringList{"--jobs", jobs, "--format", "json"} +
                      numberedNames(3));
    QCOMPARE(r.exitCode, exitCode);
    if (exitCode == 2) {
        QVERIFY2(r.err.contains("--jobs takes a whole number from 1 to 64"), r.err.constData());
        QVERIFY(r.out.isEmpty());
        QCOMPARE(m_store->connectionsAccepted(), 0);
    } else {
        QCOMPARE(namesOf(r.out), numberedNames(3));
    }
}

void TestBatch::hostConnectionsStayWithinJobs_data()
{
    QTest::addColumn<int>("jobs");
    QTest::newRow("one") << 1;
    QTest::newRow("three") << 3;
}

void TestBatch::hostConnectionsStayWithinJobs()
{
    QFETCH(int, jobs);
    m_store->setHandler(delayedBy([](const QByteArray&) { return 60; }));
    const QStringList names = numberedNames(10);
    const Run r = run(storefrontArguments() +
                      QStringList{"--jobs", QString::number(jobs), "--format", "json"} + names);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(namesOf(r.out), names);
    QVERIFY2(m_store->connectionsAccepted() <= jobs,
             qPrintable(QStringLiteral("%1 connections").arg(m_store->connectionsAccepted())));
}

void TestBatch::failingNameLeavesTheOthersAlone()
{
    const Handler standard = storefrontHandler();
    m_store->setHandler([standard](const Request& request) {
        Reply reply = standard(request);
        if (request.queryItem("domainToCheck").value_or("").startsWith("batchname003"))
            reply.fault = Reply::Fault::HangUp;
        return reply;
    });
    const QStringList names = numberedNames(7);
    const Run r =
        run(storefrontArguments() + QStringList{"--jobs", "3", "--format", "json"} + names);
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(namesOf(r.out), names);
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QJsonObject object = QJsonDocument::fromJson(lines[i]).object();
        QCOMPARE(object.value(QStringLiteral("status")).toString(),
                 i == 3 ? QStringLiteral("failed") : QStringLiteral("complete"));
    }
}

void TestBatch::interruptWritesFinishedLinesAndExits130_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
}

void TestBatch::interruptWritesFinishedLinesAndExits130()
{
    QFETCH(int, signal);
    // The fourth name never gets an answer: the names after it finish but wait for it.
    const Handler slow = delayedBy([](const QByteArray&) { return 100; });
    m_store->setHandler([slow](const Request& request) {
        Reply reply = slow(request);
        if (request.queryItem("domainToCheck").value_or("").startsWith("batchname003"))
            reply.fault = Reply::Fault::Silent;
        return reply;
    });
    const QStringList names = numberedNames(40);
    QByteArray seen;
    const Run r =
        run(storefrontArguments() + QStringList{"--jobs", "2", "--format", "json"} + names, {},
            [&](QProcess& process) {
                QVERIFY(QTest::qWaitFor(
                    [&] {
                        seen += process.readAllStandardOutput();
                        return seen.count('\n') >= 3 && m_store->requests().size() >= 10;
                    },
                    120000));
                ::kill(pid_t(process.processId()), signal);
            });
    QCOMPARE(r.exitCode, 130);
    const QByteArray out = seen + r.out;
    QVERIFY(out.endsWith('\n'));
    const QStringList written = namesOf(out);
    // Every finished name is written, in order; the one that hangs and those never
    // started are not.
    QVERIFY2(written.size() > 3, qPrintable(written.join(' ')));
    QVERIFY(written.size() < names.size());
    QCOMPARE(written.mid(0, 3), names.mid(0, 3));
    QVERIFY(!written.contains(names[3]));
    for (int i = 1; i < written.size(); ++i)
        QVERIFY(names.indexOf(written[i - 1]) < names.indexOf(written[i]));
}

void TestBatch::namesFromFiles()
{
    const QString first = m_dir.filePath(QStringLiteral("first.txt"));
    const QString second = m_dir.filePath(QStringLiteral("second.txt"));
    for (const auto& [path, text] :
         {std::pair{first, QByteArray("batchname001\r\n# skipped\n\nbatchname002")},
          std::pair{second, QByteArray("batchname003\n")}}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    const Run r = run(storefrontArguments() + QStringList{"--format", "json", "batchname000",
                                                          "--file", first, "--file", second});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(namesOf(r.out), numberedNames(4));
}

void TestBatch::missingFileIsAUsageError()
{
    const Run r = run(
        storefrontArguments() +
        QStringList{"--file", m_dir.filePath(QStringLiteral("no-such-list.txt")), "batchname000"});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains("no-such-list.txt\" cannot be read"), r.err.constData());
    QVERIFY(r.out.isEmpty());
    QCOMPARE(m_store->connectionsAccepted(), 0);
}

void TestBatch::noFileOfNamesIsRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("why");
    QTest::newRow("a folder") << m_dir.path() << QByteArray("it is a folder");
    QTest::newRow("a device that never ends")
        << QStringLiteral("/dev/zero") << QByteArray("it is a device");
}

// Neither is read: a folder is no list, and a device would be read for ever.
void TestBatch::noFileOfNamesIsRefused()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, why);
    const Run r = run(storefrontArguments() + QStringList{"--file", path, "batchname000"});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(why), r.err.constData());
    QVERIFY(r.out.isEmpty());
    QCOMPARE(m_store->connectionsAccepted(), 0);
}

// A named pipe is opened without waiting for a writer and read on the event loop as
// names arrive; Ctrl-C ends the program while it waits for more.
void TestBatch::namedPipeIsReadAsItFillsAndASignalEndsTheWait()
{
    const QByteArray fifo = QFile::encodeName(m_dir.filePath(QStringLiteral("names.fifo")));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    QProcess process;
    process.start(QStringLiteral(VELLINOR_CLI),
                  storefrontArguments() +
                      QStringList{"--format", "json", "--file", QFile::decodeName(fifo)});
    QVERIFY(process.waitForStarted(30000));
    // Opening for writing without waiting succeeds once the program holds the pipe open.
    int writer = -1;
    QVERIFY(QTest::qWaitFor(
        [&] { return (writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK)) >= 0; }, 120000));
    QCOMPARE(::write(writer, "batchname000\n", 13), ssize_t(13));
    QByteArray out;
    QVERIFY(QTest::qWaitFor(
        [&] {
            out += process.readAllStandardOutput();
            return out.contains('\n');
        },
        120000));
    // The pipe stays open: the program waits for the next name, and the signal ends it.
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(
        QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, 120000));
    ::close(writer);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    QCOMPARE(namesOf(out + process.readAllStandardOutput()), numberedNames(1));
}

// Names that come slowly on standard input: the searches already running go on while
// the program waits for the next line, so the first name's line is written before the
// next name is even sent.
void TestBatch::namesTricklingInHoldUpNoSearch()
{
    QProcess process;
    process.start(QStringLiteral(VELLINOR_CLI),
                  storefrontArguments() + QStringList{"--format", "json", "-"});
    QVERIFY(process.waitForStarted(30000));
    process.write("batchname000\n");
    QByteArray out;
    QVERIFY(QTest::qWaitFor(
        [&] {
            out += process.readAllStandardOutput();
            return out.contains('\n');
        },
        120000));
    QCOMPARE(namesOf(out), numberedNames(1));
    process.write("batchname001\n");
    process.closeWriteChannel();
    QVERIFY(
        QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, 120000));
    const QByteArray err = process.readAllStandardError();
    QCOMPARE(process.exitCode(), 0);
    QVERIFY2(err.isEmpty(), err.constData());
    QCOMPARE(namesOf(out + process.readAllStandardOutput()), numberedNames(2));
}

// A line of megabytes on standard input is refused after its first kilobyte is kept;
// the names around it are searched.
void TestBatch::overlongLineIsRefusedAndTheRestSearched()
{
    const QByteArray input =
        "batchname000\n" + QByteArray(4 * 1024 * 1024, 'x') + "\nbatchname001\n";
    const Run r = run(storefrontArguments() + QStringList{"--format", "json", "-"}, input);
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(namesOf(r.out), numberedNames(2));
    QVERIFY2(r.err.contains("more than 1024 bytes"), r.err.left(300).constData());
    QVERIFY(r.err.size() < 4096); // the line is not echoed whole
}

void TestBatch::proxyOverIpv6()
{
    vellinor::testing::MisbehavingProxy proxy(
        vellinor::testing::MisbehavingProxy::Conduct::Answer,
        "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    if (!proxy.start(QHostAddress(QHostAddress::LocalHostIPv6)))
        QSKIP("no IPv6 loopback here");
    const QString address = QStringLiteral("[::1]:%1").arg(proxy.port());
    const Run r = run(storefrontArguments() + QStringList{"--proxy", address, "batchname000"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(!proxy.requestHeads().isEmpty());
    QVERIFY(proxy.requestHeads().front().startsWith("CONNECT 127.0.0.1:"));
    QVERIFY2(r.err.contains("proxy server " + address.toUtf8()), r.err.constData());
}

QTEST_GUILESS_MAIN(TestBatch)
#include "tst_batch.moc"
