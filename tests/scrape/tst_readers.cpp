// The two page readers: the main result page into the Common, International and
// Premium trees, the suggestion page into the Smart Search tree.
#include "byte_text.h"
#include "scrape/page_text.h"
#include "scrape/readers.h"

#include <QTest>

#include <algorithm>

using namespace vellinor;
using testing::bytes;
using testing::view;

namespace {

const QByteArray kFallback = "No available domains found";

QByteArray commonPage(const QByteArray& section)
{
    return "<table><tr><td><a href=\"javascript: checkHortDomains()\">Select all</a></td></tr>" +
           section + "</table>";
}

QByteArray internationalPage(const QByteArray& section)
{
    return "<a class=\"subText\" href=\"javascript: checkaltsDomains();\">Select all</a>" +
           section + "<input type=\"hidden\" name=\"checkaltsStatus\" value=\"0\">";
}

QByteArray premiumPage(const QByteArray& section)
{
    return "<a class=\"subText\" href=\"javascript: checkpremBDomains();\">Select all</a>" +
           section + "<input type=\"hidden\" name=\"checkpremBStatus\" value=\"0\">";
}

QByteArray suggestionPage(const QByteArray& section)
{
    return "<input type=\"hidden\" name=\"checkOingoStatus\" value=\"1\">" + section +
           "<a href=\"javascript: checkOingoDomains()\">Select all</a>";
}

void compareTree(const ResultTree& tree, std::string_view root, const QByteArrayList& children)
{
    QCOMPARE(bytes(tree.root), bytes(root));
    QCOMPARE(testing::byteList(tree.children), children);
}

// The reading steps written out plainly with std::string_view::find, for small pages:
// what the readers must give, however they get there.
namespace reference {

constexpr auto npos = std::string_view::npos;
const std::string kMiss = "Not found";

// FindInBetween with a 1-based start position.
std::string between(std::string_view data, std::string_view open, std::string_view close,
                    std::size_t start)
{
    const std::size_t p1 = data.find(open, start - 1);
    if (start - 1 > data.size() || p1 == npos)
        return kMiss;
    const std::size_t s = p1 + open.size();
    const std::size_t p2 = data.find(close, s);
    if (p2 == npos)
        return kMiss;
    return std::string(data.substr(s, p2 - s));
}

std::vector<std::string> tags(std::string_view data, std::string_view open, std::string_view close)
{
    std::vector<std::string> list;
    std::size_t scan = 0;
    for (;;) {
        const std::size_t p1 = data.find(open, scan);
        if (p1 == npos)
            break;
        const std::size_t p2 = data.find('>', p1 + open.size());
        if (p2 == npos)
            break;
        const std::size_t p3 = data.find(close, p2 + 1);
        if (p3 == npos)
            break;
        list.emplace_back(data.substr(p2 + 1, p3 - p2 - 1));
        scan = p3 + close.size();
    }
    return list;
}

std::string replaced(std::string text, std::string_view what, std::string_view with)
{
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(what); at != npos; at = text.find(what, from)) {
        out.append(text, from, at - from).append(with);
        from = at + what.size();
    }
    return out.append(text, from);
}

std::string fixPrice(std::string text)
{
    text = replaced(text, "&euro;", "\x80");
    text = replaced(text, "&pound;", "\xA3");
    text = replaced(text, "A$", "$");
    return replaced(text, "C$", "$");
}

std::vector<std::string> common(std::string_view page)
{
    const std::string section =
        between(page, "<a href=\"javascript: checkHortDomains()", "</table>", 1);
    std::vector<std::string> rows;
    std::size_t captionBytes = 0;
    for (std::size_t position = 1;;) {
        const std::string row = between(section, "<input ", "</label>", position);
        if (row == kMiss)
            break;
        const std::string domain = between(row, "value=\"", "\"", 1);
        std::string price = between(row, "$", "<", 1);
        if (price == kMiss)
            price = between(row, "&euro;", "<", 1);
        if (price == kMiss)
            price = between(row, "&pound;", "<", 1);
        if (price.find('$') != npos)
            price = "$" + price;
        const std::string separator =
            row.find("backorder") != npos ? "- Already taken backorder ?: " : " - ";
        position = section.find("</label>", position - 1) + 1 + 8;
        std::string caption = fixPrice(domain + separator + price);
        // The readers' bound on repeated rows.
        captionBytes += caption.size();
        if (captionBytes > 2 * page.size() + 4096)
            break;
        rows.push_back(std::move(caption));
    }
    return rows;
}

std::string first(const std::vector<std::string>& list, const std::string& otherwise)
{
    return list.empty() ? otherwise : list.front();
}

std::vector<std::string> labels(std::string_view page, std::string_view open,
                                std::string_view close, bool international)
{
    const std::string section = between(page, open, close, 1);
    const std::vector<std::string> elements = tags(section, "<label ", "</label>");
    if (section == kMiss || elements.empty())
        return {std::string(kNoDomainsFound)};
    std::vector<std::string> captions;
    for (const std::string& element : elements) {
        std::string head = element.substr(0, element.find('<'));
        const std::string price = fixPrice(first(tags(element, "<span ", "</span>"), kMiss));
        if (international)
            head += first(tags(element, "<B ", "</B>"), "");
        else
            head = replaced(head, "&nbsp;", "");
        captions.push_back(head + " - " + price);
    }
    return captions;
}

MainPageTrees mainPage(std::string_view page)
{
    return {{std::string(kCommonRoot), common(page)},
            {std::string(kInternationalRoot),
             labels(page, "<a class=\"subText\" href=\"javascript: checkaltsDomains();\">",
                    "<input type=\"hidden\" name=\"checkaltsStatus", true)},
            {std::string(kPremiumRoot),
             labels(page, "<a class=\"subText\" href=\"javascript: checkpremBDomains();\">",
                    "<input type=\"hidden\" name=\"checkpremBStatus", false)}};
}

ResultTree suggestionPage(std::string_view page)
{
    const std::string section =
        between(page, "<input type=\"hidden\" name=\"checkOingoStatus", "checkOingoDomains()", 1);
    const std::vector<std::string> elements = tags(section, "<label ", "</label>");
    if (section == kMiss || elements.empty())
        return {std::string(kSmartRoot), {std::string(kNoDomainsFound)}};
    ResultTree tree{std::string(kSmartRoot), {}};
    for (const std::string& element : elements)
        tree.children.push_back(replaced(element, "&nbsp;", ""));
    return tree;
}

// The tree as a reader told to keep `keep` children gives it.
ResultTree kept(ResultTree tree, std::size_t keep)
{
    if (tree.children.size() > keep) {
        tree.omitted = tree.children.size() - keep;
        tree.children.resize(keep);
    }
    return tree;
}

} // namespace reference

} // namespace

