// Result rows: captions taken apart into domain, price and back-order, and the CSV, JSON
// and tab-separated forms, escaped so that no cell steers a spreadsheet or a terminal.
#include "results/result_rows.h"
#include "results/result_tree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace vellinor;

class ResultRowsTest : public QObject {
    Q_OBJECT

private slots:
    void captionParts_data();
    void captionParts();
    void rowsOfTreeSkipsNotices();
    void csvCells_data();
    void csvCells();
    void jsonFields();
    void tabText();
    void filterAndSortByPrice();
};

void ResultRowsTest::captionParts_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("price");
    QTest::addColumn<bool>("taken");
    QTest::newRow("price with thousands separator") << "fastcars.com - $4,799.00"
                                                    << "fastcars.com"
                                                    << "4799.00" << false;
    QTest::newRow("back-order offer") << "fastcars.net- Already taken backorder ?: $18.99"
                                      << "fastcars.net"
                                      << "18.99" << true;
    QTest::newRow("suggestion without price") << "myfastcars.com"
                                              << "myfastcars.com"
                                              << "" << false;
    QTest::newRow("euro price") << QString("fastcars.de - \u20AC7.49") << "fastcars.de"
                                << "7.49" << false;
    QTest::newRow("price without digits") << "fastcars.org - call us"
                                          << "fastcars.org"
                                          << "" << false;
    QTest::newRow("no domain") << "No available domains found"
                               << ""
                               << "" << false;
    QTest::newRow("a verdict in place of the price")
        << "fastcars.com - registered, expires 2027-03-01"
        << "fastcars.com"
        << "" << false;
    QTest::newRow("a price followed by words") << "fastcars.com - $9.99 a year"
                                               << "fastcars.com"
                                               << "" << false;
    QTest::newRow("second-level domain") << "fastcars.co.uk - $1,234,567.5"
                                         << "fastcars.co.uk"
                                         << "1234567.5" << false;
}

void ResultRowsTest::captionParts()
{
    QFETCH(QString, caption);
    QFETCH(QString, domain);
    QFETCH(QString, price);
    QFETCH(bool, taken);
    const CaptionParts parts = vellinor::captionParts(caption);
    QCOMPARE(parts.domain, domain);
    QCOMPARE(parts.price, price);
    QCOMPARE(parts.taken, taken);
}

void ResultRowsTest::rowsOfTreeSkipsNotices()
{
    ResultTreeWidget tree;
    TreeImageList images;
    fillTree(tree, images,
             ResultTree{
                 "Premium Domains", {"fastcars.com - $4,799.00", "bestfastcars.com - $99.00"}, 3});
    QTreeWidgetItem* root = tree.topLevelItem(0);
    QCOMPARE(root->childCount(), 3); // two results and the count of those not shown
    root->child(0)->setData(0, VerdictRole, QStringLiteral("registered"));
    root->child(0)->setData(0, ExpiresRole, QStringLiteral("2027-03-01"));
    const QList<ResultRow> rows =
        rowsOfTree(tree, QStringLiteral("premium"), QStringLiteral("EUR"));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0], (ResultRow{"fastcars.com", "premium", "4799.00", "EUR", false, "registered",
                                 "2027-03-01", "fastcars.com - $4,799.00"}));
    QCOMPARE(rows[1].domain, QStringLiteral("bestfastcars.com"));
    QVERIFY(rows[1].verdict.isEmpty());

    // A notice holding a full stop is still no result.
    fillTree(tree, images, ResultTree{"Premium Domains", {}, 0, "The page could not be read."});
    QVERIFY(rowsOfTree(tree, QStringLiteral("premium"), QStringLiteral("USD")).isEmpty());
}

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
    QTest::newRow("formula sign gets an apostrophe") << "=HYPERLINK(\"http://x.example\")"
                                                     << "\"'=HYPERLINK(\"\"http://x.example\"\")\"";
    QTest::newRow("plus") << "+1.com"
                          << "\"'+1.com\"";
    QTest::newRow("minus") << "-1.com"
                           << "\"'-1.com\"";
    QTest::newRow("at sign") << "@a.com"
                             << "\"'@a.com\"";
    QTest::newRow("leading tab") << "\ta.com"
                                 << "\"'\\x09a.com\"";
    QTest::newRow("leading carriage return") << "\ra.com"
                                             << "\"'\\x0Da.com\"";
    QTest::newRow("escape visible") << "a\x1b[31m.com"
                                    << "a\\x1B[31m.com";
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
    ResultRow row;
    row.domain = QStringLiteral("a.com");
    row.section = QStringLiteral("common");
    row.caption = caption;
    const QString csv = QString::fromUtf8(rowsAsCsv({row}));
    const QStringList lines = csv.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 3); // header, row, and the empty text after the last line end
    QCOMPARE(lines[0], QStringLiteral("domain,tree,price,currency,taken,verdict,expires,caption"));
    QCOMPARE(lines[1], QStringLiteral("a.com,common,,,false,,,") + cell);
    QCOMPARE(lines[2], QString());
}

