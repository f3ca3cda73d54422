// The storefront addresses and cookie, and the window's small rules: name trimming and
// length, currency code, the name-box click and the click on a result caption.
#include "byte_text.h"
#include "scrape/addresses.h"
#include "scrape/rules.h"

#include <QTest>

using namespace vellinor;
using testing::bytes;
using testing::view;

namespace {

// Pins down, byte for byte, the storefront addresses and the cookie text built from a
// StorefrontSettings value, and the small rules applied to typed names, currency box texts and
// result captions. A slot ending in _data fills a table, and QTest runs the slot of the same name
// once per row, fetching the columns by name and type, so both slots must agree on them. Inputs go
// in through view() and results come back through bytes(), so a mismatch prints readably. The
// class has no fields; the slots share constants, and where one call depends on an earlier one the
// test passes the remembered text along itself.
const StorefrontSettings kShop{"shop.test", "12345"};

// The 12345 here is the program id of kShop, so a change there needs the same change in all three
// fronts and in the cookie rows. Each front ends with domainToCheck= so that a test can append the
// encoded name directly.
const QByteArray kQuery1Front =
    "https://shop.test/gdshop/registrar/search.asp?se=%2B&prog%5Fid=12345&app%5Fhdr=&ci=570"
    "&postBack=true&checkAvail=1&Validate=0&currStep=1&searchSB=0&searchSBname=&tldReg="
    "&searchSBselected=&queryOingo=0&showAltTLDs=1&fblur=0&striptest=0&stripstartIdx=0"
    "&stripendIdx=5&domainToCheck=";
// Query 1 glues .COM in capitals to the name and sends the extension again in lower case:
// fastcars2009 gives domainToCheck=fastcars2009.COM&tld=.com.
const QByteArray kQuery1Back = ".COM&tld=.com&checkHortStatus=0&oOpt=0";

// Parameter order and empty parameters matter here, since the tests compare the whole address and
// not a parsed query.
const QByteArray kQuery2Front =
    "https://shop.test/gdshop/registrar/search.asp?se=%2B&prog%5Fid=12345&app%5Fhdr="
    "&addRelated=1&addPref=1&addSuff=1&ci=4538&postBack=true&Validate=0&currStep=-3"
    "&searchSB=0&searchSBname=&tldReg=&searchSBselected=&queryOingo=1&showAltTLDs=&fblur=0"
    "&checkAvail=1&domainToCheck=";
// Unlike query 1, nothing is added to the name: the next byte after it is the & of the tld
// parameter.
const QByteArray kQuery2Back = "&tld=.com&oTab=0";

// The underscore in prog_id is plain here but escaped as %5F in both queries; a byte comparison
// does not accept one spelling for the other.
const QByteArray kRegistrationFront =
    "https://shop.test/gdshop/registrar/search.asp?ci=8962&checkAvail=1&prog_id=12345"
    "&domainToCheck=";

// A name with every character that could end or add a parameter, a blank, a carriage
// return and a non-ASCII letter (é in UTF-8).
const QByteArray kAwkwardName = "a&b#c=d e\rf\xC3\xA9";
// Written out by hand and not computed with percentEncode, so that an encoding mistake cannot
// appear on both sides of a comparison and cancel out. The é takes two escapes, one for each of
// its UTF-8 bytes.
const QByteArray kAwkwardEncoded = "a%26b%23c%3Dd%20e%0Df%C3%A9";

// Reduces an address to its parameter names in order, so that two addresses can be compared by
// structure whatever their values are.
QByteArrayList queryKeys(const QByteArray& address)
{
    // A raw # would start the fragment and cut the rest off the query, so it counts as a broken
    // address; a properly encoded one reads %23 and does not trip this test.
    const qsizetype mark = address.indexOf('?');
    if (mark < 0 || address.indexOf('#') >= 0)
        return {QByteArray("<no plain query>")};
    // A raw & inside a name splits off one more pair and so lengthens the list. A pair without an
    // equals sign gives an empty key, because indexOf returns -1 and left() takes a negative
    // length as zero.
    QByteArrayList keys;
    for (const QByteArray& pair : address.mid(mark + 1).split('&'))
        keys.append(pair.left(pair.indexOf('=')));
    return keys;
}

} // namespace

