// One meaning of "clicked" and "activated" for every control that acts on them: a
// left-button release inside the control is a click, Enter or Return activates it.
#pragma once

#include <QObject>

class QWidget;

namespace vellinor {

class ActivationFilter : public QObject {
    Q_OBJECT
public:
    enum class Keys {
        Enter,        // Enter or Return
        EnterOrSpace, // also Space, as a link or a button takes it
    };

    // Watches target for keys and mouseArea (target itself when null; a scroll area's
    // viewport, say) for releases. The filter belongs to target.
    explicit ActivationFilter(QWidget* target, Keys keys = Keys::Enter,
                              QWidget* mouseArea = nullptr);

signals:
    // A left-button release inside the mouse area, after the control has handled it.
    void clicked();
    // An activating key while the control has the focus; the control never sees it.
    void activated();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_target;
    QWidget* m_mouseArea;
    Keys m_keys;
    bool m_delivering = false;
};

} // namespace vellinor
