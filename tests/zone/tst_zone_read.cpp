// Reading zone files into their delegated names: the registries' one-record-a-line form
// and master files, gzipped or not; a truncated download; a line of 2 GB.
#include "zone/zone_import.h"
#include "zone/zone_index.h"
#include "zone/zone_store.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <zlib.h>

using namespace vellinor::zone;

namespace {

// One gzip member of text.
QByteArray gzipMember(const QByteArray& text)
{
    z_stream s{};
    deflateInit2(&s, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&s, uLong(text.size()))) + 64, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.constData()));
    s.avail_in = uInt(text.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(int(s.total_out));
    deflateEnd(&s);
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

struct Read {
    bool ok = false;
    QStringList labels;
    ReadOutcome outcome;
    QString error;
};

Read readText(const QString& path, const std::string& zone = {}, unsigned threads = 0)
{
    Read r;
    ReadSettings settings;
    settings.zone = zone;
    settings.threads = threads;
    std::string error;
    r.ok = readZone(
        path.toStdString(), QFileInfo(path).absolutePath().toStdString(), settings,
        [&](std::string_view label) {
            r.labels << QString::fromLatin1(label.data(), qsizetype(label.size()));
            return true;
        },
        [&] {
            r.labels.clear();
            return true;
        },
        r.outcome, &error);
    r.error = QString::fromStdString(error);
    return r;
}

} // namespace

class ZoneReadTest : public QObject {
    Q_OBJECT

private slots:
    void zones_data();
    void zones();
    void sameNamesHoweverTheFileIsCut();
    void truncatedGzipIsRefusedAndNothingKept();
    void hugeLineIsReadInBoundedMemory();
    void indexAnswersAndKeepsTwoDates();
};

void ZoneReadTest::zones_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QString>("origin");

    const QByteArray soa = "com.\t900\tin\tsoa\ta.nic.com. nstld.nic.com. 2026121900 1800 900 "
                           "604800 86400\ncom.\t172800\tin\tns\ta.nic.com.\n";
    QTest::newRow("the one-line form, 2 and 3 NS a name, glue and DS beside them")
        << soa + "alpha.com.\t172800\tin\tns\tns1.host.net.\n"
                 "alpha.com.\t172800\tin\tns\tns2.host.net.\n"
                 "alpha.com.\t86400\tin\tds\t1 13 2 abcd\n"
                 "beta.com.\t172800\tin\tns\tns1.beta.com.\n"
                 "beta.com.\t172800\tin\tns\tns2.beta.com.\n"
                 "beta.com.\t172800\tin\tns\tns3.beta.com.\n"
                 "ns1.beta.com.\t172800\tin\ta\t192.0.2.1\n"
                 "ns1.beta.com.\t172800\tin\taaaa\t2001:db8::1\n"
                 "xn--caf-dma.com.\t172800\tin\tns\tns1.host.net.\n"
        << QString() << QStringList{"alpha", "beta", "xn--caf-dma"} << "com";
    QTest::newRow("a master file: $ORIGIN, $TTL, @, relative names, a blank owner, groups")
        << QByteArray("; the example zone\n$TTL 3600\n$ORIGIN example.\n"
                      "@ IN SOA ns.nic hostmaster.nic (\n  2026121901 ; serial\n  3600 900\n"
                      "  604800 ; expire\n  86400 )\n"
                      "@ IN NS ns.nic.example.\n"
                      "Shop 3600 IN NS ns1.shop ; a comment\n"
                      "  IN NS ns2.shop\n"
                      "ns1.shop IN A 192.0.2.1\n"
                      "deep.child IN NS ns.elsewhere.\n"
                      "text IN TXT \"a ( quoted ; text\"\n"
                      "quoted IN NS ns.x.\n"
                      "$ORIGIN sub.example.\n"
                      "inner NS ns.x.\n"
                      "$ORIGIN example.\n"
                      "after IN 600 NS ( ns.x.\n  )\n"
                      "esc\\097ped NS ns.x.\n"
                      "with\\.dot NS ns.x.\n"
                      "UPPER.EXAMPLE. NS NS.X.\n")
        << QString() << QStringList{"after", "escaped", "quoted", "shop", "upper", "with.dot"}
        << "example";
    QTest::newRow("another origin: only the names under it")
        << QByteArray("net. 900 IN SOA a. b. 7 1 1 1 1\n"
                      "net. IN NS a.gtld.\n"
                      "one.net. IN NS ns.one.net.\n"
                      "two.com. IN NS ns.two.com.\n"
                      "three.net. IN NS ns.x.\n")
        << QString() << QStringList{"one", "three"} << "net";
    QTest::newRow("an empty zone: its SOA and apex NS only")
        << soa << QString() << QStringList{} << "com";
    QTest::newRow("no SOA: the zone given")
        << QByteArray("b.io. NS ns.x.\na.io. NS ns.y.\na.io. NS ns.z.\n") << "io"
        << QStringList{"a", "b"} << "io";
    QTest::newRow("unsorted names and repeats")
        << soa + "zz.com. ns x.\naa.com. ns x.\nmm.com. ns x.\naa.com. ns y.\nab-c.com. ns x.\n"
                 "ab.com. ns x.\n"
        << QString() << QStringList{"aa", "ab-c", "ab", "mm", "zz"} << "com";
}

void ZoneReadTest::zones()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, zone);
    QFETCH(QStringList, labels);
    QFETCH(QString, origin);
    QTemporaryDir dir;
    for (const bool gzipped : {false, true}) {
        const QString path = dir.filePath(gzipped ? "zone.gz" : "zone.txt");
        QVERIFY(writeFile(path, gzipped ? gzipMember(text) : text));
        const Read r = readText(path, zone.toStdString());
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.labels, labels);
        QCOMPARE(QString::fromStdString(r.outcome.info.zone), origin);
    }
}

