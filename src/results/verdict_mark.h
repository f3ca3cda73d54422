// The verdict mark: a small sign in a result row's second column, so a row tells its
// registry verdict without a tooltip. The caption column stays as it was.
#pragma once

#include <QString>
#include <QStyledItemDelegate>

class QTreeWidgetItem;

namespace vellinor {

enum class VerdictMark {
    None = 0,
    Checking,      // asked, or the DNS confirmation is due: a hollow grey ring
    Registered,    // a filled red dot
    NotRegistered, // a filled green dot
    NotConfirmed,  // a green ring: the registry's 404 that DNS did not confirm
    Unknown,       // a grey question mark
};

inline constexpr int kMarkColumn = 1;
// The mark a row's second column shows (an int of VerdictMark).
inline constexpr int MarkRole = Qt::UserRole + 7;

// Sets a row's mark: its sign, its words (the cell's text, which a screen reader reads as
// its name) and its tooltip and accessible description.
void setVerdictMark(QTreeWidgetItem* item, VerdictMark mark, const QString& words,
                    const QString& tip);
VerdictMark verdictMarkOf(const QTreeWidgetItem* item);

// Draws the mark column: the row's background, then the sign alone.
class VerdictMarkDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kWidth = 16; // logical pixels: the scale doubles it at 2x

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The sign's colour on a palette: darker on a light base, lighter on a dark one.
QColor markColour(VerdictMark mark, const QPalette& palette);

} // namespace vellinor
