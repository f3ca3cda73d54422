// The standard dialogs the window asks with: a message, a yes/no question and a line of
// text. Behind an interface so tests can answer them.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class QDialog;
class QWidget;

namespace vellinor {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A message with an OK button and no icon.
    virtual void message(const QString& title, const QString& text) = 0;
    // Yes and No buttons, no icon; true for Yes.
    virtual bool question(const QString& title, const QString& text) = 0;
    // A line of text with a prompt and a proposed text; nothing when cancelled.
    virtual std::optional<QString> input(const QString& title, const QString& prompt,
                                         const QString& proposed) = 0;
    // Ends every dialog still open as if cancelled, so a closing window is not held up
    // by one waiting inside a search.
    virtual void closeAll() = 0;
};

// QMessageBox and QInputDialog, modal to the parent window.
class WidgetDialogs final : public Dialogs {
public:
    explicit WidgetDialogs(QWidget* parent);
    ~WidgetDialogs() override;

    void message(const QString& title, const QString& text) override;
    bool question(const QString& title, const QString& text) override;
    std::optional<QString> input(const QString& title, const QString& prompt,
                                 const QString& proposed) override;
    void closeAll() override;

private:
    int run(QDialog& dialog);

    QPointer<QWidget> m_parent;
    QList<QPointer<QDialog>> m_open;
};

} // namespace vellinor
