// The window on a desktop: readable on light and dark palettes, whole captions in
// tooltips, visible keyboard focus, Enter on the buttons, one page per double-click and
// the currency kept between runs.
#include "app/frmhttp.h"
#include "app/window_settings.h"
#include "net/https_client.h"
#include "platform/url_opener.h"
#include "results/focus_ring.h"
#include "results/theme.h"
#include "storefront/local_storefront.h"
#include "support/tree_of_captions.h"
#include "support/tree_rows.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <csignal>
#include <memory>

using namespace vellinor;
using namespace vellinor::testing;

namespace {

class RecordingOpener final : public UrlOpener {
public:
    void open(const QString& address) override { opened.append(address); }
    QStringList opened;
};

class RecordingDialogs final : public Dialogs {
public:
    void message(const QString&, const QString& text) override { asked.append(text); }
    void question(const QString&, const QString& text, Answer answered) override
    {
        asked.append(text);
        answered(false);
    }
    void input(const QString&, const QString& prompt, const QString&, TextAnswer answered) override
    {
        asked.append(prompt);
        answered(std::nullopt);
    }
    void closeAll() override {}
    QStringList asked;
};

// A dark palette as desktops set one for the Fusion style.
QPalette darkPalette()
{
    QPalette p;
    const QColor window(45, 45, 48);
    const QColor base(30, 30, 30);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, QColor(230, 230, 230));
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, QColor(230, 230, 230));
    p.setColor(QPalette::Button, QColor(60, 60, 64));
    p.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    p.setColor(QPalette::Mid, QColor(80, 80, 84));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(42, 130, 218));
    return p;
}

// The middle of a heading bar, where its text lies.
QColor barColour(const QLabel* image)
{
    const QImage bar = image->pixmap().toImage();
    return bar.pixelColor(bar.width() / 2, bar.height() / 2);
}

} // namespace

class DesktopTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readableOnEachPalette_data();
    void readableOnEachPalette();
    void paletteChangeAtRunTime();
    void treeItemsShowWholeCaptions();
    void focusShows();
    void enterRunsTheButtons();
    void doubleClickOpensOnce();
    void currencyKeptBetweenRuns();
    void promoLinksFromTheSettings();
    void textOptionsNeedNoWindow_data();
    void textOptionsNeedNoWindow();
    void programRefusesBadOptions_data();
    void programRefusesBadOptions();
    void programSearchesWithLibcurlLoadedOnDemand();
    void stopSignalClosesTheWindow_data();
    void stopSignalClosesTheWindow();

private:
    frmHTTP& makeWindow();
    template <typename T> T* control(const char* name)
    {
        T* widget = m_window->findChild<T*>(QLatin1String(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    void checkReadable(const QPalette& palette);

    QPalette m_lightPalette;
    std::unique_ptr<HttpsClient> m_client;
    RecordingOpener m_opener;
    RecordingDialogs m_dialogs;
    std::unique_ptr<frmHTTP> m_window;
};

void DesktopTest::initTestCase()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    m_lightPalette = QApplication::style()->standardPalette();
}

void DesktopTest::init()
{
    QApplication::setPalette(m_lightPalette);
    m_opener.opened.clear();
    m_dialogs.asked.clear();
    m_client = std::make_unique<HttpsClient>();
}

void DesktopTest::cleanup()
{
    m_window.reset();
    m_client.reset();
}

frmHTTP& DesktopTest::makeWindow()
{
    m_window = std::make_unique<frmHTTP>(*m_client, m_opener, builtInStorefront(), &m_dialogs);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        qWarning("the window was not exposed");
    return *m_window;
}

void DesktopTest::checkReadable(const QPalette& palette)
{
    const QColor window = palette.color(QPalette::Window);
    const QColor base = palette.color(QPalette::Base);
    const struct {
        const char* label;
        const char* image;
    } headings[] = {
        {"Label1", "Image1"}, {"Label2", "Image3"}, {"Label3", "Image2"}, {"Label6", "Image4"}};
    for (const auto& [label, image] : headings) {
        const QColor text = control<QLabel>(label)->palette().color(QPalette::WindowText);
        const QColor bar = barColour(control<QLabel>(image));
        QVERIFY2(contrastRatio(text, bar) >= kTextContrast,
                 qPrintable(QStringLiteral("%1: %2 on %3").arg(label, text.name(), bar.name())));
    }
    for (const char* name : {"Label9", "Label10", "Label11"}) {
        const QColor link = control<QLabel>(name)->palette().color(QPalette::WindowText);
        QVERIFY2(contrastRatio(link, window) >= kTextContrast,
                 qPrintable(QStringLiteral("%1: %2 on %3").arg(name, link.name(), window.name())));
    }
    // The arrows stand out from the trees' ground, and no ground of their own shows as a
    // square on it.
    const TreeImageList& images = m_window->treeImages();
    QCOMPARE(images.count(), 4);
    for (int position = 1; position <= 4; ++position) {
        const QImage picture = images.picture(position).toImage();
        const QColor ground = picture.pixelColor(1, 1);
        const QColor arrow = picture.pixelColor(10, 7);
        QVERIFY(ground.alpha() == 0 || contrastRatio(ground, base) <= 1.2);
        if (position <= 2)
            QVERIFY2(contrastRatio(arrow, base) >= kPictureContrast, qPrintable(arrow.name()));
        else
            QVERIFY(arrow != picture.pixelColor(8, 2) || arrow.alpha() == 255);
    }
}

void DesktopTest::readableOnEachPalette_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light palette: the written colours") << false;
    QTest::newRow("dark palette: the palette's colours where the written ones vanish") << true;
}

