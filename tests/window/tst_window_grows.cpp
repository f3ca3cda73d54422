// The window a person meets on a desktop: it grows from its layout's size and keeps its
// size between runs, Enter searches with the name list open, the status line tells how to
// stop a search and which currency the prices came in, the proxy boxes refuse what is no
// proxy, a click that no browser takes says so, All results saves over itself, and the
// currency box is named. Run at 1x and at 2x (QT_SCALE_FACTOR=2).
#include "app/frmhttp.h"
#include "app/preferences_dialog.h"
#include "app/window_layout.h"
#include "app/window_preferences.h"
#include "app/window_settings.h"
#include "net/https_client.h"
#include "platform/url_opener.h"
#include "results/all_results_window.h"
#include "storefront/latch.h"
#include "storefront/local_storefront.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace vellinor;
namespace sf = vellinor::storefront;

namespace {

// Tells of every address as one no browser took.
class FailingOpener final : public UrlOpener {
public:
    void open(const QString& address) override
    {
        tried.append(address);
        fail(address, QStringLiteral("The desktop found no web browser to open it with."));
    }
    QStringList tried;
};

// Records messages; answers questions and boxes from a script.
class ScriptedDialogs final : public Dialogs {
public:
    void message(const QString& title, const QString& text) override
    {
        messages.append(title + QLatin1Char('|') + text);
    }
    void question(const QString&, const QString&, Answer answered) override
    {
        answered(!yes.isEmpty() && yes.takeFirst());
    }
    void input(const QString&, const QString&, const QString& proposed,
               TextAnswer answered) override
    {
        proposals.append(proposed);
        if (inputs.isEmpty())
            return answered(std::nullopt);
        answered(inputs.takeFirst());
    }
    void closeAll() override {}
    QStringList messages;
    QList<bool> yes;
    QStringList inputs;
    QStringList proposals;
};

sf::Handler mainQueryHeldUntil(const std::shared_ptr<sf::Latch>& latch)
{
    const sf::Handler pages = sf::storefrontHandler();
    return [pages, latch](const sf::Request& request) {
        sf::Reply reply = pages(request);
        if (request.queryItem("ci").value_or(QByteArray()) == "570")
            reply.heldUntil = latch;
        return reply;
    };
}

template <typename T> T* visibleTopLevel()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<T*>(widget); found && found->isVisible())
            return found;
    return nullptr;
}

} // namespace

class WindowGrowsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void defaultSizeIsTheSmallest();
    void treesTakeTheRoom_data();
    void treesTakeTheRoom();
    void backToTheDefaultLooksTheSame();
    void sizeKeptInTheStateFile_data();
    void sizeKeptInTheStateFile();
    void enterWithTheListOpen_data();
    void enterWithTheListOpen();
    void statusLineWhileAndAfter();
    void stoppedSearchOffersSearchAgain();
    void otherCurrencyOffersSearchAgain();
    void escapeOnTheProxyQuestionChangesNothing();
    void proxyBoxesRefuse_data();
    void proxyBoxesRefuse();
    void proxyBoxRefusesWhereTyped();
    void proxyInForceOnTheButton();
    void noBrowserSaysSoWithTheAddress();
    void noBrowserMessageCopies();
    void saveDialogOverAllResults();
    void currencyBoxNamed();
    void preferencesKey();
    void preferencesApplyAtTheNextSearch();

private:
    frmHTTP& makeWindow(bool standardDialogs = false);
    template <typename T> T* control(const char* name)
    {
        T* widget = m_window->findChild<T*>(QLatin1String(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    void search(const QString& name);
    QString status() const;

    QTemporaryDir m_dir;
    QString m_caFile;
    sf::LocalStorefront m_store;
    std::unique_ptr<HttpsClient> m_client;
    FailingOpener m_opener;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<frmHTTP> m_window;
};

void WindowGrowsTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_store.start());
    m_caFile = m_dir.filePath(QStringLiteral("ca.pem"));
    QVERIFY(m_store.writeAuthorityFile(m_caFile));
}

void WindowGrowsTest::init()
{
    m_store.setHandler(sf::storefrontHandler());
    m_store.clearRequests();
    m_opener.tried.clear();
    m_dialogs = ScriptedDialogs();
    m_client = std::make_unique<HttpsClient>();
    QVERIFY(m_client->addCaFile(m_caFile));
}

void WindowGrowsTest::cleanup()
{
    m_window.reset();
    m_client.reset();
}

