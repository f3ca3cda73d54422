// The block-wise searches at their edges: findText's sixty-four-byte rounds with
// overlapping near misses, and findSparse around its hand-over to findText.
#include "byte_text.h"
#include "scrape/matching.h"

#include <QTest>

#include <cstdint>
#include <string>
#include <string_view>

using namespace vellinor;
using testing::view;

class TestSearches : public QObject {
    Q_OBJECT

private slots:
    void findTextOverlappingNearMisses_data();
    void findTextOverlappingNearMisses();
    void findSparse_data();
    void findSparse();
};

// Texts of two letters, where near misses overlap the needle ("aab" in "aaab"), long
// enough for the sixty-four-byte rounds and their ends: every start position against
// std::string_view::find.
void TestSearches::findTextOverlappingNearMisses_data()
{
    QTest::addColumn<QByteArray>("needle");
    QTest::newRow("two letters") << QByteArray("ab");
    QTest::newRow("a run then the other letter") << QByteArray("aab");
    QTest::newRow("a longer run then the other letter") << QByteArray("aaaab");
    QTest::newRow("a repeating pair") << QByteArray("ababab");
    QTest::newRow("first and last alike") << QByteArray("abbba");
    QTest::newRow("eighteen letters") << QByteArray("aabababbabaabbabab");
}

void TestSearches::findTextOverlappingNearMisses()
{
    QFETCH(QByteArray, needle);
    const std::string_view n = view(needle);
    std::uint32_t state = 12345;
    for (const std::size_t length : {63, 64, 65, 66, 80, 127, 128, 129, 130, 200, 257}) {
        for (int text = 0; text < 20; ++text) {
            std::string t(length, 'a');
            for (char& c : t) {
                state = state * 1103515245u + 12345u;
                // Mostly "a": long runs, so that most blocks hold near misses.
                c = (state >> 16) % 5 == 0 ? 'b' : 'a';
            }
            for (std::size_t from = 0; from <= length + 1; ++from) {
                if (findText(t, n, from) != std::string_view(t).find(n, from))
                    QFAIL(qPrintable(QStringLiteral("text %1 of %2 bytes, from %3")
                                         .arg(QString::fromStdString(t))
                                         .arg(length)
                                         .arg(from)));
            }
            // The needle at the very end.
            t.replace(length - n.size(), n.size(), n);
            for (const std::size_t from :
                 {std::size_t(0), length - n.size(), length - n.size() + 1})
                QCOMPARE(findText(t, n, from), std::string_view(t).find(n, from));
        }
    }
}

// The memchr-led search against std::string_view::find, around its hand-over to the
// block-wise search after a few places that hold the first character alone.
void TestSearches::findSparse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("needle");
    QTest::addColumn<int>("from");

    const QByteArray euro("&euro;");
    QTest::newRow("the needle first") << QByteArray("&euro;7.99<") << euro << 0;
    QTest::newRow("the needle at the very end") << QByteArray("price &euro;") << euro << 0;
    QTest::newRow("cut off by the end") << QByteArray("price &eur") << euro << 0;
    QTest::newRow("no first character at all") << QByteArray("price 7.99") << euro << 0;
    QTest::newRow("a near miss overlapping the needle") << QByteArray("&&euro;") << euro << 0;
    QTest::newRow("four misses, then the needle") << QByteArray("& && &x&euro;") << euro << 0;
    QTest::newRow("many misses, then the needle far behind")
        << QByteArray(40, '&') + QByteArray(100, 'x') + euro << euro << 0;
    QTest::newRow("many misses and no needle") << QByteArray(200, '&') << euro << 0;
    QTest::newRow("from behind the first needle")
        << QByteArray("&euro;1 &amp; &euro;2") << euro << 1;
    QTest::newRow("from right on the needle") << QByteArray("x&euro;") << euro << 1;
    QTest::newRow("from past the end") << QByteArray("&euro;") << euro << 7;
    QTest::newRow("from at the end, empty needle") << QByteArray("&euro;") << QByteArray() << 6;
    QTest::newRow("from past the end, empty needle") << QByteArray("&euro;") << QByteArray() << 7;
    QTest::newRow("a one-character needle") << QByteArray("a<b<c") << QByteArray("<") << 2;
    QTest::newRow("a run then the other letter")
        << QByteArray("aaaaaaab") << QByteArray("aab") << 0;
}

void TestSearches::findSparse()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, needle);
    QFETCH(int, from);
    const std::string_view t = view(text);
    const std::string_view n = view(needle);
    const auto at = static_cast<std::size_t>(from);
    QCOMPARE(vellinor::findSparse(t, n, at), t.find(n, at));
}

QTEST_APPLESS_MAIN(TestSearches)
#include "tst_searches.moc"
