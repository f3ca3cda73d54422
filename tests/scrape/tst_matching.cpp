// The text-matching primitives and page text: what the readers may rely on when they
// cut values out of a page by plain markers.
#include "byte_text.h"
#include "scrape/matching.h"
#include "scrape/page_text.h"

#include <QTest>

#include <climits>
#include <cstdint>
#include <iconv.h>

using namespace vellinor;
using testing::bytes;
using testing::view;

// Checks the functions that cut values out of a page by plain markers, tidy prices, collect
// received bytes and decode Windows-1252. Most slots run a table of inputs and exact expected
// bytes, many of them broken markup, since the readers depend on what happens there as much as on
// good pages. Two slots need no such table of results: the decoder is compared with iconv for
// every byte value, and findText with std::string_view::find over generated texts. Each slot
// builds its own data, so they do not depend on the order in which they run.
class TestMatching : public QObject {
    Q_OBJECT

private slots:
    void findInBetween_data();
    void findInBetween();
    void findInBetweenMisses_data();
    void findInBetweenMisses();
    void findInBetweenKeepsEmptyApartFromMiss();

    void findTags_data();
    void findTags();

    void fixPrice_data();
    void fixPrice();

    void pieceByPiece_data();
    void pieceByPiece();

    void findTextAgreesWithFind_data();
    void findTextAgreesWithFind();

    void decodeWindows1252_data();
    void decodeWindows1252();
    void decodeAgreesWithIconv();
};

void TestMatching::findInBetween_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("open");
    QTest::addColumn<QByteArray>("close");
    // Counts from 1, not 0: start 1 looks at the text from its first byte.
    QTest::addColumn<int>("start");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("text between two one-character markers")
        << QByteArray("a[xy]b") << QByteArray("[") << QByteArray("]") << 1 << QByteArray("xy");
    QTest::newRow("opening marker at the very first position")
        << QByteArray("[xy]") << QByteArray("[") << QByteArray("]") << 1 << QByteArray("xy");
    // An empty result is a hit, and it must stay distinct from the miss text.
    QTest::newRow("closing marker directly behind the opening one gives the empty text")
        << QByteArray("a[]b") << QByteArray("[") << QByteArray("]") << 1 << QByteArray("");
    QTest::newRow("only the first closing marker behind the opening one counts")
        << QByteArray("<b>1</b><b>2</b>") << QByteArray("<b>") << QByteArray("</b>") << 1
        << QByteArray("1");
    // The first opening marker wins and is not replaced by a nearer one, so the text runs from
    // behind it to the closing marker, second opening marker included.
    QTest::newRow("a second opening marker before the closing one stays in the text")
        << QByteArray("[a[b]") << QByteArray("[") << QByteArray("]") << 1 << QByteArray("a[b");
    // Start 2 is the a, so the first bracket is already behind and the search meets the one at
    // position 4, giving b.
    QTest::newRow("start between two opening markers gives the text behind the second")
        << QByteArray("[a][b]") << QByteArray("[") << QByteArray("]") << 2 << QByteArray("b");
    // Start is inclusive: a marker that begins exactly there, at position 4, is still found.
    QTest::newRow("start exactly on the second opening marker")
        << QByteArray("[a][b]") << QByteArray("[") << QByteArray("]") << 4 << QByteArray("b");
    QTest::newRow("closing marker before the opening one is skipped")
        << QByteArray("]x[y]") << QByteArray("[") << QByteArray("]") << 1 << QByteArray("y");
    // The marker takes one of the two blanks, and the other one is the first character of the
    // result.
    QTest::newRow("markers that end or begin with a blank keep it")
        << QByteArray("<input  type=x></label>") << QByteArray("<input ") << QByteArray("</label>")
        << 1 << QByteArray(" type=x>");
    QTest::newRow("blanks, tabs and line breaks stay in the result")
        << QByteArray("[ \t\r\n ]") << QByteArray("[") << QByteArray("]") << 1
        << QByteArray(" \t\r\n ");
    QTest::newRow("raw bytes and UTF-8 between the markers stay as they are")
        << QByteArray("[\x80\x9F\xC3\xA9\xA3]") << QByteArray("[") << QByteArray("]") << 1
        << QByteArray("\x80\x9F\xC3\xA9\xA3");
    QTest::newRow("a zero byte is an ordinary character")
        << QByteArray("[a\0b]", 5) << QByteArray("[") << QByteArray("]") << 1
        << QByteArray("a\0b", 3);
    // The opening marker itself ends with a quote. The search for the closing one must therefore
    // begin behind the whole opening marker, or it would find that quote.
    QTest::newRow("same marker for both ends takes the text up to its next occurrence")
        << QByteArray("value=\"fast.com\" x") << QByteArray("value=\"") << QByteArray("\"") << 1
        << QByteArray("fast.com");
}

