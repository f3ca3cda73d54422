// The main window in-process: layout, opening state, the search command against the
// local storefront, result trees, browser links, proxy questions, failures and closing.
#include "app/frmhttp.h"
#include "fetch/page_fetch.h"
#include "net/https_client.h"
#include "platform/url_opener.h"
#include "scrape/readers.h"
#include "storefront/latch.h"
#include "storefront/local_storefront.h"
#include "support/test_search.h"
#include "support/tinyproxy_process.h"
#include "support/tree_of_captions.h"
#include "support/tree_rows.h"
#include "vellinor_config.h"

#include <QComboBox>
#include <QFile>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace vellinor;
using namespace vellinor::testing;
using namespace std::chrono_literals;
namespace sf = vellinor::storefront;

namespace {

const QString kSearching = QStringLiteral("Searching.....");
const QString kAcceptProposed = QStringLiteral("<accept the proposed text>");

class RecordingOpener final : public UrlOpener {
public:
    void open(const QString& address) override { opened.append(address); }
    QStringList opened;
};

struct DialogCall {
    QString kind; // "message", "question" or "input"
    QString title;
    QString text;
    QString proposed;
};

// Answers the window's questions from a script and records every dialog.
class ScriptedDialogs final : public Dialogs {
public:
    void message(const QString& title, const QString& text) override
    {
        calls.append({QStringLiteral("message"), title, text, {}});
    }
    void question(const QString& title, const QString& text, Answer answered) override
    {
        calls.append({QStringLiteral("question"), title, text, {}});
        answered(!questionAnswers.isEmpty() && questionAnswers.takeFirst());
    }
    void input(const QString& title, const QString& prompt, const QString& proposed,
               TextAnswer answered) override
    {
        calls.append({QStringLiteral("input"), title, prompt, proposed});
        if (inputAnswers.isEmpty())
            return answered(std::nullopt);
        const std::optional<QString> answer = inputAnswers.takeFirst();
        if (answer && *answer == kAcceptProposed)
            return answered(proposed);
        answered(answer);
    }
    void closeAll() override { ++closeAllCalls; }

    QList<DialogCall> messages() const
    {
        QList<DialogCall> result;
        for (const DialogCall& call : calls)
            if (call.kind == QLatin1String("message"))
                result.append(call);
        return result;
    }

    QList<DialogCall> calls;
    QList<bool> questionAnswers;
    QList<std::optional<QString>> inputAnswers;
    int closeAllCalls = 0;
};

QByteArray ciOf(const sf::Request& request)
{
    return request.queryItem("ci").value_or(QByteArray());
}

// The storefront's own pages, with query 1 changed by a tweak (delayed, silent, ...).
sf::Handler withMainQuery(std::function<void(sf::Reply&)> tweak)
{
    sf::Handler pages = sf::storefrontHandler();
    return [pages, tweak](const sf::Request& request) {
        sf::Reply reply = pages(request);
        if (ciOf(request) == "570")
            tweak(reply);
        return reply;
    };
}

// The first query's answer waits until the test releases the latch.
sf::Handler mainQueryHeldUntil(const std::shared_ptr<sf::Latch>& latch)
{
    return withMainQuery([latch](sf::Reply& reply) { reply.heldUntil = latch; });
}

QStringList captions(const TreeNode root)
{
    QStringList result;
    for (int i = 0; i < root->childCount(); ++i)
        result.append(root->child(i)->text(0));
    return result;
}

QStringList displayed(const ResultTree& tree)
{
    QStringList result;
    for (const std::string& child : tree.children)
        result.append(displayText(child));
    return result;
}

// Typing, one key press per character, any character (QTest::keyClicks takes ASCII only).
void typeText(QWidget* widget, const QString& text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

QRgb iconPixel(const TreeNode item, QIcon::Mode mode, QPoint at)
{
    return item->icon(0).pixmap(QSize(16, 16), 1.0, mode).toImage().pixel(at);
}

} // namespace

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void controlGeometry_data();
    void controlGeometry();
    void windowFrameCaptionAndFonts();
    void openingState();
    void currencyTyped_data();
    void currencyTyped();
    void currencyReachesEachQuery();
    void nameBoxClicks();
    void enterStartsSearch_data();
    void enterStartsSearch();
    void wholeSearch();
    void unsearchableNameLeavesTrees_data();
    void unsearchableNameLeavesTrees();
    void secondRequestDuringSearchIgnored();
    void treeClicks_data();
    void treeClicks();
    void releaseOutsideIsNoClick();
    void treesShowBoundedResults();
    void boundCaption_data();
    void boundCaption();
    void clickOnEmptySpaceKeepsSelection();
    void clicksBeforeAndDuringSearchOpenNothing();
    void promoLabelsOpenTheirAddresses();
    void proxyAnswers_data();
    void proxyAnswers();
    void proxyBadPort_data();
    void proxyBadPort();
    void proxyCarriesLaterSearches();
    void failedSearchShowsOneMessage();
    void incompleteAnswerIsNoFallback();
    void escapeCancelsSearch();
    void placeholderStorefrontSaysSo();
    void closeDuringSearch_data();
    void closeDuringSearch();

private:
    enum class Asking { Scripted, StandardDialogs };
    frmHTTP& makeWindow(const std::string& host = {}, Asking asking = Asking::Scripted);
    template <typename T> T* control(const char* name)
    {
        T* widget = m_window->findChild<T*>(QLatin1String(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    ResultTreeView* tree(const char* name) { return control<ResultTreeView>(name); }
    // Runs action once the storefront has received count requests, from within the
    // window's waits.
    // Runs action once count requests have arrived, then releases the latch (when given)
    // that holds their answer.
    void whenRequests(std::size_t count, std::function<void()> action,
                      std::shared_ptr<sf::Latch> thenRelease = {});
    // Searches as Search does, and waits until the storefront's part has ended.
    void search(const QString& name);
    // Waits until the search started last (by key or click) has ended.
    void waitForSearch();
    std::string expectedAddress(const QString& domain, const QString& tld) const;

    QTemporaryDir m_dir;
    QString m_caFile;
    sf::LocalStorefront m_store;
    std::unique_ptr<HttpsClient> m_client;
    RecordingOpener m_opener;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<frmHTTP> m_window;
    int m_searchesEnded = 0;
};

void WindowTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_store.start());
    m_caFile = m_dir.filePath(QStringLiteral("ca.pem"));
    QVERIFY(m_store.writeAuthorityFile(m_caFile));
}

void WindowTest::init()
{
    m_store.setHandler(sf::storefrontHandler());
    m_store.clearRequests();
    m_opener.opened.clear();
    m_dialogs = ScriptedDialogs();
    m_client = std::make_unique<HttpsClient>();
    QVERIFY(m_client->addCaFile(m_caFile));
}

void WindowTest::cleanup()
{
    m_window.reset();
    m_client.reset();
}

frmHTTP& WindowTest::makeWindow(const std::string& host, Asking asking)
{
    StorefrontSettings settings = builtInStorefront();
    settings.host = host.empty() ? m_store.hostAndPort().toStdString() : host;
    m_window = std::make_unique<frmHTTP>(*m_client, m_opener, settings,
                                         asking == Asking::Scripted ? &m_dialogs : nullptr);
    m_searchesEnded = 0;
    connect(m_window.get(), &frmHTTP::searchEnded, this, [this] { ++m_searchesEnded; });
    m_window->show();
    return *m_window;
}

void WindowTest::whenRequests(std::size_t count, std::function<void()> action,
                              std::shared_ptr<sf::Latch> thenRelease)
{
    auto* poll = new QTimer(m_window.get());
    poll->setInterval(5);
    connect(poll, &QTimer::timeout, poll, [this, poll, count, action, thenRelease] {
        if (m_store.requests().size() < count)
            return;
        poll->stop();
        poll->deleteLater();
        action();
        if (thenRelease)
            thenRelease->release();
    });
    poll->start();
}

void WindowTest::search(const QString& name)
{
    control<QLineEdit>("txtDomainName")->setText(name);
    m_window->btnGoClick();
    waitForSearch();
}

void WindowTest::waitForSearch()
{
    if (!m_window->searching())
        return;
    const int ended = m_searchesEnded;
    QTRY_VERIFY_WITH_TIMEOUT(m_searchesEnded > ended, 300000);
}

std::string WindowTest::expectedAddress(const QString& domain, const QString& tld) const
{
    return ("https://" + m_store.hostAndPort() +
            "/gdshop/registrar/search.asp?ci=8962&checkAvail=1&prog_id=" +
            QStringLiteral(VELLINOR_RESELLER_PROGRAM_ID) + "&domainToCheck=" + domain +
            "&tld=" + tld + "&checkHortStatus=0&oOpt=0")
        .toStdString();
}

void WindowTest::controlGeometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("inFrame");
    QTest::addColumn<QList<int>>("place"); // left, top, width, height in twips

