// The local storefront's pages, read back by the program's own readers: what a person
// searching the offline demo sees in each tree.
#include "scrape/readers.h"
#include "storefront/storefront_pages.h"

#include <QRegularExpression>
#include <QTest>

using namespace vellinor;
using namespace vellinor::storefront;

using Captions = std::vector<std::string>;
// The _data tables keep their cells by Qt meta-type, so both types are declared here before
// addColumn and QFETCH use them.
Q_DECLARE_METATYPE(Captions)
Q_DECLARE_METATYPE(Currency)

class TestStorefrontPages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with its table by name: commonRows runs once per row that
    // commonRows_data adds. Renaming one without the other breaks the pair.
    void commonRows_data();
    void commonRows();
    void internationalPricesInEachCurrency_data();
    void internationalPricesInEachCurrency();
    void premiumNamesAreBuiltFromTheName();
    void suggestionsLeaveOutTakenNames();
    void invalidNameHasNoSections_data();
    void invalidNameHasNoSections();
    void fillerChangesNoTree();
    void currencyFromCookie_data();
    void currencyFromCookie();
    void searchedLabel_data();
    void searchedLabel();
};

void TestStorefrontPages::commonRows_data()
{
    // QFETCH finds a column by this string and checks its type, so both must match the variable
    // declared in commonRows; a mismatch shows up only at run time.
    QTest::addColumn<QString>("label");
    QTest::addColumn<Currency>("currency");
    QTest::addColumn<Captions>("expected");

    QTest::newRow("free name in dollars, sign dropped as the reader does")
        << "fastcars2009" << Currency::USD
        << Captions{"fastcars2009.com - 11.99", "fastcars2009.net - 12.99",
                    "fastcars2009.org - 13.99", "fastcars2009.info - 2.99",
                    "fastcars2009.biz - 14.99", "fastcars2009.us - 8.99"};
    // With the default catalog a taken name gets the back-order price, 18.99, in place of its
    // extension's own price, and its caption has no space before the hyphen. Extensions that are
    // not taken keep their usual price.
    QTest::newRow("listed as taken under two extensions")
        << "fastcars" << Currency::USD
        << Captions{"fastcars.com- Already taken backorder ?: 18.99",
                    "fastcars.net- Already taken backorder ?: 18.99",
                    "fastcars.org - 13.99",
                    "fastcars.info - 2.99",
                    "fastcars.biz - 14.99",
                    "fastcars.us - 8.99"};
    // The back-order price is converted like the others: 18.99 dollars at 0.62 is 11.7738, shown
    // as 11.77.
    QTest::newRow("short name taken everywhere, back-order in pounds")
        << "cars" << Currency::GBP << Captions{"cars.com- Already taken backorder ?: 11.77",
                                               "cars.net- Already taken backorder ?: 11.77",
                                               "cars.org- Already taken backorder ?: 11.77",
                                               "cars.info- Already taken backorder ?: 11.77",
                                               "cars.biz- Already taken backorder ?: 11.77",
                                               "cars.us- Already taken backorder ?: 11.77"};
    // The expected prices fit a rate of 0.72 rounded to cents: 11.99 gives 8.6328, so 8.63, and
    // 2.99 gives 2.1528, so 2.15.
    QTest::newRow("euro price after the entity")
        << "fastcars2009" << Currency::EUR
        << Captions{"fastcars2009.com - 8.63",  "fastcars2009.net - 9.35",
                    "fastcars2009.org - 10.07", "fastcars2009.info - 2.15",
                    "fastcars2009.biz - 10.79", "fastcars2009.us - 6.47"};
}

void TestStorefrontPages::commonRows()
{
    QFETCH(QString, label);
    QFETCH(Currency, currency);
    QFETCH(Captions, expected);
    // The empty braces stand for a default Catalog, so the expected captions depend on its prices
    // and taken names. Changing those defaults means changing the rows above.
    const MainPageTrees trees = readMainPage(mainResultPage({}, label.toStdString(), currency));
    QCOMPARE(trees.common.root, std::string(kCommonRoot));
    // The vectors are compared element by element, so the order of the extensions on the page is
    // checked too.
    QCOMPARE(trees.common.children, expected);
}

