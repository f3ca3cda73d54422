// The rows of one search, tree by tree, with their verdicts and checks.
#include "results/result_rows.h"

#include "results/price_sign.h"
#include "results/result_tree_model.h"
#include "scrape/visible_text.h"

#include <QCoreApplication>

#include <algorithm>
#include <limits>

namespace vellinor {

namespace {

// Control and direction characters as visible escapes, so that no cell steers a terminal
// or turns the text around it.
QString visible(const QString& text)
{
    return QString::fromStdString(withVisibleControls(text.toStdString()));
}

// A verdict, on a row that already has its fields.
void attachVerdict(TableRow& row, const registry::RegistryResult& result)
{
    row.verdict = registry::verdictName(result.verdict);
    row.expires = result.expires;
    row.result = result;
    row.checking = false;
    row.askedNow = false;
}

} // namespace

ResultModel::ResultModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

int ResultModel::beginSearch()
{
    beginResetModel();
    m_rows.clear();
    m_heads = {};
    m_checks.clear();
    m_searchChecks.clear();
    m_captionsAreVerdicts = false;
    ++m_search;
    endResetModel();
    return m_search;
}

void ResultModel::dropChecks()
{
    m_checks.clear();
    m_searchChecks.clear();
    ++m_search;
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (std::exchange(m_rows[i].checking, false)) {
            m_rows[i].askedNow = false;
            rowChanged(i);
        }
}

int ResultModel::treeStart(RowTree tree) const
{
    // The rows keep the order of the trees.
    return int(std::partition_point(m_rows.cbegin(), m_rows.cend(),
                                    [tree](const TableRow& row) {
                                        return static_cast<int>(row.row.tree) <
                                               static_cast<int>(tree);
                                    }) -
               m_rows.cbegin());
}

std::size_t ResultModel::treeRowCount(RowTree tree) const
{
    const auto end =
        std::partition_point(m_rows.cbegin(), m_rows.cend(), [tree](const TableRow& row) {
            return static_cast<int>(row.row.tree) <= static_cast<int>(tree);
        });
    return std::size_t((end - m_rows.cbegin()) - treeStart(tree));
}

qsizetype ResultModel::treeRowIndex(RowTree tree, std::size_t position) const
{
    const qsizetype at = qsizetype(treeStart(tree)) + qsizetype(position);
    return at < m_rows.size() && m_rows.at(at).row.tree == tree ? at : -1;
}

const TableRow* ResultModel::treeRow(RowTree tree, std::size_t position) const
{
    const qsizetype at = treeRowIndex(tree, position);
    return at < 0 ? nullptr : &m_rows.at(at);
}

qsizetype ResultModel::rowAt(int search, RowTree tree, std::size_t position) const
{
    return search == m_search ? treeRowIndex(tree, position) : -1;
}

const TreeHead& ResultModel::treeHead(RowTree tree) const
{
    return m_heads[std::size_t(tree)];
}

void ResultModel::rowChanged(qsizetype row)
{
    emit dataChanged(index(int(row), 0), index(int(row), ColumnCount - 1));
}

void ResultModel::replaceTree(RowTree tree, QList<TableRow> rows, std::optional<TreeHead> head)
{
    emit treeAboutToChange(tree);
    const int start = treeStart(tree);
    if (const int count = int(treeRowCount(tree)); count > 0) {
        beginRemoveRows({}, start, start + count - 1);
        m_rows.remove(start, count);
        endRemoveRows();
    }
    if (head)
        m_heads[std::size_t(tree)] = std::move(*head);
    if (!rows.isEmpty()) {
        beginInsertRows({}, start, start + int(rows.size()) - 1);
        m_rows = m_rows.mid(0, start) + rows + m_rows.mid(start);
        endInsertRows();
    }
    emit treeChanged(tree);
}

void ResultModel::setTree(int search, RowTree tree, const ResultTree& data, std::string_view asked)
{
    if (search != m_search)
        return;
    TreeHead head{true, displayText(data.root), displayText(data.notice), data.omitted};
    QList<TableRow> rows;
    // A notice stands in for results that cannot be shown as an answer.
    if (data.notice.empty()) {
        rows.reserve(qsizetype(data.children.size()));
        for (std::size_t i = 0; i < data.children.size(); ++i) {
            TableRow row = tableRow(data.row(i, tree));
            // A row priced in another currency than the one asked shows the price's sign,
            // and its tooltip and accessible description name the currency; its caption
            // stays as it was read.
            if (i < data.fields.size() && !row.domain.isEmpty())
                if (const std::string_view shownIn =
                        priceShownIn(data.fields[i].currency, data.fields[i].sign, asked);
                    !shownIn.empty()) {
                    row.shownCaption = captionWithSign(row.caption, shownIn);
                    row.priceNote = otherCurrencyLine(shownIn, asked);
                }
            rows.append(std::move(row));
        }
    }
    replaceTree(tree, std::move(rows), std::move(head));
}

void ResultModel::setTreeRows(int search, RowTree tree, std::vector<ResultRow> rows,
                              std::optional<TreeHead> head)
{
    if (search != m_search)
        return;
    QList<TableRow> made;
    made.reserve(qsizetype(rows.size()));
    for (ResultRow& row : rows) {
        row.tree = tree;
        made.append(tableRow(std::move(row)));
    }
    replaceTree(tree, std::move(made), std::move(head));
}

void ResultModel::setRow(int search, RowTree tree, std::size_t position, ResultRow row)
{
    const qsizetype at = rowAt(search, tree, position);
    if (at < 0)
        return;
    TableRow& shown = m_rows[at];
    row.tree = tree;
    TableRow made = tableRow(std::move(row), shown.result ? &*shown.result : nullptr);
    made.offered = shown.offered;
    made.checking = shown.checking;
    made.askedNow = shown.askedNow;
    shown = std::move(made);
    rowChanged(at);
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
        attachVerdict(row, result);
        rowChanged(i);
        any = true;
    }
    return any;
}

void ResultModel::setRowVerdict(int search, RowTree tree, std::size_t position,
                                const registry::RegistryResult& result, bool offered)
{
    const qsizetype at = rowAt(search, tree, position);
    if (at < 0)
        return;
    attachVerdict(m_rows[at], result);
    m_rows[at].offered = offered;
    rowChanged(at);
}

void ResultModel::setChecking(int search, RowTree tree, std::size_t position, bool askedNow)
{
    const qsizetype at = rowAt(search, tree, position);
    if (at < 0)
        return;
    m_rows[at].checking = true;
    m_rows[at].askedNow = askedNow;
    rowChanged(at);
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

} // namespace vellinor
