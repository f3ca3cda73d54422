// The nodes of a result tree as the tests read them: a node by its place (the root, a
// child of it), and what it shows (caption, tooltip, font, picture, data of a column).
#pragma once

#include "results/result_tree.h"

#include <QFont>
#include <QIcon>
#include <QItemSelectionModel>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QTreeView>

namespace vellinor::testing {

class TreeNode {
public:
    TreeNode() = default;
    TreeNode(const QTreeView* tree, const QModelIndex& index)
        : m_tree(tree)
        , m_index(index.siblingAtColumn(0))
    {
    }

    // Reads like the pointer it stands for: node->text(0).
    const TreeNode* operator->() const { return this; }
    explicit operator bool() const { return m_index.isValid(); }
    operator QModelIndex() const { return m_index; }
    bool operator==(const TreeNode& other) const { return m_index == other.m_index; }

    QModelIndex index(int column = 0) const { return QModelIndex(m_index).siblingAtColumn(column); }
    QVariant data(int column, int role) const { return index(column).data(role); }
    QString text(int column) const { return data(column, Qt::DisplayRole).toString(); }
    QString toolTip(int column) const { return data(column, Qt::ToolTipRole).toString(); }
    QFont font(int column) const
    {
        const QVariant font = data(column, Qt::FontRole);
        return font.isValid() ? font.value<QFont>() : QFont();
    }
    QIcon icon(int column) const { return data(column, Qt::DecorationRole).value<QIcon>(); }
    int childCount() const { return m_index.model()->rowCount(m_index); }
    TreeNode child(int i) const { return {m_tree, m_index.model()->index(i, 0, m_index)}; }
    bool isExpanded() const { return m_tree->isExpanded(m_index); }
    bool isSelected() const { return m_tree->selectionModel()->isSelected(m_index); }
    QTreeView* treeWidget() const { return const_cast<QTreeView*>(m_tree); }

private:
    const QTreeView* m_tree = nullptr;
    QPersistentModelIndex m_index;
};

// The nodes at the top level: 1 once the tree shows a root, 0 before.
inline int rootCount(const QTreeView* tree)
{
    return tree->model()->rowCount();
}
inline TreeNode rootNode(const QTreeView* tree)
{
    return {tree, tree->model()->index(0, 0)};
}
inline QString rootText(const QTreeView* tree)
{
    return rootNode(tree).text(0);
}
// The root's children: results, notices, and the count of results not shown.
inline int rowCount(const QTreeView* tree)
{
    const TreeNode root = rootNode(tree);
    return root ? root.childCount() : 0;
}
inline TreeNode rowNode(const QTreeView* tree, int i)
{
    return rootNode(tree).child(i);
}
inline QString rowText(const QTreeView* tree, int i)
{
    return rowNode(tree, i).text(0);
}
inline TreeNode selectedNode(const ResultTreeView* tree)
{
    return {tree, tree->selectedNode()};
}

} // namespace vellinor::testing
