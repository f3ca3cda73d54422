// The result trees' models: one search's rows in, the four trees and the All results table
// out, and a verdict or a pending check as what a row shows.
#include "results/result_rows.h"
#include "results/result_tree_model.h"
#include "support/rdap_verdict.h"
#include "support/tree_of_captions.h"

#include <QFont>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <array>
#include <memory>

using namespace vellinor;
using namespace vellinor::testing;

namespace {

// Gives the table's rows for one tree. A tree with a notice gives none, even if it has children,
// because the notice stands in place of its results.
std::vector<ResultRow> rowsOf(const ResultTree& tree, RowTree kind)
{
    std::vector<ResultRow> rows;
    if (tree.notice.empty())
        for (std::size_t i = 0; i < tree.children.size(); ++i)
            rows.push_back(tree.row(i, kind));
    return rows;
}

// Reads what the user sees, so a currency sign, a notice line or an added registry remark is part
// of the text. rowCount() without an argument counts the rows below the root, while
// rowCount(QModelIndex()) counts the root itself.
QStringList captionsOf(const ResultTreeModel& model)
{
    QStringList captions;
    for (std::size_t i = 0; i < std::size_t(model.rowCount()); ++i)
        captions.append(model.rowIndex(i).data(Qt::DisplayRole).toString());
    return captions;
}

// Goes row by row like captionsOf, so both lists line up. A row that opens nothing, such as a
// notice or a fallback, gives an empty string and keeps its place.
QStringList domainsOf(const ResultTreeModel& model)
{
    QStringList domains;
    for (std::size_t i = 0; i < std::size_t(model.rowCount()); ++i)
        domains.append(resultDomain(model.rowIndex(i)));
    return domains;
}

} // namespace

// The tests up to pendingCheck mostly fill a ResultTreeModel by itself and read its rows back
// through the item roles. The last two connect several trees to one ResultModel with setSource, so
// that a fill, check or verdict passes through the shared rows to the trees and the filtered
// table. They also check which trees must not notice a change.
class ResultTreeModelTest : public QObject {
    Q_OBJECT

private slots:
    void treesAndTableOfOneSearch();
    void treeRows_data();
    void treeRows();
    void placeholderAndEmptyTree();
    void verdictOnRow_data();
    void verdictOnRow();
    void pendingCheck();
    void treesViewOneModel();
    void oneTreeChangesAlone();
};

void ResultTreeModelTest::treesAndTableOfOneSearch()
{
    const std::array<ResultTree, 4> trees = {
        treeOfCaptions("Common Domains", {"fastcars.com - 9.99", "fastcars.net - 12.99"}),
        treeOfCaptions("International Domains", {"fastcars.de - 6.83"}),
        treeOfCaptions("Premium Domains", {"fast.cars - 4,799.00"}),
        treeOfCaptions("Smart Search Domains", {"myfastcars.com", "No available domains found"}),
    };
    // The order has to match the trees above, and also the values of RowTree, because the loop
    // below turns model->tree() into an index into trees.
    const std::array<RowTree, 4> kinds = {RowTree::Common, RowTree::International, RowTree::Premium,
                                          RowTree::Smart};
    ResultModel table;
    const int search = table.beginSearch();
    std::vector<std::unique_ptr<ResultTreeModel>> models;
    // The trees come in any order; the table keeps theirs.
    for (std::size_t i : {3u, 1u, 0u, 2u}) {
        // Index 3 comes first, so models.front() is the Smart tree further down. The position in
        // models says nothing about the kind.
        auto model = std::make_unique<ResultTreeModel>(kinds[i]);
        model->fill(trees[i], "USD");
        models.push_back(std::move(model));
        table.setTreeRows(search, kinds[i], rowsOf(trees[i], kinds[i]));
    }
    for (const auto& model : models) {
        // Found through the model's own kind, since models is in the order 3, 1, 0, 2 and a loop
        // counter would pick the wrong tree.
        const ResultTree& tree = trees[std::size_t(model->tree())];
        QCOMPARE(model->rootIndex().data(Qt::DisplayRole).toString(),
                 QString::fromStdString(tree.root));
        QCOMPARE(model->rootIndex().data(TreeRole::Key).toString(), QStringLiteral("keyy"));
        QStringList expected;
        for (const std::string& caption : tree.children)
            expected.append(QString::fromStdString(caption));
        QCOMPARE(captionsOf(*model), expected);
    }
    QStringList tableDomains;
    QStringList tableSections;
    for (const TableRow& row : table.rows()) {
        tableDomains.append(row.domain);
        tableSections.append(row.section);
    }
    QCOMPARE(tableDomains, QStringList({"fastcars.com", "fastcars.net", "fastcars.de", "fast.cars",
                                        "myfastcars.com", ""}));
    QCOMPARE(tableSections,
             QStringList({"common", "common", "international", "premium", "smart", "smart"}));
    // A fallback stays in its tree, where it opens nothing, and out of the filtered table.
    QCOMPARE(domainsOf(*models.front()), QStringList({"myfastcars.com", QString()}));
    ResultRowsFilter shown;
    shown.setSourceModel(&table);
    // The table holds 2 + 1 + 1 + 2 = 6 rows, and the filter hides the fallback.
    QCOMPARE(shown.rowCount(), 5);
}

