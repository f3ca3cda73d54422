// One result tree's nodes as an item model.
#include "results/result_tree_model.h"

#include "results/price_sign.h"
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

// A tip that looks like markup would be drawn as markup: it is shown as the text it is.
QString plainTip(const QString& tip)
{
    return Qt::mightBeRichText(tip)
               ? QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(tip.toHtmlEscaped())
               : tip;
}

} // namespace

ResultTreeModel::ResultTreeModel(RowTree tree, QObject* parent)
    : QAbstractItemModel(parent)
    , m_tree(tree)
{
}

void ResultTreeModel::setImageList(const TreeImageList* images)
{
    m_images = images;
    picturesChanged();
}

void ResultTreeModel::picturesChanged()
{
    if (!m_hasRoot)
        return;
    emit dataChanged(rootIndex(), rootIndex(), {Qt::DecorationRole});
    if (!m_rows.empty())
        emit dataChanged(rowIndex(0), rowIndex(m_rows.size() - 1), {Qt::DecorationRole});
}

ResultTreeModel::Node ResultTreeModel::plainRow(const QString& caption)
{
    Node node;
    node.caption = caption;
    node.toolTip = caption; // the narrow trees cut long captions off
    // A screen reader reads the whole caption, however narrow the tree; a verdict joins it.
    node.description = caption;
    return node;
}

void ResultTreeModel::fill(const QString& root, const QStringList& results)
{
    beginResetModel();
    m_hasRoot = true;
    m_rootCaption = root;
    m_rows.clear();
    m_rows.reserve(std::size_t(results.size()));
    for (const QString& result : results)
        m_rows.push_back(plainRow(result));
    endResetModel();
}

void ResultTreeModel::fill(const ResultTree& data, std::string_view asked)
{
    // A notice stands in for results that cannot be shown as an answer.
    if (!data.notice.empty()) {
        beginResetModel();
        m_hasRoot = true;
        m_rootCaption = displayText(data.root);
        m_rows.clear();
        m_rows.push_back(plainRow(displayText(data.notice)));
        m_rows.back().notice = true;
        endResetModel();
        return;
    }
    const std::size_t shown = std::min(data.children.size(), kShownResults);
    const std::size_t notShown = data.children.size() - shown + data.omitted;
    beginResetModel();
    m_hasRoot = true;
    m_rootCaption = displayText(data.root);
    m_rows.clear();
    m_rows.reserve(shown + 1);
    for (std::size_t i = 0; i < shown; ++i) {
        Node node = plainRow(displayText(data.children[i]));
        const RowFields* fields = i < data.fields.size() ? &data.fields[i] : nullptr;
        if (fields && fields->domainBytes > 0) {
            node.domain =
                displayText(std::string_view(data.children[i]).substr(0, fields->domainBytes));
            node.taken = fields->taken;
            // A row priced in another currency than the one asked shows the price's sign,
            // and its tooltip and accessible description name the currency; its caption
            // stays as it was read.
            if (const std::string_view shownIn =
                    priceShownIn(fields->currency, fields->sign, asked);
                !shownIn.empty()) {
                node.readCaption = node.caption;
                node.shownCaption = captionWithSign(node.caption, shownIn);
                node.priceNote = otherCurrencyLine(shownIn, asked);
                node.caption = node.shownCaption;
                node.toolTip = node.shownCaption + QLatin1Char('\n') + node.priceNote;
                node.description = node.toolTip;
            }
        }
        m_rows.push_back(std::move(node));
    }
    if (notShown > 0) {
        m_rows.push_back(plainRow(moreResultsCaption(notShown)));
        m_rows.back().notice = true;
    }
    endResetModel();
}

void ResultTreeModel::fillRows(const QString& root, const std::vector<ResultRow>& rows)
{
    beginResetModel();
    m_hasRoot = true;
    m_rootCaption = root;
    m_rows.clear();
    m_rows.reserve(rows.size());
    for (const ResultRow& row : rows) {
        Node node = plainRow(QString::fromStdString(row.caption));
        if (!row.domain.empty()) {
            node.domain = QString::fromStdString(row.domain);
            node.taken = row.taken;
        }
        m_rows.push_back(std::move(node));
    }
    endResetModel();
}

void ResultTreeModel::showSearching()
{
    fill(QString::fromUtf8(kSearchingCaption.data(), qsizetype(kSearchingCaption.size())), {});
}