// QTest finds the tests through the meta-object, so a new one must be declared under private
// slots. As the class is defined in a .cpp file, its moc output has to be included at the end.
class TestAddressesRules : public QObject {
    Q_OBJECT

private slots:
    void query1ForOrdinaryName();
    void query2ForOrdinaryName();
    void storefrontHostWithPort();
    void awkwardNameStaysOneParameter();
    void percentEncode_data();
    // Several slots share their name with the free function they check. Inside the class the bare
    // name finds the slot first, which is why the bodies call these functions with vellinor:: in
    // front.
    void percentEncode();
    void currencyCookie_data();
    void currencyCookie();
    void registrationAddress();
    void builtInSettingsAreUsable();

    void trimName_data();
    void trimName();
    void nameLength_data();
    void nameLength();
    void carriageReturns_data();
    void carriageReturns();
    void currencyCode_data();
    void currencyCode();
    void nameBoxClick_data();
    void nameBoxClick();
    void nameBoxClickSequence();

    void clickOpens_data();
    void clickOpens();
    void clickOpensNothing_data();
    void clickOpensNothing();
};

void TestAddressesRules::query1ForOrdinaryName()
{
    QCOMPARE(bytes(query1Address(kShop, "fastcars2009")),
             kQuery1Front + "fastcars2009" + kQuery1Back);
}

void TestAddressesRules::query2ForOrdinaryName()
{
    const QByteArray address = bytes(query2Address(kShop, "fastcars2009"));
    QCOMPARE(address, kQuery2Front + "fastcars2009" + kQuery2Back);
    // Spells out the one place where the two queries treat the name differently: here it is
    // followed directly by &tld, without .COM.
    QVERIFY(address.endsWith("domainToCheck=fastcars2009&tld=.com&oTab=0"));
}

void TestAddressesRules::storefrontHostWithPort()
{
    // The port is part of the host text, and its colon must reach the address unescaped. The
    // expected query starts end with & right behind the 7, so an id such as 70 or 712345 would
    // fail.
    const StorefrontSettings local{"127.0.0.1:8443", "7"};
    QVERIFY(
        bytes(query1Address(local, "abc"))
            .startsWith("https://127.0.0.1:8443/gdshop/registrar/search.asp?se=%2B&prog%5Fid=7&"));
    QVERIFY(
        bytes(query2Address(local, "abc"))
            .startsWith("https://127.0.0.1:8443/gdshop/registrar/search.asp?se=%2B&prog%5Fid=7&"));
    QVERIFY(bytes(vellinor::registrationAddress(local, "abc.com", "com"))
                .startsWith("https://127.0.0.1:8443/gdshop/registrar/search.asp?ci=8962&"));
}

// Checks each address twice: against the exact expected bytes, then by its parameter names against
// an address for a harmless name.
void TestAddressesRules::awkwardNameStaysOneParameter()
{
    // Query 1 gets the name without carriage returns, query 2 gets it as typed.
    const QByteArray query1 =
        bytes(query1Address(kShop, withoutCarriageReturns(view(kAwkwardName))));
    // With the carriage return gone, the e and f around it become neighbours, hence %20ef where
    // the full encoding has e%0Df.
    QCOMPARE(query1, kQuery1Front + "a%26b%23c%3Dd%20ef%C3%A9" + kQuery1Back);

    const QByteArray query2 = bytes(query2Address(kShop, view(kAwkwardName)));
    QCOMPARE(query2, kQuery2Front + kAwkwardEncoded + kQuery2Back);

    // The name joined with .com is a temporary that lives until the end of this statement, and
    // bytes() copies the result before then. A view of it kept in a variable would dangle. The
    // extension is passed without a full stop; the function puts one in front and encodes the
    // rest.
    const QByteArray registration =
        bytes(vellinor::registrationAddress(kShop, view(kAwkwardName + ".com"), "c&m=#"));
    QCOMPARE(registration, kRegistrationFront + kAwkwardEncoded +
                               ".com&tld=.c%26m%3D%23&checkHortStatus=0&oOpt=0");

    // The same names in the same order as for abc show that no character of the awkward name ended
    // a parameter or began a new one.
    QCOMPARE(queryKeys(query1), queryKeys(bytes(query1Address(kShop, "abc"))));
    QCOMPARE(queryKeys(query2), queryKeys(bytes(query2Address(kShop, "abc"))));
    QCOMPARE(queryKeys(registration),
             queryKeys(bytes(vellinor::registrationAddress(kShop, "abc.com", "com"))));
}

