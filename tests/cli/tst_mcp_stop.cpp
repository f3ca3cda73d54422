// vellinor-cli --mcp stopped by a signal while its client keeps the input open: a real
// process, on loopback only (the local storefront, DNS to a closed local port).
#include "storefront/local_storefront.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <utility>

using namespace vellinor::storefront;

namespace {

const QByteArray kInitialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
    R"("capabilities":{},"clientInfo":{"name":"test","version":"1"}}})"
    "\n";

// Each line a whole JSON-RPC message; the ids of the answers, in order.
QList<int> answeredIds(const QByteArray& out, QString* fault)
{
    QList<int> ids;
    if (!out.isEmpty() && !out.endsWith('\n'))
        *fault = QStringLiteral("the output ends inside a message");
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error{};
        const QJsonObject message = QJsonDocument::fromJson(line, &error).object();
        if (error.error != QJsonParseError::NoError || message.value("jsonrpc") != "2.0")
            *fault = QStringLiteral("not a whole message: ") + QString::fromUtf8(line.left(200));
        else if (message.contains("id"))
            ids.append(message.value("id").toInt());
    }
    return ids;
}

// Nothing the server does leaves this machine, and the person's own files stay out of it.
QProcessEnvironment isolated(const QTemporaryDir& dir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        environment.insert(QString::fromLatin1(name), dir.filePath(QString::fromLatin1(name)));
    environment.insert(QStringLiteral("VELLINOR_DNS_SERVER"), QStringLiteral("127.0.0.1:9"));
    return environment;
}

// Waits (bounded, for a server that is wrong) until the descriptor can be read, and reads.
QByteArray readSome(int descriptor)
{
    pollfd ready{descriptor, POLLIN, 0};
    if (::poll(&ready, 1, 60000) <= 0)
        return {};
    char block[65536];
    const ssize_t got = ::read(descriptor, block, sizeof block);
    return got > 0 ? QByteArray(block, got) : QByteArray();
}

// Whether a signal sent to the process waits still: the server takes it on its event loop.
bool pending(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("ShdPnd:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

// Whether the server ends within the bound (it is killed if not, so no test leaves it).
bool ends(QProcess& server)
{
    if (server.state() == QProcess::NotRunning || server.waitForFinished(60000))
        return true;
    server.kill();
    server.waitForFinished();
    return false;
}

} // namespace

class McpStopTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stopSignalEndsTheServer_data();
    void stopSignalEndsTheServer();
    void stopSignalEndsTheServerItsClientReadsLittle_data();
    void stopSignalEndsTheServerItsClientReadsLittle();
};

void McpStopTest::stopSignalEndsTheServer_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("searching");
    QTest::newRow("SIGTERM, idle") << SIGTERM << false;
    QTest::newRow("Ctrl-C, idle") << SIGINT << false;
    QTest::newRow("SIGTERM, a search waiting for the storefront") << SIGTERM << true;
    QTest::newRow("Ctrl-C, a search waiting for the storefront") << SIGINT << true;
}

// The signal ends the server with 0, as the end of its input does: a call in flight is
// stopped and left unanswered, and standard output holds only whole messages.
void McpStopTest::stopSignalEndsTheServer()
{
    QFETCH(int, signal);
    QFETCH(bool, searching);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LocalStorefront store;
    QVERIFY(store.start());
    store.setHandler([](const Request&) { return Reply::silent(); });
    const QString caFile = dir.filePath(QStringLiteral("ca.pem"));
    QVERIFY(store.writeAuthorityFile(caFile));

    QProcess server;
    server.setProcessEnvironment(isolated(dir));
    server.start(QStringLiteral(VELLINOR_CLI),
                 {QStringLiteral("--mcp"), QStringLiteral("--storefront"), store.hostAndPort(),
                  QStringLiteral("--ca-file"), caFile});
    QVERIFY(server.waitForStarted(60000));
    server.write(kInitialize);
    QByteArray out;
    QVERIFY(QTest::qWaitFor(
        [&] {
            out += server.readAllStandardOutput();
            return out.contains('\n');
        },
        60000));
    if (searching) {
        server.write(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":)"
                     R"({"name":"search_domain","arguments":{"name":"fastcars2009"}}})"
                     "\n");
        QVERIFY(store.waitForRequests(1, std::chrono::milliseconds(60000)));
    }
    ::kill(pid_t(server.processId()), signal);
    QVERIFY2(ends(server), "the signal did not end the server");
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);
    out += server.readAllStandardOutput();
    QString fault;
    QCOMPARE(answeredIds(out, &fault), QList<int>{1});
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY2(server.readAllStandardError().isEmpty(), "nothing to warn of");
}

