// How the main window grows: its controls keep the places they have at the default size,
// and what the window gains beyond it goes to the result trees.
#pragma once

#include <QHash>
#include <QLine>
#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

namespace vellinor {

// What each part of the window gains over the default size, in pixels.
struct Growth {
    int width = 0;  // the whole window
    int height = 0; // the whole window
    // The three tree columns: Common and Smart Search, International, Premium.
    int column[3] = {0, 0, 0};
    int common = 0; // the Common tree's share of the height of its column
    int smart = 0;  // the Smart Search tree's share

    int columnLeft(int index) const; // how far a column moves right
};

// The window at `size` against its default size `base`; never less than nothing.
Growth growthFor(QSize base, QSize size);

// The separating lines at the window's size, in pixels (the arrow does not move).
QList<QLine> separatorLines(QSize base, QSize size);

// Moves and stretches the window's controls, known by their names, whenever the window is
// resized. The places they have when it starts are those of the default size.
class GrowingLayout : public QObject {
    Q_OBJECT
public:
    GrowingLayout(QWidget& window, QSize base);

    // Where a control of the window belongs at the window's size.
    static QRect placeFor(const QString& name, QRect basePlace, const Growth& growth);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QWidget& m_window;
    QSize m_base;
    QHash<QWidget*, QRect> m_basePlaces;
};

} // namespace vellinor
