// The status line.
#include "app/status_line.h"

#include "app/frmhttp.h"
#include "fetch/page_fetch.h"
#include "fetch/search_job.h"
#include "results/browser_links.h"
#include "scrape/rules.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>

namespace vellinor {

namespace {

// Under the help text, above the Premium heading, on one line.
const QRect kPlace = frmHTTP::twips(7920, 960, 4920, 210);
constexpr int kGap = 8; // pixels between the text and the link

} // namespace

StatusLine::StatusLine(frmHTTP& window)
    : QObject(&window)
    , m_window(window)
{
    m_label = new QLabel(&window);
    m_label->setObjectName(QStringLiteral("lblStatus"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setGeometry(kPlace);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_label->setAccessibleName(QCoreApplication::translate("frmHTTP", "Status"));

    m_again = new LinkLabel(&window);
    m_again->setObjectName(QStringLiteral("lnkSearchAgain"));
    m_again->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont underlined = m_again->font();
    underlined.setUnderline(true);
    m_again->setFont(underlined);
    m_again->setForegroundRole(QPalette::Link);
    m_again->setAccessibleName(QCoreApplication::translate("frmHTTP", "Search again"));
    m_again->hide();
    connect(m_again, &LinkLabel::activated, this, &StatusLine::searchAgain);

    connect(&window, &frmHTTP::searchStarted, this, &StatusLine::onSearchStarted);
    connect(&window, &frmHTTP::searchEnded, this, &StatusLine::onSearchEnded);
    if (auto* box = window.findChild<QComboBox*>(QStringLiteral("cbocur")))
        connect(box, &QComboBox::currentTextChanged, this, &StatusLine::onCurrencyChanged);
}

QString StatusLine::text() const
{
    return m_again->isVisible() ? m_label->text() + QLatin1Char(' ') + m_again->text()
                                : m_label->text();
}

void StatusLine::onSearchStarted(const QString& name)
{
    m_running = true;
    m_name = name;
    m_askedIn = QString::fromStdString(m_window.currencyCode());
    m_otherCurrency.clear();
    show(QCoreApplication::translate("frmHTTP", "Searching, Esc to stop"));
}

void StatusLine::onSearchEnded()
{
    m_running = false;
    m_stopped = m_window.searchStopped();
    const std::string& host = m_window.fetch().settings().host;
    if (host.empty() || isPlaceholderStorefront(host)) {
        // No prices to speak of: the way to a storefront instead.
        m_askedIn.clear();
        show(QCoreApplication::translate("frmHTTP",
                                         "No storefront set: choose one in Preferences (%1)")
                 .arg(QKeySequence(Qt::CTRL | Qt::Key_Comma).toString(QKeySequence::NativeText)));
        return;
    }
    if (auto* box = m_window.findChild<QComboBox*>(QStringLiteral("cbocur")))
        onCurrencyChanged(box->currentText());
    else
        show(endedText());
}

void StatusLine::onCurrencyChanged(const QString& boxText)
{
    if (m_running || m_askedIn.isEmpty())
        return;
    const std::string_view rule = currencyCodeFor(boxText.toStdString());
    const QString code = QString::fromUtf8(rule.data(), static_cast<qsizetype>(rule.size()));
    m_otherCurrency = code == m_askedIn ? QString() : code;
    show(endedText(), m_otherCurrency);
}

QString StatusLine::endedText() const
{
    // A stopped search's prices may be missing or part of a page: the stop is what to tell.
    if (m_stopped)
        return QCoreApplication::translate("SearchMessages", kCancelledCaption.data());
    return QCoreApplication::translate("frmHTTP", "Prices asked in %1").arg(m_askedIn);
}

void StatusLine::searchAgain()
{
    if (m_running || m_name.isEmpty())
        return;
    // The same name as the prices on screen, whatever the box holds now.
    if (auto* name = m_window.findChild<QLineEdit*>(QStringLiteral("txtDomainName")))
        name->setText(m_name);
    m_window.btnGoClick();
}

void StatusLine::show(const QString& text, const QString& otherCurrency)
{
    m_label->setText(text);
    m_label->setAccessibleName(text);
    const int textWidth = m_label->fontMetrics().horizontalAdvance(text) + 2;
    m_label->setGeometry(kPlace.left(), kPlace.top(), qMin(textWidth, kPlace.width()),
                         kPlace.height());
    if (otherCurrency.isEmpty()) {
        m_again->hide();
        return;
    }
    const QString link =
        QCoreApplication::translate("frmHTTP", "Search again in %1").arg(otherCurrency);
    m_again->setText(link);
    m_again->setAccessibleName(link);
    const int left = m_label->geometry().right() + kGap;
    m_again->setGeometry(left, kPlace.top(), qMax(0, kPlace.right() - left + 1), kPlace.height());
    m_again->show();
}

} // namespace vellinor