frmHTTP& WindowGrowsTest::makeWindow(bool standardDialogs)
{
    StorefrontSettings settings = builtInStorefront();
    settings.host = m_store.hostAndPort().toStdString();
    m_window = std::make_unique<frmHTTP>(*m_client, m_opener, settings,
                                         standardDialogs ? nullptr : &m_dialogs);
    m_window->show();
    return *m_window;
}

void WindowGrowsTest::search(const QString& name)
{
    control<QLineEdit>("txtDomainName")->setText(name);
    QSignalSpy ended(m_window.get(), &frmHTTP::searchEnded);
    m_window->btnGoClick();
    // Without a storefront the search may end before the click returns.
    QVERIFY(!ended.isEmpty() || ended.wait(300000));
}

QString WindowGrowsTest::status() const
{
    auto* label = m_window->findChild<QLabel*>(QStringLiteral("lblStatus"));
    auto* link = m_window->findChild<QLabel*>(QStringLiteral("lnkSearchAgain"));
    QString text = label ? label->text() : QString();
    if (link && link->isVisible())
        text += QLatin1Char('|') + link->text();
    return text;
}

void WindowGrowsTest::defaultSizeIsTheSmallest()
{
    makeWindow();
    QCOMPARE(m_window->size(), frmHTTP::defaultSize());
    QCOMPARE(frmHTTP::defaultSize(), QSize(867, 478));
    QCOMPARE(m_window->minimumSize(), QSize(867, 478));
    m_window->resize(500, 300);
    QCOMPARE(m_window->size(), QSize(867, 478));
    QVERIFY(m_window->windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(m_window->windowTitle().startsWith(QStringLiteral("Vellinor - ")));
}

void WindowGrowsTest::treesTakeTheRoom_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("the default size") << QSize(867, 478);
    QTest::newRow("one pixel more each way") << QSize(868, 479);
    QTest::newRow("wider only") << QSize(1400, 478);
    QTest::newRow("taller only") << QSize(867, 900);
    QTest::newRow("maximised on 1920 by 1080") << QSize(1920, 1050);
}

void WindowGrowsTest::treesTakeTheRoom()
{
    QFETCH(QSize, size);
    makeWindow();
    const auto place = [this](const char* name) { return control<QWidget>(name)->geometry(); };
    const QRect common0 = place("TreeCommon"), smart0 = place("TreeSmartSearch"),
                int0 = place("TreeViewInt"), prem0 = place("TreeViewPrem"),
                image3 = place("Image3"), image2 = place("Image2"), image4 = place("Image4"),
                label6 = place("Label6"), proxy0 = place("cmdProxy"), link0 = place("Label10"),
                frame0 = place("Frame1"), all0 = place("cmdAllResults");
    m_window->resize(size);
    QCOMPARE(m_window->size(), size);
    const int dx = size.width() - 867, dy = size.height() - 478;

    // The top stays where it is.
    QCOMPARE(place("Frame1"), frame0);
    QCOMPARE(place("TreeCommon").topLeft(), common0.topLeft());
    // The columns share the width, and their gaps stay as they were.
    const QRect common = place("TreeCommon"), smart = place("TreeSmartSearch"),
                intl = place("TreeViewInt"), prem = place("TreeViewPrem");
    QCOMPARE(common.width() + intl.width() + prem.width(),
             common0.width() + int0.width() + prem0.width() + dx);
    QVERIFY(qAbs(common.width() - intl.width()) <= 2 && qAbs(intl.width() - prem.width()) <= 2);
    QCOMPARE(intl.left() - common.right(), int0.left() - common0.right());
    QCOMPARE(prem.left() - intl.right(), prem0.left() - int0.right());
    QCOMPARE(size.width() - prem.right(), 867 - prem0.right());
    QCOMPARE(smart.width(), common.width());
    // Common and Smart Search share the height of their column; the others take it all.
    QCOMPARE(common.height() + smart.height(), common0.height() + smart0.height() + dy);
    QVERIFY(qAbs(common.height() - common0.height() - (smart.height() - smart0.height())) <= 1);
    QCOMPARE(smart.top() - common.bottom(), smart0.top() - common0.bottom());
    QCOMPARE(intl.height(), int0.height() + dy);
    QCOMPARE(prem.bottom(), intl.bottom());
    QCOMPARE(size.height() - smart.bottom(), 478 - smart0.bottom());
    // The heading pictures keep their places by their trees.
    QCOMPARE(place("Image3").topLeft() - intl.topLeft(), image3.topLeft() - int0.topLeft());
    QCOMPARE(place("Image2").topLeft() - prem.topLeft(), image2.topLeft() - prem0.topLeft());
    QCOMPARE(place("Image4").topLeft() - smart.topLeft(), image4.topLeft() - smart0.topLeft());
    QCOMPARE(place("Label6").topLeft() - smart.topLeft(), label6.topLeft() - smart0.topLeft());
    // The bottom row stays at the bottom: All Results left, the links centred, Proxy right.
    QCOMPARE(place("cmdAllResults"), all0.translated(0, dy));
    QCOMPARE(place("cmdProxy"), proxy0.translated(dx, dy));
    QCOMPARE(place("Label10"), link0.translated(dx / 2, dy));
    // The lines between the columns run along the gaps, as tall as the trees.
    const QList<QLine> lines = separatorLines(frmHTTP::defaultSize(), size);
    QCOMPARE(lines.size(), 6);
    QVERIFY(lines[2].x1() > common.right() && lines[2].x1() < intl.left());
    QVERIFY(lines[3].x1() > intl.right() && lines[3].x1() < prem.left());
    QCOMPARE(lines[2].y2(), intl.bottom());
    QVERIFY(lines[1].y1() > common.bottom() && lines[1].y1() < smart.top());
    QCOMPARE(lines[0].x2(), size.width() - 11);
}