void ResultTreeModelTest::treeRows_data()
{
    QTest::addColumn<ResultTree>("tree");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("domains");
    // One flag per shown row, so this list must be as long as captions: treeRows reads it with the
    // same index.
    QTest::addColumn<QList<bool>>("notices");

    QTest::newRow("rows with and without a domain")
        << treeOfCaptions("Common Domains", {"fastcars.com - 9.99", "Not found"})
        << QStringList{"fastcars.com - 9.99", "Not found"} << QStringList{"fastcars.com", QString()}
        << QList<bool>{false, false};
    // The domain ends at the "- Already taken" part, which has no blank before its hyphen, unlike
    // the " - " in front of a normal price.
    QTest::newRow("a back-order row")
        << treeOfCaptions("Common Domains", {"fastcars.org- Already taken backorder ?: 11.77"})
        << QStringList{"fastcars.org- Already taken backorder ?: 11.77"}
        << QStringList{"fastcars.org"} << QList<bool>{false};
    // The child fast.cars is there but not shown: a notice replaces the children and becomes the
    // single row, without a domain to open.
    QTest::newRow("a notice in place of the results")
        << treeOfCaptions("Premium Domains", {"fast.cars - 1.00"}, "Results unavailable")
        << QStringList{"Results unavailable"} << QStringList{QString()} << QList<bool>{true};
    ResultTree omitted = treeOfCaptions("Smart Search Domains", {"a.com", "b.com"});
    // A count above zero adds one line behind the children, so two results give three rows. The
    // line is marked as a notice, and the number is written with thousands separators.
    omitted.omitted = 1998000;
    QTest::newRow("results the reader left out")
        << omitted
        << QStringList{"a.com", "b.com",
                       QString::fromUtf16(u"\u2026 and 1,998,000 more results not shown")}
        << QStringList{"a.com", "b.com", QString()} << QList<bool>{false, false, true};
    // The literal is split because "6" is a hex digit and would become part of the escape. The
    // tree is filled for a USD search, so byte 0x80 shows up as a euro sign in front of the price.
    QTest::newRow("a price in another currency shows its sign")
        << treeOfCaptions("International Domains", {"fastcars.de - \x80"
                                                    "6.83"})
        << QStringList{QString::fromUtf16(u"fastcars.de - \u20AC6.83")}
        << QStringList{"fastcars.de"} << QList<bool>{false};
}

