// Whether a typed name can be searched: long enough, and made only of what a domain name
// can hold. The window and the command line ask the same question.
#pragma once

#include "scrape/visible_text.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <string>
#include <string_view>

namespace vellinor {

// The name rules' words, English as the rules give them; %1 is the part of the name they
// quote. Programs that show them to a person translate them with shownNameProblem.
inline constexpr const char* kNoBlanks =
    QT_TRANSLATE_NOOP("NameRules", "A domain name has no blanks or control characters in it.");
inline constexpr const char* kSignHasNoPlace =
    QT_TRANSLATE_NOOP("NameRules", "\"%1\" has no place in a domain name, which holds only "
                                   "letters, digits, hyphens and dots.");
inline constexpr const char* kNeedsOneCharacter =
    QT_TRANSLATE_NOOP("NameRules", "A domain name needs at least one character.");
inline constexpr const char* kNotALabel =
    QT_TRANSLATE_NOOP("NameRules", "\"%1\" cannot be a label of a domain name, which holds 1 "
                                   "to 63 characters between its dots.");
inline constexpr const char* kTooLong =
    QT_TRANSLATE_NOOP("NameRules", "A domain name holds at most 253 characters.");
inline constexpr const char* kNotValidDomain =
    QT_TRANSLATE_NOOP("NameRules", "\"%1\" is not a valid domain name");
inline constexpr const char* kNoExtension = QT_TRANSLATE_NOOP(
    "NameRules", "\"%1\" has no extension; watch a whole domain name, such as %1.com");
inline constexpr const char* kWatchedAlready =
    QT_TRANSLATE_NOOP("NameRules", "%1 is watched already");

// A message of the name rules (above, or the rule of three characters) in the person's
// language, with the part it quotes put back; any other text as it is.
QString shownNameProblem(const QString& problem);

// Why the trimmed name (UTF-8) cannot be searched, in words for the person (control
// characters made visible); nothing when it can. Letters of any script, digits, hyphens and dots
// pass; blanks, control characters and every other sign are refused, as is a name under three
// characters.
std::optional<std::string> nameProblem(std::string_view trimmedName);
// The same for a name only the registries are asked about (--registry-only, the bulk
// finder without the storefront, the watchlist): any name a registry could hold, each label
// of 1 to 63 characters (in its ACE form), so "x", "t.co" and "xy.io" pass.
std::optional<std::string> registryNameProblem(std::string_view trimmedName);

// Why a name that the generator made (a pattern's name or a domain hack) cannot be
// searched; nothing when it can. Made names follow the rules of typed names, taken as
// they stand (a blank at either end is not trimmed away): this is the one place that says so.
// forRegistry: the names are only asked of the registries (labels of 1 to 63 characters).
std::optional<std::string> madeNameProblem(std::string_view made, bool forRegistry = false);

} // namespace vellinor