    const auto row = [](const char* name, bool inFrame, QList<int> place) {
        QTest::newRow(name) << QString::fromLatin1(name) << inFrame << place;
    };
    row("Frame1", false, {240, 0, 6495, 1095});
    row("Label4", true, {120, 240, 2415, 495});
    row("Label8", true, {240, 480, 1335, 255});
    row("txtDomainName", true, {2640, 240, 2295, 285});
    row("cbocur", true, {5160, 240, 975, 315});
    row("Label13", true, {4920, 600, 1455, 255});
    row("btnGo", true, {2520, 600, 2535, 300});
    row("Label7", false, {7200, 0, 6015, 375});
    row("Label12", false, {7920, 360, 4335, 615});
    row("Label1", false, {240, 1260, 1695, 255});
    row("Label2", false, {4440, 1260, 1695, 255});
    row("Label3", false, {8700, 1260, 1815, 255});
    row("Label6", false, {240, 3540, 1695, 255});
    row("TreeCommon", false, {120, 1680, 4095, 1695});
    row("TreeSmartSearch", false, {120, 3960, 4095, 2775});
    row("TreeViewInt", false, {4440, 1680, 4095, 5055});
    row("TreeViewPrem", false, {8760, 1680, 4095, 5055});
    row("cmdProxy", false, {11040, 6840, 1575, 255});
    row("Label9", false, {2520, 6840, 2415, 255});
    row("Label10", false, {5400, 6840, 2415, 255});
    row("Label11", false, {8280, 6840, 2415, 255});
    row("Image1", false, {120, 1170, 1905, 405});
    row("Image3", false, {4320, 1170, 1905, 405});
    row("Image2", false, {8640, 1170, 1905, 405});
    row("Image4", false, {120, 3450, 1905, 405});
}

void WindowTest::controlGeometry()
{
    QFETCH(QString, name);
    QFETCH(bool, inFrame);
    QFETCH(QList<int>, place);
    makeWindow();
    QWidget* widget = m_window->findChild<QWidget*>(name);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(),
             inFrame ? QStringLiteral("Frame1") : QStringLiteral("frmHTTP"));
    for (int twips : place)
        QCOMPARE(twips % 15, 0); // every place is a whole number of pixels at 96 dpi
    QCOMPARE(widget->geometry(), QRect(place[0] / 15, place[1] / 15, place[2] / 15, place[3] / 15));
}

void WindowTest::windowFrameCaptionAndFonts()
{
    makeWindow();
    QCOMPARE(m_window->objectName(), QStringLiteral("frmHTTP"));
    QCOMPARE(
        m_window->windowTitle(),
        QStringLiteral("Vellinor - Having trouble finding an available domain name? Not anymore!"));
    // The layout's size is the default and the smallest; the window grows and maximises.
    QCOMPARE(m_window->size(), QSize(867, 478));
    QCOMPARE(m_window->minimumSize(), QSize(867, 478));
    QVERIFY(m_window->maximumSize().width() > 867 && m_window->maximumSize().height() > 478);
    const Qt::WindowFlags flags = m_window->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(flags & Qt::WindowMaximizeButtonHint);
    QVERIFY(!m_window->windowIcon().pixmap(32, 32).isNull());

    for (const char* name :
         {"Label4", "txtDomainName", "btnGo", "Label7", "Label9", "Label10", "Label11"}) {
        const QFont font = control<QWidget>(name)->font();
        QCOMPARE(font.family(), QStringLiteral("Verdana"));
        QCOMPARE(font.pointSizeF(), 8.25);
        const QStringList underlined = {"Label7", "Label9", "Label10", "Label11"};
        QCOMPARE(font.underline(), underlined.contains(QLatin1String(name)));
    }
    for (const char* name : {"Label9", "Label10", "Label11"}) {
        auto* label = control<QLabel>(name);
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 0, 64));
        QCOMPARE(label->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    }
    const struct {
        const char* name;
        const char* text;
    } headings[] = {{"Label1", "Common Domains"},
                    {"Label2", "International Domains"},
                    {"Label3", "Premium Domains"},
                    {"Label6", "Smart Search Domains"},
                    {"Label13", "Currency"}};
    for (const auto& [name, text] : headings) {
        QCOMPARE(control<QLabel>(name)->text(), QString::fromLatin1(text));
        QCOMPARE(control<QLabel>(name)->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    }
    QVERIFY(control<QLabel>("Label12")->wordWrap());
    QCOMPARE(control<QLabel>("Image1")->pixmap().size(), QSize(127, 27));
}

