// The programs in the pseudo-locale en_XA, whose every text is bracketed: a text a person
// reads without the brackets was left out of the catalogue. The window, its dialogs, its
// questions and the Watchlist window are walked offscreen; the command-line programs' help and
// messages are read from the programs; their machine output stays as it is in English. Texts that
// are not the program's (the user's input, the settings' links, data) are left out by rule.
#include "app/details_dialog.h"
#include "app/find_names_window.h"
#include "app/frmhttp.h"
#include "app/preferences_dialog.h"
#include "app/watchlist_window.h"
#include "net/https_client.h"
#include "platform/dialogs.h"
#include "platform/translations.h"
#include "platform/url_opener.h"
#include "registry/bootstrap.h"
#include "registry/local_registry.h"
#include "registry/registry_checker.h"
#include "registry/verdict.h"
#include "results/all_results_window.h"
#include "settings/promo_links.h"
#include "watch/registry_answers.h"
#include "watch/watcher.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace vellinor;

namespace {

// Every message and question the window asks, recorded; questions answered No, inputs
// cancelled.
class RecordingDialogs final : public Dialogs {
public:
    void message(const QString& title, const QString& text) override { said << title << text; }
    void question(const QString& title, const QString& text, Answer answered) override
    {
        said << title << text;
        answered(false);
    }
    void input(const QString& title, const QString& text, const QString&,
               TextAnswer answered) override
    {
        said << title << text;
        answered(std::nullopt);
    }
    void closeAll() override {}
    QStringList said;
};

class RefusingOpener final : public UrlOpener {
public:
    void open(const QString& address) override { fail(address, QStringLiteral("[no browser]")); }
};

// A text of ours: it has words, and they are bracketed. A web address (a link's, from the
// settings), a pattern's part in braces and a domain name are not words.
bool bracketed(const QString& text)
{
    const QUrl address(text, QUrl::StrictMode);
    if (address.isValid() && address.scheme().startsWith(QLatin1String("http")))
        return true;
    if (text.startsWith(QLatin1Char('{')) && text.endsWith(QLatin1Char('}')))
        return true;
    // A domain or an extension (".com") is a name.
    static const QRegularExpression domain(QStringLiteral("^[a-z0-9-]*(\\.[a-z0-9-]+)+$"));
    if (domain.match(text).hasMatch())
        return true;
    QString words = text;
    words.remove(QLatin1Char('&'));
    bool letters = false;
    for (const QChar c : words)
        letters = letters || c.isLetter();
    return !letters || (words.contains(QLatin1Char('[')) && words.contains(QLatin1Char(']')));
}

// A label of a fixed size cut its text short: what it shows begins the whole text, which is
// its tooltip.
bool cutShort(const QLabel& label)
{
    QString shown = label.text();
    if (!shown.endsWith(QChar(0x2026)) || label.toolTip().isEmpty())
        return false;
    shown.chop(1);
    shown.remove(QLatin1Char('&'));
    return label.toolTip().startsWith(shown);
}

// The texts a person sees on a widget and its visible children, with where they are.
// The line boxes' text is the person's input and stays out; their placeholders are ours.
QStringList unbracketedTexts(QWidget* root)
{
    QStringList found;
    const auto check = [&found](const QWidget* widget, const char* what, const QString& text) {
        if (!bracketed(text))
            found << QStringLiteral("%1 %2 of %3: %4")
                         .arg(QLatin1String(widget->metaObject()->className()), QLatin1String(what),
                              widget->objectName(), text);
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (!widget->isVisibleTo(root) && widget != root)
            continue;
        if (widget->isWindow())
            check(widget, "title", widget->windowTitle());
        check(widget, "tooltip", widget->toolTip());
        // Text a person can select is a value to copy (a record's fields), not ours.
        if (auto* label = qobject_cast<QLabel*>(widget);
            label && !(label->textInteractionFlags() & Qt::TextSelectableByMouse) &&
            !cutShort(*label))
            check(widget, "text", label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            check(widget, "text", button->text());
        if (auto* box = qobject_cast<QGroupBox*>(widget))
            check(widget, "title", box->title());
        if (auto* line = qobject_cast<QLineEdit*>(widget))
            check(widget, "placeholder", line->placeholderText());
        if (auto* tabs = qobject_cast<QTabWidget*>(widget))
            for (int i = 0; i < tabs->count(); ++i)
                check(widget, "tab", tabs->tabText(i));
        if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model())
            for (int column = 0; column < view->model()->columnCount(); ++column)
                check(widget, "heading",
                      view->model()->headerData(column, Qt::Horizontal).toString());
        for (QAction* action : widget->actions()) {
            check(widget, "action", action->text());
            check(widget, "action tooltip", action->toolTip());
        }
    }
    return found;
}

// Labels and buttons of a dialog show their whole text at the size they have.
QStringList clippedTexts(QWidget* dialog)
{
    QStringList found;
    for (QWidget* widget : dialog->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(dialog) ||
            !(qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget)))
            continue;
        // A button of an icon alone (a line box's clearing button) has no text to clip.
        if (const auto* button = qobject_cast<QAbstractButton*>(widget);
            button && button->text().isEmpty())
            continue;
        const QSize wanted = widget->sizeHint();
        const auto* label = qobject_cast<QLabel*>(widget);
        const bool fits = label && label->wordWrap()
                              ? widget->height() >= widget->heightForWidth(widget->width())
                              : widget->width() >= wanted.width();
        if (!fits)
            found << QStringLiteral("%1 %2: %3 wide, needs %4")
                         .arg(QLatin1String(widget->metaObject()->className()),
                              widget->objectName())
                         .arg(widget->width())
                         .arg(wanted.width());
    }
    return found;
}

