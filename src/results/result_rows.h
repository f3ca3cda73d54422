// Every result of a search as a row of the All results table (the search's row and its
// registry verdict), the model that holds them for one search at a time, its filter, and
// the files and clipboard text those rows are written as (the command line's writers).
#pragma once

#include "output/row_writer.h"
#include "registry/verdict.h"
#include "scrape/readers.h"
#include "scrape/result_row.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSortFilterProxyModel>
#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace vellinor {

// A row as the table shows it, beside the row and verdict it is made of.
struct TableRow {
    QString domain;
    QString section;  // "common", "international", "premium" or "smart"
    QString price;    // a plain decimal, or empty
    QString currency; // the price's currency code, or empty
    bool taken = false;
    QString verdict; // "registered", "not registered", "unknown", or empty: not checked
    QString expires; // YYYY-MM-DD, or empty
    QString caption; // the tree's caption, unchanged
    ResultRow row;
    std::optional<registry::RegistryResult> result;
    // What the trees show of the row beside its caption: where the price is in another
    // currency than the one asked, the caption with the price's own sign and the line that
    // names the currency (null otherwise).
    QString shownCaption;
    QString priceNote;
    // Whether the storefront offers the name (no back-order), for a registered verdict's
    // strike-out.
    bool offered = true;
    // A registry check asked and not yet answered; `askedNow` when the person asked for it.
    bool checking = false;
    bool askedNow = false;

    // What the Note column says: "taken, back-order", and where the registry disagrees
    // with the storefront, that too.
    QString note() const;
    // Offered by the storefront and not known to be registered.
    bool free() const { return !taken && verdict != QLatin1String("registered"); }
};
TableRow tableRow(ResultRow row, const registry::RegistryResult* verdict = nullptr);

// The data roles a result node carries once its registry verdict is known.
inline constexpr int VerdictRole = Qt::UserRole + 10;
inline constexpr int ExpiresRole = Qt::UserRole + 11;
// The caption as the storefront's page gave it, where the row shows more than that.
inline constexpr int CaptionRole = Qt::UserRole + 12;

// What a result tree shows around its rows: whether it shows a root at all, the root's
// caption, a notice that stands in for the rows, and the results the reader counted but
// left out.
struct TreeHead {
    bool shown = false;
    QString root;
    QString notice;
    std::size_t omitted = 0;
};