void TestStorefrontPages::internationalPricesInEachCurrency_data()
{
    QTest::addColumn<Currency>("currency");
    // The caption is held as bytes, not as a QString, because a lone 0x80 or 0xA3 is not valid
    // UTF-8 and would be lost in the conversion.
    QTest::addColumn<QByteArray>("firstCaption");

    // The reader's price clean-up turns C$ and A$ into $, the entities into
    // Windows-1252 bytes.
    QTest::newRow("US dollars") << Currency::USD << QByteArray("fastcars2009.co.uk - $7.99");
    QTest::newRow("Canadian dollars") << Currency::CAD << QByteArray("fastcars2009.co.uk - $9.99");
    QTest::newRow("Australian dollars")
        << Currency::AUD << QByteArray("fastcars2009.co.uk - $10.79");
    // The literal is split after \x80 because a hex escape takes every hex digit that follows:
    // written in one piece, it would swallow the 5 of the price. The pound row is split for the
    // same reason.
    QTest::newRow("euros") << Currency::EUR
                           << QByteArray("fastcars2009.co.uk - \x80"
                                         "5.75");
    QTest::newRow("pounds") << Currency::GBP
                            << QByteArray("fastcars2009.co.uk - \xA3"
                                          "4.95");
}

void TestStorefrontPages::internationalPricesInEachCurrency()
{
    QFETCH(Currency, currency);
    QFETCH(QByteArray, firstCaption);
    const MainPageTrees trees = readMainPage(mainResultPage({}, "fastcars2009", currency));
    // The expected count comes from the default catalog, so it follows that list as it grows. A
    // failed QCOMPARE leaves the function, so front and back below are not reached when the counts
    // differ.
    QCOMPARE(trees.international.children.size(), Catalog{}.international.size());
    QCOMPARE(QByteArray::fromStdString(trees.international.children.front()), firstCaption);
    // The 18 characters are the 12 of the label, 3 for .mx and 3 for the spaced hyphen; the last
    // row's price is left unchecked.
    QCOMPARE(trees.international.children.back().substr(0, 18), std::string("fastcars2009.mx - "));
}

void TestStorefrontPages::premiumNamesAreBuiltFromTheName()
{
    const MainPageTrees trees = readMainPage(mainResultPage({}, "fastcars2009", Currency::USD));
    // The digits at the end of the searched name are gone: fastcars2009 yields premium names built
    // on fastcars.
    const QStringList names = {"fastcars.com", "bestfastcars.com", "fastcarsstore.com",
                               "fastcars.tv"};
    // This has to come before the loop, which indexes the children by the position of the expected
    // name.
    QCOMPARE(trees.premium.children.size(), std::size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString caption = QString::fromStdString(trees.premium.children[std::size_t(i)]);
        // Only the form of the price is fixed: whole dollars from three digits up to four with a
        // comma, so $950.00 and $2,500.00 match but $12,500.00 does not. Escaping the name keeps
        // its dot from matching any character.
        const QRegularExpression form(u'^' + QRegularExpression::escape(names[i]) +
                                      QStringLiteral(R"( - \$([0-9],)?[0-9]{3}\.00$)"));
        QVERIFY2(form.match(caption).hasMatch(), qPrintable(caption));
    }
    // The same name gets the same prices on every run.
    QCOMPARE(readMainPage(mainResultPage({}, "fastcars2009", Currency::USD)).premium,
             trees.premium);
}

void TestStorefrontPages::suggestionsLeaveOutTakenNames()
{
    QCOMPARE(readSuggestionPage(suggestionPage({}, "fastcars2009", Currency::USD)).children,
             (Captions{"myfastcars2009.com", "thefastcars2009.com", "getfastcars2009.com",
                       "fastcars2009online.com", "fastcars2009hq.com", "fastcars2009now.com"}));

    Catalog catalog;
    // The assignment replaces the default taken list. Entries are full names with their extension,
    // and the remaining suggestions keep their order.
    catalog.taken = {"thefastcars2009.com", "fastcars2009hq.com"};
    QCOMPARE(readSuggestionPage(suggestionPage(catalog, "fastcars2009", Currency::USD)).children,
             (Captions{"myfastcars2009.com", "getfastcars2009.com", "fastcars2009online.com",
                       "fastcars2009now.com"}));
}

void TestStorefrontPages::invalidNameHasNoSections_data()
{
    QTest::addColumn<QString>("domainToCheck");
    QTest::newRow("blank inside") << "fast cars.COM";
    QTest::newRow("underscore") << "fast_cars.COM";
    QTest::newRow("leading hyphen") << "-fastcars.COM";
    QTest::newRow("markup") << "<b>cars</b>.COM";
    QTest::newRow("only the extension") << ".COM";
}

