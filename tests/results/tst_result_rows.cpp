// Result rows: the model of one search's rows and its verdicts, its filter, and the CSV,
// JSON and tab-separated forms, escaped so that no cell steers a spreadsheet or a terminal.
#include "results/price_sign.h"
#include "results/result_rows.h"
#include "results/result_tree.h"
#include "support/rdap_verdict.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace vellinor;
using vellinor::testing::rdapVerdict;

namespace {

// The currency follows the price: a row given no price gets no currency either, so an empty price
// stands for "the page gave none" in both fields. The test for it reads r.price, because the
// parameter has been moved from by then.
ResultRow row(RowTree tree, std::string caption, std::string domain, std::string price = {},
              bool taken = false)
{
    ResultRow r;
    r.tree = tree;
    r.caption = std::move(caption);
    r.domain = std::move(domain);
    r.price = std::move(price);
    r.currency = r.price.empty() ? std::string() : std::string("USD");
    r.taken = taken;
    return r;
}

// The name and status set here come back in every written row, as the first cell, "fastcars", and
// the fifth, "complete". withRegistry matches the true that csvCells passes to rowsCsvHeader, so
// that header and rows have the same columns.
RowsReport base()
{
    RowsReport report;
    report.name = "fastcars";
    report.status = "complete";
    report.withRegistry = true;
    return report;
}

} // namespace

// The first two tests drive ResultModel through two searches and check that the number returned by
// beginSearch decides what is taken. The next three write a RowsReport as CSV, JSON and
// tab-separated text and compare the escaped cells. The rest cover the filter over the model and
// the helpers that put a currency sign back into a caption. Expected values depend on the row and
// base helpers above.
class ResultRowsTest : public QObject {
    Q_OBJECT

private slots:
    void modelTakesRowsAndVerdictsOfItsSearchOnly();
    void searchChecksBelongToTheirSearch();
    void csvCells_data();
    void csvCells();
    void jsonFields();
    void tabText();
    void filterAndSortByPrice();
    void priceSignShown_data();
    void priceSignShown();
    void priceShownInAnotherCurrency_data();
    void priceShownInAnotherCurrency();
};

void ResultRowsTest::modelTakesRowsAndVerdictsOfItsSearchOnly()
{
    ResultModel model;
    const int first = model.beginSearch();
    // Smart is set before Common on purpose: the Common rows must still end up at 0 and 1, with
    // the Smart row behind them at 2.
    model.setTreeRows(first, RowTree::Smart,
                      {row(RowTree::Smart, "myfastcars.com", "myfastcars.com")});
    model.setTreeRows(first, RowTree::Common,
                      {row(RowTree::Common, "fastcars.com - 9.99", "fastcars.com", "9.99"),
                       row(RowTree::Common, "No available domains found", "")});
    // The trees' order, whatever order they came in.
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.data(model.index(0, 0), ResultModel::DomainRole), QVariant("fastcars.com"));
    QCOMPARE(model.data(model.index(2, 0), ResultModel::TreeRole), QVariant("smart"));
    // A verdict finds its row by domain, not by position, and the return value tells whether a row
    // took it.
    QVERIFY(model.setVerdict(first, "fastcars.com",
                             rdapVerdict(registry::Verdict::Registered, "2027-03-01")));
    QCOMPARE(model.rows().at(0).verdict, QStringLiteral("registered"));
    QCOMPARE(model.rows().at(0).expires, QStringLiteral("2027-03-01"));
    // This check is left open when the next search begins. beginSearch has to forget it, which the
    // takeCheck(7) further down shows by returning nothing.
    model.addCheck(7, "myfastcars.com");

    // A new search: what comes for the last one changes nothing.
    const int second = model.beginSearch();
    model.setTreeRows(second, RowTree::Common,
                      {row(RowTree::Common, "fastcars.com - 9.99", "fastcars.com", "9.99")});
    // Both spies start after the new search's own rows are in, so their counts hold nothing but
    // what the late calls cause. Started earlier, they would count the changes of setTreeRows too.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QVERIFY(
        !model.setVerdict(first, "fastcars.com", rdapVerdict(registry::Verdict::NotRegistered)));
    model.setTreeRows(first, RowTree::Premium,
                      {row(RowTree::Premium, "fastcars.tv - $1", "fastcars.tv", "1")});
    // Check 7 was added under the first search, so its number leads nowhere now, although
    // fastcars.com is shown again.
    QCOMPARE(model.takeCheck(7), std::nullopt);
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(model.rows().at(0).verdict.isEmpty());
    QCOMPARE(changed.size(), 0);
    QCOMPARE(reset.size(), 0);
}

