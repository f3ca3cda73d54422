// The standard dialogs over QMessageBox and QInputDialog, shown without waiting.
#include "platform/dialogs.h"

#include <QInputDialog>
#include <QMessageBox>

namespace vellinor {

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
    auto* dialog = new QInputDialog(m_parent);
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

void WidgetDialogs::closeAll()
{
    const auto open = std::exchange(m_open, {});
    for (const QPointer<QDialog>& dialog : open)
        if (dialog)
            dialog->done(QDialog::Rejected);
}

} // namespace vellinor
