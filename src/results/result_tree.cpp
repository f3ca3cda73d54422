// The result trees and their filling steps.
#include "results/result_tree.h"

#include "results/activation_filter.h"
#include "results/verdict_mark.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>

#include <utility>

namespace vellinor {

ResultTreeView::ResultTreeView(RowTree tree, QWidget* parent)
    : QTreeView(parent)
    , m_model(new ResultTreeModel(tree, this))
{
    setModel(m_model);
    setHeaderHidden(true);
    header()->setSectionHidden(kMarkColumn, true);
    // A new search replaces every node, the header's sections with them.
    connect(m_model, &QAbstractItemModel::modelReset, this,
            [this] { header()->setSectionHidden(kMarkColumn, true); });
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
        const QModelIndex released = indexAt(m_releasedAt).siblingAtColumn(0);
        if (released.isValid() && released == selectedNode() && isResultRow(released))
            emit treeClicked();
    });
    connect(filter, &ActivationFilter::activated, this, &ResultTreeView::enterPressed);
}

int ResultTreeView::nodeCount() const
{
    return m_model->hasRoot() ? 1 + m_model->rowCount() : 0;
}

QModelIndex ResultTreeView::node(int position) const
{
    if (position < 1)
        return {};
    return position == 1 ? m_model->rootIndex() : m_model->rowIndex(std::size_t(position - 2));
}

QModelIndex ResultTreeView::selectedNode() const
{
    const QModelIndexList rows = selectionModel()->selectedRows(0);
    return rows.isEmpty() ? QModelIndex() : rows.constFirst();
}

QModelIndex ResultTreeView::selectedResult() const
{
    const QModelIndex node = selectedNode();
    return isResultRow(node) ? node : QModelIndex();
}

QRect ResultTreeView::markSlot(const QModelIndex& index) const
{
    const QRect row = visualRect(index.siblingAtColumn(0));
    if (!row.isValid())
        return {};
    // The indentation just left of the picture, empty for a row without children.
    return {row.left() - indentation(), row.top(), indentation(), row.height()};
}

void ResultTreeView::drawBranches(QPainter* painter, const QRect& rect,
                                  const QModelIndex& index) const
{
    QTreeView::drawBranches(painter, rect, index);
    const VerdictMark mark = verdictMarkOf(index);
    if (mark == VerdictMark::None || model()->hasChildren(index.siblingAtColumn(0)))
        return;
    const QRect slot(rect.right() + 1 - indentation(), rect.top(), indentation(), rect.height());
    paintVerdictMark(painter, slot, mark, palette(), font());
}

bool ResultTreeView::viewportEvent(QEvent* event)
{
    // Over its mark, a row's tooltip is the mark's: why it is struck out, then the verdict.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex item = indexAt(help->pos());
        if (verdictMarkOf(item) != VerdictMark::None && markSlot(item).contains(help->pos())) {
            QToolTip::showText(help->globalPos(),
                               item.siblingAtColumn(kMarkColumn).data(Qt::ToolTipRole).toString(),
                               viewport(), markSlot(item));
            return true;
        }
    }
    return QTreeView::viewportEvent(event);
}

void ResultTreeView::mousePressEvent(QMouseEvent* event)
{
    // A press on empty space keeps the selection (and, released there, opens nothing).
    if (!indexAt(event->position().toPoint()).isValid()) {
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void ResultTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_releasedAt = event->position().toPoint();
    QTreeView::mouseReleaseEvent(event);
}

void ResultTreeView::keyPressEvent(QKeyEvent* event)
{
    // Copy takes the selected result's domain, which is what a person pastes elsewhere.
    if (event->matches(QKeySequence::Copy)) {
        const QString domain = resultDomain(selectedNode());
        if (!domain.isEmpty())
            QGuiApplication::clipboard()->setText(domain);
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void ResultTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    QModelIndex item;
    QPoint at;
    if (event->reason() == QContextMenuEvent::Mouse) {
        // The viewport's events reach the view with the viewport's coordinates.
        item = indexAt(event->pos()).siblingAtColumn(0);
        if (item.isValid())
            setCurrentIndex(item);
        at = event->globalPos();
    } else {
        item = currentIndex().siblingAtColumn(0);
        if (item.isValid()) {
            const QRect row = visualRect(item);
            at = viewport()->mapToGlobal(row.isValid() ? row.bottomLeft() : QPoint());
        }
    }
    event->accept();
    if (isResultRow(item))
        emit resultMenuRequested(item, at);
}

void ResultTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_inDoubleClick = event->button() == Qt::LeftButton;
    QTreeView::mouseDoubleClickEvent(event);
}

void LoadTreeimages(ResultTreeView& TreeViewName, const TreeImageList& TreeImages)
{
    TreeViewName.setImageList(&TreeImages);
}

void fillTree(ResultTreeView& tree, const TreeImageList& TreeImages, const ResultTree& data,
              std::string_view asked)
{
    LoadTreeimages(tree, TreeImages);
    tree.treeModel().fill(data, asked);
}

void fillRows(ResultTreeView& tree, const TreeImageList& TreeImages, const QString& root,
              const std::vector<ResultRow>& rows)
{
    LoadTreeimages(tree, TreeImages);
    tree.treeModel().fillRows(root, rows);
}

void ExpandTreeNode(ResultTreeView& TreeViewName)
{
    // Every node, results included: they have no children, so only the roots show more.
    for (int position = 1; position <= TreeViewName.nodeCount(); ++position)
        TreeViewName.setExpanded(TreeViewName.node(position), true);
}

void Searching(std::span<ResultTreeView* const> trees, const TreeImageList& TreeImages)
{
    for (ResultTreeView* tree : trees) {
        LoadTreeimages(*tree, TreeImages);
        tree->treeModel().showSearching();
    }
}

} // namespace vellinor