void WindowTest::openingState()
{
    makeWindow();
    auto* cbocur = control<QComboBox>("cbocur");
    QVERIFY(cbocur->isEditable());
    const QStringList items = {QStringLiteral("$ USD"), QStringLiteral("$ CAD"),
                               QStringLiteral("$ AUD"), QString(QChar(0x20AC)) + " Euro",
                               QString(QChar(0x00A3)) + " GBP"};
    QCOMPARE(cbocur->count(), items.size());
    for (int i = 0; i < items.size(); ++i)
        QCOMPARE(cbocur->itemText(i), items[i]);
    QCOMPARE(cbocur->currentText(), QStringLiteral("$ USD"));
    QCOMPARE(m_window->currencyCode(), std::string("USD"));
    QCOMPARE(m_window->fetch().currencyCode(), std::string("USD"));

    QCOMPARE(control<QLineEdit>("txtDomainName")->text(), QStringLiteral("TypeYourDomainName"));
    QVERIFY(control<QPushButton>("btnGo")->isEnabled());
    QCOMPARE(m_window->lastSelected(), QString());
    for (const char* name : {"TreeCommon", "TreeViewInt", "TreeViewPrem", "TreeSmartSearch"})
        QCOMPARE(tree(name)->nodeCount(), 0);

    // Root arrow at 1 and 2, result arrow at 3 and 4, on white.
    const TreeImageList& images = m_window->treeImages();
    QCOMPARE(images.count(), 4);
    const QPoint onArrow(10, 7);
    const QPoint background(1, 1);
    for (int position = 1; position <= 4; ++position) {
        const QImage picture = images.picture(position).toImage();
        QCOMPARE(picture.size(), QSize(16, 16));
        const int grey = position <= 2 ? 129 : 204;
        QCOMPARE(picture.pixel(onArrow), qRgb(grey, grey, grey));
        QCOMPARE(picture.pixel(background), qRgb(255, 255, 255));
    }
    QCOMPARE(images.picture(2).toImage(), images.picture(1).toImage());
    QCOMPARE(images.picture(4).toImage(), images.picture(3).toImage());
    QVERIFY(m_store.requests().empty());
}

void WindowTest::currencyTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("code");
    QTest::newRow("Canadian dollar item") << QStringLiteral("$ CAD") << QStringLiteral("CAD");
    QTest::newRow("euro item with its sign")
        << QString(QChar(0x20AC)) + " Euro" << QStringLiteral("EUR");
    QTest::newRow("pound item with its sign")
        << QString(QChar(0x00A3)) + " GBP" << QStringLiteral("GBP");
    QTest::newRow("lower-case code falls back to dollars")
        << QStringLiteral("$ cad") << QStringLiteral("USD");
    QTest::newRow("dollar sign before EUR falls back to dollars")
        << QStringLiteral("$ EUR") << QStringLiteral("USD");
}

void WindowTest::currencyTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, code);
    makeWindow();
    QLineEdit* edit = control<QComboBox>("cbocur")->lineEdit();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    typeText(edit, typed);
    QCOMPARE(control<QComboBox>("cbocur")->currentText(), typed);
    QCOMPARE(QString::fromStdString(m_window->currencyCode()), code);
    QCOMPARE(QString::fromStdString(m_window->fetch().currencyCode()), code);
}

void WindowTest::currencyReachesEachQuery()
{
    makeWindow();
    auto* cbocur = control<QComboBox>("cbocur");
    // Picked from the list: it applies when the search starts.
    cbocur->setCurrentIndex(1);
    QCOMPARE(m_window->currencyCode(), std::string("USD"));
    const auto held = std::make_shared<sf::Latch>();
    m_store.setHandler(mainQueryHeldUntil(held));
    // Typed while query 1 waits: query 2 carries it.
    whenRequests(
        1,
        [cbocur] {
            cbocur->lineEdit()->selectAll();
            QTest::keyClick(cbocur->lineEdit(), Qt::Key_Delete);
            typeText(cbocur->lineEdit(), QString(QChar(0x00A3)) + " GBP");
        },
        held);
    search(QStringLiteral("fastcars"));

    const auto requests = m_store.requests();
    QCOMPARE(requests.size(), std::size_t(2));
    const QByteArray cookie = "currency" VELLINOR_RESELLER_PROGRAM_ID "=potableSourceStr=";
    QCOMPARE(requests[0].header("Cookie"), cookie + "CAD");
    QCOMPARE(requests[1].header("Cookie"), cookie + "GBP");
}

void WindowTest::nameBoxClicks()
{
    makeWindow();
    auto* box = control<QLineEdit>("txtDomainName");
    const QPoint inside = box->rect().center();

    // The prompt goes at the first click; an empty box selects nothing.
    QTest::mouseClick(box, Qt::LeftButton, {}, inside);
    QCOMPARE(box->text(), QString());
    QVERIFY(!box->hasSelectedText());
    QCOMPARE(m_window->lastSelected(), QString());

    QTest::keyClicks(box, QStringLiteral("fastcars"));
    QTest::mouseClick(box, Qt::LeftButton, {}, inside);
    QCOMPARE(box->selectedText(), QStringLiteral("fastcars"));
    QCOMPARE(box->selectionStart(), 0);
    QCOMPARE(m_window->lastSelected(), QStringLiteral("fastcars"));

    // The same text again: the click places the caret as usual.
    QTest::mouseClick(box, Qt::LeftButton, {}, inside);
    QVERIFY(!box->hasSelectedText());
    QCOMPARE(m_window->lastSelected(), QStringLiteral("fastcars"));

    // Changed text is selected whole again.
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClicks(box, QStringLiteral("2009"));
    QTest::mouseClick(box, Qt::LeftButton, {}, inside);
    QCOMPARE(box->selectedText(), QStringLiteral("fastcars2009"));
    QCOMPARE(m_window->lastSelected(), QStringLiteral("fastcars2009"));

    // Emptied by the person: nothing selected, the last selection kept.
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::mouseClick(box, Qt::LeftButton, {}, inside);
    QCOMPARE(m_window->lastSelected(), QStringLiteral("fastcars2009"));
}

