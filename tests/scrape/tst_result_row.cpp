// Result rows made where the page is read: each case a row or label as the storefront
// writes it, read by the readers, giving the caption (unchanged) and the row's parts.
#include "scrape/readers.h"
#include "scrape/result_row.h"

#include <QTest>

using namespace vellinor;

namespace {

// The value text goes raw inside the input tag, so a caller can pass a different attribute
// instead; with name="d" the box has no value at all, and the expected caption then begins with
// "Not found". The "Select all" link stands in a table row of its own, and the test wants exactly
// one child, so that row must not be counted as a result.
QByteArray commonRow(const QByteArray& value, const QByteArray& label)
{
    return "<table><tr><td><a href=\"javascript: checkHortDomains()\">Select all</a></td></tr>"
           "<tr><td><input type=\"checkbox\" " +
           value + "><label for=\"c0\">" + label + "</label></td></tr></table>";
}

// Takes the whole label element as markup, not just its text. An empty argument leaves only the
// link and the hidden field, which is how the page with no results is made.
QByteArray internationalLabel(const QByteArray& label)
{
    return "<a class=\"subText\" href=\"javascript: checkaltsDomains();\">Select all</a>" + label +
           "<input type=\"hidden\" name=\"checkaltsStatus\" value=\"0\">";
}

QByteArray premiumLabel(const QByteArray& label)
{
    return "<a class=\"subText\" href=\"javascript: checkpremBDomains();\">Select all</a>" + label +
           "<input type=\"hidden\" name=\"checkpremBStatus\" value=\"0\">";
}

// Here the hidden field comes before the label and the link after it, the reverse of the
// international and premium blocks.
QByteArray suggestionLabel(const QByteArray& label)
{
    return "<input type=\"hidden\" name=\"checkOingoStatus\" value=\"1\">" + label +
           "<a href=\"javascript: checkOingoDomains()\">Select all</a>";
}

// Copies nothing, so the byte array must outlive the view and stay unchanged while it is used. The
// cast is needed because the size is signed and braces refuse a narrowing conversion.
std::string_view view(const QByteArray& bytes)
{
    return {bytes.constData(), std::size_t(bytes.size())};
}

} // namespace

// Lets RowTree travel as a test data column. The macro specialises a Qt template, so it stands at
// global scope, outside the unnamed namespace, with the type's full name.
Q_DECLARE_METATYPE(vellinor::RowTree)

class ResultRowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs slots by name: the one ending in _data runs first and fills the table, then
    // its partner is called once for each row. Renaming one without the other breaks the pair.
    void rowOfAPage_data();
    void rowOfAPage();
    void domainTexts_data();
    void domainTexts();
};