void DesktopTest::readableOnEachPalette()
{
    QFETCH(bool, dark);
    const QPalette palette = dark ? darkPalette() : m_lightPalette;
    QApplication::setPalette(palette);
    makeWindow();
    checkReadable(palette);

    const QColor link = control<QLabel>("Label9")->palette().color(QPalette::WindowText);
    const QImage arrow = m_window->treeImages().picture(1).toImage();
    if (dark) {
        QVERIFY(link != QColor(0, 0, 64));
        QCOMPARE(arrow.pixelColor(1, 1).alpha(), 0);
    } else {
        QCOMPARE(link, QColor(0, 0, 64));
        QCOMPARE(arrow.pixel(1, 1), qRgb(255, 255, 255));
        QCOMPARE(arrow.pixel(10, 7), qRgb(129, 129, 129));
        QCOMPARE(control<QLabel>("Image1")->pixmap().toImage(), drawHeadingPicture());
    }
}

void DesktopTest::paletteChangeAtRunTime()
{
    makeWindow();
    ResultTreeView* tree = control<ResultTreeView>("TreeViewInt");
    fillRows(*tree, m_window->treeImages(), QStringLiteral("International Domains"),
             testing::rowsOfCaptions({QStringLiteral("fastcars.de - $7.99")}));
    ExpandTreeNode(*tree);

    QApplication::setPalette(darkPalette());
    QCoreApplication::processEvents();
    checkReadable(darkPalette());
    // Nodes already in a tree take the new pictures too.
    const QImage shown = rootNode(tree)->child(0)->icon(0).pixmap(QSize(16, 16), 1.0).toImage();
    QCOMPARE(shown.pixelColor(1, 1).alpha(), 0);

    QApplication::setPalette(m_lightPalette);
    QCoreApplication::processEvents();
    checkReadable(m_lightPalette);
    QCOMPARE(control<QLabel>("Label9")->palette().color(QPalette::WindowText), QColor(0, 0, 64));
    QCOMPARE(m_window->treeImages().picture(3).toImage().pixel(1, 1), qRgb(255, 255, 255));
}

void DesktopTest::treeItemsShowWholeCaptions()
{
    makeWindow();
    ResultTreeView* tree = control<ResultTreeView>("TreeCommon");
    const QString longName =
        QStringLiteral("averyveryverylongdomainnamethatdoesnotfit.com- Already taken backorder ?: "
                       "$19.99");
    fillRows(*tree, m_window->treeImages(), QStringLiteral("Common Domains"),
             testing::rowsOfCaptions({QStringLiteral("fastcars.com - $9.99"), longName}));
    ExpandTreeNode(*tree);
    TreeNode root = rootNode(tree);
    QCOMPARE(root->toolTip(0), QStringLiteral("Common Domains"));
    QCOMPARE(root->child(0)->toolTip(0), QStringLiteral("fastcars.com - $9.99"));
    QCOMPARE(root->child(1)->toolTip(0), longName);
    QVERIFY(tree->visualRect(root->child(1)).right() > tree->viewport()->width());
}

