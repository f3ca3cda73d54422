// The result trees: a tree view with the node conventions the program uses (a keyed
// root, results as its children, pictures from the shared list) over a model of its own,
// and the steps that put a search's placeholder and its results on screen.
#pragma once

#include "results/pictures.h"
#include "results/result_tree_model.h"
#include "scrape/readers.h"

#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QTreeView>

#include <span>
#include <vector>

namespace vellinor {

class ResultTreeView : public QTreeView {
    Q_OBJECT
public:
    static constexpr int KeyRole = TreeRole::Key;
    static constexpr int PictureRole = TreeRole::Picture;
    static constexpr int SelectedPictureRole = TreeRole::SelectedPicture;
    static constexpr int NoticeRole = TreeRole::Notice;
    static constexpr int DomainRole = TreeRole::Domain;
    static constexpr int TakenRole = TreeRole::Taken;
    static constexpr int ShownCaptionRole = TreeRole::ShownCaption;
    static constexpr int PriceNoteRole = TreeRole::PriceNote;

    explicit ResultTreeView(RowTree tree = RowTree::Common, QWidget* parent = nullptr);

    ResultTreeModel& treeModel() const { return *m_model; }
    void setImageList(const TreeImageList* images) { m_model->setImageList(images); }
    const TreeImageList* imageList() const { return m_model->imageList(); }

    // All nodes, roots and children, and the node at a position from 1 in the order
    // they were added (a root before its children); invalid past the end.
    int nodeCount() const;
    QModelIndex node(int position) const;
    QModelIndex selectedNode() const;
    // The selected node when it is a result, else invalid.
    QModelIndex selectedResult() const;

    // Where a result row's verdict mark is drawn, in viewport coordinates.
    QRect markSlot(const QModelIndex& index) const;

signals:
    // A mouse click that landed on a result row, after the tree has handled it (the row
    // is then the selected one). Clicks on empty space, roots and notices are no result's.
    void treeClicked();
    // Enter or Return while the tree has the focus.
    void enterPressed();
    // The context menu key or a right click on a result row (selected by then), at a
    // place in global coordinates.
    void resultMenuRequested(const QModelIndex& index, const QPoint& globalPos);

protected:
    void drawBranches(QPainter* painter, const QRect& rect,
                      const QModelIndex& index) const override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ResultTreeModel* m_model;
    bool m_inDoubleClick = false;
    QPoint m_releasedAt; // where the last left button release landed, in the viewport
};

void LoadTreeimages(ResultTreeView& TreeViewName, const TreeImageList& TreeImages);
// The tree's rows as the reader made them (ResultTreeModel::fill), in its source model;
// the tree is left collapsed.
void fillTree(ResultTreeView& tree, const TreeImageList& TreeImages, const ResultTree& data,
              std::string_view asked = {});
// Rows made elsewhere than a reader (the verdicts of a copy without a storefront).
void fillRows(ResultTreeView& tree, const TreeImageList& TreeImages, const QString& root,
              const std::vector<ResultRow>& rows);
void ExpandTreeNode(ResultTreeView& TreeViewName);
// The "Searching....." placeholder in every tree, in the order given.
void Searching(std::span<ResultTreeView* const> trees, const TreeImageList& TreeImages);

} // namespace vellinor