class TestReaders : public QObject {
    Q_OBJECT

private slots:
    void wholeMainPage();
    void wholeSuggestionPage();
    void rawBytesReachTheCaptions();
    void emptyPages();
    void pageCutShortInsideInternational();

    void commonRows_data();
    void commonRows();
    void strayLabelsCannotBlowUpTheCaptions();
    void international_data();
    void international();
    void premium_data();
    void premium();
    void mainPageSections_data();
    void mainPageSections();

    void suggestions_data();
    void suggestions();
    void suggestionSectionMissing_data();
    void suggestionSectionMissing();

    void sectionMarkers_data();
    void sectionMarkers();
    void hostilePagesReadAsWritten_data();
    void hostilePagesReadAsWritten();
    void longRunsOfStrayLabels();
    void keptChildrenAndTheCountOfTheRest();
};

void TestReaders::wholeMainPage()
{
    const MainPageTrees trees = readMainPage(view(testing::fixture("main_page.html")));

    compareTree(trees.common, kCommonRoot,
                {"fastcars2009.com - 9.99", "fastcars2009.net - 11.99",
                 "fastcars2009.org- Already taken backorder ?: 19.99"});
    compareTree(trees.international, kInternationalRoot,
                {"fastcars2009.de - \x80"
                 "7.99",
                 "fastcars2009.co.uk - \xA3"
                 "5.49",
                 "fastcars2009.ca - $12.00"});
    compareTree(trees.premium, kPremiumRoot,
                {"fastcars2009.com - $2,488.00", "fastcars.com.au - $4,999.00"});
}

void TestReaders::wholeSuggestionPage()
{
    compareTree(readSuggestionPage(view(testing::fixture("suggestion_page.html"))), kSmartRoot,
                {"fastcars2010.com", "fastcarsonline.net", "my<b>fastcars</b>.org"});
}

void TestReaders::rawBytesReachTheCaptions()
{
    // A page with raw Windows-1252 bytes and UTF-8 bytes, received in small pieces, read
    // and decoded for display: every byte is one character, nothing is decoded twice.
    const QByteArray page = testing::fixture("main_page_raw_bytes.html");
    std::string text;
    for (qsizetype at = 0; at < page.size(); at += 5)
        ByteArrayToText(text, view(page.mid(at, 5)));
    QCOMPARE(bytes(text), page);

    const MainPageTrees trees = readMainPage(text);
    const auto shown = [](const ResultTree& tree) {
        QStringList captions;
        for (const std::string& child : tree.children)
            captions.append(QString::fromUtf8(bytes(vellinor::decodeWindows1252(child))));
        return captions;
    };
    QCOMPARE(shown(trees.common),
             QStringList{QString::fromUtf16(u"caf\u00C3\u00A9cars.com - 9.99")});
    QCOMPARE(shown(trees.international),
             QStringList{QString::fromUtf16(u"\u201Cfast\u201Dcars.de - \u20AC7.99")});
    QCOMPARE(shown(trees.premium),
             QStringList{
                 QString::fromUtf16(u"fast\u0081\u008D\u008F\u0090\u009Dcars.com - \u00A32,000")});
}

void TestReaders::emptyPages()
{
    // The root captions as the trees show them, whatever the page.
    const MainPageTrees trees = readMainPage("");
    compareTree(trees.common, "Common Domains", {});
    compareTree(trees.international, "International Domains", {kFallback});
    compareTree(trees.premium, "Premium Domains", {kFallback});
    compareTree(readSuggestionPage(""), "Smart Search Domains", {kFallback});
}

