// Text from pages, registries and names made safe to show: every character that could
// steer a terminal or reorder what a reader sees, written as a visible escape. Every
// message and every output format of both programs escapes through here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellinor {

// A character that is never shown as it stands: a control character (C0, DEL, C1) or a
// bidirectional control (U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069).
struct ControlCharacter {
    unsigned code = 0;
    std::size_t bytes = 0;
};

// The character of that kind that begins at utf8[at], and the bytes it takes there; no
// bytes when none does.
ControlCharacter controlAt(std::string_view utf8, std::size_t at) noexcept;

// Text with those characters written as visible escapes: "\x1B" below U+0080, "\u009B"
// and "\u202E" above. Other text passes unchanged, so escaping twice changes nothing.
std::string withVisibleControls(std::string_view utf8);

// A message for a person, in the programs' one style: its characters made visible as
// above, a capital first letter and a full stop at the end ("cannot read x" becomes
// "Cannot read x."). A message that ends in a sign of its own keeps it.
std::string asMessage(std::string_view utf8);

} // namespace vellinor