void ResultRowTest::rowOfAPage_data()
{
    // Each row must stream its values in the order of these columns and with exactly these types.
    // A bare string literal would be stored as a QString, hence the QByteArray around each one.
    QTest::addColumn<RowTree>("tree");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("asked");
    QTest::addColumn<QByteArray>("caption"); // Windows-1252, as the tree holds it
    QTest::addColumn<QByteArray>("domain");  // UTF-8
    QTest::addColumn<QByteArray>("price");
    QTest::addColumn<QByteArray>("currency");
    QTest::addColumn<bool>("taken");

    // Splits the domain over plain and bold text, so the reader has to join the pieces:
    // "fastcars", ".com" and "$12" give the caption "fastcars.com - $12".
    const auto intl = [](const QByteArray& head, const QByteArray& bold, const QByteArray& price) {
        return internationalLabel("<label for=\"i0\">" + head + "<B class=\"b\">" + bold +
                                  "</B><span class=\"p\">" + price + "</span></label>");
    };
    const RowTree I = RowTree::International;
    const RowTree C = RowTree::Common;

    // The caption keeps the comma while the price loses it: "$4,799.00" becomes "4799.00".
    QTest::newRow("price with a thousands separator")
        << I << intl("fastcars", ".com", "$4,799.00") << QByteArray("USD")
        << QByteArray("fastcars.com - $4,799.00") << QByteArray("fastcars.com")
        << QByteArray("4799.00") << QByteArray("USD") << false;
    QTest::newRow("millions") << I << intl("fastcars", ".net", "$1,234,567.50") << QByteArray("USD")
                              << QByteArray("fastcars.net - $1,234,567.50")
                              << QByteArray("fastcars.net") << QByteArray("1234567.50")
                              << QByteArray("USD") << false;
    // Exactly three digits must follow a comma. When the amount is refused, price and currency are
    // both empty, but the domain is still read and the caption keeps the text as it was.
    QTest::newRow("a group of four after a comma is no price")
        << I << intl("fastcars", ".com", "$1,2345.00") << QByteArray("USD")
        << QByteArray("fastcars.com - $1,2345.00") << QByteArray("fastcars.com") << QByteArray()
        << QByteArray() << false;
    QTest::newRow("misplaced comma")
        << I << intl("fastcars", ".com", "$47,99.00") << QByteArray("USD")
        << QByteArray("fastcars.com - $47,99.00") << QByteArray("fastcars.com") << QByteArray()
        << QByteArray() << false;
    // The lone full stop is dropped, so "$9." gives "9", and no decimals are added.
    QTest::newRow("a full stop without digits behind it: the whole amount")
        << I << intl("fastcars", ".com", "$9.") << QByteArray("USD")
        << QByteArray("fastcars.com - $9.") << QByteArray("fastcars.com") << QByteArray("9")
        << QByteArray("USD") << false;
    // The amount must fill the whole price text; "12.99" is not picked out of "$12.99 a year".
    QTest::newRow("words after the amount")
        << I << intl("fastcars", ".com", "$12.99 a year") << QByteArray("USD")
        << QByteArray("fastcars.com - $12.99 a year") << QByteArray("fastcars.com") << QByteArray()
        << QByteArray() << false;
    QTest::newRow("whole amount") << I << intl("fastcars", ".com", "$12") << QByteArray("USD")
                                  << QByteArray("fastcars.com - $12") << QByteArray("fastcars.com")
                                  << QByteArray("12") << QByteArray("USD") << false;
    // The text survives in the caption, equals sign included, but never reaches the price.
    QTest::newRow("formula in place of the price")
        << I << intl("fastcars", ".com", "=HYPERLINK(\"x\")") << QByteArray("USD")
        << QByteArray("fastcars.com - =HYPERLINK(\"x\")") << QByteArray("fastcars.com")
        << QByteArray() << QByteArray() << false;
    // With no price span, the reader writes "Not found" after the domain in the caption, and the
    // row must turn that into an empty price and currency.
    QTest::newRow("price the page left out")
        << I << internationalLabel("<label for=\"i0\">fastcars.com</label>") << QByteArray("USD")
        << QByteArray("fastcars.com - Not found") << QByteArray("fastcars.com") << QByteArray()
        << QByteArray() << false;

    // Every sign with every currency asked.
    const struct {
        // As written in the page, so it may be an entity.
        const char* sign;
        const char* shown; // the sign as the caption holds it
        const char* name;
    } signs[] = {{"$", "$", "dollar"},
                 {"C$", "$", "Canadian dollar"},
                 {"A$", "$", "Australian dollar"},
                 {"&euro;", "\x80", "euro"},
                 {"&pound;", "\xA3", "pound"},
                 {"", "", "no sign"}};
    // Six signs by five currencies make thirty rows. The price is "9.49" in each; only the
    // caption's sign and the currency vary.
    for (const auto& sign : signs) {
        for (const char* asked : {"USD", "CAD", "AUD", "EUR", "GBP"}) {
            const QByteArray code(asked);
            const QByteArray s(sign.sign);
            // The euro and pound signs settle the currency whatever was asked. The dollar forms
            // and a missing sign take the asked currency if it is a dollar one, so "C$9.49" asked
            // in USD expects USD; asked in EUR or GBP, the currency stays empty rather than being
            // given wrongly.
            const QByteArray currency = s == "&euro;"                    ? QByteArray("EUR")
                                        : s == "&pound;"                 ? QByteArray("GBP")
                                        : code == "EUR" || code == "GBP" ? QByteArray()
                                                                         : code;
            QTest::addRow("%s price asked in %s", sign.name, asked)
                << I << intl("fastcars", ".de", s + "9.49") << code
                << QByteArray("fastcars.de - ") + sign.shown + "9.49" << QByteArray("fastcars.de")
                << QByteArray("9.49") << currency << false;
        }
    }
    // The sign is the raw byte here, not an entity, and it outranks the USD asked. The literal is
    // split because a hex escape takes in every hex digit after it: joined, it would read as
    // \x805.
    QTest::newRow("the code page's own euro byte")
        << I
        << intl("fastcars", ".de",
                "\x80"
                "5")
        << QByteArray("USD")
        << QByteArray("fastcars.de - \x80"
                      "5")
        << QByteArray("fastcars.de") << QByteArray("5") << QByteArray("EUR") << false;

    // Common captions drop the sign, so EUR cannot be worked out from "9.99". The row is built
    // without being given the asked currency either, so the tree itself has to carry what the page
    // said.
    QTest::newRow("common row in euros shows no sign but is in euros")
        << C << commonRow("value=\"fastcars.de\"", "<b>&euro;9.99</b>") << QByteArray("USD")
        << QByteArray("fastcars.de - 9.99") << QByteArray("fastcars.de") << QByteArray("9.99")
        << QByteArray("EUR") << false;
    QTest::newRow("common row in pounds")
        << C << commonRow("value=\"fastcars.uk\"", "<b>&pound;7.99</b>") << QByteArray("GBP")
        << QByteArray("fastcars.uk - 7.99") << QByteArray("fastcars.uk") << QByteArray("7.99")
        << QByteArray("GBP") << false;
    QTest::newRow("common row in Canadian dollars")
        << C << commonRow("value=\"fastcars.ca\"", "<b>C$13.99</b>") << QByteArray("CAD")
        << QByteArray("fastcars.ca - 13.99") << QByteArray("fastcars.ca") << QByteArray("13.99")
        << QByteArray("CAD") << false;
    // A back-order caption has its own shape, with no blank before the hyphen and the price after
    // "?:", so the domain and price must be cut out differently from those of other rows.
    QTest::newRow("back-order") << C
                                << commonRow("value=\"fastcars.com\"",
                                             "<i>backorder</i> <b>$69.00</b>")
                                << QByteArray("USD")
                                << QByteArray("fastcars.com- Already taken backorder ?: 69.00")
                                << QByteArray("fastcars.com") << QByteArray("69.00")
                                << QByteArray("USD") << true;
    // The bare word in the label is enough to mark the row as taken, even with no price beside it.
    QTest::newRow("back-order without a price")
        << C << commonRow("value=\"fastcars.net\"", "backorder") << QByteArray("USD")
        << QByteArray("fastcars.net- Already taken backorder ?: Not found")
        << QByteArray("fastcars.net") << QByteArray() << QByteArray() << true;

    // Texts that are no domain name.
    QTest::newRow("Not found in the domain's place")
        << C << commonRow("name=\"d\"", "<b>$1.00</b>") << QByteArray("USD")
        << QByteArray("Not found - 1.00") << QByteArray() << QByteArray() << QByteArray() << false;
    // From here to the storefront's fallback, a domain that is refused takes price and currency
    // with it: the caption shows 1.00, yet all three fields are empty.
    QTest::newRow("markup in the domain")
        << C << commonRow("value=\"<b>zorb</b>latt.org\"", "<b>$1.00</b>") << QByteArray("USD")
        << QByteArray("<b>zorb</b>latt.org - 1.00") << QByteArray() << QByteArray() << QByteArray()
        << false;
    // International captions keep the entity as text, which spoils the domain. The premium and
    // suggestion rows further down drop it and so yield a usable name.
    QTest::newRow("an entity in the domain")
        << I << intl("zorb&nbsp;latt", ".co.uk", "$1.00") << QByteArray("USD")
        << QByteArray("zorb&nbsp;latt.co.uk - $1.00") << QByteArray() << QByteArray()
        << QByteArray() << false;
    // The domain is refused, not trimmed, and the caption keeps the tab and line ends.
    QTest::newRow("control characters around the domain")
        << C << commonRow("value=\"\tzorb-cars.com\r\n\"", "<b>$1.00</b>") << QByteArray("USD")
        << QByteArray("\tzorb-cars.com\r\n - 1.00") << QByteArray() << QByteArray() << QByteArray()
        << false;
    QTest::newRow("a blank before the domain")
        << C << commonRow("value=\" fast.com\"", "<b>$1.00</b>") << QByteArray("USD")
        << QByteArray(" fast.com - 1.00") << QByteArray() << QByteArray() << QByteArray() << false;
    // "1.00" has the shape of two labels, but the last one is all digits.
    QTest::newRow("a number is no domain")
        << I << intl("1", ".00", "$1") << QByteArray("USD") << QByteArray("1.00 - $1")
        << QByteArray() << QByteArray() << QByteArray() << false;
    // An empty result block still gives one child, holding this sentence, so the count check in
    // the test holds here too.
    QTest::newRow("the storefront's fallback")
        << I << internationalLabel("") << QByteArray("USD")
        << QByteArray("No available domains found") << QByteArray() << QByteArray() << QByteArray()
        << false;

    // The one byte E9 of the page stays as it is in the caption and becomes the two bytes C3 A9 in
    // the domain.
    QTest::newRow("Unicode domain")
        << I << intl("caf\xE9", ".fr", "&euro;5") << QByteArray("EUR")
        << QByteArray("caf\xE9.fr - \x80"
                      "5")
        << QByteArray("caf\xC3\xA9.fr") << QByteArray("5") << QByteArray("EUR") << false;
    QTest::newRow("premium name with a spacing entity")
        << RowTree::Premium
        << premiumLabel("<label for=\"p0\">fast&nbsp;cars.tv<span class=\"p\">$1,899.00</span>"
                        "</label>")
        << QByteArray("USD") << QByteArray("fastcars.tv - $1,899.00") << QByteArray("fastcars.tv")
        << QByteArray("1899.00") << QByteArray("USD") << false;
    // A suggestion's caption is the name alone, so price and currency stay empty.
    QTest::newRow("suggestion") << RowTree::Smart
                                << suggestionLabel("<label for=\"s0\">my&nbsp;fastcars.com</label>")
                                << QByteArray("USD") << QByteArray("myfastcars.com")
                                << QByteArray("myfastcars.com") << QByteArray() << QByteArray()
                                << false;
}