// Where a search's checks show is kept with the search: once a new one has begun, a
// verdict that comes for the last one's check finds no row to change.
void ResultRowsTest::searchChecksBelongToTheirSearch()
{
    using Place = ResultModel::CheckedPlace;
    ResultModel model;
    const int first = model.beginSearch();
    model.setTreeRows(first, RowTree::Common,
                      {row(RowTree::Common, "fastcars.com - 9.99", "fastcars.com", "9.99")});
    model.setTreeRows(first, RowTree::International,
                      {row(RowTree::International, "fastcars.de - 9.49", "fastcars.de", "9.49")});
    // A check is known by its place in this list: check 0 is the first Common row, check 1 the
    // first International row. Number 2 is past the end and gives nullopt rather than a wrong row.
    model.setSearchChecks(first, {{RowTree::Common, 0}, {RowTree::International, 0}}, false);
    QCOMPARE(model.searchCheck(first, 1), std::optional<Place>(Place{RowTree::International, 0}));
    QCOMPARE(model.searchCheck(first, 2), std::nullopt);

    const int second = model.beginSearch();
    model.setTreeRows(second, RowTree::Common,
                      {row(RowTree::Common, "slowcars.com - 9.99", "slowcars.com", "9.99")});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // The last search's checks are gone, and what it sends late is not taken.
    QCOMPARE(model.searchCheck(first, 0), std::nullopt);
    QCOMPARE(model.searchCheck(second, 0), std::nullopt);
    // The late call differs from the current state in both its list and its flag. Had it been
    // taken, searchCheck(second, 0) would return a place and captionsAreVerdicts would turn true.
    model.setSearchChecks(first, {{RowTree::Common, 0}}, true);
    QCOMPARE(model.searchCheck(second, 0), std::nullopt);
    QVERIFY(!model.captionsAreVerdicts());
    // Two ways to be late: fastcars.com is in no row any more, while slowcars.com is in one but
    // comes under the old search number. The second call shows that a matching domain is not
    // enough.
    QVERIFY(!model.setVerdict(first, "fastcars.com", rdapVerdict(registry::Verdict::Registered)));
    QVERIFY(!model.setVerdict(first, "slowcars.com", rdapVerdict(registry::Verdict::Registered)));
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(model.rows().at(0).verdict.isEmpty());
    QCOMPARE(changed.size(), 0);
    QCOMPARE(reset.size(), 0);

    // The current search's own checks are kept as given.
    model.setSearchChecks(second, {{RowTree::Common, 0}}, true);
    QCOMPARE(model.searchCheck(second, 0), std::optional<Place>(Place{RowTree::Common, 0}));
    QVERIFY(model.captionsAreVerdicts());
    // The same verdict for the same domain is taken as soon as it comes with the current number,
    // so the refusals above were due to the number alone.
    QVERIFY(model.setVerdict(second, "slowcars.com", rdapVerdict(registry::Verdict::Registered)));
    QCOMPARE(model.rows().at(0).verdict, QStringLiteral("registered"));
}

// Three rules meet in these cells. A first character that a spreadsheet may read as a formula gets
// an apostrophe in front, a comma or quote puts the cell in quotes, and control or direction
// characters are written out as visible escapes.
void ResultRowsTest::csvCells_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("cell"); // the caption's cell as written
    QTest::newRow("plain") << "a.com - $1.00"
                           << "a.com - $1.00";
    QTest::newRow("comma quoted") << "a.com - $1,000.00"
                                  << "\"a.com - $1,000.00\"";
    QTest::newRow("quote doubled") << "a\"b.com"
                                   << "\"a\"\"b.com\"";
    // All of the quoting at once: the text starts with "=", so an apostrophe goes in front, its
    // two inner quotes are doubled, and the whole cell is put in quotes.
    QTest::newRow("formula sign gets an apostrophe") << "=HYPERLINK(\"http://x.example\")"
                                                     << "\"'=HYPERLINK(\"\"http://x.example\"\")\"";
    // Nothing in this text needs quoting by itself. A cell that got the apostrophe is put in
    // quotes all the same.
    QTest::newRow("plus") << "+1.com"
                          << "\"'+1.com\"";
    QTest::newRow("minus") << "-1.com"
                           << "\"'-1.com\"";
    QTest::newRow("at sign") << "@a.com"
                             << "\"'@a.com\"";
    // The tab is written as \x09 and the apostrophe is still there, so the first character has to
    // be judged before it is escaped. Afterwards the text starts with a backslash, which gets no
    // apostrophe, as the "marks visible" row shows.
    QTest::newRow("leading tab") << "\ta.com"
                                 << "\"'\\x09a.com\"";
    QTest::newRow("leading carriage return") << "\ra.com"
                                             << "\"'\\x0Da.com\"";
    QTest::newRow("escape visible") << "a\x1b[31m.com"
                                    << "a\\x1B[31m.com";
    // Since a line break inside a caption is written as \x0A, one result stays one line of the
    // file. csvCells relies on this when it splits the text at "\n".
    QTest::newRow("line break visible") << "a\nb.com"
                                        << "a\\x0Ab.com";
    QTest::newRow("right-to-left override visible") << QString("a\u202Emoc.b") << "a\\u202Emoc.b";
    QTest::newRow("isolate visible") << QString("a\u2066b.com\u2069") << "a\\u2066b.com\\u2069";
    QTest::newRow("marks visible") << QString("\u200Ea\u200F.com") << "\\u200Ea\\u200F.com";
    QTest::newRow("C1 control visible") << QString("a\u009B.com") << "a\\u009B.com";
}