void TestAddressesRules::percentEncode_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("unreserved characters stay")
        << QByteArray("AZaz09-._~") << QByteArray("AZaz09-._~");
    QTest::newRow("query delimiters are encoded")
        << QByteArray("&=#?") << QByteArray("%26%3D%23%3F");
    QTest::newRow("plus, slash and percent are encoded")
        << QByteArray("+/%") << QByteArray("%2B%2F%25");
    QTest::newRow("blank, tab, carriage return and line feed are encoded")
        << QByteArray(" \t\r\n") << QByteArray("%20%09%0D%0A");
    // The length 3 is needed: built from the literal alone, the array would end at the zero byte
    // and the row would test just the letter a.
    QTest::newRow("a zero byte is encoded") << QByteArray("a\0b", 3) << QByteArray("a%00b");
    // é is C3 A9 and gives two escapes, the euro sign is E2 82 AC and gives three; the hex digits
    // must be capitals.
    QTest::newRow("UTF-8 bytes are encoded one by one in upper-case hex")
        << QByteArray("caf\xC3\xA9 \xE2\x82\xAC") << QByteArray("caf%C3%A9%20%E2%82%AC");
    // Where char is signed this byte reads as -1, so the row holds only if the hex digits are
    // taken from the unsigned value.
    QTest::newRow("the highest byte") << QByteArray("\xFF") << QByteArray("%FF");
    // A null QByteArray equals an empty one in QCOMPARE, so it can stand for the empty text on
    // both sides.
    QTest::newRow("empty text") << QByteArray() << QByteArray();
}

void TestAddressesRules::percentEncode()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);

    QCOMPARE(bytes(vellinor::percentEncode(view(text))), expected);
}

void TestAddressesRules::currencyCookie_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("expected");

    // The program id is part of the cookie's name, between currency and the first equals sign; the
    // code ends the value.
    QTest::newRow("Canadian dollars")
        << QByteArray("CAD") << QByteArray("currency12345=potableSourceStr=CAD");
    QTest::newRow("US dollars") << QByteArray("USD")
                                << QByteArray("currency12345=potableSourceStr=USD");
    QTest::newRow("pounds") << QByteArray("GBP")
                            << QByteArray("currency12345=potableSourceStr=GBP");
}

void TestAddressesRules::currencyCookie()
{
    QFETCH(QByteArray, code);
    QFETCH(QByteArray, expected);

    QCOMPARE(bytes(vellinor::currencyCookie(kShop, view(code))), expected);
}

void TestAddressesRules::registrationAddress()
{
    // The caller passes the whole domain and, separately, the extension without its full stop:
    // fastcars.com and com become domainToCheck=fastcars.com&tld=.com.
    QCOMPARE(bytes(vellinor::registrationAddress(kShop, "fastcars.com", "com")),
             kRegistrationFront + "fastcars.com&tld=.com&checkHortStatus=0&oOpt=0");
}

void TestAddressesRules::builtInSettingsAreUsable()
{
    // The values themselves are not pinned, only their form, so the built-in host or id can change
    // without touching this test.
    const StorefrontSettings settings = builtInStorefront();
    QVERIFY(!settings.host.empty());
    QVERIFY(!settings.programId.empty());
    // find_first_not_of also returns npos for an empty text, so this check means something only
    // together with the one for a non-empty id.
    QVERIFY(settings.programId.find_first_not_of("0123456789") == std::string::npos);
}

void TestAddressesRules::trimName_data()
{
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("blanks on both sides are removed")
        << QByteArray("   fastcars  ") << QByteArray("fastcars");
    QTest::newRow("inner blanks stay") << QByteArray(" fast cars ") << QByteArray("fast cars");
    QTest::newRow("tabs stay") << QByteArray("\tfastcars\t") << QByteArray("\tfastcars\t");
    // Trimming stops at the first character that is not a blank: the outer blanks go, and the line
    // breaks then shield whatever lies inside them.
    QTest::newRow("line breaks stay, blanks outside them go")
        << QByteArray(" \r\nfastcars\r\n ") << QByteArray("\r\nfastcars\r\n");
    // The literal is split because a hex escape takes in every hex digit behind it, and a, b and c
    // are hex digits.
    QTest::newRow("no-break space is no blank") << QByteArray("\xC2\xA0"
                                                              "abc")
                                                << QByteArray("\xC2\xA0"
                                                              "abc");
    QTest::newRow("blanks only") << QByteArray("     ") << QByteArray();
    QTest::newRow("empty text") << QByteArray() << QByteArray();
}

