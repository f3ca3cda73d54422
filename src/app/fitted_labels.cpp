#include "app/fitted_labels.h"

#include <QEvent>
#include <QLabel>

namespace vellinor {

namespace {

constexpr QChar kEllipsis(0x2026);

// By the ink of the words, not their advance or the label's size hint; a pixel of ink lost
// at an edge leaves every letter readable ("Smart Search Domains" is drawn so in English).
bool fits(const QLabel& label)
{
    if (label.wordWrap())
        return label.heightForWidth(label.width()) <= label.height();
    QString shown = label.text();
    shown.remove(QLatin1Char('&'));
    return label.fontMetrics().tightBoundingRect(shown).width() <= label.contentsRect().width() + 1;
}

// Keeps a label's whole text and shows as much of it as the label's size allows.
class LabelFitter final : public QObject {
public:
    explicit LabelFitter(QLabel* label)
        : QObject(label)
        , m_label(label)
        , m_text(label->text())
    {
        label->installEventFilter(this);
        fit();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_label && event->type() == QEvent::Resize)
            fit();
        return false;
    }

private:
    void fit()
    {
        m_label->setText(m_text);
        if (fits(*m_label)) {
            m_label->setToolTip(QString());
            return;
        }
        QString whole = m_text;
        whole.remove(QLatin1Char('&'));
        m_label->setToolTip(whole);
        // The longest beginning that fits with the ellipsis after it.
        qsizetype shortest = 0;
        qsizetype longest = m_text.size() - 1;
        while (shortest < longest) {
            const qsizetype middle = (shortest + longest + 1) / 2;
            m_label->setText(m_text.left(middle).trimmed() + kEllipsis);
            if (fits(*m_label))
                shortest = middle;
            else
                longest = middle - 1;
        }
        m_label->setText(m_text.left(shortest).trimmed() + kEllipsis);
    }

    QLabel* m_label;
    QString m_text;
};

} // namespace

void fitLabelTexts(QWidget* root)
{
    for (QLabel* label : root->findChildren<QLabel*>())
        if (!label->text().isEmpty() && label->toolTip().isEmpty() &&
            label->textFormat() != Qt::RichText && !label->openExternalLinks())
            new LabelFitter(label);
}

} // namespace vellinor