void TestMatching::findInBetween()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, open);
    QFETCH(QByteArray, close);
    QFETCH(int, start);
    QFETCH(QByteArray, expected);

    QCOMPARE(bytes(FindInBetween(view(data), view(open), view(close), start)), expected);
}

// A miss is a returned text and not an error, whether a marker is absent, in the wrong order or
// out of reach of the start position.
void TestMatching::findInBetweenMisses_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("open");
    QTest::addColumn<QByteArray>("close");
    QTest::addColumn<int>("start");

    QTest::newRow("opening marker missing")
        << QByteArray("abc]") << QByteArray("[") << QByteArray("]") << 1;
    QTest::newRow("closing marker only before the opening one")
        << QByteArray("]abc[def") << QByteArray("[") << QByteArray("]") << 1;
    // The opening marker is found, but no text is left in which to look for the closing one.
    QTest::newRow("opening marker ends the text")
        << QByteArray("abc[") << QByteArray("[") << QByteArray("]") << 1;
    QTest::newRow("start behind the last opening marker")
        << QByteArray("[a]bc]") << QByteArray("[") << QByteArray("]") << 2;
    // The text has three bytes, so start 4 is the position just behind its last one; it must give
    // a miss and not read on.
    QTest::newRow("start one beyond the end of the text")
        << QByteArray("[a]") << QByteArray("[") << QByteArray("]") << 4;
    // Turning the largest int into a position must neither wrap round nor reach outside the text.
    QTest::newRow("start far beyond the end of the text")
        << QByteArray("[a]") << QByteArray("[") << QByteArray("]") << INT32_MAX;
    QTest::newRow("empty text") << QByteArray() << QByteArray("[") << QByteArray("]") << 1;
    // ab takes the second and third bytes. Only the final a is left behind it, so the ba that
    // shares the b does not count.
    QTest::newRow("closing marker only overlapping the opening one")
        << QByteArray("xaba") << QByteArray("ab") << QByteArray("ba") << 1;
    QTest::newRow("opening marker written in upper case")
        << QByteArray("<LABEL x>a</label>") << QByteArray("<label ") << QByteArray("</label>") << 1;
    QTest::newRow("closing marker written in upper case")
        << QByteArray("<label x>a</LABEL>") << QByteArray("<label ") << QByteArray("</label>") << 1;
    // The blank is part of the marker, so a tag closed right after its name does not match.
    QTest::newRow("opening marker without its trailing blank")
        << QByteArray("<input>a</label>") << QByteArray("<input ") << QByteArray("</label>") << 1;
    // Readers may pass one result on as the data of the next search. The miss text holds none of
    // the markers in these last rows, so a miss stays a miss along the chain.
    QTest::newRow("the miss text itself with the row markers")
        << QByteArray("Not found") << QByteArray("<input ") << QByteArray("</label>") << 1;
    QTest::newRow("the miss text itself with the price markers")
        << QByteArray("Not found") << QByteArray("$") << QByteArray("<") << 1;
    QTest::newRow("the miss text itself with the domain markers")
        << QByteArray("Not found") << QByteArray("value=\"") << QByteArray("\"") << 1;
}