void TestAddressesRules::trimName()
{
    QFETCH(QByteArray, typed);
    QFETCH(QByteArray, expected);

    QCOMPARE(bytes(vellinor::trimName(view(typed))), expected);
}

void TestAddressesRules::nameLength_data()
{
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<bool>("longEnough");

    // Six characters as typed but two once trimmed, so the length has to be judged after trimName.
    QTest::newRow("two letters with blanks around them") << QByteArray("  ab  ") << false;
    QTest::newRow("three letters with blanks around them") << QByteArray(" abc ") << true;
    QTest::newRow("blanks only") << QByteArray("      ") << false;
    QTest::newRow("empty text") << QByteArray() << false;
    QTest::newRow("a tab counts as a character") << QByteArray("a\tb") << true;
    // Four bytes but two characters: counting bytes would let this name pass the minimum of three.
    QTest::newRow("two accented letters are two characters, not four bytes")
        << QByteArray("\xC3\xA9\xC3\xA9") << false;
    QTest::newRow("three accented letters") << QByteArray("\xC3\xA9\xC3\xA9\xC3\xA9") << true;
    // The length rule does not weed out the untouched prompt: its 18 characters are long enough.
    QTest::newRow("the prompt itself") << QByteArray("TypeYourDomainName") << true;
}

void TestAddressesRules::nameLength()
{
    QFETCH(QByteArray, typed);
    QFETCH(bool, longEnough);

    QCOMPARE(nameLongEnough(vellinor::trimName(view(typed))), longEnough);
}

void TestAddressesRules::carriageReturns_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("every carriage return goes")
        << QByteArray("\rfast\rcars\r") << QByteArray("fastcars");
    // Only the \r of the pair is dropped, so a Windows line break shrinks to a bare line feed.
    QTest::newRow("line feeds and tabs stay")
        << QByteArray("fast\r\ncars\t") << QByteArray("fast\ncars\t");
    QTest::newRow("name without carriage return")
        << QByteArray("fastcars") << QByteArray("fastcars");
}

void TestAddressesRules::carriageReturns()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, expected);

    QCOMPARE(bytes(withoutCarriageReturns(view(name))), expected);
}

void TestAddressesRules::currencyCode_data()
{
    QTest::addColumn<QByteArray>("boxText");
    QTest::addColumn<QByteArray>("code");

    QTest::newRow("US dollars") << QByteArray("$ USD") << QByteArray("USD");
    QTest::newRow("Canadian dollars") << QByteArray("$ CAD") << QByteArray("CAD");
    QTest::newRow("Australian dollars") << QByteArray("$ AUD") << QByteArray("AUD");
    // The box shows the word Euro and not a code, so the result cannot simply be cut from the
    // item's text.
    QTest::newRow("euro sign and Euro") << QByteArray("\xE2\x82\xAC Euro") << QByteArray("EUR");
    QTest::newRow("pound sign and GBP") << QByteArray("\xC2\xA3 GBP") << QByteArray("GBP");
    // From this row on no item matches exactly, and each text falls back to USD. Letter case, the
    // sign in front and a trailing blank all count, so even $ CAD with a blank behind it loses its
    // currency.
    QTest::newRow("code typed in lower case") << QByteArray("$ cad") << QByteArray("USD");
    QTest::newRow("dollar sign with the euro code") << QByteArray("$ EUR") << QByteArray("USD");
    QTest::newRow("code alone") << QByteArray("GBP") << QByteArray("USD");
    QTest::newRow("item with a trailing blank") << QByteArray("$ CAD ") << QByteArray("USD");
    QTest::newRow("empty box") << QByteArray() << QByteArray("USD");
}

void TestAddressesRules::currencyCode()
{
    QFETCH(QByteArray, boxText);
    QFETCH(QByteArray, code);

    QCOMPARE(bytes(currencyCodeFor(view(boxText))), code);
}