void ResultRowsTest::csvCells()
{
    QFETCH(QString, caption);
    QFETCH(QString, cell);
    RowsReport report = base();
    // The null pointer means that no registry result belongs to the row. Its registry, verdict and
    // expires cells are then written empty, not left out.
    report.rows.push_back({row(RowTree::Common, caption.toStdString(), "a.com"), nullptr});
    const QString csv = QString::fromStdString(rowsCsvHeader(true) + rowsCsv(report));
    const QStringList lines = csv.split(QStringLiteral("\n"));
    QCOMPARE(lines.size(), 3); // header, row, and the empty text after the last line end
    QCOMPARE(lines[0],
             QStringLiteral(
                 "name,tree,caption,registry,status,domain,price,currency,taken,verdict,expires"));
    // Behind the caption come eight cells: registry empty, status complete, domain a.com, price
    // and currency empty, taken false, verdict and expires empty. With name, tree and caption that
    // makes the header's eleven.
    QCOMPARE(lines[1], QStringLiteral("fastcars,common,") + cell +
                           QStringLiteral(",,complete,a.com,,,false,,"));
    QCOMPARE(lines[2], QString());
}

void ResultRowsTest::jsonFields()
{
    // The report row holds a pointer to this result, so it has to live until rowsJson has run.
    const registry::RegistryResult notRegistered = rdapVerdict(registry::Verdict::NotRegistered);
    RowsReport report = base();
    report.rows.push_back({row(RowTree::Common, "fastcars.com- Already taken backorder ?: $18.99",
                               "fastcars.com", "18.99", true),
                           &notRegistered});
    report.rows.push_back({row(RowTree::Smart, "myfastcars.com", "myfastcars.com"), nullptr});
    report.rows.push_back({row(RowTree::Smart, "No available domains found", ""), nullptr});
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(rowsJson(report)));
    QVERIFY(document.isObject());
    // The "smart" list has both Smart rows, the fallback text included, while "results" below
    // leaves the fallback out. The two counts are 2 for different reasons.
    QCOMPARE(document.object().value("smart").toArray().size(), 2);
    const QJsonArray array = document.object().value("results").toArray();
    QCOMPARE(array.size(), 2); // the fallback is no result
    const QJsonObject first = array[0].toObject();
    QCOMPARE(first.value("price"), QJsonValue("18.99")); // a decimal string, as written
    QCOMPARE(first.value("taken"), QJsonValue(true));
    QCOMPARE(first.value("verdict"), QJsonValue("not registered"));
    // isNull is true for a key written as null and false for a missing one, where value() gives an
    // undefined value. These checks therefore also prove that the key is written even when nothing
    // is known.
    QVERIFY(first.value("expires").isNull());
    const QJsonObject registry = first.value("registry").toObject();
    // QJsonObject::keys returns the keys sorted, so the expected list is alphabetical and says
    // nothing about the order in which they were written.
    QCOMPARE(registry.keys(), (QStringList{"confirmed", "expires", "reason", "source", "verdict"}));
    QCOMPARE(registry.value("source"), QJsonValue("rdap"));
    QVERIFY(registry.value("confirmed").isNull()); // not known yet
    const QJsonObject second = array[1].toObject();
    QVERIFY(second.value("verdict").isNull());
    QVERIFY(second.value("registry").isNull());
    QVERIFY(second.value("price").isNull());
    QCOMPARE(second.value("tree"), QJsonValue("smart"));
}

