// The total a progress line shows: counted ahead for name files and a regular file on
// standard input, and not known while a pipe is among the sources.
#include "cli/name_source.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace vellinor;

class NameTotalTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void totalOfFilesAndRegularInput();
    void noTotalWhileAPipeIsRead();

private:
    QString write(const char* name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(QLatin1String(name));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }

    QTemporaryDir m_dir;
};

void NameTotalTest::totalOfFilesAndRegularInput()
{
    const QString names = write("names.txt", "alpha\n# a comment\n\nbeta\ngamma");
    const QString input = write("input.txt", "delta\nepsilon\n");
    QVERIFY(!names.isEmpty() && !input.isEmpty());
    const int inputDescriptor = ::open(QFile::encodeName(input).constData(), O_RDONLY);
    QVERIFY(inputDescriptor >= 0);
    std::string problem;
    const auto source =
        NameSource::open({"zeta", "-"}, {names.toStdString()}, &problem, inputDescriptor);
    QVERIFY2(source, problem.c_str());
    QCOMPARE(source->knownTotal(), std::nullopt); // not counted yet
    // The progress line begins to count when names have been handed out already, the
    // arguments and standard input's first among them.
    NameSource::Entry entry;
    std::vector<std::string> read;
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(source->next(entry), NameSource::Next::Name);
        read.push_back(entry.name);
    }
    int blocks = 0;
    while (!source->countAhead())
        QVERIFY(++blocks < 1000);
    QCOMPARE(source->knownTotal(), std::optional<std::size_t>(6));
    // Counting ahead takes nothing from the names handed out.
    for (;;) {
        const NameSource::Next next = source->next(entry);
        if (next == NameSource::Next::End)
            break;
        QCOMPARE(next, NameSource::Next::Name);
        read.push_back(entry.name);
    }
    QCOMPARE(read,
             (std::vector<std::string>{"zeta", "delta", "epsilon", "alpha", "beta", "gamma"}));
    QCOMPARE(source->knownTotal(), std::optional<std::size_t>(6));
    ::close(inputDescriptor);
}

void NameTotalTest::noTotalWhileAPipeIsRead()
{
    int pipeEnds[2];
    QVERIFY(::pipe(pipeEnds) == 0);
    std::string problem;
    const auto source = NameSource::open({"-"}, {}, &problem, pipeEnds[0]);
    QVERIFY(source);
    QVERIFY(source->countAhead()); // ends at once: a pipe cannot be counted
    QCOMPARE(source->knownTotal(), std::nullopt);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

QTEST_APPLESS_MAIN(NameTotalTest)
#include "tst_name_total.moc"