void ResultTreeModelTest::treeRows()
{
    QFETCH(ResultTree, tree);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, domains);
    QFETCH(QList<bool>, notices);
    ResultTreeModel model(RowTree::Common);
    model.fill(tree, "USD");
    // At the top there is one node, the root; the results are its children.
    QCOMPARE(model.rowCount(QModelIndex()), 1);
    const QModelIndex root = model.rootIndex();
    QCOMPARE(root.data(TreeRole::Picture).toInt(), 1);
    QCOMPARE(root.data(TreeRole::SelectedPicture).toInt(), 1);
    // Checked before the loop, which would otherwise ask for rows that don't exist.
    QCOMPARE(model.rowCount(root), int(captions.size()));
    QCOMPARE(captionsOf(model), captions);
    QCOMPARE(domainsOf(model), domains);
    for (std::size_t i = 0; i < std::size_t(captions.size()); ++i) {
        const QModelIndex row = model.rowIndex(i);
        QCOMPARE(row.parent(), root);
        QCOMPARE(row.data(TreeRole::Notice).toBool(), notices[qsizetype(i)]);
        QCOMPARE(row.data(TreeRole::Picture).toInt(), 3);
        // The key belongs to the root and is not passed on to the rows.
        QVERIFY(row.data(TreeRole::Key).isNull());
        // The tooltip and what a screen reader reads start with the whole caption.
        QVERIFY(row.data(Qt::ToolTipRole).toString().startsWith(captions[qsizetype(i)]));
        QCOMPARE(row.data(Qt::AccessibleDescriptionRole), row.data(Qt::ToolTipRole));
        QCOMPARE(model.rowCount(row), 0);
    }
}

void ResultTreeModelTest::placeholderAndEmptyTree()
{
    ResultTreeModel model(RowTree::Smart);
    QVERIFY(!model.hasRoot());
    QCOMPARE(model.rowCount(QModelIndex()), 0);
    // The tree is filled first so that showSearching has an old row to remove. The spy comes after
    // it and counts the one reset that showSearching makes.
    model.fill(treeOfCaptions("Smart Search Domains", {"a.com"}));
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.showSearching();
    QCOMPARE(reset.size(), 1);
    QCOMPARE(model.rootIndex().data(Qt::DisplayRole).toString(), QStringLiteral("Searching....."));
    // The placeholder is the root itself, with nothing below it. That differs from a new model,
    // which has no root at all.
    QCOMPARE(model.rowCount(model.rootIndex()), 0);
}

void ResultTreeModelTest::verdictOnRow_data()
{
    QTest::addColumn<QString>("caption");
    // The verdict and the mark travel as int and are cast back in verdictOnRow.
    QTest::addColumn<int>("verdict");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("struckOut");
    QTest::addColumn<int>("mark");

    // A row is struck out when it was offered and the registry has it as registered. The caption
    // text stays as it was.
    QTest::newRow("offered, yet registered")
        << "fastcars.com - 9.99" << int(registry::Verdict::Registered) << true
        << "fastcars.com - 9.99" << true << int(VerdictMark::Registered);
    QTest::newRow("offered and not registered")
        << "fastcars.net - 12.99" << int(registry::Verdict::NotRegistered) << true
        << "fastcars.net - 12.99" << false << int(VerdictMark::NotRegistered);
    // Not offered, yet not registered: the verdict speaks against the caption, so a remark is
    // added behind it instead of striking it out.
    QTest::newRow("a back-order the registry calls free")
        << "fastcars.org- Already taken backorder ?: 11.77" << int(registry::Verdict::NotRegistered)
        << false << "fastcars.org- Already taken backorder ?: 11.77 (registry: not registered)"
        << false << int(VerdictMark::NotRegistered);
}

void ResultTreeModelTest::verdictOnRow()
{
    QFETCH(QString, caption);
    QFETCH(int, verdict);
    QFETCH(bool, offered);
    QFETCH(QString, shown);
    QFETCH(bool, struckOut);
    QFETCH(int, mark);
    ResultTreeModel model(RowTree::Common);
    model.fill(treeOfCaptions("Common Domains", {caption.toStdString()}));
    // Created after fill, so it sees the verdict alone. One dataChanged must cover the caption and
    // the mark, although they are in different columns.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    registry::RegistryResult result = rdapVerdict(registry::Verdict(verdict), "2027-03-01");
    result.confirmed = true;
    model.showVerdict(0, result, offered);
    QCOMPARE(changed.size(), 1);
    const QModelIndex row = model.rowIndex(0);
    QCOMPARE(row.data(Qt::DisplayRole).toString(), shown);
    // DisplayRole may carry the registry remark; this role keeps the caption as it was filled in.
    // Code that needs the bare text has to read it here.
    QCOMPARE(row.data(TreeRole::Caption).toString(), caption);
    QCOMPARE(row.data(Qt::FontRole).value<QFont>().strikeOut(), struckOut);
    QVERIFY(row.data(Qt::ToolTipRole).toString().contains(QStringLiteral("\nRegistry: ")));
    QCOMPARE(row.data(TreeRole::Verdict).toString(),
             registry::verdictName(registry::Verdict(verdict)));
    QVERIFY(row.data(TreeRole::RegistryResult).isValid());
    // The mark has a column of its own, whose text is the full description of the result.
    // verdictMarkOf below is given the caption's index and must arrive at the same mark.
    const QModelIndex markCell = model.rowIndex(0, kMarkColumn);
    QCOMPARE(markCell.data(MarkRole).toInt(), mark);
    QCOMPARE(markCell.data(Qt::DisplayRole).toString(), result.describe());
    QCOMPARE(int(verdictMarkOf(row)), mark);
}