void ResultRowsTest::jsonFields()
{
    ResultRow checked{"fastcars.com",
                      "common",
                      "18.99",
                      "USD",
                      true,
                      "not registered",
                      "",
                      "fastcars.com- Already taken backorder ?: $18.99"};
    ResultRow unchecked{"myfastcars.com", "smart", "", "", false, "", "", "myfastcars.com"};
    const QJsonDocument document = QJsonDocument::fromJson(rowsAsJson({checked, unchecked}));
    QVERIFY(document.isArray());
    const QJsonArray array = document.array();
    QCOMPARE(array.size(), 2);
    const QJsonObject first = array[0].toObject();
    QStringList keys = first.keys();
    QStringList fields;
    for (const char* field : kRowFields)
        fields.append(QLatin1String(field));
    keys.sort();
    fields.sort();
    QCOMPARE(keys, fields);
    QCOMPARE(first.value("price"), QJsonValue("18.99")); // a decimal string, as written
    QCOMPARE(first.value("taken"), QJsonValue(true));
    QCOMPARE(first.value("verdict"), QJsonValue("not registered"));
    QVERIFY(first.value("expires").isNull());
    const QJsonObject second = array[1].toObject();
    QVERIFY(second.value("verdict").isNull());
    QCOMPARE(second.value("tree"), QJsonValue("smart"));
}

void ResultRowsTest::tabText()
{
    ResultRow row{"a.com", "common",     "4799.00",    "USD",
                  false,   "registered", "2027-03-01", "=cmd|' /C calc'!A0"};
    const QStringList lines = rowsAsTabText({row, row}).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0].split(QLatin1Char('\t')).size(), int(std::size(kRowFields)));
    const QStringList cells = lines[1].split(QLatin1Char('\t'));
    QCOMPARE(cells, (QStringList{"a.com", "common", "4799.00", "USD", "false", "registered",
                                 "2027-03-01", "'=cmd|' /C calc'!A0"}));
}

void ResultRowsTest::filterAndSortByPrice()
{
    ResultRowsModel model;
    model.setRows({
        {"a.com", "common", "13.99", "USD", false, "", "", "a.com - $13.99"},
        {"b.com", "premium", "4799.00", "USD", false, "registered", "", "b.com - $4,799.00"},
        {"c.net", "common", "18.99", "USD", true, "", "",
         "c.net- Already taken backorder ?: $18.99"},
        {"d.org", "smart", "", "", false, "", "", "d.org"},
        {"e.org", "international", "9.5", "USD", false, "not registered", "", "e.org - $9.50"},
    });
    ResultRowsFilter filter;
    filter.setSourceModel(&model);
    filter.sort(ResultRowsModel::Price, Qt::AscendingOrder);
    QStringList order;
    for (const ResultRow& row : filter.shownRows())
        order.append(row.domain);
    // As numbers: 9.5 < 13.99 < 18.99 < 4799.00, and the row without a price last.
    QCOMPARE(order, (QStringList{"e.org", "a.com", "c.net", "b.com", "d.org"}));

    filter.setText(QStringLiteral("ORG"));
    QCOMPARE(filter.rowCount(), 2);
    filter.setText(QStringLiteral("premium"));
    QCOMPARE(filter.rowCount(), 1);
    filter.setText(QString());
    filter.setFreeOnly(true);
    order.clear();
    for (const ResultRow& row : filter.shownRows())
        order.append(row.domain);
    QCOMPARE(order, (QStringList{"e.org", "a.com", "d.org"}));
}

QTEST_MAIN(ResultRowsTest)
#include "tst_result_rows.moc"
