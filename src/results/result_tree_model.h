// What one result tree shows, as an item model over the search's rows: the keyed root with
// its caption and pictures, the tree's rows as the root's children in the reader's order,
// the placeholder, notices and the count of results not shown, and each row's registry
// verdict as its tooltip, accessible description, font and mark.
#pragma once

#include "registry/verdict.h"
#include "results/pictures.h"
#include "results/verdict_mark.h"
#include "scrape/readers.h"
#include "scrape/result_row.h"

#include <QAbstractItemModel>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace vellinor {

// The key every tree's root node carries.
inline constexpr std::string_view kRootKey = "keyy";

// The data roles of a tree's nodes, on the caption column.
namespace TreeRole {
inline constexpr int Key = Qt::UserRole;
inline constexpr int Picture = Qt::UserRole + 1;
inline constexpr int SelectedPicture = Qt::UserRole + 2;
// Set on children that stand in for results (a notice, the count of results not shown):
// they look like results but name no domain to open.
inline constexpr int Notice = Qt::UserRole + 3;
// The domain a result names.
inline constexpr int Domain = Qt::UserRole + 4;
// Whether the storefront offers the name as a back-order only.
inline constexpr int Taken = Qt::UserRole + 5;
// A row whose price is in another currency than the one asked: the caption as shown
// (with the price's own sign), and the tooltip's line that names the currency.
inline constexpr int ShownCaption = Qt::UserRole + 6;
inline constexpr int PriceNote = Qt::UserRole + 8;
// Whether the row's registry check is asked and not yet answered.
inline constexpr int Checking = Qt::UserRole + 9;
// Once a verdict is known: its name ("registered"), the expiry date, and the row's
// caption as the storefront's page gave it.
inline constexpr int Verdict = Qt::UserRole + 10;
inline constexpr int Expires = Qt::UserRole + 11;
inline constexpr int Caption = Qt::UserRole + 12;
// The registry's result (a QVariant of registry::RegistryResult).
inline constexpr int RegistryResult = Qt::UserRole + 13;
} // namespace TreeRole

class ResultModel;
struct TableRow;

// One tree of a search's ResultModel: the rows of that tree under its root. It keeps no
// rows of its own; what it shows changes as the model's rows do. A tree made alone views a
// model of its own (a test's, a dialog's).
class ResultTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit ResultTreeModel(RowTree tree, QObject* parent = nullptr);

    RowTree tree() const { return m_tree; }
    // The rows this tree shows are those of `source`'s tree (it must outlive the tree).
    void setSource(ResultModel* source);
    ResultModel& source() const { return *m_source; }
    // The pictures the nodes show; they are read again when picturesChanged() is called.
    void setImageList(const TreeImageList* images);
    const TreeImageList* imageList() const { return m_images; }
    void picturesChanged();

    // What follows changes the source's rows of this tree, for its current search.
    // The first kShownResults children of the data, then the count of the rest (those
    // beyond the bound and those the reader left out) as one last child. Each child
    // carries its row's domain and back-order flag. A row priced in another currency than
    // `asked` shows its price's sign and names the currency in its tooltip.
    void fill(const ResultTree& data, std::string_view asked = {});
    // Rows made elsewhere than a reader (the verdicts of a copy without a storefront).
    void fillRows(const QString& root, const std::vector<ResultRow>& rows);
    // The "Searching....." placeholder.
    void showSearching();
    // A row whose check is asked and not yet answered; `askedNow` when the person asked
    // for it (its tooltip then says so too).
    void showPending(std::size_t position, bool askedNow = false);
    // The verdict on a result row: its tooltip, accessible description, look and mark.
    // `offered` when the storefront offers it.
    void showVerdict(std::size_t position, const registry::RegistryResult& result, bool offered);

    // The results under the root (rows, notices and the count of those not shown).
    int rowCount() const;
    bool hasRoot() const;
    QModelIndex rootIndex() const;
    // The index of the root's child at a position from 0; invalid past the end.
    QModelIndex rowIndex(std::size_t position, int column = 0) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // What a row shows, made from the row and its verdict when asked for.
    struct Look {
        QString caption;
        QString toolTip;
        QString description;
        std::optional<bool> struckOut; // set once a verdict is shown
        VerdictMark mark = VerdictMark::None;
        QString markWords;
        QString markTip;
    };
    Look look(const TableRow& row) const;
    static Look plainLook(const QString& caption);
    static QString plainTip(const QString& tip);
    std::size_t shownRows() const;
    std::size_t notShown() const;
    QVariant rootData(int role) const;
    QVariant rowData(std::size_t position, int column, int role) const;
    QVariant nodeData(const Look& look, const TableRow* row, int column, int role) const;
    QVariant pictures(int picture, int selectedPicture) const;
    void sourceChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);

    RowTree m_tree;
    ResultModel* m_own;
    ResultModel* m_source;
    const TreeImageList* m_images = nullptr;
};

// Page text (Windows-1252) as shown on screen.
QString displayText(std::string_view pageText);

// A tree shows at most kShownResults results; one last child then says how many more
// the page held.
// The last child for `count` results not shown: "… and 1,998,000 more results not shown".
QString moreResultsCaption(std::size_t count);

// A row of a tree: a child of the root that names a domain and is no notice.
bool isResultRow(const QModelIndex& index);
// The domain of the row a node shows ("name.com" of "name.com - $9.99"); empty for other
// nodes.
QString resultDomain(const QModelIndex& index);

} // namespace vellinor
