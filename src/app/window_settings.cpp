// The window's state between runs.
#include "app/window_settings.h"

#include "app/frmhttp.h"
#include "scrape/rules.h"
#include "settings/regular_file.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QSize>

#include <memory>

namespace vellinor {

namespace {

const QString kStateCurrencyKey = QString::fromLatin1(kCurrencyKey);
const QString kAllResultsSizeKey = QStringLiteral("AllResults/Size");
const QString kRecentNamesKey = QStringLiteral("NameBox/Recent");
const QString kWindowSizeKey = QStringLiteral("Window/Size");
const QString kWindowMaximizedKey = QStringLiteral("Window/Maximized");
// A name longer than this is not worth offering again, and would only grow the file.
constexpr qsizetype kLongestKeptName = 253;

// The state file, or none when its path names something other than a regular file.
std::unique_ptr<QSettings> openState(const QString& path)
{
    if (path.isEmpty() || (QFileInfo::exists(path) && isOtherThanRegularFile(path)))
        return nullptr;
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

void writeState(const QString& path, const QString& key, const QVariant& value)
{
    if (auto state = openState(path)) {
        if (state->value(key) == value)
            return;
        state->setValue(key, value);
        state->sync();
    }
}

// A size from a hand-edited file is taken only within reason.
bool reasonableSize(const QSize& size, const QSize& least)
{
    return size.width() >= least.width() && size.height() >= least.height() &&
           size.width() <= 20000 && size.height() <= 20000;
}

// Keeps the main window's size when it closes: the size it has when not maximised, and
// whether it was.
class SizeKeeper : public QObject {
public:
    SizeKeeper(QWidget& window, QString statePath)
        : QObject(&window)
        , m_statePath(std::move(statePath))
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            const auto* window = static_cast<QWidget*>(watched);
            const bool maximized = window->isMaximized();
            const QSize normal = maximized && window->normalGeometry().isValid()
                                     ? window->normalGeometry().size()
                                     : window->size();
            writeState(m_statePath, kWindowSizeKey, normal);
            writeState(m_statePath, kWindowMaximizedKey, maximized);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QString m_statePath;
};

void restoreWindowSize(frmHTTP& window, const QSettings& state)
{
    const QSize size = state.value(kWindowSizeKey).toSize();
    if (reasonableSize(size, frmHTTP::defaultSize()) && size != window.size()) {
        window.resize(size);
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            window.move(
                frmHTTP::placeInside(screen->availableGeometry(), window.frameGeometry().size()));
    }
    if (state.value(kWindowMaximizedKey).toBool())
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

} // namespace

QString stateFilePath()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/Vellinor/state.conf");
}

QStringList withRecentName(QStringList names, const QString& name)
{
    if (name.isEmpty() || name.size() > kLongestKeptName)
        return names;
    names.removeAll(name);
    names.prepend(name);
    while (names.size() > kRecentNames)
        names.removeLast();
    return names;
}

void keepCurrencyBetweenRuns(frmHTTP& window, const QString& statePath, QStringList& problems,
                             const QString& settingsPath)
{
    auto* box = window.findChild<QComboBox*>(QStringLiteral("cbocur"));
    if (!box)
        return;
    std::optional<std::string> code;
    const auto state = openState(statePath);
    if (state && state->contains(kStateCurrencyKey)) {
        const QString kept = state->value(kStateCurrencyKey).toString();
        if (isCurrencyCode(kept.toStdString()))
            code = kept.toStdString();
    } else if (!settingsPath.isEmpty()) {
        // Taken over from the settings file once; from now on the state file keeps it.
        code = readRememberedCurrency(settingsPath, problems);
        if (code)
            writeState(statePath, kStateCurrencyKey, QString::fromStdString(*code));
    }
    if (code) {
        for (std::string_view item : kCurrencyItems) {
            if (currencyCodeFor(item) == *code) {
                window.setCurrencyText(
                    QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size())));
                break;
            }
        }
    }
    // Typed or picked, the code the currency rule gives for the box's text.
    auto kept = std::make_shared<std::string>(currencyCodeFor(box->currentText().toStdString()));
    QObject::connect(box, &QComboBox::currentTextChanged, &window,
                     [statePath, kept](const QString& text) {
                         std::string code(currencyCodeFor(text.toStdString()));
                         if (code == *kept)
                             return;
                         *kept = code;
                         writeState(statePath, kStateCurrencyKey, QString::fromStdString(code));
                     });
}

void keepWindowState(frmHTTP& window, const QString& statePath)
{
    QStringList names;
    if (const auto state = openState(statePath)) {
        const QSize size = state->value(kAllResultsSizeKey).toSize();
        if (reasonableSize(size, QSize(200, 120)))
            window.setAllResultsSize(size);
        restoreWindowSize(window, *state);
        for (const QString& name : state->value(kRecentNamesKey).toStringList())
            if (names.size() < kRecentNames && !name.isEmpty() && name.size() <= kLongestKeptName &&
                !names.contains(name))
                names.append(name);
    }
    window.setRecentNames(names);
    auto recent = std::make_shared<QStringList>(names);
    QObject::connect(&window, &frmHTTP::searchStarted, &window,
                     [&window, statePath, recent](const QString& name) {
                         *recent = withRecentName(*recent, name);
                         window.setRecentNames(*recent);
                         writeState(statePath, kRecentNamesKey, *recent);
                     });
    new SizeKeeper(window, statePath);
    QObject::connect(&window, &frmHTTP::allResultsResized, &window, [statePath](const QSize& size) {
        writeState(statePath, kAllResultsSizeKey, size);
    });
}

} // namespace vellinor