void ResultTreeModelTest::pendingCheck()
{
    ResultTreeModel model(RowTree::International);
    model.fill(treeOfCaptions("International Domains", {"fastcars.de - 6.83"}));
    // This index is used again after showPending and showVerdict, which works because they change
    // the row in place. A reset would make it invalid.
    const QModelIndex row = model.rowIndex(0);
    QVERIFY(!row.data(TreeRole::Checking).toBool());
    model.showPending(0, true);
    QVERIFY(row.data(TreeRole::Checking).toBool());
    // The first line is the caption, the second the state of the check. The mark column says the
    // same in one word.
    QCOMPARE(row.data(Qt::ToolTipRole).toString(),
             QString::fromUtf16(u"fastcars.de - 6.83\nRegistry: checking\u2026"));
    QCOMPARE(model.rowIndex(0, kMarkColumn).data(Qt::DisplayRole).toString(),
             QStringLiteral("checking"));
    // An answer that settles nothing still ends the check. The row is offered here too, but
    // Unknown does not strike it out.
    model.showVerdict(0, rdapVerdict(registry::Verdict::Unknown), true);
    QVERIFY(!row.data(TreeRole::Checking).toBool());
    QVERIFY(!row.data(Qt::FontRole).value<QFont>().strikeOut());
}

void ResultTreeModelTest::treesViewOneModel()
{
    // Declared before the trees and the filter, so it is destroyed after them and outlives those
    // that refer to it.
    ResultModel rows;
    ResultTreeModel common(RowTree::Common);
    ResultTreeModel premium(RowTree::Premium);
    common.setSource(&rows);
    premium.setSource(&rows);
    ResultRowsFilter table;
    table.setSourceModel(&rows);
    const int search = rows.beginSearch();
    common.fill(treeOfCaptions("Common Domains", {"fastcars.com - 9.99", "fastcars.net - 12.99"}));
    premium.fill(treeOfCaptions("Premium Domains", {"fastcars.com - 4,799.00"}));
    // Nothing calls setTreeRows here: with a source set, fill passes its rows on to the shared
    // model, and the table finds 2 + 1 of them.
    QCOMPARE(table.rowCount(), 3);
    QCOMPARE(rows.treeRowCount(RowTree::Common), std::size_t(2));

    // A check of the search's Common rows: the row shows it, in its tree only.
    rows.setChecking(search, RowTree::Common, 0, false);
    QVERIFY(common.rowIndex(0).data(TreeRole::Checking).toBool());
    QVERIFY(!premium.rowIndex(0).data(TreeRole::Checking).toBool());
    // Its verdict reaches the trees it was asked for, and the table.
    QSignalSpy premiumChanged(&premium, &QAbstractItemModel::dataChanged);
    // fastcars.com is in both trees. The list in the last argument keeps the verdict to the Common
    // row, so the Premium row has no verdict and its tree sends no change.
    rows.setVerdict(search, "fastcars.com", rdapVerdict(registry::Verdict::Registered),
                    {RowTree::Common});
    QCOMPARE(common.rowIndex(0).data(TreeRole::Verdict).toString(), QStringLiteral("registered"));
    QVERIFY(!common.rowIndex(0).data(TreeRole::Checking).toBool());
    QVERIFY(common.rowIndex(0).data(Qt::FontRole).value<QFont>().strikeOut());
    QVERIFY(premium.rowIndex(0).data(TreeRole::Verdict).isNull());
    QCOMPARE(premiumChanged.size(), 0);
    // Row 0 is the Common row, because the table is not sorted and keeps the order of the trees.
    QCOMPARE(table.index(0, ResultModel::Verdict).data().toString(), QStringLiteral("registered"));

    // A new registry checker: the checks are no one's, the rows and verdicts stay.
    rows.setChecking(search, RowTree::Common, 1, true);
    // Ends the open checks without a verdict: the row stops saying "checking", and its tooltip
    // loses the registry line and is the bare caption again.
    rows.dropChecks();
    QVERIFY(!common.rowIndex(1).data(TreeRole::Checking).toBool());
    QCOMPARE(common.rowIndex(1).data(Qt::ToolTipRole).toString(),
             QStringLiteral("fastcars.net - 12.99"));
    QCOMPARE(table.rowCount(), 3);
    // The same kind of call marked row 0 as being checked earlier. After dropChecks it leaves this
    // row as it is.
    rows.setChecking(search, RowTree::Common, 1, false);
    QVERIFY(!common.rowIndex(1).data(TreeRole::Checking).toBool());

    // A new search empties every tree.
    rows.beginSearch();
    // Not just the rows but the root is gone, until the next fill or showSearching.
    QVERIFY(!common.hasRoot());
    QVERIFY(!premium.hasRoot());
}

