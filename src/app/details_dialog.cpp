// The Details dialog: the record's fields as selectable plain text, the answer as received
// in a read-only monospace box, Copy and Close.
#include "app/details_dialog.h"

#include "app/details_text.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellinor {

DetailsDialog::DetailsDialog(const registry::RegistryResult& result, QWidget* parent)
    : QDialog(parent)
    , m_text(detailsText(result))
{
    setObjectName(QStringLiteral("detailsDialog"));
    setWindowTitle(QCoreApplication::translate("Details", "Details of %1")
                       .arg(escapedAnswer(result.domain.toUtf8())));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    for (const auto& [name, label, value] : detailsFields(result)) {
        // Every value came from outside: shown as text, never as markup.
        auto* shown = new QLabel(escapedAnswer(value.toUtf8()));
        shown->setTextFormat(Qt::PlainText);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        shown->setWordWrap(true);
        shown->setObjectName(QStringLiteral("details") + QString(name).remove(QLatin1Char(' ')));
        shown->setAccessibleName(label);
        auto* caption = new QLabel(label + QLatin1Char(':'));
        caption->setBuddy(shown);
        form->addRow(caption, shown);
    }
    layout->addLayout(form);
    auto* answerLabel = new QLabel(QCoreApplication::translate("Details", "Answer as &received:"));
    auto* answer = new QPlainTextEdit;
    answer->setObjectName(QStringLiteral("detailsAnswer"));
    answer->setAccessibleName(QCoreApplication::translate("Details", "Answer as received"));
    answer->setReadOnly(true);
    answer->setLineWrapMode(QPlainTextEdit::NoWrap);
    answer->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    answer->setPlainText(result.record.raw.isEmpty()
                             ? QCoreApplication::translate("Details", "(none)")
                             : escapedAnswer(result.record.raw));
    answerLabel->setBuddy(answer);
    layout->addWidget(answerLabel);
    layout->addWidget(answer, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    QPushButton* copy = buttons->addButton(QCoreApplication::translate("Details", "&Copy"),
                                           QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("detailsCopy"));
    copy->setAutoDefault(false);
    connect(copy, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(m_text); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(660, 600);
}

} // namespace vellinor