void ZoneReadTest::sameNamesHoweverTheFileIsCut()
{
    // Enough lines for many chunks, with blank owners and groups of parentheses across the
    // cuts: the chunks read in parallel give what one reading in sequence gives.
    QByteArray text = "$ORIGIN org.\n@ IN SOA a. b. ( 2026121900\n 1 1 1 1 )\n";
    QStringList expected;
    for (int i = 0; i < 600000; ++i) {
        const QByteArray label = "n" + QByteArray::number(100000 + i);
        expected << QString::fromLatin1(label);
        switch (i % 3) {
        case 0:
            text += label + " IN NS ns1.x.\n  IN NS ns2.x.\n";
            break;
        case 1:
            text += label + " IN NS (\n ns1.x. )\n";
            break;
        default:
            text += label + ".org.\t3600\tin\tns\tns.x.\n";
        }
    }
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("z.gz"), gzipMember(text)));
    const Read parallel = readText(dir.filePath("z.gz"), {}, 3);
    QVERIFY2(parallel.ok, qPrintable(parallel.error));
    QCOMPARE(parallel.labels.size(), expected.size());
    QCOMPARE(parallel.labels, expected);
    QCOMPARE(parallel.outcome.skipped, 0u);
}

void ZoneReadTest::truncatedGzipIsRefusedAndNothingKept()
{
    QByteArray text = "com. 900 IN SOA a. b. 1 1 1 1 1\n";
    for (int i = 0; i < 20000; ++i)
        text += "name" + QByteArray::number(i) + ".com.\t172800\tin\tns\tns.x.\n";
    const QByteArray whole = gzipMember(text);
    QTemporaryDir dir;
    const QString path = dir.filePath("com.zone.gz");
    QVERIFY(writeFile(path, whole.left(whole.size() * 2 / 3)));
    const QString data = dir.filePath("zones");
    ImportReport report;
    std::string error;
    QVERIFY(!importZoneFile(data.toStdString(), path.toStdString(), {}, report, &error));
    QVERIFY2(QString::fromStdString(error).contains(path), error.c_str());
    QVERIFY2(QString::fromStdString(error).contains("ends before"), error.c_str());
    QCOMPARE(QDir(data).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), {});
    QCOMPARE(heldIndexes(data.toStdString()).size(), 0u);
    // The whole file imports.
    QVERIFY(writeFile(path, whole));
    QVERIFY2(importZoneFile(data.toStdString(), path.toStdString(), {}, report, &error),
             error.c_str());
    QCOMPARE(report.outcome.info.count, 20000u);
}

void ZoneReadTest::hugeLineIsReadInBoundedMemory()
{
    // A line of 2 GiB (gzip members of 16 MiB of one letter each) between two names.
    QTemporaryDir dir;
    QFile file(dir.filePath("huge.gz"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(gzipMember("com. 900 IN SOA a. b. 1 1 1 1 1\nbefore.com. NS ns.x.\nlong"));
    const QByteArray letters = gzipMember(QByteArray(16 << 20, 'a'));
    for (int i = 0; i < 128; ++i)
        file.write(letters);
    file.write(gzipMember(" NS ns.x.\nafter.com. NS ns.x.\n"));
    file.close();
    const Read r = readText(file.fileName());
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.labels, (QStringList{"after", "before"}));
    QCOMPARE(r.outcome.skipped, 1u);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Far below the 2 GiB line: the chunks in flight and a token's bound. The address
    // sanitizer's shadow and quarantine add their own, still far below the line.
#if defined(__SANITIZE_ADDRESS__)
    constexpr long kMostKiB = 1200 * 1024;
#else
    constexpr long kMostKiB = 400 * 1024;
#endif
    QVERIFY2(usage.ru_maxrss < kMostKiB, qPrintable(QString::number(usage.ru_maxrss)));
}

void ZoneReadTest::indexAnswersAndKeepsTwoDates()
{
    QTemporaryDir dir;
    const std::string data = dir.filePath("zones").toStdString();
    const QByteArray head = "com. 900 IN SOA a. b. 1 1 1 1 1\n";
    const QStringList days[3] = {{"a", "b", "c"}, {"b", "c", "d"}, {"c", "d", "e"}};
    ImportReport report;
    std::string error;
    for (int day = 0; day < 3; ++day) {
        QByteArray text = head;
        for (const QString& l : days[day])
            text += l.toLatin1() + ".com. NS ns.x.\n";
        const QString path = dir.filePath(QString("day%1").arg(day));
        QVERIFY(writeFile(path, text));
        ReadSettings settings;
        settings.date = "2026-12-1" + std::to_string(day);
        QVERIFY2(importZoneFile(data, path.toStdString(), settings, report, &error), error.c_str());
    }
    QCOMPARE(report.removedDates, std::vector<std::string>{"2026-12-10"});
    const std::vector<IndexInfo> held = indexesOf(data, "com");
    QCOMPARE(held.size(), 2u);
    ZoneIndex newest;
    ZoneIndex previous;
    QVERIFY(newest.open(held[0].path, &error));
    QVERIFY(previous.open(held[1].path, &error));
    QCOMPARE(newest.info().date, std::string("2026-12-12"));
    QVERIFY(newest.contains("e"));
    QVERIFY(!newest.contains("b"));
    QStringList dropped;
    QVERIFY(dropsBetween(
        previous, newest,
        [&](std::string_view l) {
            dropped << QString::fromLatin1(l.data(), qsizetype(l.size()));
            return true;
        },
        &error));
    QCOMPARE(dropped, QStringList{"b"});
}

QTEST_GUILESS_MAIN(ZoneReadTest)
#include "tst_zone_read.moc"
