// The program's own pictures, drawn in code so they stay sharp and need no files: the
// arrows of the result trees, the bars under the tree headings and the window icon.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPixmap>

namespace vellinor {

inline constexpr int kRootArrowGrey = 129;
inline constexpr int kResultArrowGrey = 204;

// A 16 x 16 arrow pointing right, in the given grey, on white.
QImage drawArrowPicture(int grey);
// The colours of the bar under a tree heading, as drawn for a light desktop.
inline constexpr QColor kHeadingBarTop(250, 250, 252);
inline constexpr QColor kHeadingBarBottom(214, 220, 230);
inline constexpr QColor kHeadingBarBorder(160, 168, 182);
// The 127 x 27 bar that lies under a tree heading: a rounded box shading from top to
// bottom inside its border.
QImage drawHeadingPicture(const QColor& top = kHeadingBarTop,
                          const QColor& bottom = kHeadingBarBottom,
                          const QColor& border = kHeadingBarBorder);
// The window icon at size x size pixels (32 on the window).
QImage drawWindowIcon(int size);

// The picture list that the four result trees share; positions count from 1.
class TreeImageList {
public:
    void add(const QPixmap& picture) { m_pictures.append(picture); }
    int count() const { return static_cast<int>(m_pictures.size()); }
    // The picture at a position from 1; a null pixmap outside the list.
    QPixmap picture(int position) const;

private:
    QList<QPixmap> m_pictures;
};

} // namespace vellinor