QString program(const char* folder, const char* name)
{
    return QStringLiteral(VELLINOR_BUILD_TREE "/src/%1/%2")
        .arg(QLatin1String(folder), QLatin1String(name));
}

struct Run {
    QByteArray out;
    QByteArray err;
    int status = -1;
};

// The programs' own data and settings: an empty folder of the test's, kept for the run.
const QTemporaryDir& homeFolder()
{
    static const QTemporaryDir home;
    return home;
}

Run run(const QString& path, const QStringList& arguments, const QString& language)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* folder : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
        environment.insert(QLatin1String(folder), homeFolder().filePath(QLatin1String(folder)));
    environment.insert(QStringLiteral("LANGUAGE"), language);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The toolkit's own warnings about a missing runtime folder are not the programs' texts.
    static QTemporaryDir runtime;
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    process.setProcessEnvironment(environment);
    process.start(path, arguments);
    // The program's own end is the event waited for: no clock of ours decides.
    if (!process.waitForFinished(-1))
        return {};
    return {process.readAllStandardOutput(), process.readAllStandardError(), process.exitCode()};
}

QStringList unbracketedLines(const QByteArray& text)
{
    QStringList found;
    for (const QString& line : QString::fromUtf8(text).split(QLatin1Char('\n')))
        if (!bracketed(line) && !line.trimmed().startsWith(QLatin1Char('-')))
            found << line;
    return found;
}

} // namespace

class PseudoLocaleTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void windowAndItsQuestions();
    void fixedLabelsCutShort();
    void dialogs_data();
    void dialogs();
    void watchlistWindow();
    void commandLineTexts_data();
    void commandLineTexts();
    void machineOutputUnchanged_data();
    void machineOutputUnchanged();

private:
    std::unique_ptr<HttpsClient> m_client;
    RefusingOpener m_opener;
    RecordingDialogs m_dialogs;
    std::unique_ptr<frmHTTP> m_window;
};

