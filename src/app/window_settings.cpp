// The window's state between runs.
#include "app/window_settings.h"

#include "app/frmhttp.h"
#include "scrape/rules.h"
#include "settings/regular_file.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSize>

#include <memory>

namespace vellinor {

namespace {

const QString kStateCurrencyKey = QString::fromLatin1(kCurrencyKey);
const QString kAllResultsSizeKey = QStringLiteral("AllResults/Size");
const QString kRecentNamesKey = QStringLiteral("NameBox/Recent");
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
        // A size from a hand-edited file is taken only within reason.
        if (size.width() >= 200 && size.height() >= 120 && size.width() <= 20000 &&
            size.height() <= 20000)
            window.setAllResultsSize(size);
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
    QObject::connect(&window, &frmHTTP::allResultsResized, &window, [statePath](const QSize& size) {
        writeState(statePath, kAllResultsSizeKey, size);
    });
}

} // namespace vellinor
