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

} // namespace vellinor