void PseudoLocaleTest::initTestCase()
{
    QCOMPARE(qgetenv("LANGUAGE"), QByteArray("en_XA"));
    QCOMPARE(installTranslations(), QStringLiteral("en_XA"));
    m_client = std::make_unique<HttpsClient>();
    // The built-in placeholder counts as no storefront: a search asks nothing of anyone.
    m_window = std::make_unique<frmHTTP>(*m_client, m_opener, builtInStorefront(), &m_dialogs);
    // The links are the settings' own texts, not the program's.
    m_window->setPromoLinks({{QStringLiteral("[one]"), QStringLiteral("https://127.0.0.1/1")},
                             {QStringLiteral("[two]"), QStringLiteral("https://127.0.0.1/2")},
                             {QStringLiteral("[three]"), QStringLiteral("https://127.0.0.1/3")}});
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void PseudoLocaleTest::windowAndItsQuestions()
{
    QStringList found = unbracketedTexts(m_window.get());
    // A search without a storefront tells so on the status line.
    m_window->findChild<QLineEdit*>(QStringLiteral("txtDomainName"))
        ->setText(QStringLiteral("fastcars"));
    m_window->btnGoClick();
    QTRY_VERIFY(!m_window->searching());
    found << unbracketedTexts(m_window.get());
    // The proxy questions, and a link no browser takes.
    m_window->cmdProxyClick();
    m_opener.open(QStringLiteral("https://127.0.0.1/"));
    QVERIFY(!m_dialogs.said.isEmpty());
    for (const QString& text : m_dialogs.said)
        if (!bracketed(text))
            found << QStringLiteral("question: ") + text;
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

void PseudoLocaleTest::fixedLabelsCutShort()
{
    // The headings of the trees are longer than their labels in the pseudo-locale.
    const auto* heading = m_window->findChild<QLabel*>(QStringLiteral("Label2"));
    QVERIFY(heading);
    QVERIFY2(cutShort(*heading), qPrintable(heading->text()));
    QVERIFY(heading->toolTip().startsWith(QLatin1Char('[')));
    QVERIFY(heading->toolTip().endsWith(QLatin1Char(']')));
    // What shows fits the label, whether whole or cut short. The status line sizes itself to
    // its words as they change and is not one of the fixed labels.
    QStringList clipped;
    for (const QLabel* label : m_window->findChildren<QLabel*>()) {
        if (label->text().isEmpty() || label->wordWrap() || label->textFormat() == Qt::RichText ||
            label->objectName() == u"lblStatus")
            continue;
        QString shown = label->text();
        shown.remove(QLatin1Char('&'));
        if (label->fontMetrics().tightBoundingRect(shown).width() > label->width() + 1)
            clipped << label->objectName() + QStringLiteral(": ") + label->text();
    }
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
}

void PseudoLocaleTest::dialogs_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("find names") << QStringLiteral("find");
    QTest::newRow("all results") << QStringLiteral("all");
    QTest::newRow("preferences") << QStringLiteral("preferences");
    QTest::newRow("details") << QStringLiteral("details");
}

void PseudoLocaleTest::dialogs()
{
    QFETCH(QString, which);
    QTemporaryDir folder;
    std::unique_ptr<QWidget> own;
    QWidget* dialog = nullptr;
    if (which == u"find") {
        m_window->showFindNames();
        dialog = &m_window->findNames();
    } else if (which == u"all") {
        m_window->showAllResults();
        dialog = &m_window->allResults();
    } else if (which == u"preferences") {
        own = std::make_unique<PreferencesDialog>(
            folder.filePath(QStringLiteral("settings.conf")),
            folder.filePath(QStringLiteral("preferences.conf")));
        dialog = own.get();
    } else {
        registry::RegistryResult result;
        result.domain = QStringLiteral("example.com");
        own = std::make_unique<DetailsDialog>(result, m_window.get());
        dialog = own.get();
    }
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    const QStringList found = unbracketedTexts(dialog);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    const QStringList clipped = clippedTexts(dialog);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
    dialog->hide();
}

void PseudoLocaleTest::watchlistWindow()
{
    // A real registry on loopback, though nothing here asks it: the window needs a checker.
    registry::LocalRegistry server;
    QVERIFY(server.start());
    const auto table = registry::Bootstrap::parse(server.bootstrapFor({"test"}));
    QVERIFY(table);
    registry::RegistryChecker checker(*table, *m_client, registry::CheckerSettings{});
    QTemporaryDir data;
    watch::WatchStore store;
    QVERIFY(store.open(data.filePath(QStringLiteral("watch.sqlite")), nullptr));
    watch::RegistryAnswers answers(checker);
    watch::ManualClock clock{1'800'000'000'000};
    watch::Watcher watcher(store, answers, clock);
    QVERIFY(watcher.load());
    WatchlistWindow window(watcher);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QStringList found = unbracketedTexts(&window);
    QVERIFY(window.watch(QStringLiteral("alpha.test")));
    found << unbracketedTexts(&window);
    // A name the watchlist refuses is told in the window.
    QTest::keyClicks(window.nameEdit(), QStringLiteral("-"));
    QTest::keyClick(window.nameEdit(), Qt::Key_Return);
    found << unbracketedTexts(&window);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    // The window is measured as laid out for its last message.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QStringList clipped = clippedTexts(&window);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
}

void PseudoLocaleTest::commandLineTexts_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    const QString cli = program("cli", "vellinor-cli");
    QTest::newRow("window help") << program("app", "vellinor") << QStringList{"--help"} << 0;
    QTest::newRow("window usage error") << program("app", "vellinor") << QStringList{"--jobs"} << 2;
    QTest::newRow("cli help") << cli << QStringList{"--help"} << 0;
    QTest::newRow("cli no name") << cli << QStringList{} << 2;
    QTest::newRow("cli bad value") << cli << QStringList{"--jobs", "99", "x"} << 2;
    QTest::newRow("cli unknown option") << cli << QStringList{"--colour", "x"} << 2;
    const QString missing = homeFolder().filePath(QStringLiteral("missing.txt"));
    QTest::newRow("cli file missing")
        << cli << QStringList{"--registry-only", "--file", missing} << 2;
    QTest::newRow("cli file a folder")
        << cli << QStringList{"--registry-only", "--file", homeFolder().path()} << 2;
    QTest::newRow("cli pattern that does not parse")
        << cli << QStringList{"--generate", "{a-", "--count"} << 2;
    QTest::newRow("cli unknown part of a pattern")
        << cli << QStringList{"--generate", "get{prefx}", "--count"} << 2;
    QTest::newRow("cli more names than allowed")
        << cli << QStringList{"--generate", "{a-z}{3}", "--max-names", "5"} << 2;
    QTest::newRow("cli hack of no word") << cli << QStringList{"--hacks", "x y"} << 2;
    const QString watchProgram = program("watchprog", "vellinor-watch");
    QTest::newRow("watch help") << watchProgram << QStringList{"--help"} << 0;
    QTest::newRow("watch unknown command") << watchProgram << QStringList{"frob"} << 2;
    QTest::newRow("watch once without run") << watchProgram << QStringList{"list", "--once"} << 2;
    QTest::newRow("watch no name") << watchProgram << QStringList{"history"} << 2;
    QTest::newRow("watch name not watched")
        << watchProgram << QStringList{"remove", "alpha.test"} << 1;
    const QString zoneProgram = program("zoneprog", "vellinor-zone");
    QTest::newRow("zone help") << zoneProgram << QStringList{"--help"} << 0;
    QTest::newRow("zone no command") << zoneProgram << QStringList{} << 2;
    QTest::newRow("zone bad date")
        << zoneProgram << QStringList{"import", "--date", "x", "a.zone"} << 2;
    QTest::newRow("zone option of another command")
        << zoneProgram << QStringList{"list", "--watch"} << 2;
    QTest::newRow("zone not held") << zoneProgram << QStringList{"drops", "test"} << 1;
    QTest::newRow("zone file missing")
        << zoneProgram << QStringList{"import", homeFolder().filePath(QStringLiteral("none.gz"))}
        << 1;
    QTest::newRow("zone file a folder")
        << zoneProgram << QStringList{"import", homeFolder().path()} << 1;
}

void PseudoLocaleTest::commandLineTexts()
{
    QFETCH(QString, path);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    const Run pseudo = run(path, arguments, QStringLiteral("en_XA"));
    QCOMPARE(pseudo.status, status);
    const QByteArray text = status == 0 ? pseudo.out : pseudo.err;
    QVERIFY(!text.isEmpty());
    const QStringList found = unbracketedLines(text);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

void PseudoLocaleTest::machineOutputUnchanged_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("count") << QStringList{"--generate", "ab{a-c}", "--count"};
    QTest::newRow("count of hacks as json")
        << QStringList{"--hacks", "delicious", "--count", "--format", "json"};
}

void PseudoLocaleTest::machineOutputUnchanged()
{
    QFETCH(QStringList, arguments);
    const QString cli = program("cli", "vellinor-cli");
    const Run english = run(cli, arguments, QStringLiteral("en"));
    const Run pseudo = run(cli, arguments, QStringLiteral("en_XA"));
    QCOMPARE(english.status, 0);
    QVERIFY(!english.out.isEmpty());
    QCOMPARE(pseudo.status, english.status);
    QCOMPARE(pseudo.out, english.out);
}

QTEST_MAIN(PseudoLocaleTest)
#include "tst_pseudo_locale.moc"