// The rows of one search: the trees' rows as they are read, verdicts attached by domain as
// they come. Each search has a number; rows and verdicts for an earlier one change
// nothing. Checks asked for one row (Check Registry Now) are remembered here by id, so
// their answers reach the search they were asked in and no later one.
//
// The four result trees are views of it (ResultTreeModel), each of the rows of one tree;
// a tree's rows change as one (removed, then inserted), so the other trees keep what they
// show, their selection included. The All results table is a filter of it.
class ResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Domain, Section, Price, Currency, Note, Verdict, Expires, ColumnCount };
    // The value a column sorts by: prices as numbers (rows without one last).
    static constexpr int SortRole = Qt::UserRole + 1;
    // A row's fields, in every column.
    static constexpr int DomainRole = Qt::UserRole + 20;
    static constexpr int TreeRole = Qt::UserRole + 21;
    static constexpr int PriceRole = Qt::UserRole + 22;
    static constexpr int CurrencyRole = Qt::UserRole + 23;
    static constexpr int TakenRole = Qt::UserRole + 24;
    static constexpr int CaptionRole = Qt::UserRole + 25;
    static constexpr int RegistryRole = Qt::UserRole + 26; // the verdict word, or null

    explicit ResultModel(QObject* parent = nullptr);

    // A new search: the rows go, and its number is returned.
    int beginSearch();
    int search() const { return m_search; }
    // The checks asked so far are no one's any more (the registry checker changed): their
    // answers change nothing and rows no longer show them as checking; the rows stay.
    void dropChecks();
    // One tree of a search as its reader made it: its head and rows in place of those it
    // had. A row priced in another currency than `asked` shows its price's sign there.
    void setTree(int search, RowTree tree, const ResultTree& data, std::string_view asked = {});
    // The rows of one tree of a search, in its order, in place of those it had; with a head,
    // that too.
    void setTreeRows(int search, RowTree tree, std::vector<ResultRow> rows,
                     std::optional<TreeHead> head = std::nullopt);
    // One row of a tree made anew (a copy's caption that says its verdict); what the
    // registry said of it stays.
    void setRow(int search, RowTree tree, std::size_t position, ResultRow row);
    // The verdict of a domain (UTF-8) for the rows of the given trees that name it (all
    // trees when empty); false when the search is over or no row names the domain.
    bool setVerdict(int search, const std::string& domain, const registry::RegistryResult& result,
                    std::vector<RowTree> trees = {});
    // The verdict of one row of a tree, and whether the storefront offers it.
    void setRowVerdict(int search, RowTree tree, std::size_t position,
                       const registry::RegistryResult& result, bool offered);
    // A row whose check is asked and not yet answered; `askedNow` when the person asked.
    void setChecking(int search, RowTree tree, std::size_t position, bool askedNow);

    // One tree's part: its head, how many rows it has, and a row by its place in the tree.
    const TreeHead& treeHead(RowTree tree) const;
    std::size_t treeRowCount(RowTree tree) const;
    const TableRow* treeRow(RowTree tree, std::size_t position) const;
    // The place of a tree's first row among all rows.
    int treeStart(RowTree tree) const;

    // A check asked for a domain in the current search, and its answer's domain when it is
    // still that search's (the entry goes either way).
    void addCheck(int checkId, std::string domain);
    std::optional<std::string> takeCheck(int checkId);
    // The same without taking the entry: for a state shown before the answer.
    std::optional<std::string> checkDomain(int checkId) const;
    QList<int> checkIds() const { return m_checks.keys(); }

    // Where the checks a search asked for as a whole show, by their index in the search: the
    // row's tree and its place among that tree's rows.
    struct CheckedPlace {
        RowTree tree = RowTree::Common;
        std::size_t position = 0;
        bool operator==(const CheckedPlace&) const = default;
    };
    // The search's checks, in place of those it had; `captionsAreVerdicts` when no storefront
    // was asked and the Common rows' captions are the verdicts themselves. Ignored for a
    // search that is over.
    void setSearchChecks(int search, std::vector<CheckedPlace> places, bool captionsAreVerdicts);
    // The place of a search's check, while that search is the current one.
    std::optional<CheckedPlace> searchCheck(int search, std::size_t index) const;
    bool captionsAreVerdicts() const { return m_captionsAreVerdicts; }

    // Every row at once, as one search has them.
    void setRows(QList<TableRow> rows);
    const QList<TableRow>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // A tree's head and rows are about to be replaced, and have been.
    void treeAboutToChange(vellinor::RowTree tree);
    void treeChanged(vellinor::RowTree tree);

private:
    void replaceTree(RowTree tree, QList<TableRow> rows, std::optional<TreeHead> head);
    // The place among all rows of a tree's row, or -1; rowAt also -1 for another search.
    qsizetype treeRowIndex(RowTree tree, std::size_t position) const;
    qsizetype rowAt(int search, RowTree tree, std::size_t position) const;
    void rowChanged(qsizetype row);

    struct Check {
        int search = 0;
        std::string domain;
    };
    QList<TableRow> m_rows; // in the order of the trees
    int m_search = 0;
    std::array<TreeHead, 5> m_heads; // by RowTree
    QHash<int, Check> m_checks;
    std::vector<CheckedPlace> m_searchChecks;
    bool m_captionsAreVerdicts = false;
};
using ResultRowsModel = ResultModel;

// The rows a person asked to see: a text found in the domain or section, free ones only.
// Rows that name no domain (fallbacks) are never shown.
class ResultRowsFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit ResultRowsFilter(QObject* parent = nullptr);

    void setText(const QString& text);
    void setFreeOnly(bool freeOnly);
    // The rows shown, in the order shown.
    QList<TableRow> shownRows() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString m_text;
    bool m_freeOnly = false;
};

// The rows in the command line's written form: `base` gives the name, status, registry
// answers and errors, the rows are written in the order given. The report's verdicts point
// into rows, which must outlive it.
RowsReport rowsReport(RowsReport base, const QList<TableRow>& rows);

// Writes the report to `path` as JSON or as CSV with its header, whole or not at all. On a
// failure `problem` gets "The <what> could not be saved to ...".
bool saveReport(const QString& path, const RowsReport& report, bool json, const QString& what,
                QString* problem);

// How a section is named in the table ("Smart Search" for "smart").
QString sectionCaption(const QString& section);

} // namespace vellinor
