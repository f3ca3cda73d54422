// The main window and its commands.
#include "app/frmhttp.h"

#include "app/find_names_window.h"
#include "app/fitted_labels.h"
#include "app/no_browser.h"
#include "app/proxy_input.h"
#include "app/status_line.h"
#include "app/window_layout.h"

#include "fetch/search_name.h"
#include "net/https_client.h"
#include "options/program_options.h"
#include "output/row_writer.h"
#include "platform/url_opener.h"
#include "registry/registry_checker.h"
#include "results/all_results_window.h"
#include "results/focus_ring.h"
#include "results/result_rows.h"
#include "results/theme.h"
#include "scrape/page_text.h"
#include "scrape/rules.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStringListModel>
#include <QTextDocument>
#include <QTimer>

namespace vellinor {

namespace {

//: The program's name, as the title of its message boxes
QString title()
{
    return QCoreApplication::translate("frmHTTP", "Vellinor");
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A typed name as a label shows it: control characters visible, on one line.
QString shownName(const std::string& name)
{
    return QString::fromStdString(withVisibleControls(name));
}

} // namespace

frmHTTP::frmHTTP(HttpsClient& client, UrlOpener& opener, StorefrontSettings storefront,
                 Dialogs* dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint)
    , m_client(client)
    , m_dialogs(dialogs)
    , m_links(opener, storefront)
    , m_promoLinks(builtInPromoLinks())
    , m_model(new ResultModel(this))
{
    if (!m_dialogs) {
        m_ownDialogs = std::make_unique<WidgetDialogs>(this);
        m_dialogs = m_ownDialogs.get();
    }
    m_fetch = std::make_unique<PageFetch>(client, std::move(storefront));

    setObjectName(QStringLiteral("frmHTTP"));
    setWindowTitle(QCoreApplication::translate(
        "frmHTTP", "Vellinor - Having trouble finding an available domain name? Not anymore!"));
    setWindowIcon(QIcon(QPixmap::fromImage(drawWindowIcon(32))));
    // A narrow dialog face: the layout's boxes were measured for one.
    QFont font = this->font();
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Tahoma"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans Condensed")});
    font.setPointSizeF(8.25);
    setFont(font);
    // The layout's own size is the smallest; what the window grows beyond it goes to the trees.
    setMinimumSize(defaultSize());
    resize(defaultSize());
    buildControls();
    // The fixed labels of a longer translation cut their words short, not off.
    fitLabelTexts(this);
    new GrowingLayout(*this, defaultSize());
    new StatusLine(*this);
    new ProxyInForceTip(*cmdProxy, client);
    new NoBrowserNotice(opener, *m_dialogs, this);
    Form_Load();
    new PaletteFollower(*this, TreeImages);
    showFocusOnLinksAndTrees(*this);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(placeInside(screen->availableGeometry(), frameGeometry().size()));
}

QPoint frmHTTP::placeInside(const QRect& available, const QSize& frame)
{
    // A window larger than the area opens at its top left, where its title bar and its
    // first controls can be reached; one that fits is centred and kept inside.
    if (frame.width() > available.width() || frame.height() > available.height())
        return available.topLeft();
    return {available.left() + (available.width() - frame.width()) / 2,
            available.top() + (available.height() - frame.height()) / 2};
}

frmHTTP::~frmHTTP()
{
    if (m_session)
        m_session->disconnect(this);
    // The session cancels its checks at the checker: it goes first, while the checker is
    // still there (the members would go the other way round).
    m_session.reset();
}

void frmHTTP::Form_Load()
{
    for (std::string_view item : kCurrencyItems)
        cbocur->addItem(fromUtf8(item));
    cbocur->setEditText(fromUtf8(kCurrencyItems[0]));
    cbocurChange();

    // Typing at once replaces the prompt; a search without typing still searches for it.
    txtDomainName->setFocus();
    txtDomainName->selectAll();
}

