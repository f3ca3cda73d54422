// vellinor-zone and vellinor-cli's use of the zones: import, list and remove; the drops
// against comm run here on the same files; --watch and --max-names; screening against the
// local registry beside join run here.
#include "registry/local_registry.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <random>

using namespace vellinor::registry;

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A zone of the one-line form with labels made from seed, in the order given or shuffled.
QByteArray zoneText(const QString& zone, const QStringList& labels, qint64 serial)
{
    QByteArray text = zone.toLatin1() + ".\t900\tin\tsoa\ta.nic. h.nic. " +
                      QByteArray::number(serial) + " 1 1 1 1\n" + zone.toLatin1() +
                      ".\t172800\tin\tns\ta.nic.\n";
    for (const QString& l : labels) {
        text += l.toLatin1() + "." + zone.toLatin1() + ".\t172800\tin\tns\tns1.h.net.\n";
        text += l.toLatin1() + "." + zone.toLatin1() + ".\t172800\tin\tns\tns2.h.net.\n";
    }
    return text;
}

const char* const kWordList = VELLINOR_WORD_LIST;

QStringList madeLabels(int count, unsigned seed, int shortest = 1)
{
    std::mt19937 rng(seed);
    QStringList labels;
    for (int i = 0; i < count; ++i) {
        QString l;
        const int length = shortest + int(rng() % 7);
        for (int k = 0; k < length; ++k)
            l += QChar(k > 0 && !l.endsWith('-') && rng() % 9 == 0 ? '-'
                                                                   : "abcdefghij0123"[rng() % 14]);
        if (l.endsWith('-'))
            l.chop(1);
        while (l.size() < shortest)
            l += 'x';
        labels << l;
    }
    return labels;
}

// The words of the word list spelt with madeLabels' letters, so that {words} finds some.
QStringList wordsOfMadeLetters()
{
    QFile file(kWordList);
    QStringList words;
    if (!file.open(QIODevice::ReadOnly))
        return words;
    static const QRegularExpression made("^[a-j]{3,7}$");
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (made.match(line).hasMatch())
            words << line;
    }
    return words;
}

} // namespace

class ZoneProgramTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void importListRemove();
    void refusals_data();
    void refusals();
    void dropsAgreeWithComm_data();
    void dropsAgreeWithComm();
    void watchIsBoundedByMaxNames();
    void screeningAgreesWithJoin();

private:
    Run run(const QString& program, const QStringList& arguments);
    QString shell(const QString& script);
    void import(const QString& name, const QStringList& labels, qint64 serial);

    QTemporaryDir m_dir;
    QString m_data;
    LocalRegistry m_registry;
};

void ZoneProgramTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_data = m_dir.filePath("data");
    QVERIFY(m_registry.start());
    QVERIFY(m_registry.writeAuthorityFile(m_dir.filePath("ca.pem")));
    QVERIFY(writeFile(m_dir.filePath("bootstrap.json"), m_registry.bootstrapFor({"test"})));
    m_registry.setFallback(Scenario::notFound());
}

Run ZoneProgramTest::run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", m_data);
    environment.insert("VELLINOR_DNS_SERVER", "127.0.0.1");
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(300000))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString ZoneProgramTest::shell(const QString& script)
{
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    process.start("bash", {"-c", "set -o pipefail; " + script});
    if (!process.waitForFinished(300000) || process.exitCode() != 0)
        return "failed: " + QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput());
}

void ZoneProgramTest::import(const QString& name, const QStringList& labels, qint64 serial)
{
    QVERIFY(writeFile(m_dir.filePath(name), zoneText("test", labels, serial)));
    const Run r = run(VELLINOR_ZONE, {"import", m_dir.filePath(name)});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
}