void McpStopTest::stopSignalEndsTheServerItsClientReadsLittle_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("Ctrl-C") << SIGINT;
}

// A client that has stopped reading: the answers it asked for fill the pipe, and the
// signal still ends the server. The answer half written is finished, the ones not begun
// are not written; the client reads only whole messages.
void McpStopTest::stopSignalEndsTheServerItsClientReadsLittle()
{
    QFETCH(int, signal);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The server's own ends of its input and output are pipes this test holds the other
    // ends of, so that it reads only when it chooses.
    int input[2];
    int output[2];
    QVERIFY(pipe2(input, O_CLOEXEC) == 0);
    QVERIFY(pipe2(output, O_CLOEXEC) == 0);
    QProcess server;
    server.setProcessEnvironment(isolated(dir));
    server.setChildProcessModifier([input, output] {
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
    });
    server.start(QStringLiteral(VELLINOR_CLI), {QStringLiteral("--mcp")});
    ::close(input[0]);
    // The test's copy of the output's write end tells when the pipe is full; it is closed
    // before the test reads to the end.
    int probe = output[1];
    const auto closeOurs = qScopeGuard([&] {
        ::close(input[1]);
        ::close(output[0]);
        if (probe >= 0)
            ::close(probe);
    });
    QVERIFY(server.waitForStarted(60000));

    QVERIFY(::write(input[1], kInitialize.constData(), kInitialize.size()) == kInitialize.size());
    QByteArray out;
    while (!out.contains('\n')) {
        const QByteArray got = readSome(output[0]);
        QVERIFY2(!got.isEmpty(), "no answer to initialize");
        out += got;
    }
    // Many more answers than the pipe holds, asked in one go.
    constexpr int kAsked = 400;
    QByteArray requests;
    for (int id = 2; id < 2 + kAsked; ++id)
        requests += R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id) +
                    R"(,"method":"tools/list"})"
                    "\n";
    QVERIFY(::write(input[1], requests.constData(), requests.size()) == requests.size());
    // The answers have filled the pipe: the server can write no more until the client reads.
    QVERIFY(QTest::qWaitFor(
        [&] {
            pollfd room{probe, POLLOUT, 0};
            return ::poll(&room, 1, 0) == 0;
        },
        60000));
    ::close(std::exchange(probe, -1));
    ::kill(pid_t(server.processId()), signal);
    // The server takes the signal while the pipe is still full; then the client reads
    // again, to the end: the server's end closes when it ends.
    QVERIFY2(QTest::qWaitFor([&] { return !pending(server.processId(), signal); }, 60000),
             "the server did not take the signal");
    for (QByteArray got = readSome(output[0]); !got.isEmpty(); got = readSome(output[0]))
        out += got;
    // It may have ended already, seen while the test waited for the signal to be taken.
    QVERIFY2(ends(server), "the signal did not end the server");
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);
    QString fault;
    const QList<int> ids = answeredIds(out, &fault);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY2(ids.size() < 1 + kAsked, "the server wrote every answer before it heard the signal");
    for (int i = 0; i < ids.size(); ++i)
        QCOMPARE(ids[i], i + 1);
}

QTEST_GUILESS_MAIN(McpStopTest)
#include "tst_mcp_stop.moc"