void TestMatching::findInBetweenMisses()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, open);
    QFETCH(QByteArray, close);
    QFETCH(int, start);

    QCOMPARE(bytes(FindInBetween(view(data), view(open), view(close), start)),
             QByteArray("Not found"));
}

void TestMatching::findInBetweenKeepsEmptyApartFromMiss()
{
    // Readers tell "nothing between the markers" from "markers missing" by the text alone
    // (a miss reads "Not found": the table above).
    const std::string_view empty = FindInBetween("a[]b", "[", "]", 1);
    QVERIFY(empty.empty());
    // Both results are plain texts, so comparing with kNotFound is the way to tell a miss; testing
    // for emptiness would mix it up with a real, empty value.
    QVERIFY(empty != kNotFound);
}

void TestMatching::findTags_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("last");
    QTest::addColumn<QByteArrayList>("expected");

    // The blank belongs to the marker: it lets the attributes follow and keeps a bare label tag
    // from matching.
    const QByteArray label("<label ");
    const QByteArray labelEnd("</label>");

    // The opening tag runs from the first marker to the next >, and the element's text from there
    // to the closing tag, so the attribute does not show up in the result.
    QTest::newRow("two label elements in page order")
        << QByteArray("x<label for=\"a\">one</label>y<label for=\"b\">two</label>z") << label
        << labelEnd << QByteArrayList{"one", "two"};
    QTest::newRow("closing tag directly behind the opening tag gives an empty text")
        << QByteArray("<label a></label>") << label << labelEnd << QByteArrayList{""};
    QTest::newRow("equal element texts are all kept")
        << QByteArray("<label a>same</label><label b>same</label>") << label << labelEnd
        << QByteArrayList{"same", "same"};
    // The markup inside is returned as it is, so a caller can search the same text again with the
    // B or span markers.
    QTest::newRow("inner B markup stays in the label text")
        << QByteArray("<label a>fast<B class=\"x\">.de</B> <span c>9</span></label>") << label
        << labelEnd << QByteArrayList{"fast<B class=\"x\">.de</B> <span c>9</span>"};
    // The inner opening tag is just text here. Behind the first closing tag there is no further
    // opening tag, so the word out is lost.
    QTest::newRow("nested labels are not paired: the first closing tag ends the element")
        << QByteArray("<label a><label b>in</label>out</label>") << label << labelEnd
        << QByteArrayList{"<label b>in"};
    // Attributes are not parsed: the tag ends at the first >, here the one between a and b, and
    // the rest of the attribute spills into the text.
    QTest::newRow("a > inside a quoted attribute closes the opening tag")
        << QByteArray("<label title=\"a>b\">text</label>") << label << labelEnd
        << QByteArrayList{"b\">text"};
    // The first > behind the opening marker belongs to the closing tag in the title, so the text
    // starts at the quote after it and runs to the real closing tag.
    QTest::newRow("a closing tag inside an attribute lends its > to the opening tag")
        << QByteArray("<label title=\"</label>\">x</label>") << label << labelEnd
        << QByteArrayList{"\">x"};
    // After the first closing tag the scan is already past label b, so that label gives no element
    // of its own; three is skipped and the scan picks up again at label c.
    QTest::newRow("the scan goes on behind the closing tag, not behind the opening tag")
        << QByteArray("<label a>one <label b>two</label>three</label><label c>four</label>")
        << label << labelEnd << QByteArrayList{"one <label b>two", "four"};
    // A page cut off in mid-tag costs the unfinished element only: what was collected before it is
    // still returned.
    QTest::newRow("an opening tag without > ends the scan, earlier elements stay")
        << QByteArray("<label a>one</label><label b") << label << labelEnd << QByteArrayList{"one"};
    QTest::newRow("an opening tag without closing tag ends the scan, earlier elements stay")
        << QByteArray("<label a>one</label><label b>two") << label << labelEnd
        << QByteArrayList{"one"};
    QTest::newRow("no element at all")
        << QByteArray("plain text") << label << labelEnd << QByteArrayList{};
    QTest::newRow("empty text") << QByteArray() << label << labelEnd << QByteArrayList{};
    QTest::newRow("the miss text itself")
        << QByteArray("Not found") << label << labelEnd << QByteArrayList{};
    QTest::newRow("label tags in upper case are not found")
        << QByteArray("<LABEL a>one</LABEL>") << label << labelEnd << QByteArrayList{};
    QTest::newRow("closing tag in upper case is not found")
        << QByteArray("<label a>one</LABEL>") << label << labelEnd << QByteArrayList{};
    QTest::newRow("an opening tag without the blank after its name is no element")
        << QByteArray("<label>one</label>") << label << labelEnd << QByteArrayList{};
    QTest::newRow("capital B elements")
        << QByteArray("x<B a>.de</B><B b>.fr</B>") << QByteArray("<B ") << QByteArray("</B>")
        << QByteArrayList{".de", ".fr"};
    QTest::newRow("B markers in lower case find no capital B elements")
        << QByteArray("<B a>.de</B>") << QByteArray("<b ") << QByteArray("</b>")
        << QByteArrayList{};
    QTest::newRow("span elements")
        << QByteArray("<span class=\"p\">&euro;7</span>-<span q>8</span>") << QByteArray("<span ")
        << QByteArray("</span>") << QByteArrayList{"&euro;7", "8"};
    QTest::newRow("raw bytes and UTF-8 inside an element stay as they are")
        << QByteArray("<label a>\x80\x81\x9F caf\xC3\xA9</label>") << label << labelEnd
        << QByteArrayList{"\x80\x81\x9F caf\xC3\xA9"};
    // An empty marker matches at once, so each element is empty and the scan resumes right behind
    // the >. It must still move forward and reach the second label, which makes two results.
    QTest::newRow("an empty closing tag stands right behind the opening one")
        << QByteArray("<label a>one<label b>two") << label << QByteArray()
        << QByteArrayList{"", ""};
    QTest::newRow("elements back to back, closing tags right behind their text")
        << QByteArray("<label >a</label><label >b</label><label >c</label>") << label << labelEnd
        << QByteArrayList{"a", "b", "c"};
}

