// Result rows: the table model over one search's rows and its filter.
#include "results/result_rows.h"

#include "scrape/visible_text.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <limits>

namespace vellinor {

namespace {

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// Control and direction characters as visible escapes, so that no cell steers a terminal
// or turns the text around it.
QString visible(const QString& text)
{
    return QString::fromStdString(withVisibleControls(text.toStdString()));
}

} // namespace

TableRow tableRow(ResultRow row, const registry::RegistryResult* verdict)
{
    TableRow shown;
    shown.domain = qs(row.domain);
    shown.section = qs(std::string(rowTreeName(row.tree)));
    shown.price = qs(row.price);
    shown.currency = qs(row.currency);
    shown.taken = row.taken;
    shown.caption = qs(row.caption);
    if (verdict) {
        shown.verdict = registry::verdictName(verdict->verdict);
        shown.expires = verdict->expires;
        shown.result = *verdict;
    }
    shown.row = std::move(row);
    return shown;
}

QString TableRow::note() const
{
    if (!taken)
        return {};
    if (verdict == QLatin1String("not registered"))
        return QCoreApplication::translate("ResultModel",
                                           "taken, back-order; the registry says not registered");
    return QCoreApplication::translate("ResultModel", "taken, back-order");
}

RowsReport rowsReport(RowsReport base, const QList<TableRow>& rows)
{
    base.rows.clear();
    base.rows.reserve(std::size_t(rows.size()));
    for (const TableRow& row : rows)
        base.rows.push_back({row.row, row.result ? &*row.result : nullptr});
    return base;
}

bool saveReport(const QString& path, const RowsReport& report, bool json, const QString& what,
                QString* problem)
{
    const QByteArray bytes = QByteArray::fromStdString(
        json ? rowsJson(report) : rowsCsvHeader(report.withRegistry) + rowsCsv(report));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (problem)
            *problem = QCoreApplication::translate("ResultModel",
                                                   "The %1 could not be saved to \"%2\": %3.")
                           .arg(what, QFileInfo(path).fileName(), file.errorString());
        return false;
    }
    return true;
}

QString sectionCaption(const QString& section)
{
    if (section == QLatin1String("common"))
        return QCoreApplication::translate("ResultModel", "Common");
    if (section == QLatin1String("international"))
        return QCoreApplication::translate("ResultModel", "International");
    if (section == QLatin1String("premium"))
        return QCoreApplication::translate("ResultModel", "Premium");
    if (section == QLatin1String("smart"))
        return QCoreApplication::translate("ResultModel", "Smart Search");
    return section;
}

ResultModel::ResultModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

int ResultModel::beginSearch()
{
    beginResetModel();
    m_rows.clear();
    m_checks.clear();
    m_searchChecks.clear();
    m_captionsAreVerdicts = false;
    ++m_search;
    endResetModel();
    return m_search;
}

void ResultModel::setTreeRows(int search, RowTree tree, std::vector<ResultRow> rows)
{
    if (search != m_search)
        return;
    beginResetModel();
    m_rows.removeIf([tree](const TableRow& row) { return row.row.tree == tree; });
    // Rows keep the order of the trees: this tree's go behind the trees before it.
    const qsizetype at =
        std::find_if(m_rows.cbegin(), m_rows.cend(),
                     [tree](const TableRow& row) {
                         return static_cast<int>(row.row.tree) > static_cast<int>(tree);
                     }) -
        m_rows.cbegin();
    QList<TableRow> made;
    made.reserve(qsizetype(rows.size()));
    for (ResultRow& row : rows) {
        row.tree = tree;
        made.append(tableRow(std::move(row)));
    }
    m_rows = m_rows.mid(0, at) + made + m_rows.mid(at);
    endResetModel();
}

