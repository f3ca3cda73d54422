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

namespace vellinor {

// The key every tree's root node carries.
inline constexpr std::string_view kRootKey = "keyy";

class ResultTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int KeyRole = Qt::UserRole;
    static constexpr int PictureRole = Qt::UserRole + 1;
    static constexpr int SelectedPictureRole = Qt::UserRole + 2;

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

signals:
    // A mouse click anywhere in the tree, after the tree has handled it.
    void treeClicked();
    // Enter or Return while the tree has the focus.
    void enterPressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void setPictures(QTreeWidgetItem* item, int picture, int selectedPicture) const;

    const TreeImageList* m_images = nullptr;
    bool m_inDoubleClick = false;
};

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
// the bound and those the reader left out) as one last child.
void fillTree(ResultTreeWidget& tree, const TreeImageList& TreeImages, const ResultTree& data);
void ExpandTreeNode(ResultTreeWidget& TreeViewName);
// The "Searching....." placeholder in every tree, in the order given.
void Searching(std::span<ResultTreeWidget* const> trees, const TreeImageList& TreeImages);

} // namespace vellinor
