// The result trees: a tree widget with the node conventions the program uses (a keyed
// root, results as its children, pictures from the shared list), and the steps that
// put a search's placeholder and its results on screen.
#pragma once

#include "results/pictures.h"
#include "scrape/readers.h"

#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace vellinor {

// The key every tree's root node carries.
inline constexpr std::string_view kRootKey = "keyy";

class ResultTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int KeyRole = Qt::UserRole;
    static constexpr int PictureRole = Qt::UserRole + 1;
    static constexpr int SelectedPictureRole = Qt::UserRole + 2;
    // Set on children that stand in for results (a notice, the count of results not
    // shown): they look like results but name no domain to open.
    static constexpr int NoticeRole = Qt::UserRole + 3;
    // The domain a result names (UTF-8 text), set from its row when the tree is filled.
    static constexpr int DomainRole = Qt::UserRole + 4;
    // Whether the storefront offers the name as a back-order only.
    static constexpr int TakenRole = Qt::UserRole + 5;
    // A row whose price is in another currency than the one asked: the caption as shown
    // (with the price's own sign), and the tooltip's line that names the currency.
    static constexpr int ShownCaptionRole = Qt::UserRole + 6;
    static constexpr int PriceNoteRole = Qt::UserRole + 8;

    explicit ResultTreeWidget(QWidget* parent = nullptr);

    void setImageList(const TreeImageList* images) { m_images = images; }
    const TreeImageList* imageList() const { return m_images; }

    // A node at the top level with a key; returns the new node.
    QTreeWidgetItem* addRoot(const QString& key, const QString& caption, int picture,
                             int selectedPicture);
    // A node appended as the relative's last child, without key; returns the new node.
    QTreeWidgetItem* addChild(QTreeWidgetItem* relative, const QString& caption, int picture,
                              int selectedPicture);

    // All nodes, roots and children, and the node at a position from 1 in the order
    // they were added (a root before its children).
    int nodeCount() const;
    QTreeWidgetItem* node(int position) const;
    QTreeWidgetItem* selectedNode() const;
    // The selected node when it is a result, else null.
    QTreeWidgetItem* selectedResult() const;

    // Where a result row's verdict mark is drawn, in viewport coordinates.
    QRect markSlot(const QTreeWidgetItem* item) const;

signals:
    // A mouse click that landed on a result row, after the tree has handled it (the row
    // is then the selected one). Clicks on empty space, roots and notices are no result's.
    void treeClicked();
    // Enter or Return while the tree has the focus.
    void enterPressed();
    // The context menu key or a right click on a result row (selected by then), at a
    // place in global coordinates.
    void resultMenuRequested(QTreeWidgetItem* item, const QPoint& globalPos);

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
    void setPictures(QTreeWidgetItem* item, int picture, int selectedPicture) const;

    const TreeImageList* m_images = nullptr;
    bool m_inDoubleClick = false;
    QPoint m_releasedAt; // where the last left button release landed, in the viewport
};

// A result row: a child of a root that names a domain and is no notice.
bool isResultRow(const QTreeWidgetItem* item);
// The domain of the row a node shows ("name.com" of "name.com - $9.99"); empty for other
// nodes.
QString resultDomain(const QTreeWidgetItem* item);

// Page text (Windows-1252) as shown on screen.
QString displayText(std::string_view pageText);

// A tree shows at most kShownResults results; one last child then says how many more
// the page held.
// The last child for `count` results not shown: "… and 1,998,000 more results not shown".
QString moreResultsCaption(std::size_t count);

void LoadTreeimages(ResultTreeWidget& TreeViewName, const TreeImageList& TreeImages);
// Clears the tree and adds the root and the results (picture 1 for the root, 3 for
// each result); the tree is left collapsed.
void fillTree(ResultTreeWidget& tree, const TreeImageList& TreeImages, const QString& root,
              const QStringList& results);
// The first kShownResults children of the data, then the count of the rest (those beyond
// the bound and those the reader left out) as one last child. Each child carries its
// row's domain and back-order flag. A row priced in another currency than `asked` shows
// its price's sign and names the currency in its tooltip.
void fillTree(ResultTreeWidget& tree, const TreeImageList& TreeImages, const ResultTree& data,
              std::string_view asked = {});
// Rows made elsewhere than a reader (the verdicts of a copy without a storefront).
void fillRows(ResultTreeWidget& tree, const TreeImageList& TreeImages, const QString& root,
              const std::vector<ResultRow>& rows);
void ExpandTreeNode(ResultTreeWidget& TreeViewName);
// The "Searching....." placeholder in every tree, in the order given.
void Searching(std::span<ResultTreeWidget* const> trees, const TreeImageList& TreeImages);

} // namespace vellinor