void ResultRowsTest::tabText()
{
    const registry::RegistryResult registered =
        rdapVerdict(registry::Verdict::Registered, QStringLiteral("2027-03-01"));
    RowsReport report = base();
    // Two equal rows are written as two lines and not merged. With the header and the empty text
    // behind the last line end, the split gives four parts.
    for (int i = 0; i < 2; ++i)
        report.rows.push_back(
            {row(RowTree::Common, "=cmd|' /C calc'!A0", "a.com", "4799.00"), &registered});
    const QStringList lines = QString::fromStdString(rowsTabText(report)).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0].split(QLatin1Char('\t')).size(), 11);
    const QStringList cells = lines[1].split(QLatin1Char('\t'));
    // The formula sign gets its apostrophe here too, but no quotes go around the cell, unlike in
    // the CSV. The fourth cell is the registry result in words; the last two repeat its verdict
    // and date separately, so that they can be used without taking the sentence apart.
    QCOMPARE(cells, (QStringList{"fastcars", "common", "'=cmd|' /C calc'!A0",
                                 "registered, expires 2027-03-01", "complete", "a.com", "4799.00",
                                 "USD", "false", "registered", "2027-03-01"}));
}

void ResultRowsTest::filterAndSortByPrice()
{
    // Both results are declared before the rows that are given their addresses, and stay alive to
    // the end of the test.
    const registry::RegistryResult registered = rdapVerdict(registry::Verdict::Registered);
    const registry::RegistryResult notRegistered = rdapVerdict(registry::Verdict::NotRegistered);
    ResultModel model;
    model.setRows({
        tableRow(row(RowTree::Common, "a.com - $13.99", "a.com", "13.99")),
        tableRow(row(RowTree::Premium, "b.com - $4,799.00", "b.com", "4799.00"), &registered),
        tableRow(row(RowTree::Common, "c.net- Already taken backorder ?: $18.99", "c.net", "18.99",
                     true)),
        tableRow(row(RowTree::Smart, "d.org", "d.org")),
        tableRow(row(RowTree::International, "e.org - $9.50", "e.org", "9.5"), &notRegistered),
        tableRow(row(RowTree::Smart, "No available domains found", "")),
    });
    ResultRowsFilter filter;
    filter.setSourceModel(&model);
    // The prices are chosen so that sorting as text would fail: "13.99" would come first, and
    // "4799.00" before "9.5", which puts e.org behind b.com instead of at the top.
    filter.sort(ResultModel::Price, Qt::AscendingOrder);
    QStringList order;
    for (const TableRow& row : filter.shownRows())
        order.append(row.domain);
    // As numbers: 9.5 < 13.99 < 18.99 < 4799.00, and the row without a price last; the
    // fallback is no result and not shown.
    QCOMPARE(order, (QStringList{"e.org", "a.com", "c.net", "b.com", "d.org"}));

    // Upper case on purpose: it has to find d.org and e.org, so case doesn't count.
    filter.setText(QStringLiteral("ORG"));
    QCOMPARE(filter.rowCount(), 2);
    // No caption or domain contains this word. The one match, b.com, is found by the name of its
    // tree.
    filter.setText(QStringLiteral("premium"));
    QCOMPARE(filter.rowCount(), 1);
    filter.setText(QString());
    // The text is emptied first because both conditions apply together. What goes is b.com, which
    // the registry calls registered, and c.net, which is taken. A row without a verdict, such as
    // a.com or d.org, counts as free, and the order by price stays as set.
    filter.setFreeOnly(true);
    order.clear();
    for (const TableRow& row : filter.shownRows())
        order.append(row.domain);
    QCOMPARE(order, (QStringList{"e.org", "a.com", "d.org"}));
}