void WindowTest::enterStartsSearch_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
    QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return)
                                << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("Enter of the keypad")
        << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
}

void WindowTest::enterStartsSearch()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    makeWindow();
    auto* box = control<QLineEdit>("txtDomainName");
    box->setText(QStringLiteral("fastcars"));
    QTest::keyClick(box, Qt::Key(key), modifiers);
    QVERIFY(m_window->searching());
    waitForSearch();
    QCOMPARE(m_store.requests().size(), std::size_t(2));
    QCOMPARE(rootNode(tree("TreeCommon"))->text(0), QStringLiteral("Common Domains"));
    QCOMPARE(box->text(), QStringLiteral("fastcars"));
}

void WindowTest::wholeSearch()
{
    makeWindow();
    // A first search: its results have to go before the next search sends anything.
    search(QStringLiteral("example"));
    QCOMPARE(rootNode(tree("TreeViewPrem"))->text(0), QStringLiteral("Premium Domains"));
    m_store.clearRequests();
    auto* cbocur = control<QComboBox>("cbocur");
    cbocur->setCurrentIndex(3); // euro prices
    const std::array<ResultTreeView*, 4> trees = {tree("TreeCommon"), tree("TreeViewInt"),
                                                  tree("TreeViewPrem"), tree("TreeSmartSearch")};

    // The first dispatch point comes right after the placeholders.
    bool checkedPlaceholders = false;
    QTimer::singleShot(0, m_window.get(), [&] {
        checkedPlaceholders = true;
        QVERIFY(m_store.requests().empty());
        QCOMPARE(m_window->cursor().shape(), Qt::BusyCursor);
        for (ResultTreeView* t : trees) {
            QCOMPARE(t->nodeCount(), 1);
            const TreeNode root = rootNode(t);
            QCOMPARE(root->text(0), kSearching);
            QCOMPARE(root->data(0, ResultTreeView::KeyRole).toString(), QStringLiteral("keyy"));
            QCOMPARE(root->data(0, ResultTreeView::PictureRole).toInt(), 1);
            QCOMPARE(root->data(0, ResultTreeView::SelectedPictureRole).toInt(), 1);
            QVERIFY(!root->isExpanded());
            QVERIFY(!root->isSelected());
        }
    });
    int responsesWithButtonDisabled = 0;
    connect(&m_window->fetch(), &PageFetch::finished, m_window.get(), [&] {
        if (!control<QPushButton>("btnGo")->isEnabled())
            ++responsesWithButtonDisabled;
    });
    search(QStringLiteral("  fastcars  "));
    QVERIFY(checkedPlaceholders);
    QCOMPARE(responsesWithButtonDisabled, 2);

    const auto requests = m_store.requests();
    QCOMPARE(requests.size(), std::size_t(2));
    QCOMPARE(ciOf(requests[0]), QByteArray("570"));
    QCOMPARE(requests[0].queryItem("domainToCheck").value_or(""), QByteArray("fastcars.COM"));
    QCOMPARE(ciOf(requests[1]), QByteArray("4538"));

    // What the storefront sent, as the readers read it, is what the trees show.
    const MainPageTrees main =
        readMainPage(sf::mainResultPage(sf::Catalog{}, "fastcars", sf::Currency::EUR));
    const ResultTree smart =
        readSuggestionPage(sf::suggestionPage(sf::Catalog{}, "fastcars", sf::Currency::EUR));
    const ResultTree* expected[] = {&main.common, &main.international, &main.premium, &smart};
    const QString roots[] = {
        QStringLiteral("Common Domains"), QStringLiteral("International Domains"),
        QStringLiteral("Premium Domains"), QStringLiteral("Smart Search Domains")};
    for (int i = 0; i < 4; ++i) {
        ResultTreeView* t = trees[static_cast<std::size_t>(i)];
        QCOMPARE(rootCount(t), 1);
        const TreeNode root = rootNode(t);
        QCOMPARE(root->text(0), roots[i]);
        QCOMPARE(root->data(0, ResultTreeView::KeyRole).toString(), QStringLiteral("keyy"));
        QCOMPARE(captions(root), displayed(*expected[i]));
        QVERIFY(root->childCount() > 0);
        QVERIFY(root->isExpanded());
        QCOMPARE(iconPixel(root, QIcon::Normal, {10, 7}), qRgb(129, 129, 129));
        QCOMPARE(iconPixel(root, QIcon::Selected, {10, 7}), qRgb(129, 129, 129));
        QCOMPARE(t->nodeCount(), root->childCount() + 1);
        for (int c = 0; c < root->childCount(); ++c) {
            const TreeNode child = root->child(c);
            QVERIFY(child->isExpanded());
            QVERIFY(child->data(0, ResultTreeView::KeyRole).isNull());
            QCOMPARE(child->data(0, ResultTreeView::PictureRole).toInt(), 3);
            QCOMPARE(iconPixel(child, QIcon::Normal, {10, 7}), qRgb(204, 204, 204));
            QCOMPARE(iconPixel(child, QIcon::Selected, {10, 7}), qRgb(204, 204, 204));
            QVERIFY(t->visualRect(child).isValid());
        }
    }
    // Euro prices come through as the euro sign.
    QVERIFY(captions(rootNode(trees[1])).join(QString()).contains(QChar(0x20AC)));
    QVERIFY(control<QPushButton>("btnGo")->isEnabled());
    QCOMPARE(m_window->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(m_dialogs.calls.isEmpty());
}

void WindowTest::unsearchableNameLeavesTrees_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    const QString tooShort = QStringLiteral("Domain name has to be at least 3 characters");
    const QString blanks =
        QStringLiteral("A domain name has no blanks or control characters in it.");
    QTest::newRow("two letters with blanks around") << QStringLiteral("  ab  ") << tooShort;
    QTest::newRow("blanks only") << QStringLiteral("     ") << tooShort;
    QTest::newRow("empty") << QString() << tooShort;
    QTest::newRow("one letter") << QStringLiteral("x") << tooShort;
    QTest::newRow("blank inside") << QStringLiteral(" fast cars ") << blanks;
    QTest::newRow("tab at the end") << QStringLiteral("fastcars\t") << blanks;
    QTest::newRow("slash") << QStringLiteral("fast/cars")
                           << QStringLiteral("\"/\" has no place in a domain name, which holds "
                                             "only letters, digits, hyphens and dots.");
}

