// The person's language: the catalogue of our texts (and the toolkit's own, where Qt has
// one) chosen from the environment the way gettext chooses, loaded from the installed
// data folder or, for a program run from its build tree, from the build's translations.
#pragma once

#include <QString>
#include <QStringList>

#include <string>

namespace vellinor {

// The catalogue names to try, best first, from LANGUAGE, LC_ALL, LC_MESSAGES and LANG
// (the first of them set): "de_AT.UTF-8@euro" gives de_AT, then de. Empty for the
// C and POSIX locales and when none is set.
QStringList languagesFromEnvironment();

// The folders where the programs look for their catalogues, in that order.
QStringList translationFolders();

// Installs the catalogues for the person's language on the application; call once, after
// the application object exists and before any text is made. Returns the language loaded,
// empty when the texts stay in English.
QString installTranslations();

// The line under a usage error of a command-line program, in the person's language.
std::string tryHelp(const char* program);

} // namespace vellinor