void ZoneProgramTest::importListRemove()
{
    QVERIFY(writeFile(m_dir.filePath("a.zone"), zoneText("example", {"one", "two"}, 2026121800)));
    Run r = run(VELLINOR_ZONE, {"import", m_dir.filePath("a.zone")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains("example 2026-12-18: 2 names"), qPrintable(r.out));
    r = run(VELLINOR_ZONE, {"list", "--format", "csv"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains("example,2026-12-18,2026121800,2,"), qPrintable(r.out));
    r = run(VELLINOR_ZONE, {"remove", "EXAMPLE."});
    QCOMPARE(r.exitCode, 0);
    r = run(VELLINOR_ZONE, {"list", "--format", "csv"});
    QVERIFY(!r.out.contains("example,"));
    r = run(VELLINOR_ZONE, {"remove", "example"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.err.contains("not held"));
}

void ZoneProgramTest::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("words");
    QTest::newRow("no command") << QStringList{} << 2 << "no command";
    QTest::newRow("an unknown command") << QStringList{"export"} << 2 << "unknown command";
    QTest::newRow("import without a file") << QStringList{"import"} << 2 << "at least one";
    QTest::newRow("a missing file")
        << QStringList{"import", "/nonexistent/com.zone"} << 1 << "/nonexistent/com.zone";
    QTest::newRow("--watch beside import")
        << QStringList{"import", "--watch", "x"} << 2 << "go with drops";
    QTest::newRow("a bad date") << QStringList{"import", "--date", "19-12-2026", "x"} << 2
                                << "YYYY-MM-DD";
    QTest::newRow("drops of a zone not held") << QStringList{"drops", "nowhere"} << 1 << "not held";
    QTest::newRow("a pattern that does not parse")
        << QStringList{"drops", "--match", "{a-z", "x", "y"} << 1 << "x";
}

void ZoneProgramTest::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, words);
    const Run r = run(VELLINOR_ZONE, arguments);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.contains(words), qPrintable(r.err));
}

void ZoneProgramTest::dropsAgreeWithComm_data()
{
    QTest::addColumn<QString>("match");
    QTest::addColumn<QString>("filter"); // a shell filter of the names comm gives
    QTest::newRow("every name") << QString() << "grep -E '.'";
    QTest::newRow("three letters or digits") << "{a-z0-9}{3}"
                                             << "grep -E '^[a-z0-9]{3}\\.test$'";
    QTest::newRow("an optional hyphen") << "{a-j}{1,2}-?{a-j}{2}"
                                        << "grep -E '^[a-j]{1,2}-?[a-j]{2}\\.test$'";
    // The built-in words are the word list's lines of 3 to 12 letters a-z.
    QTest::newRow("the built-in words") << "{words}"
                                        << "grep -xF -f <(LC_ALL=C grep -E '^[a-z]{3,12}$' " +
                                               QString(kWordList) + " | sed 's/$/.test/')";
}

void ZoneProgramTest::dropsAgreeWithComm()
{
    QFETCH(QString, match);
    QFETCH(QString, filter);
    // Two days, the second without about a third of the names and with new ones; the files
    // shuffled, so that order is not taken for granted.
    QStringList old = madeLabels(6000, 1);
    old << wordsOfMadeLetters();
    QStringList next;
    for (qsizetype i = 0; i < old.size(); ++i)
        if (i % 3 != 0)
            next << old[i];
    next << madeLabels(2000, 2);
    QVERIFY(writeFile(m_dir.filePath("old.zone"), zoneText("test", old, 2026121800)));
    QVERIFY(writeFile(m_dir.filePath("new.zone"), zoneText("test", next, 2026121900)));
    const QString names = "awk '$4==\"ns\"{print $1}' %1 | LC_ALL=C sort -u";
    const QString expected =
        shell("LC_ALL=C comm -23 <(" + names.arg("old.zone") + ") <(" + names.arg("new.zone") +
              ") | sed 's/\\.$//' | { " + filter + " || true; }");
    QVERIFY(!expected.startsWith("failed"));
    QVERIFY(expected.count('\n') > 10);
    QStringList arguments{"drops", m_dir.filePath("old.zone"), m_dir.filePath("new.zone")};
    if (!match.isEmpty())
        arguments << "--match" << match;
    const Run files = run(VELLINOR_ZONE, arguments);
    QCOMPARE(files.exitCode, 0);
    QCOMPARE(files.out, expected);
    // The same from the two dates imported.
    import("old.zone", old, 2026121800);
    import("new.zone", next, 2026121900);
    arguments = QStringList{"drops", "test"};
    if (!match.isEmpty())
        arguments << "--match" << match;
    const Run held = run(VELLINOR_ZONE, arguments);
    QCOMPARE(held.exitCode, 0);
    QCOMPARE(held.out, expected);
    QVERIFY(run(VELLINOR_ZONE, {"remove", "test"}).exitCode == 0);
}