void frmHTTP::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    const auto line = [&painter](int x1, int y1, int x2, int y2) {
        const QRect a = twips(x1, y1, 0, 0);
        const QRect b = twips(x2, y2, 0, 0);
        painter.drawLine(a.topLeft(), b.topLeft());
    };
    painter.setPen(QPen(readableInk(QColor(128, 128, 128), palette()), 1));
    for (const QLine& separator : separatorLines(defaultSize(), size()))
        painter.drawLine(separator);

    // The arrow from the help text to the search box.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(
        QPen(readableInk(QColor(64, 64, 64), palette()), 3, Qt::SolidLine, Qt::RoundCap));
    line(7800, 720, 6960, 720);
    line(6960, 720, 7080, 630);
    line(6960, 720, 7080, 840);
}

void frmHTTP::cbocurChange()
{
    strCurrencyCode = std::string(currencyCodeFor(cbocur->currentText().toStdString()));
    m_fetch->setCurrencyCode(strCurrencyCode);
}

void frmHTTP::txtDomainNameClick()
{
    const NameBoxClick click =
        nameBoxClick(txtDomainName->text().toStdString(), strLastSelected.toStdString());
    const QString text = QString::fromStdString(click.text);
    if (text != txtDomainName->text())
        txtDomainName->setText(text);
    if (click.selectAll)
        txtDomainName->setSelection(0, static_cast<int>(text.size()));
    strLastSelected = QString::fromStdString(click.lastSelected);
}

void frmHTTP::btnGoClick()
{
    // One search at a time; a request during a search is dropped.
    if (searching())
        return;
    const std::string name = trimName(txtDomainName->text().toStdString());
    if (const auto problem = nameProblem(name)) {
        m_dialogs->message(title(), shownNameProblem(QString::fromStdString(*problem)));
        return;
    }

    // A new search ends the last one's registry checks before its trees are refilled.
    if (m_session) {
        m_session->disconnect(this);
        m_session->cancel();
        m_session.release()->deleteLater();
    }
    if (m_registry)
        for (const int id : m_model->checkIds())
            m_registry->cancel(id);
    m_model->beginSearch();

    const std::array trees{TreeCommon, TreeViewInt, TreeViewPrem, TreeSmartSearch};
    Searching(trees, TreeImages);
    cbocurChange();
    m_searchCurrency = QString::fromStdString(strCurrencyCode);
    setResultsName(shownName(name), true);
    emit searchStarted(QString::fromStdString(name));
    if (m_allResults)
        m_allResults->setReport(m_resultsName, {});
    btnGo->setEnabled(false);
    setCursor(Qt::BusyCursor);

    SearchSession::Options options;
    // A page can hold millions of results; the trees show kShownResults and a count.
    options.keep = kShownResults;
    // Without a storefront the registries answer, about the name under the usual extensions.
    options.extensions = kDefaultRegistryTlds;
    m_session = std::make_unique<SearchSession>(m_fetch.get(), m_registry.get(), name, options);
    connect(m_session.get(), &SearchSession::mainPageRead, this, &frmHTTP::showMainPage);
    connect(m_session.get(), &SearchSession::suggestionPageRead, this, &frmHTTP::showSuggestions);
    connect(m_session.get(), &SearchSession::searchEnded, this, &frmHTTP::onSearchEnded);
    connect(m_session.get(), &SearchSession::checksStarted, this, &frmHTTP::onChecksStarted);
    connect(m_session.get(), &SearchSession::verdict, this, &frmHTTP::showVerdict);
    // A "not registered" is shown at once as confirming, and again when DNS has answered.
    connect(m_session.get(), &SearchSession::confirming, this, &frmHTTP::showCheckState);
    connect(m_session.get(), &SearchSession::finished, this, [this](const SessionReport& report) {
        updateReport();
        if (!report.checked.empty())
            emit checksEnded();
    });
    m_session->start();
}

void frmHTTP::cancelSearch()
{
    if (searching())
        m_session->cancel();
}

void frmHTTP::onSearchEnded(const SearchReport& report)
{
    btnGo->setEnabled(true);
    unsetCursor();
    setResultsName(m_resultsName, false);
    m_searchStopped = report.cancelled;
    // Without a storefront the registries answer; the trees say that no storefront is set.
    const bool registriesAnswer = report.noStorefront && m_registry;
    if (!report.cancelled && !report.messages.empty() && !registriesAnswer) {
        QStringList messages;
        for (const std::string& message : report.messages)
            messages.append(QCoreApplication::translate("SearchMessages", message.c_str()));
        messages.removeDuplicates();
        m_dialogs->message(title(), messages.join(QStringLiteral("\n\n")));
    }
    updateReport();
    emit searchEnded();
}