void TestStorefrontPages::invalidNameHasNoSections()
{
    QFETCH(QString, domainToCheck);
    // The qualifier is needed: inside the class, the test slot of the same name hides the
    // namespace's function.
    const std::string label = storefront::searchedLabel(domainToCheck.toStdString());
    QVERIFY(label.empty());
    const MainPageTrees trees = readMainPage(mainResultPage({}, label, Currency::USD));
    // An empty label leaves the common tree with no children at all, while the other trees each
    // hold one placeholder caption.
    QVERIFY(trees.common.children.empty());
    QCOMPARE(trees.international.children, Captions{std::string(kNoDomainsFound)});
    QCOMPARE(trees.premium.children, Captions{std::string(kNoDomainsFound)});
    QCOMPARE(readSuggestionPage(suggestionPage({}, label, Currency::USD)).children,
             Captions{std::string(kNoDomainsFound)});
}

void TestStorefrontPages::fillerChangesNoTree()
{
    Catalog heavy;
    heavy.fillerBytes = 200 * 1024;
    const std::string page = mainResultPage(heavy, "fastcars2009", Currency::CAD);
    const std::string suggestions = suggestionPage(heavy, "fastcars2009", Currency::CAD);
    // Without these size checks the comparisons below would also pass if the filler were never
    // written.
    QVERIFY(page.size() >= heavy.fillerBytes);
    QVERIFY(suggestions.size() >= heavy.fillerBytes);
    QCOMPARE(readMainPage(page), readMainPage(mainResultPage({}, "fastcars2009", Currency::CAD)));
    QCOMPARE(readSuggestionPage(suggestions),
             readSuggestionPage(suggestionPage({}, "fastcars2009", Currency::CAD)));
}

void TestStorefrontPages::currencyFromCookie_data()
{
    QTest::addColumn<QString>("cookie");
    QTest::addColumn<Currency>("expected");

    // The value itself contains an equals sign, so the code is what follows the potableSourceStr=
    // prefix, not simply what follows the cookie's name.
    QTest::newRow("the program's cookie") << "currency483021=potableSourceStr=CAD" << Currency::CAD;
    QTest::newRow("among other cookies")
        << "session=abc; currency1=potableSourceStr=GBP; x=y" << Currency::GBP;
    QTest::newRow("euro code") << "currency7=potableSourceStr=EUR" << Currency::EUR;
    // Dollars are the fallback: a header that is empty or fails any part of the expected form, as
    // in the rows below, gives USD rather than an error.
    QTest::newRow("no cookie") << "" << Currency::USD;
    QTest::newRow("name without program digits")
        << "currency=potableSourceStr=CAD" << Currency::USD;
    QTest::newRow("code in lower case") << "currency483021=potableSourceStr=cad" << Currency::USD;
    QTest::newRow("unknown code") << "currency483021=potableSourceStr=JPY" << Currency::USD;
    QTest::newRow("value without its prefix") << "currency483021=AUD" << Currency::USD;
}

void TestStorefrontPages::currencyFromCookie()
{
    QFETCH(QString, cookie);
    QFETCH(Currency, expected);
    QCOMPARE(currencyFromCookieHeader(cookie.toStdString()), expected);
}

void TestStorefrontPages::searchedLabel_data()
{
    QTest::addColumn<QString>("domainToCheck");
    QTest::addColumn<QString>("expected");

    QTest::newRow("query one's name with .COM") << "FastCars2009.COM"
                                                << "fastcars2009";
    QTest::newRow("query two's bare name") << "fastcars2009"
                                           << "fastcars2009";
    // Two extensions are present here, the user's and the added .COM; both go, leaving only the
    // part before the first dot.
    QTest::newRow("extension typed by the user") << "fastcars.net.COM"
                                                 << "fastcars";
    QTest::newRow("inner hyphen") << "fast-cars"
                                  << "fast-cars";
    // 63 characters is the longest label DNS allows, so this row and the next stand on either side
    // of the limit. An overlong label gives an empty result and is not cut short.
    QTest::newRow("63 characters") << QString(63, 'a') << QString(63, 'a');
    QTest::newRow("64 characters") << QString(64, 'a') << "";
    QTest::newRow("trailing hyphen") << "fastcars-"
                                     << "";
    QTest::newRow("non-ASCII bytes") << QString::fromUtf8("caf\xC3\xA9") << "";
}

void TestStorefrontPages::searchedLabel()
{
    QFETCH(QString, domainToCheck);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(storefront::searchedLabel(domainToCheck.toStdString())),
             expected);
}

// No application object is created, so these tests must not come to rely on one. The .moc include
// below is needed because the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(TestStorefrontPages)
#include "tst_storefront_pages.moc"