void DesktopTest::focusShows()
{
    makeWindow();
    for (const char* name : {"Label9", "Label10", "Label11", "TreeCommon", "TreeViewInt",
                             "TreeViewPrem", "TreeSmartSearch"}) {
        QWidget* widget = control<QWidget>(name);
        auto* ring = widget->findChild<FocusRing*>();
        QVERIFY2(ring, name);
        QVERIFY(!ring->isVisible());
        widget->setFocus(Qt::TabFocusReason);
        QVERIFY(widget->hasFocus());
        QVERIFY2(ring->isVisible(), name);
        QCOMPARE(ring->geometry(), widget->rect());
        // The ring is drawn: some of its edge is the highlight colour.
        const QImage shot = widget->grab().toImage();
        const QColor edge = shot.pixelColor(shot.width() / 2, 0);
        QVERIFY2(contrastRatio(edge, widget->palette().color(QPalette::Window)) >= kPictureContrast,
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name), edge.name())));
        control<QWidget>("txtDomainName")->setFocus(Qt::TabFocusReason);
        QVERIFY2(!ring->isVisible(), name);
    }
    // Clicks go through the ring to the link.
    auto* link = control<QLabel>("Label10");
    link->setFocus();
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    QCOMPARE(m_opener.opened.size(), 1);
}

void DesktopTest::enterRunsTheButtons()
{
    makeWindow();
    auto* proxy = control<QPushButton>("cmdProxy");
    proxy->setFocus();
    QTest::keyClick(proxy, Qt::Key_Return);
    QCOMPARE(m_dialogs.asked, QStringList{QStringLiteral("Use a proxy server?")});
    QTest::keyClick(proxy, Qt::Key_Enter);
    QTest::keyClick(proxy, Qt::Key_Space);
    QCOMPARE(m_dialogs.asked.size(), 3);

    // Search the same way: a short name gives its message.
    control<QLineEdit>("txtDomainName")->setText(QStringLiteral("ab"));
    auto* search = control<QPushButton>("btnGo");
    search->setFocus();
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(m_dialogs.asked.size(), 4);
    QCOMPARE(m_dialogs.asked.last(), QStringLiteral("Domain name has to be at least 3 characters"));
}

void DesktopTest::doubleClickOpensOnce()
{
    makeWindow();
    ResultTreeView* tree = control<ResultTreeView>("TreeViewPrem");
    fillRows(*tree, m_window->treeImages(), QStringLiteral("Premium Domains"),
             testing::rowsOfCaptions({QStringLiteral("fastcars.org - $13.99")}));
    ExpandTreeNode(*tree);
    // Through the window system, which sends press, release, press, double-click,
    // release as a desktop does.
    QWindow* window = m_window->windowHandle();
    const QPoint on = tree->viewport()->mapTo(m_window.get(),
                                              tree->visualRect(rootNode(tree)->child(0)).center());
    QTest::mouseDClick(window, Qt::LeftButton, {}, on);
    QCOMPARE(m_opener.opened.size(), 1);
    // Two clicks apart are two clicks.
    QTest::mouseClick(window, Qt::LeftButton, {}, on, 1000);
    QCOMPARE(m_opener.opened.size(), 2);
    QTest::mouseDClick(window, Qt::LeftButton, {}, on, 1000);
    QCOMPARE(m_opener.opened.size(), 3);
}

void DesktopTest::currencyKeptBetweenRuns()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Vellinor/Vellinor.conf"));
    QStringList problems;
    {
        makeWindow();
        keepCurrencyBetweenRuns(*m_window, path, problems);
        QCOMPARE(m_window->currencyCode(), std::string("USD"));
        control<QComboBox>("cbocur")->setCurrentIndex(3); // picked from the list
        m_window.reset();
    }
    makeWindow();
    keepCurrencyBetweenRuns(*m_window, path, problems);
    QCOMPARE(control<QComboBox>("cbocur")->currentText(), QString(QChar(0x20AC)) + " Euro");
    QCOMPARE(m_window->currencyCode(), std::string("EUR"));
    QCOMPARE(m_window->fetch().currencyCode(), std::string("EUR"));
    QVERIFY(problems.isEmpty());
}

void DesktopTest::promoLinksFromTheSettings()
{
    makeWindow();
    m_window->setPromoLinks(parsePromoLinks(
        "Shop|https://shop.example/;Help|https://shop.example/help;Mail|https://shop.example/m"));
    const char* names[] = {"Label9", "Label10", "Label11"};
    const QStringList captions{"Shop", "Help", "Mail"};
    for (int i = 0; i < 3; ++i) {
        auto* label = control<QLabel>(names[i]);
        QCOMPARE(label->text(), captions[i]);
        QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
    }
    QCOMPARE(m_opener.opened, (QStringList{"https://shop.example/", "https://shop.example/help",
                                           "https://shop.example/m"}));
}