void TestReaders::pageCutShortInsideInternational()
{
    // What a fetch that ran into its time-out leaves behind.
    const QByteArray page = testing::fixture("main_page.html");
    const QByteArray cut = page.left(page.indexOf("<label for=\"i3\">") + 20);

    const MainPageTrees trees = readMainPage(view(cut));
    QCOMPARE(trees.common, readMainPage(view(page)).common);
    compareTree(trees.international, kInternationalRoot, {kFallback});
    compareTree(trees.premium, kPremiumRoot, {kFallback});
}

void TestReaders::commonRows_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArrayList>("children");

    QTest::newRow("price after a lone dollar sign has no sign")
        << QByteArray("<input type=\"checkbox\" value=\"fast.com\"><label>fast.com "
                      "<b>$9.99</b>/yr</label>")
        << QByteArrayList{"fast.com - 9.99"};
    QTest::newRow("price holding a dollar sign gets one more in front")
        << QByteArray("<input value=\"fast.com\"><label><b>$US$9.99</b></label>")
        << QByteArrayList{"fast.com - $US$9.99"};
    QTest::newRow("price after the euro entity has no sign")
        << QByteArray("<input value=\"fast.eu\"><label><b>&euro;8.00</b></label>")
        << QByteArrayList{"fast.eu - 8.00"};
    QTest::newRow("price after the pound entity has no sign")
        << QByteArray("<input value=\"fast.uk\"><label><b>&pound;5.49</b></label>")
        << QByteArrayList{"fast.uk - 5.49"};
    QTest::newRow("a dollar further on wins over an earlier pound")
        << QByteArray("<input value=\"fast.com\"><label><i>&pound;5.00</i> <b>$7.00</b></label>")
        << QByteArrayList{"fast.com - 7.00"};
    QTest::newRow("a dollar with no < behind it gives way to the euro")
        << QByteArray("<input value=\"fast.com\"><label><b>&euro;6.00</b> or $7.00</label>")
        << QByteArrayList{"fast.com - 6.00"};
    QTest::newRow("dollar sign directly in front of < gives an empty price")
        << QByteArray("<input value=\"fast.com\"><label><b>$</b> 5</label>")
        << QByteArrayList{"fast.com - "};
    QTest::newRow("row without any price mark ends with the miss text")
        << QByteArray("<input value=\"fast.com\"><label>taken</label>")
        << QByteArrayList{"fast.com - Not found"};
    QTest::newRow("row without the domain-start marker begins with the miss text")
        << QByteArray("<input name=\"fast\"><label><b>$1.00</b></label>")
        << QByteArrayList{"Not found - 1.00"};
    QTest::newRow("row without a quote behind the domain-start marker")
        << QByteArray("<input value=\"fast.com><label><b>$1.00</b></label>")
        << QByteArrayList{"Not found - 1.00"};
    QTest::newRow("backorder inside an attribute gets the back-order separator")
        << QByteArray("<input class=\"backorder\" value=\"taken.com\"><label>taken.com "
                      "<b>$19.99</b></label>")
        << QByteArrayList{"taken.com- Already taken backorder ?: 19.99"};
    QTest::newRow("backorder in the row's text gets the back-order separator")
        << QByteArray(
               "<input value=\"taken.net\"><label>taken, backorder for <b>$24.99</b></label>")
        << QByteArrayList{"taken.net- Already taken backorder ?: 24.99"};
    QTest::newRow("Backorder with a capital B is an ordinary row")
        << QByteArray("<input value=\"taken.com\"><label>Backorder <b>$1</b></label>")
        << QByteArrayList{"taken.com - 1"};
    QTest::newRow("currency marks anywhere in the result line are normalised")
        << QByteArray("<input value=\"caf&eacute;&euro;.com\"><label><b>$C$5</b></label>")
        << QByteArrayList{"caf&eacute;\x80"
                          ".com - $$5"};
    QTest::newRow("pound entity inside a dollar price becomes the pound byte")
        << QByteArray("<input value=\"fast.com\"><label><b>$&pound;3</b></label>")
        << QByteArrayList{"fast.com - \xA3"
                          "3"};
    QTest::newRow("blanks, tabs and line breaks are not trimmed")
        << QByteArray("<input value=\" fast.com\t\"><label><b>$ 9.99\r\n</b></label>")
        << QByteArrayList{" fast.com\t -  9.99\r\n"};
    QTest::newRow("rows in page order, equal rows kept")
        << QByteArray("<input value=\"b.com\"><label><b>$2</b></label>"
                      "<input value=\"a.com\"><label><b>$1</b></label>"
                      "<input value=\"a.com\"><label><b>$1</b></label>")
        << QByteArrayList{"b.com - 2", "a.com - 1", "a.com - 1"};
    QTest::newRow("a stray </label> ahead of the first row repeats the first row")
        << QByteArray("</label><input value=\"a.com\"><label><b>$1</b></label>"
                      "<input value=\"b.com\"><label><b>$2</b></label>")
        << QByteArrayList{"a.com - 1", "a.com - 1", "b.com - 2"};
    QTest::newRow("a stray </label> between rows repeats the next row")
        << QByteArray("<input value=\"a.com\"><label><b>$1</b></label></label>"
                      "<input value=\"b.com\"><label><b>$2</b></label>")
        << QByteArrayList{"a.com - 1", "b.com - 2", "b.com - 2"};
    QTest::newRow("rows behind the first </table> are outside the section")
        << QByteArray("<input value=\"a.com\"><label><b>$1</b></label></table>"
                      "<input value=\"b.com\"><label><b>$2</b></label>")
        << QByteArrayList{"a.com - 1"};
    QTest::newRow("section without a row gives the root alone")
        << QByteArray("<tr><td>No results</td></tr>") << QByteArrayList{};
    QTest::newRow("row opened but never closed gives the root alone")
        << QByteArray("<input value=\"a.com\"><label><b>$1</b>") << QByteArrayList{};
    QTest::newRow("row markers in upper case are not found")
        << QByteArray("<INPUT value=\"a.com\"><LABEL><b>$1</b></LABEL>") << QByteArrayList{};
    QTest::newRow("raw bytes 0x80 to 0x9F and UTF-8 stay as they are")
        << QByteArray("<input value=\"\x80\x81\x9F"
                      "caf\xC3\xA9.com\"><label><b>$1</b></label>")
        << QByteArrayList{"\x80\x81\x9F"
                          "caf\xC3\xA9.com - 1"};
}