void ResultRowsTest::priceSignShown_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QByteArray>("currency");
    QTest::addColumn<QString>("shown");
    QTest::newRow("euro price whose sign the page's caption dropped")
        << "fastcars.org - 10.07" << QByteArray("EUR")
        << QString::fromUtf16(u"fastcars.org - \u20AC10.07");
    // In a back-order caption the price stands behind "?: " and not behind " - ", so the sign has
    // to find its place there as well.
    QTest::newRow("pound price of a back-order")
        << "fastcars.com- Already taken backorder ?: 11.77" << QByteArray("GBP")
        << QString::fromUtf16(u"fastcars.com- Already taken backorder ?: \u00A311.77");
    QTest::newRow("caption that shows its sign already")
        << QString::fromUtf16(u"fastcars.de - \u20AC6.83") << QByteArray("EUR")
        << QString::fromUtf16(u"fastcars.de - \u20AC6.83");
    // The sign goes in only where the price starts with a digit; otherwise this would read
    // "$$9.99".
    QTest::newRow("a dollar sign is not doubled")
        << "fast.com - $9.99" << QByteArray("USD") << "fast.com - $9.99";
    QTest::newRow("no price behind the separator")
        << "fast.com - " << QByteArray("EUR") << "fast.com - ";
    // The separator alone is not enough: what follows it has to be a price, or the caption would
    // say "Not found" with a euro sign in front.
    QTest::newRow("a text, not a price")
        << "fast.com - Not found" << QByteArray("EUR") << "fast.com - Not found";
    QTest::newRow("no separator") << "fast.com" << QByteArray("EUR") << "fast.com";
    QTest::newRow("no currency known") << "fast.com - 9.99" << QByteArray() << "fast.com - 9.99";
}

void ResultRowsTest::priceSignShown()
{
    QFETCH(QString, caption);
    QFETCH(QByteArray, currency);
    QFETCH(QString, shown);
    QCOMPARE(captionWithSign(caption, currency.toStdString()), shown);
    // Against a USD search, EUR and GBP count as another currency, USD and an unknown currency do
    // not. The line below swaps the roles: if the search has no currency, nothing can differ from
    // it.
    QCOMPARE(otherCurrency(currency.toStdString(), "USD"),
             !currency.isEmpty() && currency != "USD");
    QVERIFY(!otherCurrency(currency.toStdString(), {}));
}

// Which rows say their price is in another currency: the reader's fields for a Common
// caption (whose page sign the caption drops) in each search.
void ResultRowsTest::priceShownInAnotherCurrency_data()
{
    QTest::addColumn<QByteArray>("priceText"); // as the page wrote it, sign and all
    QTest::addColumn<QByteArray>("asked");
    QTest::addColumn<QByteArray>("shownIn"); // empty: shown as the caption is
    QTest::newRow("dollar price, dollar search")
        << QByteArray("$9.99") << QByteArray("USD") << QByteArray();
    // The literal is split because a hex escape takes in every hex digit that follows: "\x809"
    // would be read as one character. Byte 0x80 is the euro sign in Windows-1252.
    QTest::newRow("euro price, dollar search") << QByteArray("\x80"
                                                             "9.99")
                                               << QByteArray("USD") << QByteArray("EUR");
    // A "$" does not say which dollar is meant, so the answer is the word "dollars" and not a
    // currency code.
    QTest::newRow("dollar price, euro search")
        << QByteArray("$9.99") << QByteArray("EUR") << QByteArray("dollars");
    QTest::newRow("dollar price, pound search")
        << QByteArray("$9.99") << QByteArray("GBP") << QByteArray("dollars");
    // A price without a sign doesn't contradict the currency asked for, so nothing extra is shown.
    QTest::newRow("bare price, euro search")
        << QByteArray("9.99") << QByteArray("EUR") << QByteArray();
    QTest::newRow("euro price, euro search") << QByteArray("\x80"
                                                           "9.99")
                                             << QByteArray("EUR") << QByteArray();
    QTest::newRow("no price") << QByteArray("Not found") << QByteArray("EUR") << QByteArray();
}

void ResultRowsTest::priceShownInAnotherCurrency()
{
    QFETCH(QByteArray, priceText);
    QFETCH(QByteArray, asked);
    QFETCH(QByteArray, shownIn);
    const std::string pageText = priceText.toStdString(); // the split price points into it
    const SignedPrice price = splitSign(pageText);
    const std::string code = asked.toStdString();
    const RowFields fields = rowFields("fastcars.com", price.amount, price.sign, false, code);
    // The length is passed along with the pointer, so the bytes need no zero behind them, and an
    // empty answer compares equal to the empty column.
    QCOMPARE(QByteArray(priceShownIn(fields.currency, fields.sign, code).data(),
                        qsizetype(priceShownIn(fields.currency, fields.sign, code).size())),
             shownIn);
    // The word must also work as a currency for captionWithSign, which turns it back into "$" in
    // front of the price.
    if (shownIn == "dollars")
        QCOMPARE(captionWithSign(QStringLiteral("fastcars.com - 9.99"), "dollars"),
                 QStringLiteral("fastcars.com - $9.99"));
}

QTEST_MAIN(ResultRowsTest)
#include "tst_result_rows.moc"
