// The main window and its commands.
#include "frmhttp.h"

#include "activation_filter.h"
#include "focus_ring.h"
#include "https_client.h"
#include "page_text.h"
#include "program_options.h"
#include "registry_checker.h"
#include "rules.h"
#include "search_name.h"
#include "theme.h"
#include "url_opener.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextDocument>

namespace vellinor {

namespace {

const QString kTitle = QStringLiteral("Vellinor");
const QString kCaption =
    QStringLiteral("Vellinor - Having trouble finding an available domain name? Not anymore!");

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Verdana 8.25 pt, or the closest face this desktop has.
QFont verdana(bool underline = false)
{
    static const bool substituted = [] {
        QFont::insertSubstitutions(QStringLiteral("Verdana"),
                                   {QStringLiteral("DejaVu Sans"),
                                    QStringLiteral("Bitstream Vera Sans"),
                                    QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
        return true;
    }();
    Q_UNUSED(substituted);
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(8.25);
    font.setUnderline(underline);
    return font;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QRect place,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    label->setAlignment(alignment);
    return label;
}

} // namespace

NameBox::NameBox(const QString& text, QWidget* parent)
    : QLineEdit(text, parent)
{
    auto* filter = new ActivationFilter(this);
    connect(filter, &ActivationFilter::clicked, this, &NameBox::clicked);
    connect(filter, &ActivationFilter::activated, this, &NameBox::enterPressed);
}

QRect frmHTTP::twips(int left, int top, int width, int height)
{
    const auto px = [](int t) { return (t + kTwipsPerPixel / 2) / kTwipsPerPixel; };
    return {px(left), px(top), px(width), px(height)};
}

frmHTTP::frmHTTP(HttpsClient& client, UrlOpener& opener, StorefrontSettings storefront,
                 Dialogs* dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
    , m_client(client)
    , m_dialogs(dialogs)
    , m_links(opener, storefront)
    , m_promoLinks(builtInPromoLinks())
{
    if (!m_dialogs) {
        m_ownDialogs = std::make_unique<WidgetDialogs>(this);
        m_dialogs = m_ownDialogs.get();
    }
    m_fetch = std::make_unique<PageFetch>(client, std::move(storefront));
    m_sequence = std::make_unique<SearchSequence>(*m_fetch);
    // A page can hold millions of results; the trees show kShownResults and a count.
    m_sequence->setKeptResults(kShownResults);
    connect(m_sequence.get(), &SearchSequence::mainPageRead, this, &frmHTTP::showMainPage);
    connect(m_sequence.get(), &SearchSequence::suggestionPageRead, this, &frmHTTP::showSuggestions);

    setObjectName(QStringLiteral("frmHTTP"));
    setWindowTitle(kCaption);
    setWindowIcon(QIcon(QPixmap::fromImage(drawWindowIcon(32))));
    // A narrow dialog face: the layout's boxes were measured for one.
    QFont font = this->font();
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Tahoma"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans Condensed")});
    font.setPointSizeF(8.25);
    setFont(font);
    setFixedSize(twips(0, 0, 13005, 7170).size());
    buildControls();
    Form_Load();
    new PaletteFollower(*this, TreeImages);
    showFocusOnLinksAndTrees(*this);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

frmHTTP::~frmHTTP()
{
    m_sequence->cancel();
}

void frmHTTP::buildControls()
{
    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Frame1->setGeometry(twips(240, 0, 6495, 1095));

    makeLabel(Frame1, "Label4", QStringLiteral("Search for a domain name:"),
              twips(120, 240, 2415, 495))
        ->setFont(verdana());
    makeLabel(Frame1, "Label8", QStringLiteral("e.g. fastcars2009"), twips(240, 480, 1335, 255));

    txtDomainName = new NameBox(QString::fromUtf8(kNamePrompt), Frame1);
    txtDomainName->setObjectName(QStringLiteral("txtDomainName"));
    txtDomainName->setGeometry(twips(2640, 240, 2295, 285));
    txtDomainName->setFont(verdana());
    connect(txtDomainName, &NameBox::clicked, this, &frmHTTP::txtDomainNameClick);
    connect(txtDomainName, &NameBox::enterPressed, this, &frmHTTP::btnGoClick);

    cbocur = new QComboBox(Frame1);
    cbocur->setObjectName(QStringLiteral("cbocur"));
    cbocur->setEditable(true);
    cbocur->setInsertPolicy(QComboBox::NoInsert);
    cbocur->setGeometry(twips(5160, 240, 975, 315));
    // Typed text only: picking from the list takes effect when the next search starts.
    connect(cbocur->lineEdit(), &QLineEdit::textEdited, this, &frmHTTP::cbocurChange);

    makeLabel(Frame1, "Label13", QStringLiteral("Currency"), twips(4920, 600, 1455, 255),
              Qt::AlignHCenter | Qt::AlignTop);

    btnGo = new QPushButton(QStringLiteral("Search"), Frame1);
    btnGo->setObjectName(QStringLiteral("btnGo"));
    btnGo->setGeometry(twips(2520, 600, 2535, 300));
    btnGo->setFont(verdana());
    btnGo->setAutoDefault(true); // Enter runs it, like Space
    connect(btnGo, &QPushButton::clicked, this, &frmHTTP::btnGoClick);

    makeLabel(this, "Label7",
              QStringLiteral("Having trouble finding an available domain name? Not anymore!"),
              twips(7200, 0, 6015, 375))
        ->setFont(verdana(true));
    QLabel* help = makeLabel(
        this, "Label12",
        QStringLiteral("Use the search box to find available domain names. After the results "
                       "have returned click once on a domain name to be provided with more "
                       "details."),
        twips(7920, 360, 4335, 615));
    help->setWordWrap(true);

    // The bars go first so the headings lie on top of them.
    const QPixmap bar = QPixmap::fromImage(drawHeadingPicture());
    const struct {
        const char* name;
        QRect place;
    } bars[] = {{"Image1", twips(120, 1170, 1905, 405)},
                {"Image3", twips(4320, 1170, 1905, 405)},
                {"Image2", twips(8640, 1170, 1905, 405)},
                {"Image4", twips(120, 3450, 1905, 405)}};
    for (const auto& [name, place] : bars) {
        auto* image = new QLabel(this);
        image->setObjectName(QLatin1String(name));
        image->setGeometry(place);
        image->setPixmap(bar);
        image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignTop;
    makeLabel(this, "Label1", fromUtf8(kCommonRoot), twips(240, 1260, 1695, 255), centred);
    makeLabel(this, "Label2", fromUtf8(kInternationalRoot), twips(4440, 1260, 1695, 255), centred);
    makeLabel(this, "Label3", fromUtf8(kPremiumRoot), twips(8700, 1260, 1815, 255), centred);
    makeLabel(this, "Label6", fromUtf8(kSmartRoot), twips(240, 3540, 1695, 255), centred);

    const auto makeTree = [this](const char* name, QRect place) {
        auto* tree = new ResultTreeWidget(this);
        tree->setObjectName(QLatin1String(name));
        tree->setGeometry(place);
        connect(tree, &ResultTreeWidget::treeClicked, this,
                [this, tree] { m_links.treeClick(*tree); });
        connect(tree, &ResultTreeWidget::enterPressed, this,
                [this, tree] { m_links.treeClick(*tree); });
        return tree;
    };
    TreeCommon = makeTree("TreeCommon", twips(120, 1680, 4095, 1695));
    TreeSmartSearch = makeTree("TreeSmartSearch", twips(120, 3960, 4095, 2775));
    TreeViewInt = makeTree("TreeViewInt", twips(4440, 1680, 4095, 5055));
    TreeViewPrem = makeTree("TreeViewPrem", twips(8760, 1680, 4095, 5055));

    cmdProxy = new QPushButton(QStringLiteral("Proxy Settings"), this);
    cmdProxy->setObjectName(QStringLiteral("cmdProxy"));
    cmdProxy->setGeometry(twips(11040, 6840, 1575, 255));
    cmdProxy->setAutoDefault(true); // Enter runs it, like Space
    connect(cmdProxy, &QPushButton::clicked, this, &frmHTTP::cmdProxyClick);

    const char* const promoNames[] = {"Label9", "Label10", "Label11"};
    const int promoLefts[] = {2520, 5400, 8280};
    for (int i = 0; i < 3; ++i) {
        auto* label = new LinkLabel(this);
        label->setObjectName(QLatin1String(promoNames[i]));
        label->setGeometry(twips(promoLefts[i], 6840, 2415, 255));
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setFont(verdana(true));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QColor(0, 0, 64));
        label->setPalette(palette);
        label->setText(m_promoLinks.at(i).caption);
        label->setToolTip(m_promoLinks.at(i).address);
        connect(label, &LinkLabel::activated, this,
                [this, i] { m_links.openURL(m_promoLinks.at(i).address); });
        m_promoLabels[static_cast<std::size_t>(i)] = label;
    }

    // Escape stops a running search; with none running it does nothing.
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(cancel, &QShortcut::activated, this, [this] { m_sequence->cancel(); });

    setTabOrder(txtDomainName, cbocur);
    setTabOrder(cbocur, btnGo);
    setTabOrder(btnGo, TreeCommon);
    setTabOrder(TreeCommon, TreeViewInt);
    setTabOrder(TreeViewInt, TreeViewPrem);
    setTabOrder(TreeViewPrem, TreeSmartSearch);
    setTabOrder(TreeSmartSearch, m_promoLabels[0]);
    setTabOrder(m_promoLabels[0], m_promoLabels[1]);
    setTabOrder(m_promoLabels[1], m_promoLabels[2]);
    setTabOrder(m_promoLabels[2], cmdProxy);
}

void frmHTTP::Form_Load()
{
    FillTreeImages(TreeImages);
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
    line(120, 1560, 12840, 1560);
    line(120, 3840, 4200, 3840);
    line(4320, 1680, 4320, 6720);
    line(8640, 1680, 8640, 6720);
    line(5160, 6840, 5160, 7080);
    line(8040, 6840, 8040, 7080);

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
    if (m_searching || m_closing)
        return;
    const std::string name = trimName(txtDomainName->text().toStdString());
    if (const auto problem = nameProblem(name)) {
        m_dialogs->message(kTitle, QString::fromStdString(*problem));
        return;
    }

    // A new search drops the checks of the last one before its trees are refilled.
    if (m_registry)
        m_registry->cancelAll();
    m_checkedNodes.clear();

    m_searching = true;
    setCursor(Qt::BusyCursor);
    const std::array trees{TreeCommon, TreeViewInt, TreeViewPrem, TreeSmartSearch};
    Searching(trees, TreeImages);
    QCoreApplication::processEvents();

    SearchReport report;
    if (!m_closing) {
        cbocurChange();
        btnGo->setEnabled(false);
        report = m_sequence->run(name);
    }

    btnGo->setEnabled(true);
    unsetCursor();
    m_searching = false;
    const bool noStorefront = isPlaceholderStorefront(m_fetch->settings().host);
    if (!m_closing && !report.cancelled && m_registry)
        checkRegistries(name, report);
    // Without a storefront the registries answer; the trees say that no storefront is set.
    const bool registriesAnswer = noStorefront && m_registry;
    if (!m_closing && !report.cancelled && !report.messages.empty() && !registriesAnswer) {
        QStringList messages;
        for (const std::string& message : report.messages)
            messages.append(QString::fromStdString(message));
        messages.removeDuplicates();
        m_dialogs->message(kTitle, messages.join(QStringLiteral("\n\n")));
    }
    emit searchEnded();
}

void frmHTTP::showMainPage(const MainPageTrees& trees)
{
    if (m_closing)
        return;
    fillTree(*TreeCommon, TreeImages, trees.common);
    fillTree(*TreeViewInt, TreeImages, trees.international);
    fillTree(*TreeViewPrem, TreeImages, trees.premium);
    ExpandTreeNode(*TreeCommon);
    ExpandTreeNode(*TreeViewInt);
    ExpandTreeNode(*TreeViewPrem);
}

void frmHTTP::showSuggestions(const ResultTree& tree)
{
    if (m_closing)
        return;
    fillTree(*TreeSmartSearch, TreeImages, tree);
    ExpandTreeNode(*TreeSmartSearch);
}

void frmHTTP::setRegistryChecker(std::unique_ptr<registry::RegistryChecker> checker)
{
    if (m_registry)
        m_registry->cancelAll();
    m_checkedNodes.clear();
    m_registry = std::move(checker);
    if (m_registry)
        connect(m_registry.get(), &registry::RegistryChecker::checked, this, &frmHTTP::showVerdict);
}

void frmHTTP::checkRegistries(const std::string& name, const SearchReport& report)
{
    m_registry->setProxy(m_client.proxy());
    if (isPlaceholderStorefront(m_fetch->settings().host)) {
        // No storefront: the name under the default extensions, verdicts in the Common tree.
        ResultTree common{std::string(kCommonRoot), {}};
        for (const std::string& tld : kDefaultRegistryTlds)
            common.children.push_back(name + "." + tld + " - checking");
        fillTree(*TreeCommon, TreeImages, common);
        ExpandTreeNode(*TreeCommon);
        QTreeWidgetItem* root = TreeCommon->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i) {
            const QString domain = QString::fromStdString(name + "." + kDefaultRegistryTlds[i]);
            m_checkedNodes.insert(m_registry->check(domain),
                                  CheckedNode{root->child(i), domain, false, true});
        }
        return;
    }
    const auto checkTree = [this](ResultTreeWidget& tree, const ResultTree& data) {
        QTreeWidgetItem* root = tree.topLevelItem(0);
        if (!root || !data.notice.empty())
            return;
        for (int i = 0; i < root->childCount(); ++i) {
            QTreeWidgetItem* item = root->child(i);
            const std::string caption = item->text(0).toStdString();
            const auto domain = clickedDomain(caption);
            if (!domain)
                continue;
            const bool offered = caption.find(kBackorderSeparator) == std::string::npos;
            const QString ace = QString::fromStdString(*domain);
            m_checkedNodes.insert(m_registry->check(ace), CheckedNode{item, ace, offered, false});
        }
    };
    checkTree(*TreeCommon, report.main.common);
    checkTree(*TreeViewInt, report.main.international);
}

void frmHTTP::showVerdict(int id, const registry::RegistryResult& result)
{
    const auto found = m_checkedNodes.find(id);
    if (found == m_checkedNodes.end())
        return;
    const CheckedNode node = found.value();
    m_checkedNodes.erase(found);
    QString tip;
    switch (result.verdict) {
    case registry::Verdict::NotRegistered:
        tip = QStringLiteral("Registry: not registered");
        break;
    case registry::Verdict::Registered:
        tip = result.expires.isEmpty()
                  ? QStringLiteral("Registry: registered")
                  : QStringLiteral("Registry: registered, expires %1").arg(result.expires);
        break;
    case registry::Verdict::Unknown:
        tip = QStringLiteral("Registry: no answer (%1)").arg(result.reason);
        break;
    }
    if (node.captionIsVerdict)
        node.item->setText(0, node.domain + QStringLiteral(" - ") + result.describe());
    // The tooltip keeps the caption, which a narrow tree may cut off, above the verdict.
    // One that looks like markup would be drawn as markup: it is shown as the text it is.
    tip = node.item->text(0) + QLatin1Char('\n') + tip;
    node.item->setToolTip(0, Qt::mightBeRichText(tip)
                                 ? QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>")
                                       .arg(tip.toHtmlEscaped())
                                 : tip);
    if (!node.captionIsVerdict && node.offered &&
        result.verdict == registry::Verdict::Registered) {
        QFont font = node.item->font(0);
        font.setStrikeOut(true);
        node.item->setFont(0, font);
    }
}

void frmHTTP::cmdProxyClick()
{
    // The window may close while a question is open (also inside a search's wait): then
    // nothing more is asked and nothing is changed.
    const bool useProxy = m_dialogs->question(kTitle, QStringLiteral("Use a proxy server?"));
    if (m_closing)
        return;
    if (!useProxy) {
        m_client.setUseHttpProxy(false);
        return;
    }
    const QString host =
        m_dialogs
            ->input(QStringLiteral("Enter Proxy server address"),
                    QStringLiteral("Please type in a proxy server address"), QString())
            .value_or(QString());
    if (m_closing)
        return;
    const QString portText =
        m_dialogs
            ->input(QStringLiteral("Enter proxy server port"),
                    QStringLiteral("Enter proxy server port"), QStringLiteral("8080"))
            .value_or(QString());
    if (m_closing)
        return;

    bool isNumber = false;
    const int port = portText.trimmed().toInt(&isNumber, 10);
    if (!isNumber || port < 1 || port > 65535) {
        const QString problem =
            portText.trimmed().isEmpty()
                ? QStringLiteral("No proxy server port was given.")
                : QStringLiteral("\"%1\" is not a proxy server port: a port is a whole number "
                                 "from 1 to 65535.")
                      .arg(portText);
        m_dialogs->message(kTitle,
                           problem + QStringLiteral(" The proxy settings were not changed."));
        return;
    }
    m_client.setUseHttpProxy(true);
    m_client.setProxyHost(host);
    m_client.setProxyPort(port);
}

void frmHTTP::showEvent(QShowEvent* event)
{
    // Shown again once a search cut short by closing has unwound: usable as before.
    if (!m_searching)
        m_closing = false;
    QWidget::showEvent(event);
}

void frmHTTP::closeEvent(QCloseEvent* event)
{
    // A search waits in a nested event loop: end the dialogs above it and abort its
    // request, so every loop unwinds and no further query goes out.
    m_closing = true;
    m_dialogs->closeAll();
    m_sequence->cancel();
    if (m_registry)
        m_registry->cancelAll();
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
        m_promoLabels[static_cast<std::size_t>(i)]->setToolTip(m_promoLinks.at(i).address);
    }
}

} // namespace vellinor