void TestMatching::findTags()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, last);
    QFETCH(QByteArrayList, expected);

    // The middle marker, which ends the opening tag, is the same > for every row and so is not a
    // column.
    QCOMPARE(testing::byteList(FindTagsBetweenHTMLTags(view(data), view(first), ">", view(last))),
             expected);
}

void TestMatching::fixPrice_data()
{
    QTest::addColumn<QByteArray>("price");
    QTest::addColumn<QByteArray>("expected");

    // The result is a single Windows-1252 byte, not UTF-8. The expected literals are split after
    // the escape because the digits behind it would otherwise be read as part of it.
    QTest::newRow("euro entity becomes the euro byte") << QByteArray("&euro;7.99")
                                                       << QByteArray("\x80"
                                                                     "7.99");
    QTest::newRow("pound entity becomes the pound byte") << QByteArray("&pound;5.49")
                                                         << QByteArray("\xA3"
                                                                       "5.49");
    QTest::newRow("Australian dollar prefix becomes a dollar sign")
        << QByteArray("A$12.00") << QByteArray("$12.00");
    QTest::newRow("Canadian dollar prefix becomes a dollar sign")
        << QByteArray("C$11.00") << QByteArray("$11.00");
    // The order of the replacements shows here: A$ is handled first and turns CA$9 into C$9, and
    // the later step for C$ makes that $9.
    QTest::newRow("letter C in front of A$ ends as a single dollar sign")
        << QByteArray("CA$9") << QByteArray("$9");
    // The mirror case: when A$ is handled there is none in AC$9. The later C$ step creates one,
    // which stays. Swapping the two steps would change both rows.
    QTest::newRow("letter A in front of C$ ends as A$") << QByteArray("AC$9") << QByteArray("A$9");
    // Within one step the scan goes on behind what it replaced: the second A and the $ become $,
    // and the A$ this forms with the first A is left alone.
    QTest::newRow("A in front of A$ is not looked at again")
        << QByteArray("AA$9") << QByteArray("A$9");
    // The match starts at the second &, so the first one and the trailing euro; remain on either
    // side of the new byte.
    QTest::newRow("what a replacement leaves is not looked at again") << QByteArray("&&euro;euro;")
                                                                      << QByteArray("&\x80"
                                                                                    "euro;");
    QTest::newRow("every occurrence is replaced") << QByteArray("&euro;1 &pound;2 A$3 C$4 &euro;5")
                                                  << QByteArray("\x80"
                                                                "1 \xA3"
                                                                "2 $3 $4 \x80"
                                                                "5");
    QTest::newRow("entities in upper case stay")
        << QByteArray("&EURO;1 &Pound;2") << QByteArray("&EURO;1 &Pound;2");
    QTest::newRow("lower-case prefixes stay") << QByteArray("a$1 c$2") << QByteArray("a$1 c$2");
    QTest::newRow("other entities stay")
        << QByteArray("&nbsp;&yen;&amp;1") << QByteArray("&nbsp;&yen;&amp;1");
    // Only an A or C directly in front of the $ counts; S, Z and R do not, so these prices keep
    // their prefix.
    QTest::newRow("other currency prefixes stay")
        << QByteArray("US$1 NZ$2 R$3") << QByteArray("US$1 NZ$2 R$3");
    QTest::newRow("a whole result line") << QByteArray("fastcars.de - &euro;7.99")
                                         << QByteArray("fastcars.de - \x80"
                                                       "7.99");
    QTest::newRow("text without currency marks comes back unchanged")
        << QByteArray("12.99 / year") << QByteArray("12.99 / year");
    QTest::newRow("raw bytes already in the text stay")
        << QByteArray("\x80\x9F\xC3\xA9 C$1") << QByteArray("\x80\x9F\xC3\xA9 $1");
    QTest::newRow("empty text") << QByteArray() << QByteArray();
    // The miss text must survive unchanged, or a reader could no longer recognise it after tidying
    // the price.
    QTest::newRow("the miss text") << QByteArray("Not found") << QByteArray("Not found");
}