void WindowTest::unsearchableNameLeavesTrees()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    makeWindow();
    search(QStringLiteral("fastcars"));
    const QStringList before = captions(rootNode(tree("TreeCommon")));
    m_store.clearRequests();

    search(name);
    QCOMPARE(m_dialogs.calls.size(), 1);
    QCOMPARE(m_dialogs.calls[0].kind, QStringLiteral("message"));
    QCOMPARE(m_dialogs.calls[0].title, QStringLiteral("Vellinor"));
    QCOMPARE(m_dialogs.calls[0].text, message);
    QCOMPARE(captions(rootNode(tree("TreeCommon"))), before);
    QCOMPARE(rootNode(tree("TreeSmartSearch"))->text(0), QStringLiteral("Smart Search Domains"));
    QCOMPARE(control<QLineEdit>("txtDomainName")->text(), name);
    QVERIFY(m_store.requests().empty());
}

void WindowTest::secondRequestDuringSearchIgnored()
{
    makeWindow();
    const auto held = std::make_shared<sf::Latch>();
    m_store.setHandler(mainQueryHeldUntil(held));
    auto* box = control<QLineEdit>("txtDomainName");
    // At the placeholders' dispatch point and inside query 1's wait, by button and by Enter.
    QTimer::singleShot(0, m_window.get(), [&] {
        control<QPushButton>("btnGo")->click();
        QTest::keyClick(box, Qt::Key_Return);
    });
    whenRequests(
        1,
        [&] {
            QTest::keyClick(box, Qt::Key_Return);
            m_window->btnGoClick();
        },
        held);
    search(QStringLiteral("fastcars"));
    QCOMPARE(m_store.requests().size(), std::size_t(2));
    QVERIFY(m_dialogs.calls.isEmpty());
    // The next search's two queries are the next two requests: none of the ignored
    // requests started a search of its own meanwhile.
    search(QStringLiteral("othercars"));
    const auto requests = m_store.requests();
    QCOMPARE(requests.size(), std::size_t(4));
    for (std::size_t i = 2; i < requests.size(); ++i)
        QVERIFY2(requests[i].queryItem("domainToCheck").value_or("").startsWith("othercars"),
                 requests[i].target.constData());
    QVERIFY(m_dialogs.calls.isEmpty());
}

void WindowTest::treeClicks_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("domain"); // empty: nothing opens
    QTest::addColumn<QString>("tld");
    QTest::newRow("placeholder") << kSearching << QString() << QString();
    QTest::newRow("root caption") << QStringLiteral("Common Domains") << QString() << QString();
    QTest::newRow("fallback entry")
        << QStringLiteral("No available domains found") << QString() << QString();
    QTest::newRow("result with price") << QStringLiteral("fastcars.org - $13.99")
                                       << QStringLiteral("fastcars.org") << QStringLiteral(".org");
    QTest::newRow("second-level result")
        << QStringLiteral("fastcars.co.uk - $7.99") << QStringLiteral("fastcars.co.uk")
        << QStringLiteral(".uk");
    QTest::newRow("suggestion without price")
        << QStringLiteral("myfastcars.com") << QStringLiteral("myfastcars.com")
        << QStringLiteral(".com");
    QTest::newRow("count of results not shown")
        << moreResultsCaption(1998000) << QString() << QString();
}

void WindowTest::treeClicks()
{
    QFETCH(QString, caption);
    QFETCH(QString, domain);
    QFETCH(QString, tld);
    makeWindow();
    ResultTreeView* t = tree("TreeViewPrem");
    fillRows(*t, m_window->treeImages(), QStringLiteral("Premium Domains"),
             testing::rowsOfCaptions({caption}));
    ExpandTreeNode(*t);
    TreeNode item = rootNode(t)->child(0);
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(item).center());
    QCOMPARE(selectedNode(t), item);
    if (domain.isEmpty()) {
        QVERIFY(m_opener.opened.isEmpty());
        return;
    }
    QCOMPARE(m_opener.opened, QStringList{QString::fromStdString(expectedAddress(domain, tld))});

    // Enter on the selected result opens it again.
    QTest::keyClick(t, Qt::Key_Return);
    QCOMPARE(m_opener.opened.size(), 2);
    QCOMPARE(m_opener.opened[1], m_opener.opened[0]);
}

// A press that ends outside the control (a drag away) opens nothing, on a tree as on a
// link; the same press released inside is a click.
void WindowTest::releaseOutsideIsNoClick()
{
    makeWindow();
    ResultTreeView* t = tree("TreeViewPrem");
    fillRows(*t, m_window->treeImages(), QStringLiteral("Premium Domains"),
             testing::rowsOfCaptions({QStringLiteral("fastcars.com - $2,488.00")}));
    ExpandTreeNode(*t);
    const QPoint onItem = t->visualRect(rootNode(t)->child(0)).center();
    const QPoint outside(-20, -20);
    QTest::mousePress(t->viewport(), Qt::LeftButton, {}, onItem);
    QTest::mouseRelease(t->viewport(), Qt::LeftButton, {}, outside);
    auto* link = control<QLabel>("Label9");
    QTest::mousePress(link, Qt::LeftButton, {}, link->rect().center());
    QTest::mouseRelease(link, Qt::LeftButton, {}, outside);
    QVERIFY(m_opener.opened.isEmpty());

    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, onItem);
    QCOMPARE(m_opener.opened.size(), 1);
}

