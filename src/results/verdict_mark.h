// The verdict mark: a small sign left of a result row's picture, so a row tells its
// registry verdict without a tooltip. Its words are the row's second column, hidden, which
// screen readers read as the cell beside the caption; the caption column stays as it was.
#pragma once

#include <QFont>
#include <QPalette>
#include <QRectF>
#include <QString>

class QPainter;

class QModelIndex;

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

// The mark of a row of a result tree (any column of it).
VerdictMark verdictMarkOf(const QModelIndex& index);

// Draws a mark centred in a slot (the indentation left of a result's picture, which the
// tree leaves empty for rows without children).
void paintVerdictMark(QPainter* painter, const QRectF& slot, VerdictMark mark,
                      const QPalette& palette, const QFont& font);

// The sign's colour on a palette: darker on a light base, lighter on a dark one.
QColor markColour(VerdictMark mark, const QPalette& palette);

} // namespace vellinor
