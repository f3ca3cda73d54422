// Every result of a search as a row of named parts (domain, section, price as a number,
// currency, back-order, registry verdict), the table model the All results window shows,
// and the files and clipboard text those rows are written as.
#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QList>
#include <QSortFilterProxyModel>
#include <QString>

class QTreeWidgetItem;

namespace vellinor {

class ResultTreeWidget;

// The parts of a result caption: "name.com - $4,799.00", "name.com- Already taken
// backorder ?: $18.99", or a suggestion "name.com" without a price.
struct CaptionParts {
    QString domain;     // empty when the caption names none
    QString price;      // digits and one full stop as written, without thousands separators;
                        // empty when the caption carries no price
    bool taken = false; // a back-order offer: the name is registered to someone else
};
CaptionParts captionParts(const QString& caption);

struct ResultRow {
    QString domain;
    QString section;  // "common", "international", "premium" or "smart"
    QString price;    // as in CaptionParts
    QString currency; // the code the search asked for ("USD")
    bool taken = false;
    QString verdict; // "registered", "not registered", "unknown", or empty: not checked
    QString expires; // YYYY-MM-DD, or empty
    QString caption; // the tree's caption, unchanged

    // What the Note column says: "taken, back-order", and where the registry disagrees
    // with the storefront, that too.
    QString note() const;
    // Offered by the storefront and not known to be registered.
    bool free() const { return !taken && verdict != QLatin1String("registered"); }
    bool operator==(const ResultRow&) const = default;
};

// The data roles a result node carries once its registry verdict is known.
inline constexpr int VerdictRole = Qt::UserRole + 10;
inline constexpr int ExpiresRole = Qt::UserRole + 11;
// The caption as the storefront's page gave it, where the row shows more than that.
inline constexpr int CaptionRole = Qt::UserRole + 12;

// The result rows of one tree, in its order; notices and roots give none.
QList<ResultRow> rowsOfTree(const ResultTreeWidget& tree, const QString& section,
                            const QString& currency);

// The fields, in the order every format writes them, named as the command line names them.
inline constexpr const char* kRowFields[] = {"domain", "tree",    "price",   "currency",
                                             "taken",  "verdict", "expires", "caption"};

// A header line and one line per row, separated by commas, ended by CRLF as spreadsheets
// write them. Control and direction characters are written visibly (\x1B, \u202E), a
// field with a comma, quote or line break is quoted, and one that begins with a sign a
// spreadsheet takes for a formula (= + - @ tab, carriage return) gets a leading
// apostrophe inside its quotes.
QByteArray rowsAsCsv(const QList<ResultRow>& rows);
// A JSON array of objects with the fields above; price a string, taken a boolean,
// verdict and expires null when the registry was not asked.
QByteArray rowsAsJson(const QList<ResultRow>& rows);
// Tab-separated lines with the same header, for a spreadsheet to paste into columns:
// fields escaped as in CSV, never quoted.
QString rowsAsTabText(const QList<ResultRow>& rows);

class ResultRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Domain, Section, Price, Currency, Note, Verdict, Expires, ColumnCount };
    // The value a column sorts by: prices as numbers (rows without one last).
    static constexpr int SortRole = Qt::UserRole + 1;

    explicit ResultRowsModel(QObject* parent = nullptr);

    void setRows(QList<ResultRow> rows);
    const QList<ResultRow>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<ResultRow> m_rows;
};

// The rows a person asked to see: a text found in the domain or section, free ones only.
class ResultRowsFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit ResultRowsFilter(QObject* parent = nullptr);

    void setText(const QString& text);
    void setFreeOnly(bool freeOnly);
    // The rows shown, in the order shown.
    QList<ResultRow> shownRows() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString m_text;
    bool m_freeOnly = false;
};

// How a section is named in the table ("Smart Search" for "smart").
QString sectionCaption(const QString& section);

} // namespace vellinor
