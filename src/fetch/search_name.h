// Whether a typed name can be searched: long enough, and made only of what a domain name
// can hold. The window and the command line ask the same question.
#pragma once

#include "scrape/visible_text.h"

#include <optional>
#include <string>
#include <string_view>

namespace vellinor {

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
