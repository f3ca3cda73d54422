// The focus ring.
#include "results/focus_ring.h"

#include "results/browser_links.h"
#include "results/result_tree.h"
#include "results/theme.h"

#include <QEvent>
#include <QPainter>

namespace vellinor {

FocusRing::FocusRing(QWidget* target, int width)
    : QWidget(target)
    , m_target(target)
    , m_width(width)
{
    setObjectName(target->objectName() + QStringLiteral("FocusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(target->rect());
    setVisible(target->hasFocus());
    target->installEventFilter(this);
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            setVisible(m_target->hasFocus());
            raise();
            break;
        case QEvent::Resize:
            setGeometry(m_target->rect());
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colours = m_target->palette();
    QColor ink = colours.color(QPalette::Highlight);
    if (contrastRatio(ink, colours.color(QPalette::Window)) < kPictureContrast ||
        contrastRatio(ink, colours.color(QPalette::Base)) < kPictureContrast)
        ink = readableInk(ink, colours);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    const QRect all = rect();
    const int w = m_width;
    painter.drawRect(QRect(all.left(), all.top(), all.width(), w));
    painter.drawRect(QRect(all.left(), all.bottom() - w + 1, all.width(), w));
    painter.drawRect(QRect(all.left(), all.top() + w, w, all.height() - 2 * w));
    painter.drawRect(QRect(all.right() - w + 1, all.top() + w, w, all.height() - 2 * w));
}

void showFocusOnLinksAndTrees(QWidget& window)
{
    for (LinkLabel* label : window.findChildren<LinkLabel*>())
        new FocusRing(label, 1);
    for (ResultTreeView* tree : window.findChildren<ResultTreeView*>())
        new FocusRing(tree, 2);
}

} // namespace vellinor
