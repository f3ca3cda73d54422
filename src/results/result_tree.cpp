// The result trees and their filling steps.
#include "results/result_tree.h"

#include "results/activation_filter.h"
#include "scrape/page_text.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <string>
#include <utility>

namespace vellinor {

ResultTreeWidget::ResultTreeWidget(QWidget* parent)
    : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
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
        if (!std::exchange(m_inDoubleClick, false))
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

void ResultTreeWidget::mousePressEvent(QMouseEvent* event)
{
    // A press on empty space keeps the selection: the click then acts on it again.
    if (!indexAt(event->position().toPoint()).isValid()) {
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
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
    return QStringLiteral("\u2026 and %1 more %2 not shown")
        .arg(QString::fromStdString(digits),
             count == 1 ? QStringLiteral("result") : QStringLiteral("results"));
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

void fillTree(ResultTreeWidget& tree, const TreeImageList& TreeImages, const ResultTree& data)
{
    // A notice stands in for results that cannot be shown as an answer.
    if (!data.notice.empty()) {
        fillTree(tree, TreeImages, displayText(data.root), {displayText(data.notice)});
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