void WindowTest::treesShowBoundedResults()
{
    // Query 1 holds 25,000 International results, query 2 exactly as many suggestions as
    // a tree shows.
    const QByteArray tiny("<label >a</label>");
    const QByteArray mainPage =
        "<a class=\"subText\" href=\"javascript: checkaltsDomains();\">all</a>" +
        tiny.repeated(25000) + "<input type=\"hidden\" name=\"checkaltsStatus\" value=\"0\">";
    const QByteArray suggestions = "<input type=\"hidden\" name=\"checkOingoStatus\" value=\"0\">" +
                                   QByteArray("<label x>b.com</label>").repeated(10000) +
                                   "checkOingoDomains()";
    m_store.setHandler([=](const sf::Request& request) {
        return sf::Reply::html(ciOf(request) == "570" ? mainPage : suggestions);
    });
    makeWindow();
    search(QStringLiteral("fastcars"));

    const TreeNode international = rootNode(tree("TreeViewInt"));
    QCOMPARE(international->childCount(), 10001);
    QCOMPARE(international->child(0)->text(0), QStringLiteral("a - Not found"));
    QCOMPARE(international->child(9999)->text(0), QStringLiteral("a - Not found"));
    const TreeNode last = international->child(10000);
    QCOMPARE(last->text(0), QString::fromUtf16(u"\u2026 and 15,000 more results not shown"));
    QVERIFY(last->data(0, ResultTreeView::KeyRole).isNull());
    QCOMPARE(last->data(0, ResultTreeView::PictureRole).toInt(), 3);
    QVERIFY(international->isExpanded());

    const TreeNode smart = rootNode(tree("TreeSmartSearch"));
    QCOMPARE(smart->childCount(), 10000);
    QCOMPARE(smart->child(9999)->text(0), QStringLiteral("b.com"));
    QCOMPARE(rootNode(tree("TreeCommon"))->childCount(), 0);
    QVERIFY(m_dialogs.calls.isEmpty());

    // Trees given every result, as the command line keeps them, show the same bound.
    ResultTree whole{"Premium Domains", std::vector<std::string>(10002, "p.tv - $1")};
    fillTree(*tree("TreeViewPrem"), m_window->treeImages(), whole);
    const TreeNode premium = rootNode(tree("TreeViewPrem"));
    QCOMPARE(premium->childCount(), 10001);
    QCOMPARE(premium->child(10000)->text(0),
             QString::fromUtf16(u"\u2026 and 2 more results not shown"));
}

void WindowTest::boundCaption_data()
{
    QTest::addColumn<qulonglong>("count");
    QTest::addColumn<QString>("caption");
    QTest::newRow("one") << 1ull << QString::fromUtf16(u"\u2026 and 1 more result not shown");
    QTest::newRow("three digits") << 999ull
                                  << QString::fromUtf16(u"\u2026 and 999 more results not shown");
    QTest::newRow("four digits") << 1000ull
                                 << QString::fromUtf16(u"\u2026 and 1,000 more results not shown");
    QTest::newRow("millions") << 1998000ull
                              << QString::fromUtf16(u"\u2026 and 1,998,000 more results not shown");
}

void WindowTest::boundCaption()
{
    QFETCH(qulonglong, count);
    QFETCH(QString, caption);
    QCOMPARE(moreResultsCaption(count), caption);
}

void WindowTest::clickOnEmptySpaceKeepsSelection()
{
    makeWindow();
    search(QStringLiteral("fastcars"));
    ResultTreeView* t = tree("TreeViewInt");
    TreeNode root = rootNode(t);
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(root).center());
    QVERIFY(m_opener.opened.isEmpty());

    TreeNode first = root->child(0);
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(first).center());
    QCOMPARE(m_opener.opened.size(), 1);
    const QPoint empty(t->viewport()->width() / 2, t->viewport()->height() - 5);
    QVERIFY(!t->indexAt(empty).isValid());
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, empty);
    QCOMPARE(m_opener.opened.size(), 1); // empty space opens nothing, the row stays selected
    QCOMPARE(selectedNode(t), first);
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(first).center());
    QCOMPARE(m_opener.opened.size(), 2);
    QCOMPARE(m_opener.opened[1], m_opener.opened[0]);
    const QString domain = first->text(0).section(QStringLiteral(" - "), 0, 0);
    QCOMPARE(m_opener.opened[0],
             QString::fromStdString(
                 expectedAddress(domain, QLatin1Char('.') + domain.section(QLatin1Char('.'), -1))));
}

void WindowTest::clicksBeforeAndDuringSearchOpenNothing()
{
    makeWindow();
    ResultTreeView* t = tree("TreeCommon");
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    QVERIFY(m_opener.opened.isEmpty());

    const auto held = std::make_shared<sf::Latch>();
    m_store.setHandler(mainQueryHeldUntil(held));
    bool clicked = false;
    whenRequests(
        1,
        [&] {
            TreeNode placeholder = rootNode(t);
            QCOMPARE(placeholder->text(0), kSearching);
            QTest::mouseClick(t->viewport(), Qt::LeftButton, {},
                              t->visualRect(placeholder).center());
            QCOMPARE(selectedNode(t), placeholder);
            QTest::keyClick(t, Qt::Key_Return);
            clicked = true;
        },
        held);
    search(QStringLiteral("fastcars"));
    QVERIFY(clicked);
    QVERIFY(m_opener.opened.isEmpty());
}

void WindowTest::promoLabelsOpenTheirAddresses()
{
    makeWindow();
    const QList<PromoLink> links = builtInPromoLinks();
    const char* names[] = {"Label9", "Label10", "Label11"};
    QStringList expected;
    for (int i = 0; i < 3; ++i) {
        auto* label = control<QLabel>(names[i]);
        QCOMPARE(label->text(), links[i].caption);
        QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
        if (!links[i].address.isEmpty())
            expected.append(links[i].address);
        QCOMPARE(m_opener.opened, expected);
    }
    // From the keyboard too.
    auto* first = control<QLabel>("Label9");
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Space);
    if (!links[0].address.isEmpty())
        expected.append(links[0].address);
    QCOMPARE(m_opener.opened, expected);
}

void WindowTest::proxyAnswers_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QVariant>("address"); // invalid: Cancel
    QTest::addColumn<QVariant>("port");
    QTest::addColumn<bool>("useProxy");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("proxyPort");

    QTest::newRow("No switches the proxy off and keeps host and port")
        << false << QVariant() << QVariant() << false << QStringLiteral("old.example") << 3128;
    QTest::newRow("Yes with the proposed port, the one in force")
        << true << QVariant(QStringLiteral("proxy.example")) << QVariant(kAcceptProposed) << true
        << QStringLiteral("proxy.example") << 3128;
    QTest::newRow("address kept as typed, port with blanks around")
        << true << QVariant(QStringLiteral(" 10.0.0.1 ")) << QVariant(QStringLiteral(" 3129 "))
        << true << QStringLiteral(" 10.0.0.1 ") << 3129;
    QTest::newRow("Cancel on the address keeps the proxy in force")
        << true << QVariant() << QVariant(kAcceptProposed) << true << QStringLiteral("old.example")
        << 3128;
}

