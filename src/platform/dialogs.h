// The standard dialogs the window asks with: a message, a yes/no question and a line of
// text. Behind an interface so tests can answer them. None of them waits: each returns at
// once and hands its answer to the given function when the person gives it.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace vellinor {

class Dialogs {
public:
    using Answer = std::function<void(bool yes)>;
    using TextAnswer = std::function<void(const std::optional<QString>& text)>;

    virtual ~Dialogs() = default;
    // A message with an OK button and no icon.
    virtual void message(const QString& title, const QString& text) = 0;
    // Yes and No buttons, no icon; answered with true for Yes.
    virtual void question(const QString& title, const QString& text, Answer answered) = 0;
    // A line of text with a prompt and a proposed text; answered with nothing when
    // cancelled.
    virtual void input(const QString& title, const QString& prompt, const QString& proposed,
                       TextAnswer answered) = 0;
    // Ends every dialog still open; they give no answer.
    virtual void closeAll() = 0;
    // Where to save a file: a proposed file name and filters ("CSV (*.csv)"); answered with
    // the chosen path, or nothing when cancelled. Without a file chooser, nothing.
    virtual void saveFile(const QString& title, const QString& proposed, const QStringList& filters,
                          TextAnswer answered)
    {
        Q_UNUSED(title);
        Q_UNUSED(proposed);
        Q_UNUSED(filters);
        answered(std::nullopt);
    }
};

// QMessageBox and QInputDialog, window-modal to the parent.
class WidgetDialogs final : public Dialogs {
public:
    explicit WidgetDialogs(QWidget* parent);
    ~WidgetDialogs() override;

    void message(const QString& title, const QString& text) override;
    void question(const QString& title, const QString& text, Answer answered) override;
    void input(const QString& title, const QString& prompt, const QString& proposed,
               TextAnswer answered) override;
    void closeAll() override;
    void saveFile(const QString& title, const QString& proposed, const QStringList& filters,
                  TextAnswer answered) override;

private:
    // Shows the dialog and calls done with its result when it is finished, unless closeAll
    // ended it.
    void show(QDialog* dialog, std::function<void(int result)> done);

    QPointer<QWidget> m_parent;
    QList<QPointer<QDialog>> m_open;
};

} // namespace vellinor
