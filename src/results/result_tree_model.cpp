// One result tree's nodes as an item model.
#include "results/result_tree_model.h"

#include "results/result_rows.h"
#include "scrape/page_text.h"

#include <QCoreApplication>
#include <QFont>
#include <QIcon>
#include <QTextDocument>

#include <algorithm>
#include <string>

namespace vellinor {

namespace {

// The internal id of a child of the root; top-level nodes (the root) have 0.
constexpr quintptr kChildId = 1;

// A row's own fields, as the roles a tree's node carries them.
QVariant rowFieldData(const TableRow& row, int role)
{
    const auto text = [](const QString& value) { return value.isEmpty() ? QVariant() : value; };
    switch (role) {
    case TreeRole::Domain:
        return text(row.domain);
    case TreeRole::Taken:
        return row.domain.isEmpty() ? QVariant() : QVariant(row.taken);
    case TreeRole::ShownCaption:
        return text(row.shownCaption);
    case TreeRole::PriceNote:
        return text(row.priceNote);
    case TreeRole::Caption:
        // Where the row shows more than its caption: a price's sign, a verdict.
        return row.result || !row.shownCaption.isNull() ? QVariant(row.caption) : QVariant();
    case TreeRole::Verdict:
        return row.result ? QVariant(registry::verdictName(row.result->verdict)) : QVariant();
    case TreeRole::Expires:
        return row.result ? QVariant(row.result->expires) : QVariant();
    case TreeRole::RegistryResult:
        return row.result ? QVariant::fromValue(*row.result) : QVariant();
    default:
        return {};
    }
}

} // namespace

QString ResultTreeModel::plainTip(const QString& tip)
{
    // A tip that looks like markup would be drawn as markup: it is shown as the text it is.
    return Qt::mightBeRichText(tip)
               ? QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(tip.toHtmlEscaped())
               : tip;
}

ResultTreeModel::ResultTreeModel(RowTree tree, QObject* parent)
    : QAbstractItemModel(parent)
    , m_tree(tree)
    , m_own(new ResultModel(this))
    , m_source(nullptr)
{
    setSource(m_own);
}

void ResultTreeModel::setSource(ResultModel* source)
{
    beginResetModel();
    if (m_source)
        m_source->disconnect(this);
    m_source = source ? source : m_own;
    // Only this tree's changes touch what it shows: another tree's rows arriving leave its
    // nodes, their selection and expansion as they were.
    connect(m_source, &ResultModel::treeAboutToChange, this, [this](RowTree tree) {
        if (tree == m_tree)
            beginResetModel();
    });
    connect(m_source, &ResultModel::treeChanged, this, [this](RowTree tree) {
        if (tree == m_tree)
            endResetModel();
    });
    connect(m_source, &QAbstractItemModel::modelAboutToBeReset, this,
            &ResultTreeModel::beginResetModel);
    connect(m_source, &QAbstractItemModel::modelReset, this, &ResultTreeModel::endResetModel);
    connect(m_source, &QAbstractItemModel::dataChanged, this, &ResultTreeModel::sourceChanged);
    endResetModel();
}

void ResultTreeModel::sourceChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    const int start = m_source->treeStart(m_tree);
    const int first = std::max(topLeft.row(), start) - start;
    const int last = std::min(bottomRight.row() - start, int(shownRows()) - 1);
    if (first <= last)
        emit dataChanged(rowIndex(std::size_t(first), 0), rowIndex(std::size_t(last), kMarkColumn));
}

void ResultTreeModel::setImageList(const TreeImageList* images)
{
    m_images = images;
    picturesChanged();
}

void ResultTreeModel::picturesChanged()
{
    if (!hasRoot())
        return;
    emit dataChanged(rootIndex(), rootIndex(), {Qt::DecorationRole});
    if (rowCount() > 0)
        emit dataChanged(rowIndex(0), rowIndex(std::size_t(rowCount()) - 1), {Qt::DecorationRole});
}

void ResultTreeModel::fill(const ResultTree& data, std::string_view asked)
{
    m_source->setTree(m_source->search(), m_tree, data, asked);
}

void ResultTreeModel::fillRows(const QString& root, const std::vector<ResultRow>& rows)
{
    m_source->setTreeRows(m_source->search(), m_tree, rows, TreeHead{true, root, {}, 0});
}

void ResultTreeModel::showSearching()
{
    m_source->setTreeRows(
        m_source->search(), m_tree, {},
        TreeHead{true,
                 QString::fromUtf8(kSearchingCaption.data(), qsizetype(kSearchingCaption.size())),
                 {},
                 0});
}

void ResultTreeModel::showPending(std::size_t position, bool askedNow)
{
    if (position < shownRows())
        m_source->setChecking(m_source->search(), m_tree, position, askedNow);
}

void ResultTreeModel::showVerdict(std::size_t position, const registry::RegistryResult& result,
                                  bool offered)
{
    if (position < shownRows())
        m_source->setRowVerdict(m_source->search(), m_tree, position, result, offered);
}

std::size_t ResultTreeModel::shownRows() const
{
    if (!m_source->treeHead(m_tree).notice.isEmpty())
        return 0;
    return std::min(m_source->treeRowCount(m_tree), kShownResults);
}

std::size_t ResultTreeModel::notShown() const
{
    const TreeHead& head = m_source->treeHead(m_tree);
    if (!head.notice.isEmpty())
        return 0;
    return m_source->treeRowCount(m_tree) - shownRows() + head.omitted;
}

int ResultTreeModel::rowCount() const
{
    if (!hasRoot())
        return 0;
    if (!m_source->treeHead(m_tree).notice.isEmpty())
        return 1;
    return int(shownRows() + (notShown() > 0 ? 1 : 0));
}