void TestMatching::fixPrice()
{
    QFETCH(QByteArray, price);
    QFETCH(QByteArray, expected);

    QCOMPARE(bytes(FixPrice(view(price))), expected);
}

void TestMatching::pieceByPiece_data()
{
    QTest::addColumn<int>("pieceSize");

    QTest::newRow("one byte at a time") << 1;
    QTest::newRow("three bytes at a time, splitting multi-byte sequences") << 3;
    QTest::newRow("the whole page in one piece") << 4096;
}

void TestMatching::pieceByPiece()
{
    QFETCH(int, pieceSize);
    // Mixes Windows-1252 bytes, a UTF-8 pair, a zero byte and a line break, none of which may be
    // changed or dropped while the page is put together.
    static const char raw[] = "<label a>\x80"
                              "7 caf\xC3\xA9\0\xA3</label>\r\n";
    // The size is taken from the array because the page holds a zero byte, where a length found by
    // scanning would stop. The 1 taken off is the terminator the compiler adds.
    const QByteArray page(raw, sizeof raw - 1);

    // The pieces are appended to this one string, so it must start empty and be the same for every
    // call. The page has 29 bytes: in threes that makes nine full pieces and a last one of two,
    // which mid() cuts short by itself.
    std::string text;
    for (qsizetype at = 0; at < page.size(); at += pieceSize)
        ByteArrayToText(text, view(page.mid(at, pieceSize)));

    QCOMPARE(bytes(text), page);
}