void WindowGrowsTest::backToTheDefaultLooksTheSame()
{
    makeWindow();
    const QImage before = m_window->grab().toImage();
    m_window->resize(1500, 900);
    QCOMPARE(m_window->grab().size(), QSize(1500, 900) * m_window->devicePixelRatio());
    m_window->resize(frmHTTP::defaultSize());
    QCOMPARE(m_window->grab().toImage(), before);
    // At the default size the lines are the layout's own.
    const QList<QLine> lines = separatorLines(frmHTTP::defaultSize(), frmHTTP::defaultSize());
    const QList<QLine> written{{8, 104, 856, 104},   {8, 256, 280, 256},   {288, 112, 288, 448},
                               {576, 112, 576, 448}, {344, 456, 344, 472}, {536, 456, 536, 472}};
    QCOMPARE(lines, written);
}

void WindowGrowsTest::sizeKeptInTheStateFile_data()
{
    QTest::addColumn<QVariant>("kept");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<QSize>("opens");
    QTest::newRow("a larger size") << QVariant(QSize(1200, 700)) << false << QSize(1200, 700);
    QTest::newRow("maximised keeps its normal size")
        << QVariant(QSize(1000, 600)) << true << QSize(1000, 600);
    QTest::newRow("smaller than the layout")
        << QVariant(QSize(400, 300)) << false << QSize(867, 478);
    QTest::newRow("absurdly large") << QVariant(QSize(90000, 90000)) << false << QSize(867, 478);
    QTest::newRow("not a size") << QVariant(QStringLiteral("big")) << false << QSize(867, 478);
}

void WindowGrowsTest::sizeKeptInTheStateFile()
{
    QFETCH(QVariant, kept);
    QFETCH(bool, maximized);
    QFETCH(QSize, opens);
    QTemporaryDir dir;
    const QString statePath = dir.filePath(QStringLiteral("state.conf"));
    {
        QSettings state(statePath, QSettings::IniFormat);
        state.setValue(QStringLiteral("Window/Size"), kept);
        state.setValue(QStringLiteral("Window/Maximized"), maximized);
    }
    StorefrontSettings settings = builtInStorefront();
    m_window = std::make_unique<frmHTTP>(*m_client, m_opener, settings, &m_dialogs);
    keepWindowState(*m_window, statePath);
    QCOMPARE(m_window->size(), opens);
    QCOMPARE(bool(m_window->windowState() & Qt::WindowMaximized), maximized);

    // Closing keeps the size the person left it at; the settings file is not touched.
    m_window->setWindowState(Qt::WindowNoState);
    m_window->show();
    m_window->resize(1111, 666);
    m_window->close();
    QSettings state(statePath, QSettings::IniFormat);
    QCOMPARE(state.value(QStringLiteral("Window/Size")).toSize(), QSize(1111, 666));
    QCOMPARE(state.value(QStringLiteral("Window/Maximized")).toBool(), false);
}