void ResultTreeModelTest::oneTreeChangesAlone()
{
    ResultModel rows;
    std::array<std::unique_ptr<ResultTreeModel>, 2> trees = {
        std::make_unique<ResultTreeModel>(RowTree::Common),
        std::make_unique<ResultTreeModel>(RowTree::Smart)};
    // Declared after the trees, so the view is destroyed before the model it shows.
    QTreeView view;
    for (const auto& tree : trees)
        tree->setSource(&rows);
    view.setModel(trees[0].get());
    const int search = rows.beginSearch();
    trees[0]->fill(
        treeOfCaptions("Common Domains", {"fastcars.com - 9.99", "fastcars.net - 12.99"}));
    // This must follow beginSearch and the tree's own fill: a view forgets what is expanded and
    // selected when its model is reset.
    view.expand(trees[0]->rootIndex());
    view.setCurrentIndex(trees[0]->rowIndex(1));
    // Counts from here on, so the Common tree's own fill is left out and a reset would have to
    // come from the Smart tree or from setRow.
    QSignalSpy commonReset(trees[0].get(), &QAbstractItemModel::modelReset);

    // The suggestions arrive later: the Common tree keeps its nodes, expansion and selection.
    trees[1]->fill(treeOfCaptions("Smart Search Domains", {"myfastcars.com", "fastcarsnow.com"}));
    QCOMPARE(commonReset.size(), 0);
    QVERIFY(view.isExpanded(trees[0]->rootIndex()));
    QCOMPARE(view.currentIndex(), trees[0]->rowIndex(1));
    QCOMPARE(domainsOf(*trees[1]), QStringList({"myfastcars.com", "fastcarsnow.com"}));

    // A copy's verdict caption replaces one row in place.
    ResultRow verdictCaption;
    // Just the caption and the domain are given; the row's other fields keep their defaults and
    // replace what the old row had.
    verdictCaption.caption = "fastcars.net - registered";
    verdictCaption.domain = "fastcars.net";
    // The 1 counts within the Common tree. It is also row 1 of the whole table, as the last line
    // reads it, because the Common rows come first there.
    rows.setRow(search, RowTree::Common, 1, verdictCaption);
    QCOMPARE(commonReset.size(), 0);
    QCOMPARE(captionsOf(*trees[0]),
             QStringList({"fastcars.com - 9.99", "fastcars.net - registered"}));
    QCOMPARE(view.currentIndex(), trees[0]->rowIndex(1));
    QCOMPARE(rows.rows().at(1).caption, QStringLiteral("fastcars.net - registered"));
}

// The view in the last test is a widget and needs an application object, which this macro creates
// before the tests run.
QTEST_MAIN(ResultTreeModelTest)
#include "tst_result_tree_model.moc"
