// A ring around a widget while it has the keyboard focus, for widgets whose style shows
// none (labels used as links, item views in some styles).
#pragma once

#include <QWidget>

namespace vellinor {

class FocusRing : public QWidget {
    Q_OBJECT
public:
    // The ring lies over `target` as its child, lets every mouse event through and
    // shows only while `target` has the focus.
    explicit FocusRing(QWidget* target, int width = 1);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_target;
    int m_width;
};

// Rings on the window's link labels and result trees.
void showFocusOnLinksAndTrees(QWidget& window);

} // namespace vellinor
