// Result rows: captions taken apart, the table model and its filter, and the written forms.
#include "results/result_rows.h"

#include "results/result_tree.h"
#include "scrape/readers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTreeWidgetItem>

#include <limits>

namespace vellinor {

namespace {

const QString kPriceSep =
    QString::fromUtf8(kPriceSeparator.data(), qsizetype(kPriceSeparator.size()));
const QString kBackorderSep =
    QString::fromUtf8(kBackorderSeparator.data(), qsizetype(kBackorderSeparator.size()));

// Digits and the decimal point of a written price ("$4,799.00" -> "4799.00"): a short
// currency mark, then digits with thousands separators. Empty for any other text
// ("registered, expires 2027-03-01" names no price).
QString decimalOf(const QString& written)
{
    const QString text = written.trimmed();
    qsizetype at = 0;
    while (at < text.size() && !text[at].isDigit()) {
        if (text[at].isSpace() || at >= 4)
            return {};
        ++at;
    }
    QString out;
    for (; at < text.size(); ++at) {
        const QChar c = text[at];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out.append(c);
        else if (c == QLatin1Char('.') && !out.contains(QLatin1Char('.')))
            out.append(c);
        else if (c != QLatin1Char(','))
            return {};
    }
    if (out.endsWith(QLatin1Char('.')))
        out.chop(1);
    return out;
}

bool isDirectionControl(char16_t c)
{
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

bool isControl(char16_t c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

// Control and direction characters as visible escapes, so that no cell steers a terminal
// or turns the text around it.
QString visible(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x80 && isControl(c))
            out += QStringLiteral("\\x") + QString::number(c, 16).toUpper().rightJustified(2, u'0');
        else if (isControl(c) || isDirectionControl(c))
            out += QStringLiteral("\\u") + QString::number(c, 16).toUpper().rightJustified(4, u'0');
        else
            out.append(ch);
    }
    return out;
}

bool startsLikeFormula(const QString& raw)
{
    if (raw.isEmpty())
        return false;
    const QChar first = raw.front();
    return first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-') ||
           first == QLatin1Char('@') || first == QLatin1Char('\t') || first == QLatin1Char('\r');
}

QString csvCell(const QString& raw)
{
    const bool formula = startsLikeFormula(raw);
    const QString text = visible(raw);
    if (!formula && !text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + (formula ? QStringLiteral("'") : QString()) + quoted +
           QLatin1Char('"');
}

QString tabCell(const QString& raw)
{
    return (startsLikeFormula(raw) ? QStringLiteral("'") : QString()) + visible(raw);
}

QStringList fieldsOf(const ResultRow& row)
{
    return {row.domain,
            row.section,
            row.price,
            row.currency,
            row.taken ? QStringLiteral("true") : QStringLiteral("false"),
            row.verdict,
            row.expires,
            row.caption};
}

QStringList header()
{
    QStringList names;
    for (const char* field : kRowFields)
        names.append(QLatin1String(field));
    return names;
}

} // namespace

CaptionParts captionParts(const QString& caption)
{
    CaptionParts parts;
    const qsizetype backorder = caption.indexOf(kBackorderSep);
    QString domain;
    QString rest;
    if (backorder >= 0) {
        parts.taken = true;
        domain = caption.left(backorder);
        rest = caption.mid(backorder + kBackorderSep.size());
    } else {
        const qsizetype separator = caption.indexOf(kPriceSep);
        domain = separator >= 0 ? caption.left(separator) : caption;
        rest = separator >= 0 ? caption.mid(separator + kPriceSep.size()) : QString();
    }
    if (domain.contains(QLatin1Char('.')))
        parts.domain = domain;
    parts.price = decimalOf(rest);
    return parts;
}

QString ResultRow::note() const
{
    if (!taken)
        return {};
    if (verdict == QLatin1String("not registered"))
        return QStringLiteral("taken, back-order; the registry says not registered");
    return QStringLiteral("taken, back-order");
}

QList<ResultRow> rowsOfTree(const ResultTreeWidget& tree, const QString& section,
                            const QString& currency)
{
    QList<ResultRow> rows;
    const QTreeWidgetItem* root = tree.topLevelItem(0);
    if (!root)
        return rows;
    for (int i = 0; i < root->childCount(); ++i) {
        const QTreeWidgetItem* item = root->child(i);
        if (!isResultRow(item))
            continue;
        const QString caption = item->data(0, CaptionRole).isValid()
                                    ? item->data(0, CaptionRole).toString()
                                    : item->text(0);
        const CaptionParts parts = captionParts(caption);
        ResultRow row;
        row.domain = resultDomain(item);
        row.section = section;
        row.price = parts.price;
        row.currency = parts.price.isEmpty() ? QString() : currency;
        row.taken = parts.taken;
        row.verdict = item->data(0, VerdictRole).toString();
        row.expires = item->data(0, ExpiresRole).toString();
        row.caption = caption;
        rows.append(row);
    }
    return rows;
}

QByteArray rowsAsCsv(const QList<ResultRow>& rows)
{
    QString out = header().join(QLatin1Char(',')) + QLatin1String("\r\n");
    for (const ResultRow& row : rows) {
        QStringList cells;
        for (const QString& field : fieldsOf(row))
            cells.append(csvCell(field));
        out += cells.join(QLatin1Char(',')) + QLatin1String("\r\n");
    }
    return out.toUtf8();
}

QByteArray rowsAsJson(const QList<ResultRow>& rows)
{
    QJsonArray array;
    for (const ResultRow& row : rows) {
        QJsonObject object;
        object.insert(QLatin1String("domain"), row.domain);
        object.insert(QLatin1String("tree"), row.section); // named as the command line names it
        object.insert(QLatin1String("price"), row.price);
        object.insert(QLatin1String("currency"), row.currency);
        object.insert(QLatin1String("taken"), row.taken);
        object.insert(QLatin1String("verdict"),
                      row.verdict.isEmpty() ? QJsonValue() : QJsonValue(row.verdict));
        object.insert(QLatin1String("expires"),
                      row.expires.isEmpty() ? QJsonValue() : QJsonValue(row.expires));
        object.insert(QLatin1String("caption"), row.caption);
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

QString rowsAsTabText(const QList<ResultRow>& rows)
{
    QString out = header().join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (const ResultRow& row : rows) {
        QStringList cells;
        for (const QString& field : fieldsOf(row))
            cells.append(tabCell(field));
        out += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return out;
}

QString sectionCaption(const QString& section)
{
    if (section == QLatin1String("common"))
        return QStringLiteral("Common");
    if (section == QLatin1String("international"))
        return QStringLiteral("International");
    if (section == QLatin1String("premium"))
        return QStringLiteral("Premium");
    if (section == QLatin1String("smart"))
        return QStringLiteral("Smart Search");
    return section;
}

ResultRowsModel::ResultRowsModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void ResultRowsModel::setRows(QList<ResultRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int ResultRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ResultRowsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ResultRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ResultRow& row = m_rows.at(index.row());
    if (role == SortRole && index.column() == Price) {
        bool number = false;
        const double price = row.price.toDouble(&number);
        // Rows without a price sort after every priced one, either way round they stay
        // together.
        return number ? QVariant(price) : QVariant(std::numeric_limits<double>::max());
    }
    if (role == Qt::TextAlignmentRole && index.column() == Price)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != SortRole &&
        role != Qt::AccessibleTextRole)
        return {};
    switch (index.column()) {
    case Domain:
        return visible(row.domain);
    case Section:
        return sectionCaption(row.section);
    case Price:
        return row.price;
    case Currency:
        return row.currency;
    case Note:
        return row.note();
    case Verdict:
        return row.verdict;
    case Expires:
        return row.expires;
    default:
        return {};
    }
}

QVariant ResultRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const names[] = {"Domain", "Section",  "Price",  "Currency",
                                        "Note",   "Registry", "Expires"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(names[section]) : QVariant();
}

ResultRowsFilter::ResultRowsFilter(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    setSortRole(ResultRowsModel::SortRole);
    setSortCaseSensitivity(Qt::CaseInsensitive);
}

void ResultRowsFilter::setText(const QString& text)
{
    m_text = text.trimmed();
    invalidateFilter();
}

void ResultRowsFilter::setFreeOnly(bool freeOnly)
{
    m_freeOnly = freeOnly;
    invalidateFilter();
}

QList<ResultRow> ResultRowsFilter::shownRows() const
{
    QList<ResultRow> rows;
    const auto* model = qobject_cast<const ResultRowsModel*>(sourceModel());
    if (!model)
        return rows;
    for (int i = 0; i < rowCount(); ++i)
        rows.append(model->rows().at(mapToSource(index(i, 0)).row()));
    return rows;
}

bool ResultRowsFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const auto* model = qobject_cast<const ResultRowsModel*>(sourceModel());
    if (!model || sourceRow >= model->rows().size())
        return false;
    const ResultRow& row = model->rows().at(sourceRow);
    if (m_freeOnly && !row.free())
        return false;
    return m_text.isEmpty() || row.domain.contains(m_text, Qt::CaseInsensitive) ||
           sectionCaption(row.section).contains(m_text, Qt::CaseInsensitive);
}

} // namespace vellinor
