// Whether a typed name can be searched: long enough, and made only of what a domain name
// can hold. The window and the command line ask the same question.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellinor {

// Why the trimmed name (UTF-8) cannot be searched, in words for the person (control
// characters made visible); nothing when it can. Letters of any script, digits, hyphens and dots
// pass; blanks, control characters and every other sign are refused, as is a name under three
// characters.
std::optional<std::string> nameProblem(std::string_view trimmedName);

// Text with its control characters (C0, DEL, C1) written as visible escapes ("\x1B",
// "\u009B"), for a terminal, a message or a CSV cell. Other text passes unchanged.
std::string withVisibleControls(std::string_view utf8);

// The control character (C0, DEL or C1) that begins at utf8[at], and the bytes it takes
// there; no bytes when none does. Every escaping of output finds them this one way.
struct ControlCharacter {
    unsigned code = 0;
    std::size_t bytes = 0;
};
ControlCharacter controlAt(std::string_view utf8, std::size_t at) noexcept;

} // namespace vellinor
