// Result rows: the table model over one search's rows and its filter.
#include "results/result_rows.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>

namespace vellinor {

namespace {

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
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
    shown.offered = !row.taken;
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
