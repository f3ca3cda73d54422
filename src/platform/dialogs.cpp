// The standard dialogs over QMessageBox and QInputDialog.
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

int WidgetDialogs::run(QDialog& dialog)
{
    m_open.append(&dialog);
    const int result = dialog.exec();
    m_open.removeAll(&dialog);
    return result;
}

void WidgetDialogs::message(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, m_parent);
    box.setTextFormat(Qt::PlainText); // the text may carry what a person or a server typed
    run(box);
}

bool WidgetDialogs::question(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Yes | QMessageBox::No, m_parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return run(box) == QMessageBox::Yes;
}

std::optional<QString> WidgetDialogs::input(const QString& title, const QString& prompt,
                                            const QString& proposed)
{
    QInputDialog dialog(m_parent);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(proposed);
    if (run(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

void WidgetDialogs::closeAll()
{
    // Newest first: an inner dialog's loop has to end before an outer one can return.
    const auto open = m_open;
    for (auto it = open.crbegin(); it != open.crend(); ++it) {
        if (*it)
            (*it)->done(QDialog::Rejected);
    }
}

} // namespace vellinor