void WindowTest::proxyAnswers()
{
    QFETCH(bool, yes);
    QFETCH(QVariant, address);
    QFETCH(QVariant, port);
    QFETCH(bool, useProxy);
    QFETCH(QString, host);
    QFETCH(int, proxyPort);
    makeWindow();
    m_client->setUseHttpProxy(true);
    m_client->setProxyHost(QStringLiteral("old.example"));
    m_client->setProxyPort(3128);
    m_dialogs.questionAnswers = {yes};
    const auto answer = [](const QVariant& v) {
        return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
    };
    m_dialogs.inputAnswers = {answer(address), answer(port)};

    control<QPushButton>("cmdProxy")->click();
    QCOMPARE(m_client->useHttpProxy(), useProxy);
    QCOMPARE(m_client->proxyHost(), host);
    QCOMPARE(m_client->proxyPort(), proxyPort);

    QVERIFY(!m_dialogs.calls.isEmpty());
    QCOMPARE(m_dialogs.calls[0].kind, QStringLiteral("question"));
    QCOMPARE(m_dialogs.calls[0].title, QStringLiteral("Vellinor"));
    QCOMPARE(m_dialogs.calls[0].text, QStringLiteral("Use a proxy server?"));
    if (!yes) {
        QCOMPARE(m_dialogs.calls.size(), 1);
        return;
    }
    QCOMPARE(m_dialogs.calls[1].kind, QStringLiteral("input"));
    QCOMPARE(m_dialogs.calls[1].title, QStringLiteral("Enter Proxy server address"));
    QCOMPARE(m_dialogs.calls[1].text, QStringLiteral("Please type in a proxy server address"));
    // The boxes propose the proxy in force.
    QCOMPARE(m_dialogs.calls[1].proposed, QStringLiteral("old.example"));
    if (!address.isValid()) {
        QCOMPARE(m_dialogs.calls.size(), 2); // Cancel ends the command
        return;
    }
    QCOMPARE(m_dialogs.calls.size(), 3);
    QCOMPARE(m_dialogs.calls[2].kind, QStringLiteral("input"));
    QCOMPARE(m_dialogs.calls[2].title, QStringLiteral("Enter proxy server port"));
    QCOMPARE(m_dialogs.calls[2].text, QStringLiteral("Enter proxy server port"));
    QCOMPARE(m_dialogs.calls[2].proposed, QStringLiteral("3128"));
}

void WindowTest::proxyBadPort_data()
{
    QTest::addColumn<QVariant>("port"); // invalid: Cancel
    QTest::newRow("empty port") << QVariant(QString());
    QTest::newRow("letters") << QVariant(QStringLiteral("http"));
    QTest::newRow("zero") << QVariant(QStringLiteral("0"));
    QTest::newRow("negative") << QVariant(QStringLiteral("-8080"));
    QTest::newRow("above 65535") << QVariant(QStringLiteral("65536"));
    QTest::newRow("beyond 32 bits") << QVariant(QStringLiteral("4294975376"));
    QTest::newRow("blank inside the number") << QVariant(QStringLiteral("80 80"));
    QTest::newRow("fraction") << QVariant(QStringLiteral("8080.5"));
}

void WindowTest::proxyBadPort()
{
    QFETCH(QVariant, port);
    makeWindow();
    m_client->setUseHttpProxy(false);
    m_client->setProxyHost(QStringLiteral("old.example"));
    m_client->setProxyPort(3128);
    m_dialogs.questionAnswers = {true};
    m_dialogs.inputAnswers = {QStringLiteral("proxy.example"),
                              port.isValid() ? std::optional<QString>(port.toString())
                                             : std::nullopt};

    control<QPushButton>("cmdProxy")->click();
    QCOMPARE(m_client->useHttpProxy(), false);
    QCOMPARE(m_client->proxyHost(), QStringLiteral("old.example"));
    QCOMPARE(m_client->proxyPort(), 3128);
    const QList<DialogCall> messages = m_dialogs.messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].title, QStringLiteral("Vellinor"));
    QVERIFY(messages[0].text.contains(QStringLiteral("not changed")));
}

void WindowTest::proxyCarriesLaterSearches()
{
    if (!testing::TinyproxyProcess::available())
        QSKIP("tinyproxy is not installed");
    testing::TinyproxyProcess proxy;
    QVERIFY(proxy.start());
    makeWindow();
    m_dialogs.questionAnswers = {true};
    m_dialogs.inputAnswers = {QStringLiteral("127.0.0.1"), QString::number(proxy.port())};
    control<QPushButton>("cmdProxy")->click();

    search(QStringLiteral("fastcars"));
    QCOMPARE(m_store.requests().size(), std::size_t(2));
    QVERIFY(m_dialogs.messages().isEmpty());
    QCOMPARE(rootNode(tree("TreeSmartSearch"))->text(0), QStringLiteral("Smart Search Domains"));
    QTRY_VERIFY_WITH_TIMEOUT(proxy.log().contains(QStringLiteral("CONNECT")), 120000);

    // No: the next search goes direct even though the proxy is gone.
    proxy.stop();
    m_dialogs.questionAnswers = {false};
    control<QPushButton>("cmdProxy")->click();
    m_store.clearRequests();
    search(QStringLiteral("fastcars"));
    QCOMPARE(m_store.requests().size(), std::size_t(2));
    QVERIFY(m_dialogs.messages().isEmpty());
}

void WindowTest::failedSearchShowsOneMessage()
{
    const quint16 closed = testing::closedLoopbackPort();
    QVERIFY(closed != 0);
    makeWindow("127.0.0.1:" + std::to_string(closed));
    search(QStringLiteral("fastcars"));

    const QList<DialogCall> messages = m_dialogs.messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].title, QStringLiteral("Vellinor"));
    QVERIFY(messages[0].text.contains(QStringLiteral("refused")));
    QVERIFY(control<QPushButton>("btnGo")->isEnabled());
    QCOMPARE(m_window->cursor().shape(), Qt::ArrowCursor);
    // Nothing arrived: no tree shows an earlier page, and none says "none available".
    for (const char* name : {"TreeCommon", "TreeViewInt", "TreeViewPrem", "TreeSmartSearch"}) {
        QCOMPARE(rootCount(tree(name)), 1);
        QCOMPARE(captions(rootNode(tree(name))),
                 QStringList{QStringLiteral("No answer from the storefront")});
    }
}