void TestMatching::decodeWindows1252_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain ASCII") << QByteArray("fastcars.com - $9.99")
                                 << QStringLiteral("fastcars.com - $9.99");
    // Both sides need the explicit length 3, since input and expected text would otherwise end at
    // the zero.
    QTest::newRow("zero byte kept") << QByteArray("a\0b", 3) << QString::fromUtf16(u"a\u0000b", 3);
    QTest::newRow("euro byte") << QByteArray("\x80"
                                             "7.99")
                               << QString::fromUtf16(u"\u20AC7.99");
    QTest::newRow("pound byte") << QByteArray("\xA3"
                                              "5")
                                << QString::fromUtf16(u"\u00A35");
    // The decoder does not guess at the encoding: C3 and A9 are each read as a Windows-1252
    // character, giving Ã and ©.
    QTest::newRow("UTF-8 bytes become two characters")
        << QByteArray("caf\xC3\xA9") << QString::fromUtf16(u"caf\u00C3\u00A9");
    // Seven plain bytes come first, so the euro byte is at index 7, the last place in a block of
    // eight.
    QTest::newRow("euro byte last of the first eight") << QByteArray("fastcar\x80"
                                                                     "9")
                                                       << QString::fromUtf16(u"fastcar\u20AC9");
    // One place further on, at index 8, the euro byte is the first that a block of eight plain
    // bytes does not cover.
    QTest::newRow("euro byte first behind eight plain ones")
        << QByteArray("fastcars\x80"
                      "99")
        << QString::fromUtf16(u"fastcars\u20AC99");
    // Fourteen bytes: the first eight are 0 to 7 and the last eight are 6 to 13, so 6 and 7 lie in
    // both. They must not be written twice, and the pound byte at index 10 must not be missed.
    QTest::newRow("pound byte amid the last eight, some of them looked at twice")
        << QByteArray("fastcars20\xA3"
                      "9.9")
        << QString::fromUtf16(u"fastcars20\u00A39.9");
    // Twenty-two plain bytes come first, which leaves the euro byte as the very last one, where a
    // loop that stops early would lose it.
    QTest::newRow("euro byte behind sixteen and seven plain ones")
        << QByteArray("fastcars2009.com - 10.\x80")
        << QString::fromUtf16(u"fastcars2009.com - 10.\u20AC");
    QTest::newRow("undefined bytes become the code points of the same value")
        << QByteArray("\x81\x8D\x8F\x90\x9D")
        << QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D");
}

void TestMatching::decodeWindows1252()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);

    // The decoder returns UTF-8, so its result is turned into a QString before it is compared with
    // the expected characters.
    QCOMPARE(QString::fromUtf8(bytes(vellinor::decodeWindows1252(view(text)))), expected);
}

// Every byte against the C library's own Windows-1252 converter, not a copy of the
// table: a byte it calls invalid is one the code page leaves undefined, which stands for
// the code point of the same value.
void TestMatching::decodeAgreesWithIconv()
{
    // The target encoding comes first and the source second.
    iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
    // iconv_open reports failure as -1 cast to its handle type, not as null. Without a converter
    // there is nothing to compare with, so the slot is skipped and does not fail.
    if (cd == reinterpret_cast<iconv_t>(-1))
        QSKIP("the C library has no Windows-1252 converter");
    int undefined = 0;
    for (int value = 0; value < 256; ++value) {
        char in[1] = {static_cast<char>(value)};
        // Eight bytes are ample, as one character takes at most four in UTF-8.
        char out[8] = {};
        // iconv moves both pointers and lowers both counts as it works, so they are set afresh for
        // each byte.
        char* inPtr = in;
        char* outPtr = out;
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof out;
        // A call without input puts the converter back into its initial state, so that a byte it
        // refused cannot affect the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        QString expected;
        // The return value -1, cast to size_t, marks an error; for a single input byte of this
        // code page that means the byte has no character assigned.
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
            ++undefined;
            expected = QChar(value);
        } else {
            // The distance the output pointer has moved is the number of bytes written. Passing it
            // as the length keeps byte 0 as a text of one character, where a scan for the
            // terminator would give an empty one.
            expected = QString::fromUtf8(out, static_cast<qsizetype>(outPtr - out));
        }
        const std::string byte(1, static_cast<char>(value));
        QVERIFY2(QString::fromUtf8(bytes(vellinor::decodeWindows1252(byte))) == expected,
                 qPrintable(QStringLiteral("byte 0x%1").arg(value, 2, 16, QLatin1Char('0'))));
        // Inside a text that is not plain ASCII too, where the decoder takes another path.
        const std::string framed = "\xE9" + byte + std::string(40, 'a') + byte;
        // The framed text has 43 bytes: the é, the byte under test, forty letters and the same
        // byte again. It is therefore tried both near the start and at the very end, with a long
        // plain run between.
        QCOMPARE(QString::fromUtf8(bytes(vellinor::decodeWindows1252(framed))),
                 QStringLiteral("\u00E9") + expected + QString(40, u'a') + expected);
    }
    iconv_close(cd);
    // Guards the comparison itself: a converter that refused more or fewer bytes would have
    // supplied expected values that do not fit the code page.
    QCOMPARE(undefined, 5); // 0x81, 0x8D, 0x8F, 0x90 and 0x9D
}

