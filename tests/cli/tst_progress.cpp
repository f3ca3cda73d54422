// The progress line on a terminal: with names from a file or a regular file on standard
// input it shows the total and the time left. vellinor-cli runs with its standard error on
// a pseudo-terminal against the local storefront, which holds the last name's answer until
// the test has read the line and stops the run.
#include "storefront/local_storefront.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <csignal>

using namespace vellinor::storefront;

class ProgressTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void totalAndTimeLeft_data();
    void totalAndTimeLeft();

private:
    LocalStorefront m_store;
    QTemporaryDir m_dir;
};

void ProgressTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_store.start());
    QVERIFY(m_store.writeAuthorityFile(m_dir.filePath("ca.pem")));
    const Handler standard = storefrontHandler();
    // The last name's answer never comes on its own: the run is stopped while it waits.
    m_store.setHandler([standard](const Request& request) {
        Reply reply = standard(request);
        if (request.queryItem("domainToCheck").value_or("").startsWith("lastname"))
            reply.headerDelay = std::chrono::minutes(10);
        return reply;
    });
    QFile names(m_dir.filePath("names.txt"));
    QVERIFY(names.open(QIODevice::WriteOnly));
    names.write("firstname\n# a comment\nsecondname\nthirdname\n\nfourthname\nlastname\n");
}

void ProgressTest::cleanupTestCase()
{
    QVERIFY(m_store.stop());
}

void ProgressTest::totalAndTimeLeft_data()
{
    QTest::addColumn<bool>("fromInput");
    QTest::newRow("--file") << false;
    QTest::newRow("a regular file on standard input") << true;
}

void ProgressTest::totalAndTimeLeft()
{
    QFETCH(bool, fromInput);
    int terminal = -1;
    int device = -1;
    QVERIFY(::openpty(&terminal, &device, nullptr, nullptr, nullptr) == 0);
    ::fcntl(terminal, F_SETFL, ::fcntl(terminal, F_GETFL) | O_NONBLOCK);

    QProcess process;
    const QString names = m_dir.filePath("names.txt");
    QStringList arguments{"--storefront", m_store.hostAndPort(),
                          "--ca-file",    m_dir.filePath("ca.pem"),
                          "--jobs",       "1"};
    arguments += fromInput ? QStringList{"-"} : QStringList{"--file", names};
    if (fromInput)
        process.setStandardInputFile(names);
    process.setStandardOutputFile(QProcess::nullDevice());
    // Standard error is the terminal; the child's copy of the other end is closed.
    process.setChildProcessModifier([device, terminal] {
        ::dup2(device, STDERR_FILENO);
        ::close(device);
        ::close(terminal);
    });
    process.start(QStringLiteral(VELLINOR_CLI), arguments);
    QVERIFY(process.waitForStarted(30000));
    ::close(device);

    // Read until the line shows the total and the time left, or the program ends.
    QByteArray seen;
    bool found = false;
    while (!found && process.state() == QProcess::Running) {
        pollfd ready{terminal, POLLIN, 0};
        if (::poll(&ready, 1, 1000) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(terminal, buffer, sizeof buffer);
            if (n > 0)
                seen.append(buffer, n);
            else if (n == 0 || errno != EAGAIN)
                break;
        }
        // Four names are done, the fifth waits: "4 of 5 names, 2.3/s, 0:00 left".
        found = seen.contains("4 of 5 names, ") &&
                seen.indexOf(" left", seen.lastIndexOf("4 of 5 names, ")) > 0;
        QVERIFY2(seen.size() < 1024 * 1024, "the progress line runs on");
    }
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(60000));
    ::close(terminal);
    QVERIFY2(found, seen.constData());
    QCOMPARE(process.exitCode(), 130);
}

QTEST_GUILESS_MAIN(ProgressTest)
#include "tst_progress.moc"