void TestReaders::commonRows()
{
    QFETCH(QByteArray, section);
    QFETCH(QByteArrayList, children);

    compareTree(readMainPage(view(commonPage(section))).common, kCommonRoot, children);
}

void TestReaders::international_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArrayList>("children");

    QTest::newRow("head, bold part and euro price")
        << QByteArray("<label for=\"i1\">fast<B class=\"t\">.de</B> <span "
                      "class=\"p\">&euro;7.99</span></label>")
        << QByteArrayList{"fast.de - \x80"
                          "7.99"};
    QTest::newRow("element beginning with < starts with its bold part")
        << QByteArray(
               "<label for=\"i\"><B class=\"t\">fast.fr</B><span class=\"p\">$5</span></label>")
        << QByteArrayList{"fast.fr - $5"};
    QTest::newRow("only the first B and the first span count")
        << QByteArray("<label a>fast<B x>.it</B><B y>.nl</B><span p>&pound;1</span><span "
                      "q>&pound;2</span></label>")
        << QByteArrayList{"fast.it - \xA3"
                          "1"};
    QTest::newRow("entities in the head stay, the price is normalised")
        << QByteArray("<label a>caf&eacute;&nbsp;&euro;<B b>.es</B><span c>C$3</span></label>")
        << QByteArrayList{"caf&eacute;&nbsp;&euro;.es - $3"};
    QTest::newRow("a > inside a quoted attribute closes the opening tag")
        << QByteArray("<label title=\"a>b\">fast<B c>.at</B><span d>&euro;9</span></label>")
        << QByteArrayList{"b\">fast.at - \x80"
                          "9"};
    QTest::newRow("B tag in lower case leaves the bold part empty")
        << QByteArray("<label a>fast<b c>.be</b><span d>&euro;4</span></label>")
        << QByteArrayList{"fast - \x80"
                          "4"};
    QTest::newRow("span tag in upper case leaves the price a miss")
        << QByteArray("<label a>fast<B c>.ch</B><SPAN d>9</SPAN></label>")
        << QByteArrayList{"fast.ch - Not found"};
    QTest::newRow("element without < is all head")
        << QByteArray("<label a>fast.pl</label>") << QByteArrayList{"fast.pl - Not found"};
    QTest::newRow("empty element")
        << QByteArray("<label a></label>") << QByteArrayList{" - Not found"};
    QTest::newRow("elements in page order, equal ones kept")
        << QByteArray("<label a>b<B b>.de</B><span c>1</span></label>"
                      "<label a>a<B b>.de</B><span c>1</span></label>"
                      "<label a>a<B b>.de</B><span c>1</span></label>")
        << QByteArrayList{"b.de - 1", "a.de - 1", "a.de - 1"};
    QTest::newRow("blanks, tabs and line breaks are not trimmed")
        << QByteArray("<label a>\tfast <B b> .lu</B>\n<span c> 1 </span></label>")
        << QByteArrayList{"\tfast  .lu -  1 "};
    QTest::newRow("raw bytes 0x80 to 0x9F and UTF-8 stay as they are")
        << QByteArray("<label a>\x80\x9F"
                      "caf\xC3\xA9<B b>.de</B><span c>&euro;1</span></label>")
        << QByteArrayList{"\x80\x9F"
                          "caf\xC3\xA9.de - \x80"
                          "1"};
    QTest::newRow("section found but empty gives the fallback")
        << QByteArray() << QByteArrayList{kFallback};
    QTest::newRow("section holding only an unfinished label gives the fallback")
        << QByteArray("<label a>fast<B b>.de</B>") << QByteArrayList{kFallback};
    QTest::newRow("label tags in upper case give the fallback")
        << QByteArray("<LABEL a>fast<B b>.de</B><span c>1</span></LABEL>")
        << QByteArrayList{kFallback};
}