void WindowGrowsTest::enterWithTheListOpen_data()
{
    QTest::addColumn<bool>("highlight");
    QTest::addColumn<QString>("searched");
    QTest::newRow("a highlighted name goes into the box first")
        << true << QStringLiteral("fastcars");
    QTest::newRow("no highlight: what was typed") << false << QStringLiteral("fas");
}

void WindowGrowsTest::enterWithTheListOpen()
{
    QFETCH(bool, highlight);
    QFETCH(QString, searched);
    makeWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_window->setRecentNames({QStringLiteral("fastcars"), QStringLiteral("zebra")});
    auto* box = control<QLineEdit>("txtDomainName");
    box->clear();
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("fas"));
    QAbstractItemView* list = box->completer()->popup();
    QTRY_VERIFY(list->isVisible());
    if (highlight)
        QTest::keyClick(list, Qt::Key_Down);
    QSignalSpy started(m_window.get(), &frmHTTP::searchStarted);
    QSignalSpy ended(m_window.get(), &frmHTTP::searchEnded);
    QTest::keyClick(list, Qt::Key_Return);
    // One Enter: the list is closed and the search runs, for what the box holds.
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.at(0).at(0).toString(), searched);
    QCOMPARE(box->text(), searched);
    QVERIFY(!list->isVisible());
    QVERIFY(ended.wait(300000));
    QCOMPARE(m_window->resultsName(), searched);
}

void WindowGrowsTest::statusLineWhileAndAfter()
{
    makeWindow();
    QCOMPARE(status(), QString()); // nothing before the first search
    const auto held = std::make_shared<sf::Latch>();
    m_store.setHandler(mainQueryHeldUntil(held));
    auto* box = control<QLineEdit>("txtDomainName");
    box->setText(QStringLiteral("fastcars"));
    QSignalSpy started(m_window.get(), &frmHTTP::searchStarted);
    QSignalSpy ended(m_window.get(), &frmHTTP::searchEnded);
    m_window->btnGoClick();
    QVERIFY(m_store.waitForRequests(1, std::chrono::seconds(60)));
    QCOMPARE(status(), QStringLiteral("Searching, Esc to stop"));
    // Neither Enter nor the greyed Search starts another while it runs.
    QVERIFY(!control<QPushButton>("btnGo")->isEnabled());
    QTest::keyClick(box, Qt::Key_Return);
    control<QPushButton>("btnGo")->click();
    m_window->btnGoClick();
    QCOMPARE(started.size(), 1);
    QTest::keyClick(box, Qt::Key_Escape);
    QTRY_COMPARE(ended.size(), 1);
    held->release();
    QCOMPARE(status(), QStringLiteral("Search cancelled"));
    QCOMPARE(m_store.requests().size(), std::size_t(1));
}

void WindowGrowsTest::stoppedSearchOffersSearchAgain()
{
    makeWindow();
    const auto held = std::make_shared<sf::Latch>();
    m_store.setHandler(mainQueryHeldUntil(held));
    control<QLineEdit>("txtDomainName")->setText(QStringLiteral("fastcars"));
    QSignalSpy ended(m_window.get(), &frmHTTP::searchEnded);
    m_window->btnGoClick();
    QVERIFY(m_store.waitForRequests(1, std::chrono::seconds(60)));
    QTest::keyClick(control<QLineEdit>("txtDomainName"), Qt::Key_Escape);
    QTRY_COMPARE(ended.size(), 1);
    held->release();
    QCOMPARE(status(), QStringLiteral("Search cancelled"));
    // Another currency after a stop: the stop is still told, and the way to prices offered.
    auto* currency = control<QComboBox>("cbocur");
    currency->setCurrentIndex(3);
    QCOMPARE(status(), QStringLiteral("Search cancelled|Search again in EUR"));
    currency->setCurrentIndex(0);
    QCOMPARE(status(), QStringLiteral("Search cancelled"));
    currency->setCurrentIndex(3);

    // The link searches the stopped name again in the new currency; its end is told as usual.
    m_store.setHandler(sf::storefrontHandler());
    control<QLineEdit>("txtDomainName")->setText(QStringLiteral("somethingelse"));
    QTest::mouseClick(control<QLabel>("lnkSearchAgain"), Qt::LeftButton);
    QVERIFY(ended.size() == 2 || ended.wait(300000));
    QCOMPARE(m_window->resultsName(), QStringLiteral("fastcars"));
    QCOMPARE(m_window->currencyCode(), std::string("EUR"));
    QCOMPARE(status(), QStringLiteral("Prices asked in EUR"));
}

