// The standard dialogs over QMessageBox and QInputDialog, shown without waiting.
#include "platform/dialogs.h"

#include <QFileDialog>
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

void WidgetDialogs::saveFile(const QString& title, const QString& proposed,
                             const QStringList& filters, TextAnswer answered)
{
    auto* dialog = new QFileDialog(m_parent, title, QString(), filters.join(QLatin1String(";;")));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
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
    show(dialog, [dialog, answered = std::move(answered)](int result) {
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty())
            answered(chosen.constFirst());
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
