// The result trees and their filling steps.
#include "results/result_tree.h"

#include "results/activation_filter.h"
#include "results/price_sign.h"
#include "results/result_rows.h"
#include "results/verdict_mark.h"
#include "scrape/page_text.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <string>
#include <utility>

namespace vellinor {

ResultTreeWidget::ResultTreeWidget(QWidget* parent)
    : QTreeWidget(parent)
{
    // The caption, then the verdict's words, drawn as a mark left of the picture
    // (results/verdict_mark.h): the column itself takes no room.
    setColumnCount(2);
    setHeaderHidden(true);
    // The hidden header is still read out: it names nothing rather than a stray "1".
    setHeaderLabels({QString(), QString()});
    header()->setSectionHidden(kMarkColumn, true);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(true);
    setRootIsDecorated(true);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto* filter = new ActivationFilter(this, ActivationFilter::Keys::Enter, viewport());
    connect(filter, &ActivationFilter::clicked, this, [this] {
        // A double-click is one click: its first release has opened the page already.
        if (std::exchange(m_inDoubleClick, false))
            return;
        // Only a release on a result row is a result's click; one on empty space, a root
        // or a notice opens nothing, whatever was selected before.
        const QTreeWidgetItem* released = itemAt(m_releasedAt);
        if (released && released == selectedNode() && isResultRow(released))
            emit treeClicked();
    });
    connect(filter, &ActivationFilter::activated, this, &ResultTreeWidget::enterPressed);
}

void ResultTreeWidget::setPictures(QTreeWidgetItem* item, int picture, int selectedPicture) const
{
    item->setData(0, PictureRole, picture);
    item->setData(0, SelectedPictureRole, selectedPicture);
    if (!m_images)
        return;
    QIcon icon;
    icon.addPixmap(m_images->picture(picture), QIcon::Normal);
    icon.addPixmap(m_images->picture(selectedPicture), QIcon::Selected);
    item->setIcon(0, icon);
}

QTreeWidgetItem* ResultTreeWidget::addRoot(const QString& key, const QString& caption, int picture,
                                           int selectedPicture)
{
    auto* item = new QTreeWidgetItem(QStringList{caption});
    item->setToolTip(0, caption); // the narrow trees cut long captions off
    item->setData(0, KeyRole, key);
    setPictures(item, picture, selectedPicture);
    addTopLevelItem(item);
    return item;
}

QTreeWidgetItem* ResultTreeWidget::addChild(QTreeWidgetItem* relative, const QString& caption,
                                            int picture, int selectedPicture)
{
    auto* item = new QTreeWidgetItem(QStringList{caption});
    item->setToolTip(0, caption); // the narrow trees cut long captions off
    // A screen reader reads the whole caption, however narrow the tree; a verdict joins it.
    item->setData(0, Qt::AccessibleDescriptionRole, caption);
    setPictures(item, picture, selectedPicture);
    relative->addChild(item);
    return item;
}

int ResultTreeWidget::nodeCount() const
{
    int count = 0;
    for (QTreeWidgetItemIterator it(const_cast<ResultTreeWidget*>(this)); *it; ++it)
        ++count;
    return count;
}

QTreeWidgetItem* ResultTreeWidget::node(int position) const
{
    if (position < 1)
        return nullptr;
    for (QTreeWidgetItemIterator it(const_cast<ResultTreeWidget*>(this)); *it; ++it) {
        if (--position == 0)
            return *it;
    }
    return nullptr;
}

QTreeWidgetItem* ResultTreeWidget::selectedNode() const
{
    const auto items = selectedItems();
    return items.isEmpty() ? nullptr : items.constFirst();
}

QTreeWidgetItem* ResultTreeWidget::selectedResult() const
{
    QTreeWidgetItem* node = selectedNode();
    return isResultRow(node) ? node : nullptr;
}

bool isResultRow(const QTreeWidgetItem* item)
{
    return !resultDomain(item).isEmpty();
}

QString resultDomain(const QTreeWidgetItem* item)
{
    if (!item || !item->parent() || item->data(0, ResultTreeWidget::NoticeRole).toBool())
        return {};
    return item->data(0, ResultTreeWidget::DomainRole).toString();
}

QRect ResultTreeWidget::markSlot(const QTreeWidgetItem* item) const
{
    const QRect row = visualItemRect(item);
    if (!row.isValid())
        return {};
    // The indentation just left of the picture, empty for a row without children.
    return {row.left() - indentation(), row.top(), indentation(), row.height()};
}

void ResultTreeWidget::drawBranches(QPainter* painter, const QRect& rect,
                                    const QModelIndex& index) const
{
    QTreeWidget::drawBranches(painter, rect, index);
    const QTreeWidgetItem* item = itemFromIndex(index);
    const VerdictMark mark = verdictMarkOf(item);
    if (mark == VerdictMark::None || item->childCount() > 0)
        return;
    const QRect slot(rect.right() + 1 - indentation(), rect.top(), indentation(), rect.height());
    paintVerdictMark(painter, slot, mark, palette(), font());
}

bool ResultTreeWidget::viewportEvent(QEvent* event)
{
    // Over its mark, a row's tooltip is the mark's: why it is struck out, then the verdict.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QTreeWidgetItem* item = itemAt(help->pos());
        if (verdictMarkOf(item) != VerdictMark::None && markSlot(item).contains(help->pos())) {
            QToolTip::showText(help->globalPos(), item->toolTip(kMarkColumn), viewport(),
                               markSlot(item));
            return true;
        }
    }
    return QTreeWidget::viewportEvent(event);
}