void WindowGrowsTest::otherCurrencyOffersSearchAgain()
{
    makeWindow();
    search(QStringLiteral("fastcars"));
    QCOMPARE(status(), QStringLiteral("Prices asked in USD"));
    auto* currency = control<QComboBox>("cbocur");
    // Picked from the list: the prices on screen stay, and the way to new ones is offered.
    currency->setCurrentIndex(3);
    QCOMPARE(status(), QStringLiteral("Prices asked in USD|Search again in EUR"));
    currency->setCurrentIndex(0);
    QCOMPARE(status(), QStringLiteral("Prices asked in USD"));
    currency->setCurrentIndex(4);
    QCOMPARE(status(), QStringLiteral("Prices asked in USD|Search again in GBP"));
    QCOMPARE(m_store.requests().size(), std::size_t(2)); // nothing asked by itself

    // The link searches the same name again, whatever the box holds now, in the new currency.
    control<QLineEdit>("txtDomainName")->setText(QStringLiteral("somethingelse"));
    QSignalSpy ended(m_window.get(), &frmHTTP::searchEnded);
    QTest::mouseClick(control<QLabel>("lnkSearchAgain"), Qt::LeftButton);
    QVERIFY(ended.wait(300000));
    QCOMPARE(m_window->resultsName(), QStringLiteral("fastcars"));
    QCOMPARE(m_window->currencyCode(), std::string("GBP"));
    QCOMPARE(status(), QStringLiteral("Prices asked in GBP"));
    const auto requests = m_store.requests();
    QCOMPARE(requests.size(), std::size_t(4));
    QVERIFY(requests[2].header("Cookie").contains("GBP"));
}

void WindowGrowsTest::escapeOnTheProxyQuestionChangesNothing()
{
    makeWindow(true);
    m_client->setUseHttpProxy(true);
    m_client->setProxyHost(QStringLiteral("127.0.0.1"));
    m_client->setProxyPort(3128);
    control<QPushButton>("cmdProxy")->click();
    QMessageBox* box = nullptr;
    QTRY_VERIFY((box = visibleTopLevel<QMessageBox>()) != nullptr);
    QCOMPARE(box->text(), QStringLiteral("Use a proxy server?"));
    QTest::keyClick(box, Qt::Key_Escape);
    QTRY_VERIFY(!visibleTopLevel<QMessageBox>());
    QVERIFY(m_client->useHttpProxy());
    QCOMPARE(m_client->proxyHost(), QStringLiteral("127.0.0.1"));
    QCOMPARE(m_client->proxyPort(), 3128);
    QVERIFY(!visibleTopLevel<QInputDialog>()); // and nothing more is asked

    // No, clicked, still switches the proxy off.
    control<QPushButton>("cmdProxy")->click();
    QTRY_VERIFY((box = visibleTopLevel<QMessageBox>()) != nullptr);
    box->button(QMessageBox::No)->click();
    QTRY_VERIFY(!m_client->useHttpProxy());
}

void WindowGrowsTest::proxyBoxesRefuse_data()
{
    QTest::addColumn<QStringList>("typed"); // the address, then the port
    QTest::addColumn<QString>("message");
    const QString notChanged = QStringLiteral(" The proxy settings were not changed.");
    const QString hostRule = QStringLiteral(
        "is not a proxy server address: an address is a host name or an IP address, without a "
        "scheme, a port, a path or blanks.");
    QTest::newRow("an address with a scheme, a blank and a path")
        << QStringList{QStringLiteral("http://proxy host/")}
        << QStringLiteral("\"http://proxy host/\" ") + hostRule + notChanged;
    QTest::newRow("an address with a port")
        << QStringList{QStringLiteral("127.0.0.1:99999")}
        << QStringLiteral("\"127.0.0.1:99999\" ") + hostRule + notChanged;
    QTest::newRow("an address of digits only")
        << QStringList{QStringLiteral("3128")}
        << QStringLiteral("\"3128\" ") + hostRule + notChanged;
    QTest::newRow("no address") << QStringList{QStringLiteral("  ")}
                                << QStringLiteral("No proxy server address was given.") +
                                       notChanged;
    QTest::newRow("a port above 65535")
        << QStringList{QStringLiteral("127.0.0.1"), QStringLiteral("99999")}
        << QStringLiteral("\"99999\" is not a proxy server port: a port is a whole number from "
                          "1 to 65535.") +
               notChanged;
}

