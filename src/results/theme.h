// Colours that stay readable on any palette: the window's written colours where they
// stand out from the palette, the palette's own where they would not, followed again
// whenever the palette changes.
#pragma once

#include "results/pictures.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPalette>

class QWidget;

namespace vellinor {

// The contrast of two colours by relative luminance, from 1 (the same) to 21.
double contrastRatio(const QColor& a, const QColor& b);
// Text needs 4.5, pictures and lines 3.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kPictureContrast = 3.0;

// The promotional links' navy where it reads on the palette's window colour, else the
// palette's link colour brought towards its text colour until it reads.
QColor linkColour(const QPalette& palette);
// A written colour for lines and pictures on the window, or the palette's text colour
// blended in where the written one would not stand out.
QColor readableInk(const QColor& written, const QPalette& palette);
// The colour of a problem's words: a red that reads on the palette's window colour (4.5:1
// at least), brought towards the text colour until it does.
QColor problemInk(const QPalette& palette);

struct HeadingLook {
    QImage bar;  // 127 x 27
    QColor text; // invalid: the palette's own text colour, as written
};
// The written bar when the palette's text reads on it; else a bar in the palette's
// button colours with its button text.
HeadingLook headingLook(const QPalette& palette);

// The tree pictures for a palette: the written ones (grey arrows on white) where the
// palette's base colour is white or nearly so; otherwise the arrows on a transparent
// ground, in the written greys where they stand out from the base, else in the
// palette's text colour.
QImage drawArrowPicture(int grey, const QPalette& palette);
void FillTreeImages(TreeImageList& TreeImages, const QPalette& palette);

// Puts the looks above on the window's headings (Label1, Label2, Label3, Label6 over
// Image1 to Image4), links (Label9 to Label11) and result trees, now and whenever the
// window's palette changes. The follower is a child of the window.
class PaletteFollower : public QObject {
    Q_OBJECT
public:
    PaletteFollower(QWidget& window, TreeImageList& images);
    void apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_window;
    TreeImageList& m_images;
    bool m_applying = false;
};

} // namespace vellinor