void WindowTest::incompleteAnswerIsNoFallback()
{
    makeWindow();
    // The suggestion query is answered with an error page that holds no list.
    m_store.setHandler([pages = sf::storefrontHandler()](const sf::Request& request) {
        if (ciOf(request) == "4538")
            return sf::Reply::html("<html><body>Service Unavailable</body></html>", 503);
        return pages(request);
    });
    search(QStringLiteral("fastcars"));
    QCOMPARE(m_dialogs.messages().size(), 1);
    QVERIFY(m_dialogs.messages()[0].text.contains(QStringLiteral("503")));
    QCOMPARE(captions(rootNode(tree("TreeSmartSearch"))),
             QStringList{QStringLiteral("Incomplete answer from the storefront")});
    QVERIFY(captions(rootNode(tree("TreeViewInt"))).size() > 1); // query 1 was whole
}

void WindowTest::escapeCancelsSearch()
{
    makeWindow();
    m_window->fetch().setTimeoutInterval(60000);
    m_store.setHandler(
        withMainQuery([](sf::Reply& reply) { reply.fault = sf::Reply::Fault::Silent; }));
    whenRequests(1,
                 [this] { QTest::keyClick(control<QLineEdit>("txtDomainName"), Qt::Key_Escape); });
    search(QStringLiteral("fastcars"));
    // Cancelled, not timed out: no message, and every tree says so (below).
    QVERIFY(m_dialogs.calls.isEmpty());
    QVERIFY(!m_window->searching());
    QVERIFY(control<QPushButton>("btnGo")->isEnabled());
    QVERIFY(m_window->isVisible());
    for (const char* name : {"TreeCommon", "TreeViewInt", "TreeViewPrem", "TreeSmartSearch"})
        QCOMPARE(captions(rootNode(tree(name))), QStringList{QStringLiteral("Search cancelled")});
    QCOMPARE(m_store.requests().size(), std::size_t(1)); // the second query never went out

    // The next search runs as usual; Escape with no search running does nothing.
    m_store.setHandler(sf::storefrontHandler());
    QTest::keyClick(control<QLineEdit>("txtDomainName"), Qt::Key_Escape);
    search(QStringLiteral("fastcars"));
    QVERIFY(captions(rootNode(tree("TreeSmartSearch"))).size() > 1);
    QVERIFY(m_dialogs.calls.isEmpty());
    // Its two queries came right after the cancelled one's first: the cancelled search
    // sent nothing more, before or meanwhile.
    const auto requests = m_store.requests();
    QCOMPARE(requests.size(), std::size_t(3));
    QCOMPARE(requests[1].queryItem("ci").value_or(""), QByteArray("570"));
    QCOMPARE(requests[2].queryItem("ci").value_or(""), QByteArray("4538"));
}

void WindowTest::placeholderStorefrontSaysSo()
{
    makeWindow("storefront.vellinor.example");
    search(QStringLiteral("fastcars"));
    QCOMPARE(m_dialogs.messages().size(), 1);
    QCOMPARE(m_dialogs.messages()[0].text,
             QStringLiteral("This copy of Vellinor has no storefront set. Start it with "
                            "--storefront HOST, or build it with "
                            "-DVELLINOR_STOREFRONT_HOST=HOST."));
    for (const char* name : {"TreeCommon", "TreeViewInt", "TreeViewPrem", "TreeSmartSearch"})
        QCOMPARE(captions(rootNode(tree(name))), QStringList{QStringLiteral("No storefront set")});
    QVERIFY(control<QPushButton>("btnGo")->isEnabled());
}

void WindowTest::closeDuringSearch_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<int>("requestsSent");
    QTest::newRow("while the placeholders are drawn") << QStringLiteral("placeholders") << 0;
    QTest::newRow("while the first query waits") << QStringLiteral("wait") << 1;
    QTest::newRow("with the proxy question open inside the wait")
        << QStringLiteral("question") << 1;
}

void WindowTest::closeDuringSearch()
{
    QFETCH(QString, when);
    QFETCH(int, requestsSent);
    const bool proxyQuestionOpen = when == QLatin1String("question");
    // The standard dialogs: the close has to end a real dialog left open.
    frmHTTP& window = makeWindow({}, Asking::StandardDialogs);
    window.fetch().setTimeoutInterval(60000);
    m_store.setHandler(
        withMainQuery([](sf::Reply& reply) { reply.fault = sf::Reply::Fault::Silent; }));

    bool questionWasOpen = false;
    const auto closeInsideTheWait = [&] {
        if (!proxyQuestionOpen) {
            window.close();
            return;
        }
        auto* closer = new QTimer(&window);
        closer->setInterval(5);
        connect(closer, &QTimer::timeout, closer, [&window, closer, &questionWasOpen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            closer->stop();
            questionWasOpen = box->text() == QStringLiteral("Use a proxy server?");
            window.close();
        });
        closer->start();
        window.cmdProxyClick();
    };
    if (when == QLatin1String("placeholders"))
        QTimer::singleShot(0, &window, [&window] { window.close(); });
    else
        whenRequests(1, closeInsideTheWait);

    search(QStringLiteral("fastcars"));
    // Cancelled, not timed out (the storefront never answers): the suggestions say so
    // (below).
    QCOMPARE(questionWasOpen, proxyQuestionOpen);
    QVERIFY(!window.isVisible());
    QVERIFY(!window.searching());
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(!window.fetch().capturing());
    QCOMPARE(m_store.requests().size(), std::size_t(requestsSent));
    // A request of the test's own through the same client, run to its end: whatever the
    // closed window still had under way would have gone out before it.
    m_store.setHandler(sf::storefrontHandler());
    PageFetch probe(*m_client, window.fetch().settings());
    testing::fetchPage(probe, m_store.url(QStringLiteral("/probe")).toString().toStdString());
    QCOMPARE(m_store.requests().size(), std::size_t(requestsSent + 1));
    QCOMPARE(m_store.requests().back().path(), QByteArray("/probe"));
    // No second query: the suggestions say the search was cancelled.
    const TreeNode smart = rootNode(tree("TreeSmartSearch"));
    QCOMPARE(smart->childCount(), 1);
    QCOMPARE(smart->child(0)->text(0), QString::fromUtf8(kCancelledCaption));
    QVERIFY(!m_client->useHttpProxy());
}

QTEST_MAIN(WindowTest)
#include "tst_window.moc"
