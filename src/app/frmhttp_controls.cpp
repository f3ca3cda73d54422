// The main window's controls: their fonts, places and wiring, in the window's own
// twips, and the name box.
#include "app/frmhttp.h"

#include "fetch/page_fetch.h"
#include "results/activation_filter.h"
#include "results/focus_ring.h"
#include "results/theme.h"
#include "scrape/page_text.h"
#include "scrape/rules.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

namespace vellinor {

namespace {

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

// The four headings, the same words as the trees' roots.
[[maybe_unused]] const char* const kHeadings[] = {
    QT_TRANSLATE_NOOP("frmHTTP", "Common Domains"),
    QT_TRANSLATE_NOOP("frmHTTP", "International Domains"),
    QT_TRANSLATE_NOOP("frmHTTP", "Premium Domains"),
    QT_TRANSLATE_NOOP("frmHTTP", "Smart Search Domains")};

QString heading(std::string_view caption)
{
    return QCoreApplication::translate("frmHTTP", std::string(caption).c_str());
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

void NameBox::followCompleter()
{
    QCompleter* list = completer();
    if (!list || list->popup()->property("vellinorEnterSearches").toBool())
        return;
    list->popup()->setProperty("vellinorEnterSearches", true);
    // The list holds the keys while it is open: Enter there takes the highlighted name into
    // the box, closes the list and searches, as Enter in the box does.
    auto* filter = new ActivationFilter(list->popup());
    connect(filter, &ActivationFilter::activated, this, [this, list] {
        const QModelIndex current = list->popup()->currentIndex();
        if (current.isValid())
            setText(current.data(list->completionRole()).toString());
        list->popup()->hide();
        emit enterPressed();
    });
}

void frmHTTP::setStorefront(const StorefrontSettings& storefront)
{
    m_fetch->setSettings(storefront);
    m_links.setSettings(storefront);
}

QRect frmHTTP::twips(int left, int top, int width, int height)
{
    const auto px = [](int t) { return (t + kTwipsPerPixel / 2) / kTwipsPerPixel; };
    return {px(left), px(top), px(width), px(height)};
}

void frmHTTP::buildControls()
{
    buildSearchFrame();
    buildIntroduction();
    buildHeadings();
    buildTrees();
    buildBottomButtons();
    buildPromoLinks();
    buildShortcuts();
    setTabOrders();
    nameHeadingBars();
}

// The name box, the currency and the Search button, in their frame at the top left.
void frmHTTP::buildSearchFrame()
{
    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Frame1->setGeometry(twips(240, 0, 6495, 1095));

    makeLabel(Frame1, "Label4", QCoreApplication::translate("frmHTTP", "Search for a domain name:"),
              twips(120, 240, 2415, 495))
        ->setFont(verdana());
    makeLabel(Frame1, "Label8", QCoreApplication::translate("frmHTTP", "e.g. fastcars2009"),
              twips(240, 480, 1335, 255));
    // Which name the trees are for, under the example: a name typed while a search runs
    // does not pass for the running one's.
    lblResultsFor = makeLabel(Frame1, "lblResultsFor", QString(), twips(120, 780, 2355, 270));
    lblResultsFor->setTextFormat(Qt::PlainText);
    lblResultsFor->setAccessibleName(QCoreApplication::translate("frmHTTP", "No results yet"));

    txtDomainName = new NameBox(QString::fromUtf8(kNamePrompt), Frame1);
    txtDomainName->setObjectName(QStringLiteral("txtDomainName"));
    txtDomainName->setGeometry(twips(2640, 240, 2295, 285));
    txtDomainName->setFont(verdana());
    txtDomainName->setAccessibleName(QCoreApplication::translate("frmHTTP", "Domain name"));
    txtDomainName->setAccessibleDescription(QCoreApplication::translate(
        "frmHTTP", "The name to search for, for example fastcars2009."));
    connect(txtDomainName, &NameBox::clicked, this, &frmHTTP::txtDomainNameClick);
    connect(txtDomainName, &NameBox::enterPressed, this, &frmHTTP::btnGoClick);

    cbocur = new QComboBox(Frame1);
    cbocur->setObjectName(QStringLiteral("cbocur"));
    cbocur->setEditable(true);
    cbocur->setInsertPolicy(QComboBox::NoInsert);
    cbocur->setGeometry(twips(5160, 240, 975, 315));
    cbocur->setAccessibleName(QCoreApplication::translate("frmHTTP", "Currency"));
    // A screen reader announces the editable box by its line edit: it bears the name too.
    cbocur->lineEdit()->setAccessibleName(QCoreApplication::translate("frmHTTP", "Currency"));
    // Typed text only: picking from the list takes effect when the next search starts.
    connect(cbocur->lineEdit(), &QLineEdit::textEdited, this, &frmHTTP::cbocurChange);

    // On some desktops a combo box is named by the label it is the buddy of.
    makeLabel(Frame1, "Label13", QCoreApplication::translate("frmHTTP", "Currency"),
              twips(4920, 600, 1455, 255), Qt::AlignHCenter | Qt::AlignTop)
        ->setBuddy(cbocur);

    btnGo = new QPushButton(QCoreApplication::translate("frmHTTP", "Search"), Frame1);
    btnGo->setObjectName(QStringLiteral("btnGo"));
    btnGo->setGeometry(twips(2520, 600, 2535, 300));
    btnGo->setFont(verdana());
    btnGo->setAutoDefault(true); // Enter runs it, like Space
    btnGo->setAccessibleName(QCoreApplication::translate("frmHTTP", "Search"));
    connect(btnGo, &QPushButton::clicked, this, &frmHTTP::btnGoClick);
}

// The slogan and the line of help at the top right.
void frmHTTP::buildIntroduction()
{
    makeLabel(this, "Label7",
              QCoreApplication::translate(
                  "frmHTTP", "Having trouble finding an available domain name? Not anymore!"),
              twips(7200, 0, 6015, 375))
        ->setFont(verdana(true));
    QLabel* help = makeLabel(
        this, "Label12",
        QCoreApplication::translate(
            "frmHTTP", "Use the search box to find available domain names. After the results "
                       "have returned click once on a domain name to be provided with more "
                       "details."),
        twips(7920, 360, 4335, 615));
    help->setWordWrap(true);
}

void frmHTTP::buildHeadings()
{
    // The bars go first so the headings lie on top of them; their pictures, like the
    // headings' and links' colours, follow the desktop's palette (PaletteFollower).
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
        image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignTop;
    makeLabel(this, "Label1", heading(kCommonRoot), twips(240, 1260, 1695, 255), centred);
    makeLabel(this, "Label2", heading(kInternationalRoot), twips(4440, 1260, 1695, 255), centred);
    makeLabel(this, "Label3", heading(kPremiumRoot), twips(8700, 1260, 1815, 255), centred);
    makeLabel(this, "Label6", heading(kSmartRoot), twips(240, 3540, 1695, 255), centred);
}

ResultTreeView* frmHTTP::makeTree(const char* name, QRect place, std::string_view caption,
                                  RowTree rows)
{
    auto* tree = new ResultTreeView(rows, this);
    // Every tree shows its part of the search's rows.
    tree->treeModel().setSource(m_model);
    tree->setObjectName(QLatin1String(name));
    tree->setGeometry(place);
    tree->setAccessibleName(heading(caption));
    connect(tree, &ResultTreeView::resultMenuRequested, this,
            [this](const QModelIndex& item, const QPoint& at) { openResultMenu(item, at); });
    connect(tree, &ResultTreeView::treeClicked, this, [this, tree] { m_links.treeClick(*tree); });
    connect(tree, &ResultTreeView::enterPressed, this, [this, tree] { m_links.treeClick(*tree); });
    return tree;
}

void frmHTTP::buildTrees()
{
    TreeCommon = makeTree("TreeCommon", twips(120, 1680, 4095, 1695), kCommonRoot, RowTree::Common);
    TreeSmartSearch =
        makeTree("TreeSmartSearch", twips(120, 3960, 4095, 2775), kSmartRoot, RowTree::Smart);
    TreeViewInt = makeTree("TreeViewInt", twips(4440, 1680, 4095, 5055), kInternationalRoot,
                           RowTree::International);
    TreeViewPrem =
        makeTree("TreeViewPrem", twips(8760, 1680, 4095, 5055), kPremiumRoot, RowTree::Premium);
}

// Proxy Settings at the right end of the bottom row, All Results at the left.
void frmHTTP::buildBottomButtons()
{
    cmdProxy = new QPushButton(QCoreApplication::translate("frmHTTP", "Proxy Settings"), this);
    cmdProxy->setObjectName(QStringLiteral("cmdProxy"));
    cmdProxy->setGeometry(twips(11040, 6840, 1575, 255));
    cmdProxy->setAutoDefault(true); // Enter runs it, like Space
    cmdProxy->setAccessibleName(QCoreApplication::translate("frmHTTP", "Proxy Settings"));
    connect(cmdProxy, &QPushButton::clicked, this, &frmHTTP::cmdProxyClick);

    // Every result in one table, at the other end of the bottom row (Ctrl+L).
    cmdAllResults = new QPushButton(QCoreApplication::translate("frmHTTP", "All Results..."), this);
    cmdAllResults->setObjectName(QStringLiteral("cmdAllResults"));
    cmdAllResults->setGeometry(twips(120, 6840, 2280, 255));
    cmdAllResults->setAutoDefault(true);
    cmdAllResults->setAccessibleName(QCoreApplication::translate("frmHTTP", "All Results"));
    cmdAllResults->setToolTip(
        QCoreApplication::translate("frmHTTP", "Every result of the last search in one table (%1)")
            .arg(QKeySequence(Qt::CTRL | Qt::Key_L).toString(QKeySequence::NativeText)));
    connect(cmdAllResults, &QPushButton::clicked, this, &frmHTTP::showAllResults);
}

// The three links between the bottom row's buttons.
void frmHTTP::buildPromoLinks()
{
    const char* const promoNames[] = {"Label9", "Label10", "Label11"};
    const int promoLefts[] = {2520, 5400, 8280};
    for (int i = 0; i < 3; ++i) {
        auto* label = new LinkLabel(this);
        label->setObjectName(QLatin1String(promoNames[i]));
        label->setGeometry(twips(promoLefts[i], 6840, 2415, 255));
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setFont(verdana(true));
        label->setText(m_promoLinks.at(i).caption);
        label->setAccessibleName(m_promoLinks.at(i).caption);
        label->setToolTip(m_promoLinks.at(i).address);
        connect(label, &LinkLabel::activated, this,
                [this, i] { m_links.openURL(m_promoLinks.at(i).address); });
        m_promoLabels[static_cast<std::size_t>(i)] = label;
    }
}

void frmHTTP::buildShortcuts()
{
    auto* allResultsKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    connect(allResultsKey, &QShortcut::activated, this, &frmHTTP::showAllResults);
    // The watched names (their window comes from the program, which keeps the watchlist).
    auto* watchlistKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), this);
    connect(watchlistKey, &QShortcut::activated, this, &frmHTTP::watchlistRequested);
    // Names made from a pattern and checked at their registries.
    auto* findNamesKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), this);
    connect(findNamesKey, &QShortcut::activated, this, [this] { showFindNames(); });
    auto* preferencesKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
    connect(preferencesKey, &QShortcut::activated, this, &frmHTTP::preferencesRequested);

    // Escape stops a running search; with none running it does nothing.
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(cancel, &QShortcut::activated, this, &frmHTTP::cancelSearch);
}

void frmHTTP::setTabOrders()
{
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
    setTabOrder(TreeSmartSearch, cmdAllResults);
    setTabOrder(cmdAllResults, m_promoLabels[0]);
}

void frmHTTP::nameHeadingBars()
{
    // Labels that name something are read by their text; the heading bars under the
    // headings are the headings' pictures.
    const struct {
        const char* image;
        std::string_view heading;
    } barHeadings[] = {{"Image1", kCommonRoot},
                       {"Image3", kInternationalRoot},
                       {"Image2", kPremiumRoot},
                       {"Image4", kSmartRoot}};
    for (const auto& [image, heading] : barHeadings)
        if (auto* bar = findChild<QLabel*>(QLatin1String(image)))
            bar->setAccessibleName(QCoreApplication::translate("frmHTTP", "%1 heading")
                                       .arg(vellinor::heading(heading)));
    Frame1->setAccessibleName(QCoreApplication::translate("frmHTTP", "Search"));
}

} // namespace vellinor