// Runs the page through both stages: a reader turns it into a tree of captions, then the tree
// makes the row from the child's index and the kind of tree.
void ResultRowTest::rowOfAPage()
{
    QFETCH(RowTree, tree);
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, asked);
    QFETCH(QByteArray, caption);
    const std::string code = asked.toStdString();
    ResultTree read;
    // Suggestions have a reader of their own, which takes no currency; the other three kinds come
    // out of a single call, and the one under test is picked from its result.
    if (tree == RowTree::Smart) {
        read = readSuggestionPage(view(page));
    } else {
        const MainPageTrees trees = readMainPage(view(page), kKeepAll, code);
        read = tree == RowTree::Common          ? trees.common
               : tree == RowTree::International ? trees.international
                                                : trees.premium;
    }
    // QCOMPARE leaves the function when it fails, so this check must come before child 0 is
    // touched.
    QCOMPARE(read.children.size(), std::size_t(1));
    QCOMPARE(QByteArray::fromStdString(read.children[0]), caption);
    // The tree's caption is in Windows-1252 but the row's domain is in UTF-8. The prefix check at
    // the end can only hold for "café.fr" if the row's own caption is in UTF-8 as well. An empty
    // domain passes that check trivially.
    const ResultRow row = read.row(0, tree);
    QCOMPARE(row.tree, tree);
    QCOMPARE(row.origin, RowOrigin::Storefront);
    // QTEST compares with the named column of the current data row, so these columns need no
    // QFETCH.
    QTEST(QByteArray::fromStdString(row.domain), "domain");
    QTEST(QByteArray::fromStdString(row.price), "price");
    QTEST(QByteArray::fromStdString(row.currency), "currency");
    QTEST(row.taken, "taken");
    // The domain always begins the caption as shown.
    QVERIFY(row.caption.starts_with(row.domain));
}