void TestReaders::international()
{
    QFETCH(QByteArray, section);
    QFETCH(QByteArrayList, children);

    const MainPageTrees trees = readMainPage(view(internationalPage(section)));
    compareTree(trees.international, kInternationalRoot, children);
    compareTree(trees.common, kCommonRoot, {});
    compareTree(trees.premium, kPremiumRoot, {kFallback});
}

void TestReaders::premium_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArrayList>("children");

    QTest::newRow("every &nbsp; in the head is removed")
        << QByteArray("<label a>fast&nbsp;cars.com&nbsp;<span p>$2,500.00</span></label>")
        << QByteArrayList{"fastcars.com - $2,500.00"};
    QTest::newRow("&NBSP; in upper case stays")
        << QByteArray("<label a>fast&NBSP;cars.com<span p>$1</span></label>")
        << QByteArrayList{"fast&NBSP;cars.com - $1"};
    QTest::newRow("no bold part is appended")
        << QByteArray("<label a>fast<B b>.tv</B><span p>&euro;900</span></label>")
        << QByteArrayList{"fast - \x80"
                          "900"};
    QTest::newRow("&nbsp; in the price stays")
        << QByteArray("<label a>x.com<span p>$1&nbsp;000</span></label>")
        << QByteArrayList{"x.com - $1&nbsp;000"};
    QTest::newRow("the price is normalised")
        << QByteArray("<label a>x.com.au<span p>A$750</span></label>")
        << QByteArrayList{"x.com.au - $750"};
    QTest::newRow("only the first span counts")
        << QByteArray("<label a>x.com<span p>&pound;1</span><span q>&pound;2</span></label>")
        << QByteArrayList{"x.com - \xA3"
                          "1"};
    QTest::newRow("element without span leaves the price a miss")
        << QByteArray("<label a>x.com<em>$1</em></label>") << QByteArrayList{"x.com - Not found"};
    QTest::newRow("element without < is all head")
        << QByteArray("<label a>x&nbsp;y.com</label>") << QByteArrayList{"xy.com - Not found"};
    QTest::newRow("raw bytes 0x80 to 0x9F and UTF-8 stay as they are")
        << QByteArray("<label a>\x80\x9F&nbsp;caf\xC3\xA9.com<span c>$1</span></label>")
        << QByteArrayList{"\x80\x9F"
                          "caf\xC3\xA9.com - $1"};
    QTest::newRow("section found but empty gives the fallback")
        << QByteArray() << QByteArrayList{kFallback};
    QTest::newRow("label tags in upper case give the fallback")
        << QByteArray("<LABEL a>x.com<span p>$1</span></LABEL>") << QByteArrayList{kFallback};
}

void TestReaders::premium()
{
    QFETCH(QByteArray, section);
    QFETCH(QByteArrayList, children);

    const MainPageTrees trees = readMainPage(view(premiumPage(section)));
    compareTree(trees.premium, kPremiumRoot, children);
    compareTree(trees.common, kCommonRoot, {});
    compareTree(trees.international, kInternationalRoot, {kFallback});
}

void TestReaders::mainPageSections_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArrayList>("common");
    QTest::addColumn<QByteArrayList>("international");
    QTest::addColumn<QByteArrayList>("premium");

    const QByteArray row("<input value=\"a.com\"><label><b>$1</b></label>");
    const QByteArray label("<label a>a<B b>.de</B><span c>$2</span></label>");
    const QByteArray premiumLabel("<label a>a.tv<span c>$3</span></label>");

    QTest::newRow("all three sections")
        << commonPage(row) + internationalPage(label) + premiumPage(premiumLabel)
        << QByteArrayList{"a.com - 1"} << QByteArrayList{"a.de - $2"}
        << QByteArrayList{"a.tv - $3"};
    QTest::newRow("sections in another order are read all the same")
        << premiumPage(premiumLabel) + internationalPage(label) + commonPage(row)
        << QByteArrayList{"a.com - 1"} << QByteArrayList{"a.de - $2"}
        << QByteArrayList{"a.tv - $3"};
    QTest::newRow("the miss text as page")
        << QByteArray("Not found") << QByteArrayList{} << QByteArrayList{kFallback}
        << QByteArrayList{kFallback};
    QTest::newRow("Common start marker in another letter case")
        << commonPage(row).replace("checkHortDomains", "CheckHortDomains") << QByteArrayList{}
        << QByteArrayList{kFallback} << QByteArrayList{kFallback};
    QTest::newRow("Common section without its </table>")
        << commonPage(row).replace("</table>", "</TABLE>") << QByteArrayList{}
        << QByteArrayList{kFallback} << QByteArrayList{kFallback};
    QTest::newRow("International end marker missing")
        << commonPage(row) + internationalPage(label).replace("checkaltsStatus", "checkalts") +
               premiumPage(premiumLabel)
        << QByteArrayList{"a.com - 1"} << QByteArrayList{kFallback} << QByteArrayList{"a.tv - $3"};
    QTest::newRow("Premium start marker missing")
        << commonPage(row) + internationalPage(label) +
               premiumPage(premiumLabel).replace("checkpremBDomains();", "checkpremBDomains()")
        << QByteArrayList{"a.com - 1"} << QByteArrayList{"a.de - $2"} << QByteArrayList{kFallback};
}