// The block-wise search against std::string_view::find: needles of one to forty bytes,
// texts and start positions around the sixteen- and thirty-two-byte blocks, the needle
// at every place, partly there, or cut off by the text's end.
void TestMatching::findTextAgreesWithFind_data()
{
    QTest::addColumn<int>("needleLength");
    for (const int n : {1, 2, 3, 7, 8, 15, 16, 17, 31, 32, 33, 40})
        QTest::addRow("needle of %d bytes", n) << n;
}

void TestMatching::findTextAgreesWithFind()
{
    QFETCH(int, needleLength);
    // The alphabet repeats after 26 letters, and from three bytes on the last letter is set to the
    // first: a length of 3 gives aba, while 1 and 2 stay a and ab.
    std::string needle;
    for (int i = 0; i < needleLength; ++i)
        needle.push_back(static_cast<char>('a' + i % 26));
    if (needleLength > 2)
        needle.back() = needle.front(); // first and last alike: more near misses
    for (const std::size_t length : {0, 1, 15, 16, 17, 31, 32, 33, 47, 48, 49, 64, 65, 100}) {
        // Runs up to and including length, so the last round holds no byte of the needle at all,
        // and the rounds shortly before it only its beginning.
        for (std::size_t at = 0; at <= length; ++at) {
            // A filler of the needle's first character, the needle (or its part that
            // fits) at `at`, and a near miss with the last byte changed ahead of it.
            std::string text(length, needle.front());
            for (std::size_t i = 0; i < needle.size() && at + i < length; ++i)
                text[at + i] = needle[i];
            // The near miss fits only when a whole needle has room ahead. With aba at 5 it fills 2
            // to 4 as abZ, directly against the real one at 5 to 7, so a search that trusts the
            // first bytes alone would stop too early.
            if (at >= needle.size()) {
                std::string miss = needle;
                miss.back() = 'Z';
                text.replace(at - needle.size(), needle.size(), miss);
            }
            // The last value lies beyond the text, where find returns npos and findText must do
            // the same. For small values of at some positions repeat, which does no harm.
            for (const std::size_t from :
                 {std::size_t(0), std::size_t(1), at, at + 1, length, length + 1}) {
                const std::string_view t(text);
                // The expected place comes from find and not from at, because the filler can match
                // earlier: a needle of one byte is found almost anywhere. A cut-off needle gives
                // npos on both sides.
                if (findText(t, needle, from) != t.find(needle, from))
                    QFAIL(qPrintable(QStringLiteral("text of %1 bytes, needle at %2, from %3")
                                         .arg(length)
                                         .arg(at)
                                         .arg(from)));
            }
        }
    }
}

// Gives this class a main of its own, so each of the two test sources has to be built as a
// separate program.
QTEST_APPLESS_MAIN(TestMatching)
#include "tst_matching.moc"