void ZoneProgramTest::watchIsBoundedByMaxNames()
{
    const QStringList old = madeLabels(300, 7, 3);
    QVERIFY(writeFile(m_dir.filePath("o.zone"), zoneText("test", old, 2026121800)));
    QVERIFY(writeFile(m_dir.filePath("n.zone"), zoneText("test", old.mid(0, 100), 2026121900)));
    const QString count = shell("LC_ALL=C comm -23 <(awk '$4==\"ns\"{print $1}' o.zone | "
                                "LC_ALL=C sort -u) <(awk '$4==\"ns\"{print $1}' n.zone | LC_ALL=C "
                                "sort -u) | wc -l")
                              .trimmed();
    Run r = run(VELLINOR_ZONE, {"drops", "--watch", "--max-names", "5", m_dir.filePath("o.zone"),
                                m_dir.filePath("n.zone")});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(count + " names dropped, more than --max-names (5)"),
             qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    QVERIFY(!QFile::exists(m_data + "/Vellinor/watch.sqlite"));
    r = run(VELLINOR_ZONE,
            {"drops", "--watch", m_dir.filePath("o.zone"), m_dir.filePath("n.zone")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.contains(count + " of " + count + " names added to the watchlist"),
             qPrintable(r.err));
    QVERIFY(QFile::exists(m_data + "/Vellinor/watch.sqlite"));
}

void ZoneProgramTest::screeningAgreesWithJoin()
{
    const QStringList zone = madeLabels(400, 11, 3);
    import("screen.zone", zone, 2026121900);
    // Candidates: some in the zone, some not; the local registry says not found to all.
    QStringList candidates = zone.mid(0, 40);
    for (const QString& l : madeLabels(40, 12, 3))
        candidates << l + "q";
    QByteArray list;
    for (const QString& c : candidates)
        list += c.toLatin1() + "\n";
    QVERIFY(writeFile(m_dir.filePath("cand"), list));
    const QString expected =
        shell("join <(awk '$4==\"ns\"{print $1}' screen.zone | sed 's/\\.test\\.$//' | LC_ALL=C "
              "sort -u) <(LC_ALL=C sort -u cand) | LC_ALL=C sort");
    QVERIFY(!expected.startsWith("failed"));
    const QStringList common{"--registry-only",
                             "--tlds",
                             "test",
                             "--rdap-bootstrap",
                             m_dir.filePath("bootstrap.json"),
                             "--ca-file",
                             m_dir.filePath("ca.pem"),
                             "--format",
                             "csv",
                             "--quiet",
                             "--file",
                             m_dir.filePath("cand")};
    Run r = run(VELLINOR_CLI, common);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QStringList settled;
    int asked = 0;
    for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts)) {
        // domain,verdict,expires,status,source,reason,confirmed
        if (line.section(',', 4, 4) == QLatin1String("zone"))
            settled << line.section('.', 0, 0);
        else if (line.contains(",not registered,"))
            ++asked;
    }
    settled.sort();
    QCOMPARE(settled.join('\n') + '\n', expected);
    QVERIFY(asked > 0);
    // Without --quiet the summary says how many of each.
    QStringList talking = common;
    talking.removeAll("--quiet");
    r = run(VELLINOR_CLI, talking);
    QVERIFY2(
        r.err.contains(QString("settled %1 domains; %2 were asked").arg(settled.size()).arg(asked)),
        qPrintable(r.err));
    // --no-zones asks every one.
    r = run(VELLINOR_CLI, QStringList(common) << "--no-zones");
    QCOMPARE(r.exitCode, 0);
    QVERIFY(!r.out.contains(",zone,"));
    QVERIFY(run(VELLINOR_ZONE, {"remove", "test"}).exitCode == 0);
    r = run(VELLINOR_CLI, QStringList(common) << "--zones");
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.contains("no zone is held"));
}

QTEST_GUILESS_MAIN(ZoneProgramTest)
#include "tst_zone_program.moc"