void TestReaders::mainPageSections()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArrayList, common);
    QFETCH(QByteArrayList, international);
    QFETCH(QByteArrayList, premium);

    const MainPageTrees trees = readMainPage(view(page));
    compareTree(trees.common, kCommonRoot, common);
    compareTree(trees.international, kInternationalRoot, international);
    compareTree(trees.premium, kPremiumRoot, premium);
}

void TestReaders::suggestions_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArrayList>("children");

    QTest::newRow("three elements in page order")
        << QByteArray("<label for=\"s1\">c.com</label>\n<label for=\"s2\">a.net</label>"
                      "<label for=\"s3\">b.org</label>")
        << QByteArrayList{"c.com", "a.net", "b.org"};
    QTest::newRow("equal elements and an empty one")
        << QByteArray("<label a>same.com</label><label b>same.com</label><label c></label>")
        << QByteArrayList{"same.com", "same.com", ""};
    QTest::newRow("&nbsp; between two words joins them")
        << QByteArray("<label a>fast&nbsp;cars.com</label>") << QByteArrayList{"fastcars.com"};
    QTest::newRow("&NBSP; in upper case stays") << QByteArray("<label a>fast&NBSP;cars.com</label>")
                                                << QByteArrayList{"fast&NBSP;cars.com"};
    QTest::newRow("inner markup and other entities stay")
        << QByteArray("<label a>my<b>fast</b>&amp;cars.com</label>")
        << QByteArrayList{"my<b>fast</b>&amp;cars.com"};
    QTest::newRow("a > inside a quoted attribute closes the opening tag")
        << QByteArray("<label title=\"x>y\">fast.com</label>") << QByteArrayList{"y\">fast.com"};
    QTest::newRow("blanks, tabs and line breaks are not trimmed")
        << QByteArray("<label a> fast.com\t\r\n</label>") << QByteArrayList{" fast.com\t\r\n"};
    QTest::newRow("raw bytes 0x80 to 0x9F and UTF-8 stay as they are")
        << QByteArray("<label a>\x80\x81\x9F"
                      "caf\xC3\xA9.com</label>")
        << QByteArrayList{"\x80\x81\x9F"
                          "caf\xC3\xA9.com"};
    QTest::newRow("section found but empty gives the fallback")
        << QByteArray() << QByteArrayList{kFallback};
    QTest::newRow("section holding only an unfinished label gives the fallback")
        << QByteArray("<label a>fast.com") << QByteArrayList{kFallback};
    QTest::newRow("label tags in upper case give the fallback")
        << QByteArray("<LABEL a>fast.com</LABEL>") << QByteArrayList{kFallback};
}

void TestReaders::suggestions()
{
    QFETCH(QByteArray, section);
    QFETCH(QByteArrayList, children);

    compareTree(readSuggestionPage(view(suggestionPage(section))), kSmartRoot, children);
}

void TestReaders::suggestionSectionMissing_data()
{
    QTest::addColumn<QByteArray>("page");

    const QByteArray start("<input type=\"hidden\" name=\"checkOingoStatus\" value=\"1\">");
    const QByteArray end("<a href=\"javascript: checkOingoDomains()\">");
    const QByteArray label("<label a>fast.com</label>");

    QTest::newRow("end marker only before the hidden input") << end + start + label;
    QTest::newRow("page cut short before the end marker") << start + label + "<label b>fa";
    QTest::newRow("start marker in another letter case")
        << QByteArray(start).replace("checkOingoStatus", "checkoingoStatus") + label + end;
    QTest::newRow("the main result page") << testing::fixture("main_page.html");
    QTest::newRow("the miss text as page") << QByteArray("Not found");
}

void TestReaders::suggestionSectionMissing()
{
    QFETCH(QByteArray, page);

    compareTree(readSuggestionPage(view(page)), kSmartRoot, {kFallback});
}

void TestReaders::strayLabelsCannotBlowUpTheCaptions()
{
    // Each stray "</label>" repeats the long row behind it; unbounded, this 60 KB page
    // would make about 150 MB of captions.
    const QByteArray row = "<input value=\"" + QByteArray(50000, 'a') + ".com\">$1.00<</label>";
    const QByteArray page = commonPage(QByteArray("</label>").repeated(3000) + row);
    const ResultTree common = readMainPage(view(page)).common;

    std::size_t total = 0;
    for (const std::string& caption : common.children)
        total += caption.size();
    QVERIFY(total <= 2 * std::size_t(page.size()) + 4096);
    QVERIFY(common.children.size() > 2); // still repeated, as on any page
    QCOMPARE(bytes(common.children.front()), QByteArray(50000, 'a') + ".com - 1.00");
}

