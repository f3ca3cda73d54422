// The standard dialogs the window asks with: a message, a yes/no question and a line of
// text. Behind an interface so tests can answer them. None of them waits: each returns at
// once and hands its answer to the given function when the person gives it.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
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

    // Yes and No, answered with nothing when the question is dismissed (Escape, the
    // window's close button). Without a way to tell, as question().
    using Choice = std::function<void(const std::optional<bool>& yes)>;
    virtual void choose(const QString& title, const QString& text, Choice answered)
    {
        question(title, text, [answered = std::move(answered)](bool yes) { answered(yes); });
    }
    // A line of text that is refused where it is typed while `problem` finds fault with it
    // (saying what, in the words it returns). Without a box that can refuse, the problem is
    // shown as a message and the box asked again with the refused text.
    using Problem = std::function<QString(const QString& text)>;
    virtual void checkedInput(const QString& title, const QString& prompt, const QString& proposed,
                              Problem problem, TextAnswer answered);
    // The same kind of dialogs for another window of the program, shown over that window
    // (sharing what they remember, such as the last folder saved to); none when these
    // dialogs belong to no window.
    virtual std::unique_ptr<Dialogs> forWindow(QWidget* window)
    {
        Q_UNUSED(window);
        return nullptr;
    }
    // A message about an address, with a button that copies it. Without one, a message.
    virtual void messageWithCopy(const QString& title, const QString& text, const QString& copied)
    {
        Q_UNUSED(copied);
        message(title, text);
    }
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
    void choose(const QString& title, const QString& text, Choice answered) override;
    void checkedInput(const QString& title, const QString& prompt, const QString& proposed,
                      Problem problem, TextAnswer answered) override;
    void messageWithCopy(const QString& title, const QString& text, const QString& copied) override;
    std::unique_ptr<Dialogs> forWindow(QWidget* window) override;

private:
    // Shows the dialog and calls done with its result when it is finished, unless closeAll
    // ended it.
    void show(QDialog* dialog, std::function<void(int result)> done);

    QPointer<QWidget> m_parent;
    QList<QPointer<QDialog>> m_open;
    // The folder a file was last saved to, shared with the dialogs of the other windows.
    std::shared_ptr<QString> m_lastFolder = std::make_shared<QString>();
};

} // namespace vellinor