void frmHTTP::cmdProxyClick()
{
    // Escape or the close button on the question leaves everything as it was.
    m_dialogs->choose(title(), QCoreApplication::translate("frmHTTP", "Use a proxy server?"),
                      [this](const std::optional<bool>& useProxy) {
                          if (!useProxy)
                              return;
                          if (!*useProxy) {
                              m_client.setUseHttpProxy(false);
                              return;
                          }
                          askProxyHost();
                      });
}

void frmHTTP::askProxyHost()
{
    // The boxes propose the proxy in force, so that OK keeps it; with none in force, an
    // empty address and the usual port. Cancel in either box ends the command and leaves
    // the proxy as it was; a host or port that is not one is refused in its box.
    const bool inForce = m_client.useHttpProxy();
    m_dialogs->checkedInput(
        QCoreApplication::translate("frmHTTP", "Enter Proxy server address"),
        QCoreApplication::translate("frmHTTP", "Please type in a proxy server address"),
        inForce ? m_client.proxyHost() : QString(), &proxyHostProblem,
        [this](const std::optional<QString>& host) {
            if (host)
                askProxyPort(*host);
        });
}

void frmHTTP::askProxyPort(const QString& host)
{
    const bool inForce = m_client.useHttpProxy();
    m_dialogs->checkedInput(QCoreApplication::translate("frmHTTP", "Enter proxy server port"),
                            QCoreApplication::translate("frmHTTP", "Enter proxy server port"),
                            inForce ? QString::number(m_client.proxyPort())
                                    : QStringLiteral("8080"),
                            &proxyPortProblem, [this, host](const std::optional<QString>& answer) {
                                if (!answer)
                                    return;
                                m_client.setUseHttpProxy(true);
                                m_client.setProxyHost(host);
                                m_client.setProxyPort(answer->trimmed().toInt());
                            });
}

void frmHTTP::setResultsName(const QString& name, bool running)
{
    m_resultsName = name;
    const QString text =
        name.isEmpty() ? QString()
        : running      ? QCoreApplication::translate("frmHTTP", "Searching for %1\u2026").arg(name)
                       : QCoreApplication::translate("frmHTTP", "Results for %1").arg(name);
    // A long name is cut short on screen; the tooltip and a screen reader have it whole.
    lblResultsFor->setText(
        lblResultsFor->fontMetrics().elidedText(text, Qt::ElideMiddle, lblResultsFor->width()));
    lblResultsFor->setToolTip(text);
    lblResultsFor->setAccessibleName(
        text.isEmpty() ? QCoreApplication::translate("frmHTTP", "No results yet") : text);
}

void frmHTTP::setRecentNames(const QStringList& names)
{
    auto* completer = txtDomainName->completer();
    if (!completer) {
        completer = new QCompleter(new QStringListModel(txtDomainName), txtDomainName);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        txtDomainName->setCompleter(completer);
        txtDomainName->followCompleter();
    }
    if (auto* model = qobject_cast<QStringListModel*>(completer->model()))
        model->setStringList(names);
}

void frmHTTP::closeEvent(QCloseEvent* event)
{
    // Nothing waits inside the window: the open dialogs end unanswered, the search and its
    // checks stop, and no further query goes out.
    m_dialogs->closeAll();
    if (m_session)
        m_session->cancel();
    if (m_allResults)
        m_allResults->close();
    if (m_findNames)
        m_findNames->close();
    QWidget::closeEvent(event);
}

void frmHTTP::setCurrencyText(const QString& text)
{
    cbocur->setEditText(text);
    cbocurChange();
}

void frmHTTP::setPromoLinks(const QList<PromoLink>& links)
{
    for (int i = 0; i < 3; ++i) {
        m_promoLinks[i] = links.value(i);
        m_promoLabels[static_cast<std::size_t>(i)]->setText(m_promoLinks.at(i).caption);
        m_promoLabels[static_cast<std::size_t>(i)]->setAccessibleName(m_promoLinks.at(i).caption);
        m_promoLabels[static_cast<std::size_t>(i)]->setToolTip(m_promoLinks.at(i).address);
    }
}

} // namespace vellinor