void TestReaders::sectionMarkers_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("tree");
    QTest::addColumn<QByteArrayList>("children");

    const QByteArray row("<input value=\"a.com\"><label><b>$1</b></label>");
    const QByteArray label("<label a>a<B b>.de</B><span c>$2</span></label>");
    const QByteArray premiumLabel("<label a>a.tv<span c>$3</span></label>");
    const QByteArray smartLabel("<label a>my.com</label>");
    const QByteArray intStart("<a class=\"subText\" href=\"javascript: checkaltsDomains();\">");
    const QByteArray premStart("<a class=\"subText\" href=\"javascript: checkpremBDomains();\">");
    const QByteArray smartEnd("<a href=\"javascript: checkOingoDomains()\">");

    QTest::newRow("Common start as the storefront serves it")
        << "<a href=\"javascript: checkHortDomains()\">all</a>" + row + "</table>"
        << QByteArray("common") << QByteArrayList{"a.com - 1"};
    QTest::newRow("Common start with a semicolon before the closing quote")
        << "<a href=\"javascript: checkHortDomains();\">all</a>" + row + "</table>"
        << QByteArray("common") << QByteArrayList{"a.com - 1"};
    QTest::newRow("Common start with its call cut short")
        << "<a href=\"javascript: checkHortDomains(\">all</a>" + row + "</table>"
        << QByteArray("common") << QByteArrayList{};

    QTest::newRow("International end as the storefront serves it")
        << intStart + label + "<input type=\"hidden\" name=\"checkaltsStatus\" value=\"0\">"
        << QByteArray("international") << QByteArrayList{"a.de - $2"};
    QTest::newRow("International end in a value that goes on after the name")
        << intStart + label + "<input type=\"hidden\" name=\"checkaltsStatus2\" value=\"0\">"
        << QByteArray("international") << QByteArrayList{"a.de - $2"};
    QTest::newRow("International end with the page cut right after the name")
        << intStart + label + "<input type=\"hidden\" name=\"checkaltsStatus"
        << QByteArray("international") << QByteArrayList{"a.de - $2"};
    QTest::newRow("International end cut one byte short of the name")
        << intStart + label + "<input type=\"hidden\" name=\"checkaltsStatu"
        << QByteArray("international") << QByteArrayList{kFallback};

    QTest::newRow("Premium end as the storefront serves it")
        << premStart + premiumLabel +
               "<input type=\"hidden\" name=\"checkpremBStatus\" value=\"0\">"
        << QByteArray("premium") << QByteArrayList{"a.tv - $3"};
    QTest::newRow("Premium end in a value that goes on after the name")
        << premStart + premiumLabel + "<input type=\"hidden\" name=\"checkpremBStatus2\">"
        << QByteArray("premium") << QByteArrayList{"a.tv - $3"};
    QTest::newRow("Premium end with the page cut right after the name")
        << premStart + premiumLabel + "<input type=\"hidden\" name=\"checkpremBStatus"
        << QByteArray("premium") << QByteArrayList{"a.tv - $3"};

    QTest::newRow("suggestion start as the storefront serves it")
        << "<input type=\"hidden\" name=\"checkOingoStatus\" value=\"0\">" + smartLabel + smartEnd
        << QByteArray("smart") << QByteArrayList{"my.com"};
    QTest::newRow("suggestion start in a value that goes on after the name")
        << "<input type=\"hidden\" name=\"checkOingoStatus2\" value=\"0\">" + smartLabel + smartEnd
        << QByteArray("smart") << QByteArrayList{"my.com"};
    QTest::newRow("suggestion start with no quote after the name")
        << "<input type=\"hidden\" name=\"checkOingoStatus" + smartLabel + smartEnd
        << QByteArray("smart") << QByteArrayList{"my.com"};
    QTest::newRow("suggestion start with the page cut right after the name")
        << QByteArray("<input type=\"hidden\" name=\"checkOingoStatus") << QByteArray("smart")
        << QByteArrayList{kFallback};
}

void TestReaders::sectionMarkers()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, tree);
    QFETCH(QByteArrayList, children);

    const MainPageTrees trees = readMainPage(view(page));
    if (tree == "common")
        compareTree(trees.common, kCommonRoot, children);
    else if (tree == "international")
        compareTree(trees.international, kInternationalRoot, children);
    else if (tree == "premium")
        compareTree(trees.premium, kPremiumRoot, children);
    else
        compareTree(readSuggestionPage(view(page)), kSmartRoot, children);
}

