// The standard dialogs over QMessageBox and QInputDialog, shown without waiting.
#include "platform/dialogs.h"

#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace vellinor {

namespace {

// An input box that stays open while its text has a problem, saying which under the box.
class CheckedInputDialog : public QInputDialog {
public:
    CheckedInputDialog(QWidget* parent, Dialogs::Problem problem)
        : QInputDialog(parent)
        , m_problem(std::move(problem))
    {
    }

    void done(int result) override
    {
        if (result == QDialog::Accepted && m_problem) {
            const QString problem = m_problem(textValue());
            if (!problem.isEmpty()) {
                showProblem(problem);
                return;
            }
        }
        QInputDialog::done(result);
    }

private:
    void showProblem(const QString& problem)
    {
        if (!m_label) {
            m_label = new QLabel(this);
            m_label->setObjectName(QStringLiteral("problem"));
            m_label->setTextFormat(Qt::PlainText);
            m_label->setWordWrap(true);
            m_label->setForegroundRole(QPalette::WindowText);
            if (layout())
                layout()->addWidget(m_label);
        }
        m_label->setText(problem);
        m_label->show();
        m_label->setAccessibleName(problem);
        if (auto* edit = findChild<QLineEdit*>())
            edit->selectAll(), edit->setFocus();
    }

    Dialogs::Problem m_problem;
    QLabel* m_label = nullptr;
};

} // namespace

void Dialogs::checkedInput(const QString& title, const QString& prompt, const QString& proposed,
                           Problem problem, TextAnswer answered)
{
    input(title, prompt, proposed,
          [this, title, prompt, problem, answered](const std::optional<QString>& text) {
              const QString fault = text && problem ? problem(*text) : QString();
              if (fault.isEmpty())
                  return answered(text);
              // Messages carry the program's title, as every message without one of its own.
              message(QStringLiteral("Vellinor"), fault);
              checkedInput(title, prompt, *text, problem, answered);
          });
}

WidgetDialogs::WidgetDialogs(QWidget* parent)
    : m_parent(parent)
{
}

WidgetDialogs::~WidgetDialogs()
{
    closeAll();
}

void WidgetDialogs::show(QDialog* dialog, std::function<void(int result)> done)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_open.append(dialog);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [this, dialog, done = std::move(done)](int result) {
                         // A dialog ended by closeAll is no longer among the open ones.
                         if (!m_open.removeAll(dialog))
                             return;
                         if (done)
                             done(result);
                     });
    dialog->open();
}

void WidgetDialogs::message(const QString& title, const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::Ok, m_parent);
    box->setTextFormat(Qt::PlainText); // the text may carry what a person or a server typed
    show(box, {});
}

void WidgetDialogs::question(const QString& title, const QString& text, Answer answered)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, title, text,
                                QMessageBox::Yes | QMessageBox::No, m_parent);
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::Yes);
    box->setEscapeButton(QMessageBox::No);
    show(box, [box, answered = std::move(answered)](int) {
        answered(box->clickedButton() == box->button(QMessageBox::Yes));
    });
}

void WidgetDialogs::input(const QString& title, const QString& prompt, const QString& proposed,
                          TextAnswer answered)
{
    // Without a problem to find, the checked box is the plain one.
    WidgetDialogs::checkedInput(title, prompt, proposed, {}, std::move(answered));
}

void WidgetDialogs::choose(const QString& title, const QString& text, Choice answered)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, title, text,
                                QMessageBox::Yes | QMessageBox::No, m_parent);
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::Yes);
    // Escape and the close button press a button that is never shown, so that No is only
    // ever a No.
    QAbstractButton* dismiss = box->addButton(QMessageBox::Cancel);
    dismiss->hide();
    box->setEscapeButton(dismiss);
    show(box, [box, dismiss, answered = std::move(answered)](int) {
        QAbstractButton* clicked = box->clickedButton();
        if (!clicked || clicked == dismiss)
            return answered(std::nullopt);
        answered(clicked == box->button(QMessageBox::Yes));
    });
}

void WidgetDialogs::checkedInput(const QString& title, const QString& prompt,
                                 const QString& proposed, Problem problem, TextAnswer answered)
{
    auto* dialog = new CheckedInputDialog(m_parent, std::move(problem));
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setWindowTitle(title);
    dialog->setLabelText(prompt);
    dialog->setTextValue(proposed);
    show(dialog, [dialog, answered = std::move(answered)](int result) {
        if (result == QDialog::Accepted)
            answered(dialog->textValue());
        else
            answered(std::nullopt);
    });
}

void WidgetDialogs::messageWithCopy(const QString& title, const QString& text,
                                    const QString& copied)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::Ok, m_parent);
    box->setTextFormat(Qt::PlainText);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPushButton* copy = box->addButton(QStringLiteral("&Copy Address"), QMessageBox::ActionRole);
    copy->setObjectName(QStringLiteral("copyAddress"));
    // The box stays open after Copy: an action button would close it.
    copy->disconnect();
    QObject::connect(copy, &QPushButton::clicked, box,
                     [copied] { QGuiApplication::clipboard()->setText(copied); });
    box->setDefaultButton(QMessageBox::Ok);
    show(box, {});
}

void WidgetDialogs::saveFile(const QString& title, const QString& proposed,
                             const QStringList& filters, TextAnswer answered)
{
    auto* dialog = new QFileDialog(m_parent, title, QString(), filters.join(QLatin1String(";;")));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!m_lastFolder->isEmpty() && QFileInfo(*m_lastFolder).isDir())
        dialog->setDirectory(*m_lastFolder);
    dialog->selectFile(proposed);
    // A name typed without an extension takes the chosen filter's.
    const auto suffixOf = [](const QString& filter) {
        const qsizetype star = filter.indexOf(QLatin1String("*."));
        return star < 0 ? QString()
                        : filter.mid(star + 2)
                              .section(QLatin1Char(')'), 0, 0)
                              .section(QLatin1Char(' '), 0, 0);
    };
    dialog->setDefaultSuffix(suffixOf(filters.value(0)));
    QObject::connect(
        dialog, &QFileDialog::filterSelected, dialog,
        [dialog, suffixOf](const QString& filter) { dialog->setDefaultSuffix(suffixOf(filter)); });
    show(dialog, [dialog, folder = m_lastFolder, answered = std::move(answered)](int result) {
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty()) {
            *folder = QFileInfo(chosen.constFirst()).absolutePath();
            answered(chosen.constFirst());
        } else
            answered(std::nullopt);
    });
}

std::unique_ptr<Dialogs> WidgetDialogs::forWindow(QWidget* window)
{
    auto dialogs = std::make_unique<WidgetDialogs>(window);
    dialogs->m_lastFolder = m_lastFolder;
    return dialogs;
}

void WidgetDialogs::closeAll()
{
    const auto open = std::exchange(m_open, {});
    for (const QPointer<QDialog>& dialog : open)
        if (dialog)
            dialog->done(QDialog::Rejected);
}

} // namespace vellinor
