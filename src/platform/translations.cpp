#include "platform/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <algorithm>
#include <iterator>

namespace vellinor {

namespace {

// gettext's order: the first of them that is set decides.
const char* const kLanguageVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// "de_AT.UTF-8@euro" -> "de_AT"; empty for C and POSIX, which mean the source texts.
QString catalogueName(QString name)
{
    name = name.trimmed();
    if (const qsizetype at = name.indexOf(u'@'); at >= 0)
        name.truncate(at);
    if (const qsizetype dot = name.indexOf(u'.'); dot >= 0)
        name.truncate(dot);
    if (name == u"C" || name == u"POSIX")
        return {};
    return name.replace(u'-', u'_');
}

bool loadFrom(QTranslator& translator, const QString& base, const QStringList& languages,
              const QStringList& folders, QString* loaded)
{
    for (const QString& language : languages)
        for (const QString& folder : folders)
            if (translator.load(base + u'_' + language, folder)) {
                *loaded = language;
                return true;
            }
    return false;
}

// The toolkit's texts on the standard buttons of our dialogs: in our catalogue too, so that
// a language Qt has no catalogue for (the pseudo-locale among them) has its own.
[[maybe_unused]] const char* const kStandardButtons[] = {
    QT_TRANSLATE_NOOP("QPlatformTheme", "OK"),
    QT_TRANSLATE_NOOP("QPlatformTheme", "Cancel"),
    QT_TRANSLATE_NOOP("QPlatformTheme", "Close"),
    QT_TRANSLATE_NOOP("QPlatformTheme", "Save"),
    QT_TRANSLATE_NOOP("QPlatformTheme", "Open"),
    QT_TRANSLATE_NOOP("QPlatformTheme", "&Yes"),
    QT_TRANSLATE_NOOP("QPlatformTheme", "&No"),
    QT_TRANSLATE_NOOP("QPlatformTheme", "Apply"),
    QT_TRANSLATE_NOOP("QPlatformTheme", "Discard"),
    QT_TRANSLATE_NOOP("QPlatformTheme", "Help"),
    QT_TRANSLATE_NOOP("QPlatformTheme", "Reset"),
    QT_TRANSLATE_NOOP("QPlatformTheme", "Restore Defaults"),
};

// The toolkit's words in the window's --help-all: its parser's and its own options' (all
// but the QML debugger's, which Qt 6.4 does not translate).
[[maybe_unused]] const char* const kToolkitHelp[] = {
    QT_TRANSLATE_NOOP("QCommandLineParser", "Usage: %1"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "[options]"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Options:"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Arguments:"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays help on commandline options."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays help including Qt specific options."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays version information."),
    QT_TRANSLATE_NOOP("QGuiApplication", "QPA plugin. See QGuiApplication documentation for "
                                         "available options for each plugin."),
    QT_TRANSLATE_NOOP("QGuiApplication", "Path to the platform plugins."),
    QT_TRANSLATE_NOOP("QGuiApplication", "Platform theme."),
    QT_TRANSLATE_NOOP("QGuiApplication",
                      "Additional plugins to load, can be specified multiple times."),
    QT_TRANSLATE_NOOP("QGuiApplication", "Window geometry for the main window, using the "
                                         "X11-syntax, like 100x100+50+50."),
    QT_TRANSLATE_NOOP("QGuiApplication", "Default window icon."),
    QT_TRANSLATE_NOOP("QGuiApplication", "Title of the first window."),
    QT_TRANSLATE_NOOP("QGuiApplication", "Sets the application's layout direction to "
                                         "Qt::RightToLeft (debugging helper)."),
    QT_TRANSLATE_NOOP("QGuiApplication", "Restores the application from an earlier session."),
};

} // namespace

std::string tryHelp(const char* program)
{
    return QCoreApplication::translate("main", "Try '%1 --help' for more information.")
        .arg(QLatin1String(program))
        .toStdString();
}

QStringList languagesFromEnvironment()
{
    QString first;
    for (const char* variable : kLanguageVariables) {
        first = qEnvironmentVariable(variable);
        if (!first.isEmpty())
            break;
    }
    QStringList names;
    // LANGUAGE is a list, "fr_CA:fr:en"; the others hold one locale.
    for (const QString& part : first.split(u':', Qt::SkipEmptyParts)) {
        const QString name = catalogueName(part);
        if (name.isEmpty())
            continue;
        if (!names.contains(name))
            names.append(name);
        const QString language = name.section(u'_', 0, 0);
        if (!names.contains(language))
            names.append(language);
    }
    return names;
}

QStringList translationFolders()
{
    QStringList folders;
    const QString programFolder = QCoreApplication::applicationDirPath();
    // A program of the build tree uses the build's catalogues, an installed one the
    // catalogues installed beside it (found from its own folder, so that a relocated
    // install works), then those of the prefix it was built for.
    const QString buildFolder = QStringLiteral(VELLINOR_BUILD_DIR);
    if (!programFolder.isEmpty() &&
        (programFolder == buildFolder || programFolder.startsWith(buildFolder + u'/')))
        folders.append(buildFolder + QStringLiteral("/translations"));
    if (!programFolder.isEmpty())
        folders.append(QDir::cleanPath(programFolder + QStringLiteral("/../") +
                                       QStringLiteral(VELLINOR_DATA_SUBDIR) +
                                       QStringLiteral("/translations")));
    const QString installed = QStringLiteral(VELLINOR_DATA_DIR "/translations");
    if (!folders.contains(installed))
        folders.append(installed);
    return folders;
}

QString installTranslations()
{
    QStringList languages = languagesFromEnvironment();
    auto* app = QCoreApplication::instance();
    if (!app)
        return {};
    auto* ours = new QTranslator(app);
    QString loaded;
    const bool chosen =
        std::any_of(std::begin(kLanguageVariables), std::end(kLanguageVariables),
                    [](const char* name) { return !qEnvironmentVariableIsEmpty(name); });
    if (chosen) {
        loadFrom(*ours, QStringLiteral("vellinor"), languages, translationFolders(), &loaded);
    } else {
        for (const QString& folder : translationFolders())
            if (ours->load(QLocale(), QStringLiteral("vellinor"), QStringLiteral("_"), folder)) {
                loaded = ours->language();
                languages = QStringList{loaded};
                break;
            }
    }
    // The toolkit's own texts (its dialogs' buttons, the text boxes' menus), where Debian
    // ships them for the language; ours come after, and so win where both have a text.
    auto* toolkit = new QTranslator(app);
    QString toolkitLanguage;
    if (loadFrom(*toolkit, QStringLiteral("qtbase"), languages,
                 {QLibraryInfo::path(QLibraryInfo::TranslationsPath)}, &toolkitLanguage))
        QCoreApplication::installTranslator(toolkit);
    else
        delete toolkit;
    if (loaded.isEmpty()) {
        delete ours;
        return {};
    }
    QCoreApplication::installTranslator(ours);
    return loaded;
}

} // namespace vellinor