void DesktopTest::textOptionsNeedNoWindow_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("output");
    QTest::newRow("help") << QStringLiteral("--help") << QStringLiteral("--storefront");
    QTest::newRow("help with the toolkit's options")
        << QStringLiteral("--help-all") << QStringLiteral("--platform");
    QTest::newRow("version") << QStringLiteral("--version") << QStringLiteral("vellinor ");
}

void DesktopTest::textOptionsNeedNoWindow()
{
    QFETCH(QString, option);
    QFETCH(QString, output);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VELLINOR_WINDOW_PROGRAM), {option});
    const bool ended = program.waitForFinished(120000);
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    QVERIFY2(ended, "the program did not end");
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(program.readAllStandardOutput().contains(output.toUtf8()));
}

// The window program loads libcurl only once it has painted: the first search still
// reaches the storefront and reads its answer.
void DesktopTest::programSearchesWithLibcurlLoadedOnDemand()
{
    storefront::LocalStorefront store;
    QVERIFY(store.start());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString caFile = dir.filePath(QStringLiteral("ca.pem"));
    QVERIFY(store.writeAuthorityFile(caFile));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("VELLINOR_SEARCH_AND_QUIT"), QStringLiteral("fastcars"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    // The person's own watchlist stays out of it.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VELLINOR_WINDOW_PROGRAM),
                  {QStringLiteral("--storefront"), store.hostAndPort(), QStringLiteral("--ca-file"),
                   caFile, QStringLiteral("--no-registry")});
    const bool ended = program.waitForFinished(120000);
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    QVERIFY2(ended, "the program did not end");
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(program.readAllStandardOutput().contains("searched"));
    // Both questions were asked over TLS, so libcurl was loaded and used.
    QCOMPARE(int(store.requests().size()), 2);
}

// Whether the process has its own handler for the signal yet: before it has, the signal
// would end it the default way and prove nothing about the program.
bool catches(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

void DesktopTest::stopSignalClosesTheWindow_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("startedIgnoringIt");
    QTest::newRow("Ctrl-C in the terminal") << SIGINT << false;
    QTest::newRow("Ctrl-C, started in the background of a script") << SIGINT << true;
    QTest::newRow("SIGTERM") << SIGTERM << false;
}

// Ctrl-C or SIGTERM closes the window as the person would: status 0, and the window's
// size kept for the next start as a close keeps it.
void DesktopTest::stopSignalClosesTheWindow()
{
    QFETCH(int, signal);
    QFETCH(bool, startedIgnoringIt);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
    program.setProcessEnvironment(environment);
    if (startedIgnoringIt)
        // As a shell without job control starts a program with & (the handler is reset
        // to the default across exec, an ignored signal stays ignored).
        program.setChildProcessModifier([signal] { std::signal(signal, SIG_IGN); });
    // Nothing is asked of the storefront: no name is searched.
    program.start(QStringLiteral(VELLINOR_WINDOW_PROGRAM),
                  {QStringLiteral("--storefront"), QStringLiteral("127.0.0.1:9"),
                   QStringLiteral("--no-registry")});
    QVERIFY(program.waitForStarted(60000));
    QVERIFY(QTest::qWaitFor([&] { return catches(program.processId(), signal); }, 60000));
    ::kill(pid_t(program.processId()), signal);
    const bool ended = program.waitForFinished(60000);
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    QVERIFY2(ended, "the signal did not end the program");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QSettings state(dir.filePath(QStringLiteral("state/Vellinor/state.conf")),
                          QSettings::IniFormat);
    QVERIFY2(state.value(QStringLiteral("Window/Size")).toSize().isValid(),
             program.readAllStandardError().constData());
}

// Refused before any window opens: exit status 2 and the reason on standard error.
void DesktopTest::programRefusesBadOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing CA file")
        << QStringList{"--ca-file", "no-such-file.pem"}
        << QStringLiteral("No certificate authority could be read from \"no-such-file.pem\": "
                          "No such file or directory.");
    QTest::newRow("CA file named with a terminal escape")
        << QStringList{"--ca-file", "no\x1B]0;T\x07.pem"}
        << QStringLiteral("could be read from \"no\\x1B]0;T\\x07.pem\"");
    QTest::newRow("unknown option")
        << QStringList{"--proxy", "x"} << QStringLiteral("Unknown option --proxy.");
}

void DesktopTest::programRefusesBadOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VELLINOR_WINDOW_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(120000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 2);
    QVERIFY2(program.readAllStandardError().contains(message.toUtf8()), qPrintable(message));
}

QTEST_MAIN(DesktopTest)
#include "tst_desktop.moc"