void TestAddressesRules::nameBoxClick_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("lastSelected");
    QTest::addColumn<QByteArray>("textAfter");
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<QByteArray>("lastSelectedAfter");

    QTest::newRow("the prompt is emptied and nothing is selected")
        << QByteArray("TypeYourDomainName") << QByteArray() << QByteArray() << false
        << QByteArray();
    // Emptying the prompt leaves the remembered text as it was; it is neither cleared nor
    // replaced.
    QTest::newRow("the prompt is emptied even when it was selected before")
        << QByteArray("TypeYourDomainName") << QByteArray("TypeYourDomainName") << QByteArray()
        << false << QByteArray("TypeYourDomainName");
    QTest::newRow("a new text is selected whole and remembered")
        << QByteArray("fastcars") << QByteArray() << QByteArray("fastcars") << true
        << QByteArray("fastcars");
    // Selection depends on the comparison with the remembered text alone: equal texts leave
    // selectAll false and change nothing.
    QTest::newRow("the text selected last time is not selected again")
        << QByteArray("fastcars") << QByteArray("fastcars") << QByteArray("fastcars") << false
        << QByteArray("fastcars");
    QTest::newRow("a changed text is selected again")
        << QByteArray("fastcars2") << QByteArray("fastcars") << QByteArray("fastcars2") << true
        << QByteArray("fastcars2");
    // An empty box differs from the remembered fastcars, yet it must not be selected or take its
    // place in the memory.
    QTest::newRow("an empty box selects nothing and keeps what was remembered")
        << QByteArray() << QByteArray("fastcars") << QByteArray() << false
        << QByteArray("fastcars");
    QTest::newRow("the prompt in another letter case is an ordinary text")
        << QByteArray("typeyourdomainname") << QByteArray() << QByteArray("typeyourdomainname")
        << true << QByteArray("typeyourdomainname");
    QTest::newRow("the prompt with a blank in front is an ordinary text")
        << QByteArray(" TypeYourDomainName") << QByteArray() << QByteArray(" TypeYourDomainName")
        << true << QByteArray(" TypeYourDomainName");
}

void TestAddressesRules::nameBoxClick()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, lastSelected);
    QFETCH(QByteArray, textAfter);
    QFETCH(bool, selectAll);
    QFETCH(QByteArray, lastSelectedAfter);

    const NameBoxClick click = vellinor::nameBoxClick(view(text), view(lastSelected));
    QCOMPARE(bytes(click.text), textAfter);
    QCOMPARE(click.selectAll, selectAll);
    QCOMPARE(bytes(click.lastSelected), lastSelectedAfter);
}

void TestAddressesRules::nameBoxClickSequence()
{
    // Click into the prompt, type, click twice, change the text, click again.
    NameBoxClick click = vellinor::nameBoxClick(kNamePrompt, "");
    QCOMPARE(bytes(click.text), QByteArray());
    QVERIFY(!click.selectAll);

    // The remembered text travels in the result: the caller has to hand lastSelected back on the
    // next click, or each click would look like the first.
    click = vellinor::nameBoxClick("fastcars", click.lastSelected);
    QVERIFY(click.selectAll);
    click = vellinor::nameBoxClick("fastcars", click.lastSelected);
    QVERIFY(!click.selectAll);
    // The memory still holds fastcars from two clicks ago, so the longer name counts as new and
    // replaces it.
    click = vellinor::nameBoxClick("fastcars2009", click.lastSelected);
    QVERIFY(click.selectAll);
    QCOMPARE(bytes(click.lastSelected), QByteArray("fastcars2009"));
}