bool ResultModel::setVerdict(int search, const std::string& domain,
                             const registry::RegistryResult& result, std::vector<RowTree> trees)
{
    if (search != m_search || domain.empty())
        return false;
    bool any = false;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        TableRow& row = m_rows[i];
        if (row.row.domain != domain ||
            (!trees.empty() && std::find(trees.begin(), trees.end(), row.row.tree) == trees.end()))
            continue;
        row = tableRow(std::move(row.row), &result);
        emit dataChanged(index(int(i), 0), index(int(i), ColumnCount - 1));
        any = true;
    }
    return any;
}

void ResultModel::addCheck(int checkId, std::string domain)
{
    m_checks.insert(checkId, Check{m_search, std::move(domain)});
}

std::optional<std::string> ResultModel::takeCheck(int checkId)
{
    const auto found = m_checks.find(checkId);
    if (found == m_checks.end())
        return std::nullopt;
    const Check check = found.value();
    m_checks.erase(found);
    if (check.search != m_search)
        return std::nullopt;
    return check.domain;
}

std::optional<std::string> ResultModel::checkDomain(int checkId) const
{
    const auto found = m_checks.find(checkId);
    if (found == m_checks.end() || found.value().search != m_search)
        return std::nullopt;
    return found.value().domain;
}

void ResultModel::setSearchChecks(int search, std::vector<CheckedPlace> places,
                                  bool captionsAreVerdicts)
{
    if (search != m_search)
        return;
    m_searchChecks = std::move(places);
    m_captionsAreVerdicts = captionsAreVerdicts;
}

std::optional<ResultModel::CheckedPlace> ResultModel::searchCheck(int search,
                                                                  std::size_t index) const
{
    if (search != m_search || index >= m_searchChecks.size())
        return std::nullopt;
    return m_searchChecks[index];
}

void ResultModel::setRows(QList<TableRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int ResultModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ResultModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ResultModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const TableRow& row = m_rows.at(index.row());
    switch (role) {
    case DomainRole:
        return row.domain;
    case TreeRole:
        return row.section;
    case PriceRole:
        return row.price;
    case CurrencyRole:
        return row.currency;
    case TakenRole:
        return row.taken;
    case CaptionRole:
        return row.caption;
    case RegistryRole:
        return row.verdict.isEmpty() ? QVariant() : QVariant(row.verdict);
    default:
        break;
    }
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

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const names[] = {
        QT_TRANSLATE_NOOP("ResultModel", "Domain"), QT_TRANSLATE_NOOP("ResultModel", "Section"),
        QT_TRANSLATE_NOOP("ResultModel", "Price"),  QT_TRANSLATE_NOOP("ResultModel", "Currency"),
        QT_TRANSLATE_NOOP("ResultModel", "Note"),   QT_TRANSLATE_NOOP("ResultModel", "Registry"),
        QT_TRANSLATE_NOOP("ResultModel", "Expires")};
    return section >= 0 && section < ColumnCount
               ? QVariant(QCoreApplication::translate("ResultModel", names[section]))
               : QVariant();
}

ResultRowsFilter::ResultRowsFilter(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    setSortRole(ResultModel::SortRole);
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

QList<TableRow> ResultRowsFilter::shownRows() const
{
    QList<TableRow> rows;
    const auto* model = qobject_cast<const ResultModel*>(sourceModel());
    if (!model)
        return rows;
    for (int i = 0; i < rowCount(); ++i)
        rows.append(model->rows().at(mapToSource(index(i, 0)).row()));
    return rows;
}

bool ResultRowsFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const auto* model = qobject_cast<const ResultModel*>(sourceModel());
    if (!model || sourceRow >= model->rows().size())
        return false;
    const TableRow& row = model->rows().at(sourceRow);
    if (row.domain.isEmpty() || (m_freeOnly && !row.free()))
        return false;
    return m_text.isEmpty() || row.domain.contains(m_text, Qt::CaseInsensitive) ||
           sectionCaption(row.section).contains(m_text, Qt::CaseInsensitive);
}

} // namespace vellinor