void WindowGrowsTest::proxyBoxesRefuse()
{
    QFETCH(QStringList, typed);
    QFETCH(QString, message);
    makeWindow();
    m_client->setUseHttpProxy(false);
    m_dialogs.yes = {true};
    m_dialogs.inputs = typed;
    control<QPushButton>("cmdProxy")->click();
    QVERIFY(!m_client->useHttpProxy());
    QCOMPARE(m_dialogs.messages, QStringList{QStringLiteral("Vellinor|") + message});
    // The box came again with the refused text in it, to be mended; then was cancelled.
    QCOMPARE(m_dialogs.proposals.constLast(), typed.constLast());
}

void WindowGrowsTest::proxyBoxRefusesWhereTyped()
{
    makeWindow(true);
    m_client->setUseHttpProxy(false);
    control<QPushButton>("cmdProxy")->click();
    QMessageBox* question = nullptr;
    QTRY_VERIFY((question = visibleTopLevel<QMessageBox>()) != nullptr);
    question->button(QMessageBox::Yes)->click();
    QInputDialog* box = nullptr;
    QTRY_VERIFY((box = visibleTopLevel<QInputDialog>()) != nullptr);
    box->setTextValue(QStringLiteral("http://proxy host/"));
    box->accept();
    // Still open, saying why, with the text kept.
    QVERIFY(box->isVisible());
    auto* problem = box->findChild<QLabel*>(QStringLiteral("problem"));
    QVERIFY(problem && problem->isVisible());
    QVERIFY(problem->text().startsWith(QStringLiteral("\"http://proxy host/\" is not a proxy")));
    QCOMPARE(box->textValue(), QStringLiteral("http://proxy host/"));
    box->setTextValue(QStringLiteral("127.0.0.1"));
    box->accept();
    QTRY_VERIFY(!box->isVisible() || box->labelText() == QStringLiteral("Enter proxy server port"));
    QInputDialog* portBox = nullptr;
    QTRY_VERIFY((portBox = visibleTopLevel<QInputDialog>()) != nullptr &&
                portBox->labelText() == QStringLiteral("Enter proxy server port"));
    portBox->setTextValue(QStringLiteral("3129"));
    portBox->accept();
    QTRY_VERIFY(m_client->useHttpProxy());
    QCOMPARE(m_client->proxyHost(), QStringLiteral("127.0.0.1"));
    QCOMPARE(m_client->proxyPort(), 3129);
}

void WindowGrowsTest::proxyInForceOnTheButton()
{
    makeWindow();
    auto* button = control<QPushButton>("cmdProxy");
    const auto tip = [button] {
        QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(button, &event);
        return button->toolTip();
    };
    QCOMPARE(tip(), QStringLiteral("No proxy: the queries go to the storefront directly."));
    m_dialogs.yes = {true};
    m_dialogs.inputs = {QStringLiteral("::1"), QStringLiteral("3129")};
    button->click();
    QCOMPARE(tip(), QStringLiteral("The queries go through the proxy [::1]:3129."));
    QCOMPARE(button->accessibleDescription(), tip());
}

void WindowGrowsTest::noBrowserSaysSoWithTheAddress()
{
    makeWindow();
    auto* link = control<QLabel>("Label9");
    if (link->toolTip().isEmpty())
        QSKIP("this build has no promotional links");
    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(m_opener.tried.size(), 1);
    QCOMPARE(m_dialogs.messages.size(), 1);
    QVERIFY(m_dialogs.messages[0].startsWith(QStringLiteral("Vellinor|")));
    QVERIFY(m_dialogs.messages[0].contains(m_opener.tried[0]));
    QVERIFY(m_dialogs.messages[0].contains(QStringLiteral("no web browser")));
}

void WindowGrowsTest::noBrowserMessageCopies()
{
    makeWindow(true);
    auto* link = control<QLabel>("Label9");
    if (link->toolTip().isEmpty())
        QSKIP("this build has no promotional links");
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(link, Qt::LeftButton);
    QMessageBox* box = nullptr;
    QTRY_VERIFY((box = visibleTopLevel<QMessageBox>()) != nullptr);
    QVERIFY(box->text().contains(m_opener.tried.value(0)));
    QCOMPARE(box->textFormat(), Qt::PlainText);
    auto* copy = box->findChild<QPushButton*>(QStringLiteral("copyAddress"));
    QVERIFY(copy);
    copy->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), m_opener.tried.value(0));
    QVERIFY(box->isVisible()); // Copy leaves the message to be read
    box->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(!visibleTopLevel<QMessageBox>());
}