void ResultTreeWidget::mousePressEvent(QMouseEvent* event)
{
    // A press on empty space keeps the selection (and, released there, opens nothing).
    if (!indexAt(event->position().toPoint()).isValid()) {
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void ResultTreeWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_releasedAt = event->position().toPoint();
    QTreeWidget::mouseReleaseEvent(event);
}

void ResultTreeWidget::keyPressEvent(QKeyEvent* event)
{
    // Copy takes the selected result's domain, which is what a person pastes elsewhere.
    if (event->matches(QKeySequence::Copy)) {
        const QString domain = resultDomain(selectedNode());
        if (!domain.isEmpty())
            QGuiApplication::clipboard()->setText(domain);
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void ResultTreeWidget::contextMenuEvent(QContextMenuEvent* event)
{
    QTreeWidgetItem* item = nullptr;
    QPoint at;
    if (event->reason() == QContextMenuEvent::Mouse) {
        // The viewport's events reach the view with the viewport's coordinates.
        item = itemAt(event->pos());
        if (item)
            setCurrentItem(item);
        at = event->globalPos();
    } else {
        item = currentItem();
        if (item) {
            const QRect row = visualItemRect(item);
            at = viewport()->mapToGlobal(row.isValid() ? row.bottomLeft() : QPoint());
        }
    }
    event->accept();
    if (isResultRow(item))
        emit resultMenuRequested(item, at);
}

void ResultTreeWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_inDoubleClick = event->button() == Qt::LeftButton;
    QTreeWidget::mouseDoubleClickEvent(event);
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

void LoadTreeimages(ResultTreeWidget& TreeViewName, const TreeImageList& TreeImages)
{
    TreeViewName.setImageList(&TreeImages);
}

void fillTree(ResultTreeWidget& tree, const TreeImageList& TreeImages, const QString& root,
              const QStringList& results)
{
    LoadTreeimages(tree, TreeImages);
    tree.clear();
    QTreeWidgetItem* rootNode = tree.addRoot(QString::fromUtf8(kRootKey), root, 1, 1);
    for (const QString& result : results)
        tree.addChild(rootNode, result, 3, 3);
}

namespace {

// A row priced in another currency than the one asked shows the price's sign, and its
// tooltip and accessible description name the currency; its caption stays as it was read.
void showOtherCurrency(QTreeWidgetItem* item, std::string_view currency, std::string_view asked)
{
    const QString caption = item->text(0);
    const QString shown = captionWithSign(caption, currency);
    const QString line = otherCurrencyLine(currency, asked);
    const QString tip = shown + QLatin1Char('\n') + line;
    item->setText(0, shown);
    item->setData(0, CaptionRole, caption);
    item->setData(0, ResultTreeWidget::ShownCaptionRole, shown);
    item->setData(0, ResultTreeWidget::PriceNoteRole, line);
    item->setToolTip(0, tip);
    item->setData(0, Qt::AccessibleDescriptionRole, tip);
}

} // namespace

void fillTree(ResultTreeWidget& tree, const TreeImageList& TreeImages, const ResultTree& data,
              std::string_view asked)
{
    // A notice stands in for results that cannot be shown as an answer.
    if (!data.notice.empty()) {
        fillTree(tree, TreeImages, displayText(data.root), {displayText(data.notice)});
        tree.topLevelItem(0)->child(0)->setData(0, ResultTreeWidget::NoticeRole, true);
        return;
    }
    const std::size_t shown = std::min(data.children.size(), kShownResults);
    const std::size_t notShown = data.children.size() - shown + data.omitted;
    QStringList results;
    results.reserve(static_cast<qsizetype>(shown + 1));
    for (std::size_t i = 0; i < shown; ++i)
        results.append(displayText(data.children[i]));
    if (notShown > 0)
        results.append(moreResultsCaption(notShown));
    fillTree(tree, TreeImages, displayText(data.root), results);
    QTreeWidgetItem* root = tree.topLevelItem(0);
    for (std::size_t i = 0; i < shown && i < data.fields.size(); ++i) {
        const RowFields& fields = data.fields[i];
        if (fields.domainBytes == 0)
            continue;
        QTreeWidgetItem* item = root->child(int(i));
        item->setData(
            0, ResultTreeWidget::DomainRole,
            displayText(std::string_view(data.children[i]).substr(0, fields.domainBytes)));
        item->setData(0, ResultTreeWidget::TakenRole, fields.taken);
        if (const std::string_view shownIn = priceShownIn(fields.currency, fields.sign, asked);
            !shownIn.empty())
            showOtherCurrency(item, shownIn, asked);
    }
    if (notShown > 0)
        root->child(root->childCount() - 1)->setData(0, ResultTreeWidget::NoticeRole, true);
}

void fillRows(ResultTreeWidget& tree, const TreeImageList& TreeImages, const QString& root,
              const std::vector<ResultRow>& rows)
{
    QStringList captions;
    for (const ResultRow& row : rows)
        captions.append(QString::fromStdString(row.caption));
    fillTree(tree, TreeImages, root, captions);
    QTreeWidgetItem* rootNode = tree.topLevelItem(0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].domain.empty())
            continue;
        QTreeWidgetItem* item = rootNode->child(int(i));
        item->setData(0, ResultTreeWidget::DomainRole, QString::fromStdString(rows[i].domain));
        item->setData(0, ResultTreeWidget::TakenRole, rows[i].taken);
    }
}

void ExpandTreeNode(ResultTreeWidget& TreeViewName)
{
    // Every node, results included: they have no children, so only the roots show more.
    for (QTreeWidgetItemIterator it(&TreeViewName); *it; ++it)
        (*it)->setExpanded(true);
}

void Searching(std::span<ResultTreeWidget* const> trees, const TreeImageList& TreeImages)
{
    for (ResultTreeWidget* tree : trees)
        fillTree(*tree, TreeImages, QString::fromUtf8(kSearchingCaption), {});
}

} // namespace vellinor