void TestAddressesRules::clickOpens_data()
{
    QTest::addColumn<QByteArray>("caption");
    QTest::addColumn<QByteArray>("domainToCheck");
    QTest::addColumn<QByteArray>("tld");

    QTest::newRow("name and extension with a price")
        << QByteArray("fastcars.com - $9.99") << QByteArray("fastcars.com") << QByteArray(".com");
    // The domain is what stands before the separator, and the extension starts at that piece's
    // last full stop, so .co.uk gives .uk.
    QTest::newRow("only the last label becomes the extension")
        << QByteArray("fastcars.co.uk - \xC2\xA3"
                      "5.49")
        << QByteArray("fastcars.co.uk") << QByteArray(".uk");
    QTest::newRow("suggestion without a price")
        << QByteArray("fastcars4u.net") << QByteArray("fastcars4u.net") << QByteArray(".net");
    QTest::newRow("only what stands before the first separator is the domain")
        << QByteArray("fastcars.de - 7.99 - sale") << QByteArray("fastcars.de")
        << QByteArray(".de");
    // This separator has no blank before its hyphen, so it has to be recognised apart from the
    // ordinary price separator; otherwise the wording would stay in the domain.
    QTest::newRow("back-order caption opens the domain it names")
        << QByteArray("fastcars.com- Already taken backorder ?: $19.99")
        << QByteArray("fastcars.com") << QByteArray(".com");
    QTest::newRow("back-order caption of a second-level domain")
        << QByteArray("fast.cars.org- Already taken backorder ?: 24.99")
        << QByteArray("fast.cars.org") << QByteArray(".org");
    // The only full stop is in the price. The caption still opens an address, and the whole piece
    // fastcars serves as the extension too.
    QTest::newRow("domain piece without a full stop is its own extension")
        << QByteArray("fastcars - 9.99") << QByteArray("fastcars") << QByteArray(".fastcars");
    // The blank is encoded in both places where the piece is used, as domain and as extension.
    QTest::newRow("a miss in the domain place is used as it stands")
        << QByteArray("Not found - 9.99") << QByteArray("Not%20found")
        << QByteArray(".Not%20found");
    QTest::newRow("parameter characters in the domain piece are encoded")
        << QByteArray("a&b=c#d.com - 1.00") << QByteArray("a%26b%3Dc%23d.com")
        << QByteArray(".com");
    QTest::newRow("non-ASCII letters are encoded as UTF-8")
        << QByteArray("caf\xC3\xA9.fr - \xE2\x82\xAC"
                      "5")
        << QByteArray("caf%C3%A9.fr") << QByteArray(".fr");
    QTest::newRow("leading blanks of the domain piece stay")
        << QByteArray(" fast.com - 1") << QByteArray("%20fast.com") << QByteArray(".com");
}

void TestAddressesRules::clickOpens()
{
    QFETCH(QByteArray, caption);
    QFETCH(QByteArray, domainToCheck);
    QFETCH(QByteArray, tld);

    const std::optional<std::string> address = ClickingAction(kShop, view(caption));
    // QVERIFY leaves the slot on failure, so the dereference below is not reached without a value.
    QVERIFY(address.has_value());
    QCOMPARE(bytes(*address),
             kRegistrationFront + domainToCheck + "&tld=" + tld + "&checkHortStatus=0&oOpt=0");
}

void TestAddressesRules::clickOpensNothing_data()
{
    QTest::addColumn<QByteArray>("caption");

    // This caption does contain full stops, so the rule that refuses captions without one cannot
    // be what stops it.
    QTest::newRow("searching placeholder") << QByteArray("Searching.....");
    QTest::newRow("Common root") << QByteArray("Common Domains");
    QTest::newRow("International root") << QByteArray("International Domains");
    QTest::newRow("Premium root") << QByteArray("Premium Domains");
    QTest::newRow("Smart Search root") << QByteArray("Smart Search Domains");
    QTest::newRow("fallback entry") << QByteArray("No available domains found");
    QTest::newRow("empty caption") << QByteArray();
    // Set beside fastcars - 9.99, which does open an address, this shows that the full stop is
    // looked for in the whole caption, price included.
    QTest::newRow("caption without a full stop") << QByteArray("fastcars - 9");
    // The price supplies a full stop, so here it is the empty domain piece that must prevent an
    // address.
    QTest::newRow("empty domain piece before the price separator") << QByteArray(" - 9.99");
    QTest::newRow("empty domain piece before the back-order separator")
        << QByteArray("- Already taken backorder ?: 19.99");
}

void TestAddressesRules::clickOpensNothing()
{
    QFETCH(QByteArray, caption);

    const std::optional<std::string> address = ClickingAction(kShop, view(caption));
    // The message shows the address that was wrongly built. It is chosen by a condition because
    // c_str() may be called only when there is one.
    QVERIFY2(!address.has_value(), address ? address->c_str() : "");
}

// Runs the class without creating an application object, which is enough here because no slot
// needs an event loop or a window.
QTEST_APPLESS_MAIN(TestAddressesRules)
#include "tst_addresses_rules.moc"