void WindowGrowsTest::saveDialogOverAllResults()
{
    makeWindow(true);
    search(QStringLiteral("fastcars"));
    m_window->showAllResults();
    AllResultsWindow& results = m_window->allResults();
    const auto save = [&results]() -> QFileDialog* {
        results.findChild<QPushButton*>(QStringLiteral("save"))->click();
        QFileDialog* dialog = nullptr;
        // Null when none opened: the caller's check fails.
        const bool opened = QTest::qWaitFor([&] {
            for (QFileDialog* open : results.findChildren<QFileDialog*>())
                if (open->isVisible())
                    dialog = open;
            return dialog != nullptr;
        });
        return opened ? dialog : nullptr;
    };
    QFileDialog* dialog = save();
    QVERIFY(dialog);
    // Over All results, not the main window, so that the table stays in front.
    QCOMPARE(dialog->parentWidget(), static_cast<QWidget*>(&results));
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("results.csv"));
    dialog->selectFile(file);
    static_cast<QDialog*>(dialog)->accept();
    QTRY_VERIFY(QFile::exists(file));
    // The next one opens in the folder saved to last.
    dialog = save();
    QVERIFY(dialog);
    QCOMPARE(QFileInfo(dialog->directory().absolutePath()).canonicalFilePath(),
             QFileInfo(folder.path()).canonicalFilePath());
    dialog->reject();
}

void WindowGrowsTest::currencyBoxNamed()
{
    makeWindow();
    auto* box = control<QComboBox>("cbocur");
    QCOMPARE(box->accessibleName(), QStringLiteral("Currency"));
    // The editable box is announced by its line edit, which a screen reader reaches first:
    // it is "Currency", and its value stays the value.
    QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(box->lineEdit());
    QVERIFY(edit);
    QCOMPARE(edit->text(QAccessible::Name), QStringLiteral("Currency"));
    QCOMPARE(edit->text(QAccessible::Value), QStringLiteral("$ USD"));
    QAccessibleInterface* status =
        QAccessible::queryAccessibleInterface(control<QLabel>("lblStatus"));
    QVERIFY(status && !status->text(QAccessible::Name).isEmpty());
}

void WindowGrowsTest::preferencesKey()
{
    makeWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QSignalSpy asked(m_window.get(), &frmHTTP::preferencesRequested);
    QTest::keyClick(control<QLineEdit>("txtDomainName"), Qt::Key_Comma, Qt::ControlModifier);
    QCOMPARE(asked.size(), 1);
}

void WindowGrowsTest::preferencesApplyAtTheNextSearch()
{
    QTemporaryDir config;
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // A copy without a storefront: Preferences gives it one, from the next search on.
    StorefrontSettings settings = builtInStorefront();
    settings.host = "storefront.vellinor.example";
    m_window = std::make_unique<frmHTTP>(*m_client, m_opener, settings, &m_dialogs);
    ProgramOptions options;
    options.noRegistry = true;
    WindowPreferences preferences(*m_window, *m_client, options);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    search(QStringLiteral("fastcars"));
    QCOMPARE(m_store.requests().size(), std::size_t(0));
    QVERIFY(status().startsWith(QStringLiteral("No storefront set: choose one in Preferences")));

    QTest::keyClick(control<QLineEdit>("txtDomainName"), Qt::Key_Comma, Qt::ControlModifier);
    PreferencesDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = m_window->findChild<PreferencesDialog*>()) != nullptr &&
                dialog->isVisible());
    dialog->findChild<QLineEdit*>(QStringLiteral("host"))->setText(m_store.hostAndPort());
    dialog->accept();
    QTRY_VERIFY(!dialog->isVisible());
    QVERIFY(QFile::exists(config.filePath(QStringLiteral("Vellinor/preferences.conf"))));

    search(QStringLiteral("fastcars"));
    qputenv("XDG_CONFIG_HOME", previous);
    QCOMPARE(m_store.requests().size(), std::size_t(2));
    QCOMPARE(status(), QStringLiteral("Prices asked in USD"));
}

QTEST_MAIN(WindowGrowsTest)
#include "tst_window_grows.moc"
