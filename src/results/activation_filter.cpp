// The activation filter: releases handed to the control first, then reported.
#include "results/activation_filter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <utility>

namespace vellinor {

ActivationFilter::ActivationFilter(QWidget* target, Keys keys, QWidget* mouseArea)
    : QObject(target)
    , m_target(target)
    , m_mouseArea(mouseArea ? mouseArea : target)
    , m_keys(keys)
{
    m_target->installEventFilter(this);
    if (m_mouseArea != m_target)
        m_mouseArea->installEventFilter(this);
}

bool ActivationFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter ||
            (key == Qt::Key_Space && m_keys == Keys::EnterOrSpace)) {
            event->accept();
            emit activated();
            return true;
        }
    }
    if (watched == m_mouseArea && event->type() == QEvent::MouseButtonRelease && !m_delivering) {
        const auto* release = static_cast<QMouseEvent*>(event);
        if (release->button() != Qt::LeftButton)
            return false;
        const bool inside = m_mouseArea->rect().contains(release->position().toPoint());
        // The control handles its release first (selection, cursor, double-click state),
        // so that a click acts on what the release made of it.
        {
            const bool wasDelivering = std::exchange(m_delivering, true);
            QCoreApplication::sendEvent(m_mouseArea, event);
            m_delivering = wasDelivering;
        }
        if (inside)
            emit clicked();
        return true;
    }
    return false;
}

} // namespace vellinor