QModelIndex ResultTreeModel::rootIndex() const
{
    return m_hasRoot ? createIndex(0, 0, quintptr(0)) : QModelIndex();
}

QModelIndex ResultTreeModel::rowIndex(std::size_t position, int column) const
{
    if (position >= m_rows.size() || column < 0 || column > kMarkColumn)
        return {};
    return createIndex(int(position), column, kChildId);
}

void ResultTreeModel::changed(std::size_t position)
{
    emit dataChanged(rowIndex(position, 0), rowIndex(position, kMarkColumn));
}

void ResultTreeModel::setMark(std::size_t position, VerdictMark mark, const QString& words,
                              const QString& tip)
{
    Node& node = m_rows[position];
    node.mark = mark;
    node.markWords = words;
    node.markTip = tip;
}

void ResultTreeModel::showPending(std::size_t position, bool askedNow)
{
    if (position >= m_rows.size())
        return;
    Node& node = m_rows[position];
    if (askedNow)
        node.toolTip = node.caption +
                       (node.priceNote.isEmpty() ? QString() : QLatin1Char('\n') + node.priceNote) +
                       QCoreApplication::translate("frmHTTP", "\nRegistry: checking\u2026");
    setMark(position, VerdictMark::Checking, registry::stateWords(registry::CheckState::Checking),
            QCoreApplication::translate("frmHTTP", "Registry: checking\u2026"));
    changed(position);
}

void ResultTreeModel::setCaption(std::size_t position, const QString& caption)
{
    if (position >= m_rows.size())
        return;
    m_rows[position].caption = caption;
    m_rows[position].readCaption = caption;
    changed(position);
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
        return m_hasRoot && row == 0 ? createIndex(0, column, quintptr(0)) : QModelIndex();
    if (parent.internalId() != 0 || parent.column() != 0 || std::size_t(row) >= m_rows.size())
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
        return m_hasRoot ? 1 : 0;
    if (parent.internalId() == 0 && parent.column() == 0)
        return int(m_rows.size());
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
        return m_rootCaption;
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

QVariant ResultTreeModel::rowData(const Node& node, int column, int role) const
{
    if (column == kMarkColumn) {
        if (node.mark == VerdictMark::None)
            return {};
        switch (role) {
        case MarkRole:
            return int(node.mark);
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return node.markWords;
        case Qt::AccessibleDescriptionRole:
            return node.markTip;
        case Qt::ToolTipRole:
            return plainTip(node.markTip);
        default:
            return {};
        }
    }
    const auto text = [](const QString& value) { return value.isNull() ? QVariant() : value; };
    switch (role) {
    case Qt::DisplayRole:
        return node.caption;
    case Qt::ToolTipRole:
        return node.toolTip;
    case Qt::AccessibleDescriptionRole:
        return node.description;
    case Qt::DecorationRole:
        return pictures(3, 3);
    case Qt::FontRole: {
        if (!node.struckOut)
            return {};
        QFont font;
        font.setStrikeOut(*node.struckOut);
        return font;
    }
    case TreeRole::Picture:
    case TreeRole::SelectedPicture:
        return 3;
    case TreeRole::Notice:
        return node.notice ? QVariant(true) : QVariant();
    case TreeRole::Domain:
        return text(node.domain);
    case TreeRole::Taken:
        return node.domain.isEmpty() ? QVariant() : QVariant(node.taken);
    case TreeRole::ShownCaption:
        return text(node.shownCaption);
    case TreeRole::PriceNote:
        return text(node.priceNote);
    case TreeRole::Checking:
        return node.mark == VerdictMark::Checking;
    case TreeRole::Caption:
        return text(node.readCaption);
    case TreeRole::Verdict:
        return node.result ? QVariant(registry::verdictName(node.result->verdict)) : QVariant();
    case TreeRole::Expires:
        return node.result ? QVariant(node.result->expires) : QVariant();
    case TreeRole::RegistryResult:
        return node.result ? QVariant::fromValue(*node.result) : QVariant();
    default:
        return {};
    }
}

QVariant ResultTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.internalId() == 0)
        return index.column() == 0 ? rootData(role) : QVariant();
    if (std::size_t(index.row()) >= m_rows.size())
        return {};
    return rowData(m_rows[std::size_t(index.row())], index.column(), role);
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