void ResultRowTest::domainTexts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("domain");
    QTest::newRow("two labels") << QByteArray("fastcars.com") << true;
    QTest::newRow("second-level") << QByteArray("fast-cars.co.uk") << true;
    // The text is in the code page, one byte a letter. The literal is split because "b" and "e"
    // are hex digits and would be taken into the escape.
    QTest::newRow("Latin letters of the code page") << QByteArray("\xFC"
                                                                  "ber.de")
                                                    << true;
    QTest::newRow("one label") << QByteArray("fastcars") << false;
    QTest::newRow("empty label") << QByteArray("fast..com") << false;
    QTest::newRow("leading hyphen") << QByteArray("-fast.com") << false;
    QTest::newRow("trailing hyphen") << QByteArray("fast-.com") << false;
    // A label may have at most 63 bytes; this row and the next stand on either side of that limit.
    QTest::newRow("label of 64") << QByteArray(64, 'a') + ".com" << false;
    QTest::newRow("label of 63") << QByteArray(63, 'a') + ".com" << true;
    QTest::newRow("all-digit extension") << QByteArray("fast.99") << false;
    // In Windows-1252 the byte D7 lies among the accented letters, so a plain range check from C0
    // to FF would wrongly accept it.
    QTest::newRow("a multiplication sign") << QByteArray("a\xD7"
                                                         "b.com")
                                           << false;
    QTest::newRow("a non-breaking space") << QByteArray("a\xA0"
                                                        "b.com")
                                          << false;
    QTest::newRow("the code page's euro") << QByteArray("a\x80"
                                                        "b.com")
                                          << false;
    // Around the sixteen-byte blocks: the last one ends at the text's end and overlaps.
    QTest::newRow("seventeen bytes, the dot in the overlap")
        << QByteArray("abcdefghijklm.com") << true;
    // Fifteen letters put the dot at the very end of the first block, with its label starting in
    // the next.
    QTest::newRow("a dot as the sixteenth byte") << QByteArray("abcdefghijklmno.de") << true;
    QTest::newRow("a dot as the seventeenth byte") << QByteArray("abcdefghijklmnop.de") << true;
    // The hyphen is the fifteenth byte and the dot the sixteenth, so the pair falls at the end of
    // the first block and again inside the overlapping last one.
    QTest::newRow("a hyphen before a dot at the block's edge")
        << QByteArray("abcdefghijklmn-.de") << false;
    // The letter is the seventeenth of 23 bytes, so only the last block, which starts at the
    // eighth, sees it.
    QTest::newRow("a code-page letter in the overlap") << QByteArray("abcdefghijklmnop\xFC"
                                                                     "ber.de")
                                                       << true;
    // The two dots are bytes sixteen and seventeen, one on each side of the edge; a check that
    // looked at each block by itself from the start could miss the empty label.
    QTest::newRow("an empty label at the block's edge")
        << QByteArray("abcdefghijklmno..de") << false;
    QTest::newRow("all digits after a long name")
        << QByteArray("abcdefghijklmnopqrst.123") << false;
    QTest::newRow("two blocks and a piece")
        << QByteArray("abcdefghij.klmnopqrstuvwxyz.com") << true;
}

// Calls the domain check directly, without a page or a tree, so a failure here points to the check
// and not to a reader.
void ResultRowTest::domainTexts()
{
    QFETCH(QByteArray, text);
    QTEST(isDomainText(view(text)), "domain");
}

// Makes a main that runs the tests without creating an application object, so nothing here may
// rely on one.
QTEST_APPLESS_MAIN(ResultRowTest)
#include "tst_result_row.moc"