void TestReaders::hostilePagesReadAsWritten_data()
{
    QTest::addColumn<QByteArray>("clutter");

    const QByteArray stray("</label>");
    const QByteArray row("<input value=\"r.com\"><label><b>$5</b></label>");
    const QByteArray tiny("<label >a</label>");

    QTest::newRow("stray closing labels") << stray.repeated(40);
    QTest::newRow("runs of strays between rows")
        << stray.repeated(7) + row + stray.repeated(3) + row + stray + row + stray.repeated(12);
    QTest::newRow("strays around tiny labels") << (stray + tiny + stray.repeated(2)).repeated(15);
    QTest::newRow("tiny labels") << tiny.repeated(60);
    QTest::newRow("rows opened and never closed")
        << stray.repeated(5) + QByteArray("<input value=\"x.com\">$1<").repeated(30);
    QTest::newRow("row openings inside a row")
        << QByteArray("<input <input <input value=\"n.com\">$2<</label>").repeated(10);
    QTest::newRow("a long row repeated up to the caption bound")
        << stray.repeated(20) + "<input value=\"" + QByteArray(3000, 'w') + ".com\">$9<</label>";
    QTest::newRow("labels never closed") << QByteArray("<label for=\"x\">fast.com ").repeated(40);
    QTest::newRow("labels inside labels") << QByteArray("<label ").repeated(80) + ">in</label>";
    QTest::newRow("opening tags never ended")
        << stray + QByteArray("<label <B <span ").repeated(20);
    QTest::newRow("a flood of less-than signs") << QByteArray("<").repeated(300) + stray + "<";
    QTest::newRow("bold and price parts in pieces")
        << QByteArray("<label a>h<B b>.x</B</B><span s>&euro;</span<span t>1</span></label>")
               .repeated(8);
    QTest::newRow("entities and dollar marks everywhere")
        << QByteArray("<input value=\"&nbsp;$A$C$\"><label>&pound;&euro;$C$A$<</label>&nbsp;")
               .repeated(12);
    QTest::newRow("section markers inside the sections")
        << QByteArray("<a href=\"javascript: checkHortDomains()\"<input type=\"hidden\" "
                      "name=\"checkaltsStatus</table>checkOingoDomains()")
               .repeated(3);
}

void TestReaders::hostilePagesReadAsWritten()
{
    QFETCH(QByteArray, clutter);

    // Each section holds one proper row or label before the clutter and one after it.
    const QByteArray row("<input value=\"a.com\"><label><b>$1</b></label>");
    const QByteArray label("<label a>a<B b>.de</B><span c>$2</span></label>");
    const QByteArray premiumLabel("<label a>a&nbsp;.tv<span c>$3</span></label>");
    const QByteArray smartLabel("<label a>my&nbsp;a.com</label>");
    const QByteArray page = commonPage(row + clutter + row) +
                            internationalPage(label + clutter + label) +
                            premiumPage(premiumLabel + clutter + premiumLabel);
    const QByteArray suggestions = suggestionPage(smartLabel + clutter + smartLabel);

    const MainPageTrees expected = reference::mainPage(view(page));
    QCOMPARE(readMainPage(view(page)), expected);
    const ResultTree expectedSmart = reference::suggestionPage(view(suggestions));
    QCOMPARE(readSuggestionPage(view(suggestions)), expectedSmart);

    for (const std::size_t keep : {std::size_t(0), std::size_t(1), std::size_t(3)}) {
        const MainPageTrees kept = readMainPage(view(page), keep);
        QCOMPARE(kept.common, reference::kept(expected.common, keep));
        QCOMPARE(kept.international, reference::kept(expected.international, keep));
        QCOMPARE(kept.premium, reference::kept(expected.premium, keep));
        QCOMPARE(readSuggestionPage(view(suggestions), keep), reference::kept(expectedSmart, keep));
    }
}

void TestReaders::longRunsOfStrayLabels()
{
    // Every stray "</label>" reads the row behind it once more; the rows found must not
    // be searched for again, or this page would take minutes.
    constexpr int kStrays = 200000;
    const QByteArray page = commonPage(QByteArray("</label>").repeated(kStrays) +
                                       "<input value=\"a.com\"><label><b>$1</b></label>");
    const ResultTree common = readMainPage(view(page)).common;
    QCOMPARE(common.children.size(), std::size_t(kStrays + 1));
    QVERIFY(std::all_of(common.children.begin(), common.children.end(),
                        [](const std::string& caption) { return caption == "a.com - 1"; }));
    QCOMPARE(common.omitted, std::size_t(0));

    const ResultTree kept = readMainPage(view(page), 10000).common;
    QCOMPARE(kept.children.size(), std::size_t(10000));
    QCOMPARE(kept.omitted, std::size_t(kStrays + 1 - 10000));

    // Tiny labels, the same number, in the International section and the suggestion page.
    const QByteArray tiny = QByteArray("<label >a</label>").repeated(kStrays);
    const ResultTree international = readMainPage(view(internationalPage(tiny))).international;
    QCOMPARE(international.children.size(), std::size_t(kStrays));
    QCOMPARE(bytes(international.children.back()), QByteArray("a - Not found"));
    const ResultTree smart = readSuggestionPage(view(suggestionPage(tiny)), 10000);
    QCOMPARE(smart.children.size(), std::size_t(10000));
    QCOMPARE(smart.omitted, std::size_t(kStrays - 10000));
}

void TestReaders::keptChildrenAndTheCountOfTheRest()
{
    const MainPageTrees whole = readMainPage(view(testing::fixture("main_page.html")));
    const MainPageTrees two = readMainPage(view(testing::fixture("main_page.html")), 2);
    QCOMPARE(two.common, reference::kept(whole.common, 2));
    QCOMPARE(two.common.omitted, std::size_t(1));
    QCOMPARE(two.international.omitted, std::size_t(1));
    QCOMPARE(two.premium, whole.premium); // two children: nothing left out

    // A missing section's single fallback child is kept like any other.
    QCOMPARE(readSuggestionPage("", 0).omitted, std::size_t(1));
    compareTree(readSuggestionPage("", 1), kSmartRoot, {kFallback});
}

QTEST_APPLESS_MAIN(TestReaders)
#include "tst_readers.moc"