bool ResultTreeModel::hasRoot() const
{
    return m_source->treeHead(m_tree).shown;
}

QModelIndex ResultTreeModel::rootIndex() const
{
    return hasRoot() ? createIndex(0, 0, quintptr(0)) : QModelIndex();
}

QModelIndex ResultTreeModel::rowIndex(std::size_t position, int column) const
{
    if (position >= std::size_t(rowCount()) || column < 0 || column > kMarkColumn)
        return {};
    return createIndex(int(position), column, kChildId);
}

int ResultTreeModel::columnCount(const QModelIndex&) const
{
    // The caption, then the verdict's words, drawn as a mark left of the picture
    // (results/verdict_mark.h): the column itself takes no room.
    return 2;
}

QModelIndex ResultTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column < 0 || column >= columnCount() || row < 0)
        return {};
    if (!parent.isValid())
        return hasRoot() && row == 0 ? createIndex(0, column, quintptr(0)) : QModelIndex();
    if (parent.internalId() != 0 || parent.column() != 0 || row >= rowCount())
        return {};
    return createIndex(row, column, kChildId);
}

QModelIndex ResultTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() != kChildId)
        return {};
    return rootIndex();
}

int ResultTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return hasRoot() ? 1 : 0;
    if (parent.internalId() == 0 && parent.column() == 0)
        return rowCount();
    return 0;
}

Qt::ItemFlags ResultTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QVariant ResultTreeModel::headerData(int, Qt::Orientation orientation, int role) const
{
    // The hidden header is still read out: it names nothing rather than a stray "1".
    if (orientation == Qt::Horizontal &&
        (role == Qt::DisplayRole || role == Qt::AccessibleTextRole))
        return QString();
    return {};
}

QVariant ResultTreeModel::pictures(int picture, int selectedPicture) const
{
    if (!m_images)
        return {};
    QIcon icon;
    icon.addPixmap(m_images->picture(picture), QIcon::Normal);
    icon.addPixmap(m_images->picture(selectedPicture), QIcon::Selected);
    return icon;
}

QVariant ResultTreeModel::rootData(int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return m_source->treeHead(m_tree).root;
    case TreeRole::Key:
        return QString::fromUtf8(kRootKey.data(), qsizetype(kRootKey.size()));
    case TreeRole::Picture:
    case TreeRole::SelectedPicture:
        return 1;
    case Qt::DecorationRole:
        return pictures(1, 1);
    default:
        return {};
    }
}

QVariant ResultTreeModel::rowData(std::size_t position, int column, int role) const
{
    if (position < shownRows()) {
        const TableRow* row = m_source->treeRow(m_tree, position);
        return row ? nodeData(look(*row), row, column, role) : QVariant();
    }
    // The notice, or the count of results not shown: they look like results but name no
    // domain to open.
    const TreeHead& head = m_source->treeHead(m_tree);
    const Look shown =
        plainLook(head.notice.isEmpty() ? moreResultsCaption(notShown()) : head.notice);
    if (role == TreeRole::Notice)
        return column == 0 ? QVariant(true) : QVariant();
    return nodeData(shown, nullptr, column, role);
}

QVariant ResultTreeModel::nodeData(const Look& look, const TableRow* row, int column,
                                   int role) const
{
    if (column == kMarkColumn) {
        if (look.mark == VerdictMark::None)
            return {};
        switch (role) {
        case MarkRole:
            return int(look.mark);
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return look.markWords;
        case Qt::AccessibleDescriptionRole:
            return look.markTip;
        case Qt::ToolTipRole:
            return plainTip(look.markTip);
        default:
            return {};
        }
    }
    switch (role) {
    case Qt::DisplayRole:
        return look.caption;
    case Qt::ToolTipRole:
        return look.toolTip;
    case Qt::AccessibleDescriptionRole:
        return look.description;
    case Qt::DecorationRole:
        return pictures(3, 3);
    case Qt::FontRole: {
        if (!look.struckOut)
            return {};
        QFont font;
        font.setStrikeOut(*look.struckOut);
        return font;
    }
    case TreeRole::Picture:
    case TreeRole::SelectedPicture:
        return 3;
    case TreeRole::Checking:
        return look.mark == VerdictMark::Checking;
    default:
        break;
    }
    return row ? rowFieldData(*row, role) : QVariant();
}

QVariant ResultTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.internalId() == 0)
        return index.column() == 0 ? rootData(role) : QVariant();
    return rowData(std::size_t(index.row()), index.column(), role);
}

QString displayText(std::string_view pageText)
{
    return QString::fromStdString(decodeWindows1252(pageText));
}

QString moreResultsCaption(std::size_t count)
{
    // Thousands separated by commas whatever the desktop's locale, like the prices.
    std::string digits = std::to_string(count);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, ',');
    const QString shown = QString::fromStdString(digits);
    return count == 1
               ? QCoreApplication::translate("ResultTree", "\u2026 and %1 more result not shown")
                     .arg(shown)
               : QCoreApplication::translate("ResultTree", "\u2026 and %1 more results not shown")
                     .arg(shown);
}

bool isResultRow(const QModelIndex& index)
{
    return !resultDomain(index).isEmpty();
}

QString resultDomain(const QModelIndex& index)
{
    if (!index.isValid() || !index.parent().isValid())
        return {};
    const QModelIndex caption = index.siblingAtColumn(0);
    if (caption.data(TreeRole::Notice).toBool())
        return {};
    return caption.data(TreeRole::Domain).toString();
}

} // namespace vellinor
