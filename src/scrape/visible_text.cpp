// The visible form of control and bidirectional characters.
#include "scrape/visible_text.h"

#include <cstdio>

namespace vellinor {

ControlCharacter controlAt(std::string_view utf8, std::size_t at) noexcept
{
    const auto byteAt = [utf8](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    const unsigned b = byteAt(at);
    if (b < 0x20 || b == 0x7F)
        return {b, 1};
    // U+0080 to U+009F, the C1 controls (U+009B is an 8-bit CSI), are C2 80 to C2 9F.
    if (b == 0xC2 && at + 1 < utf8.size()) {
        const unsigned next = byteAt(at + 1);
        if (next >= 0x80 && next <= 0x9F)
            return {next, 2};
    }
    // The bidirectional marks, embeddings, overrides and isolates are E2 80 8E, E2 80 8F,
    // E2 80 AA to E2 80 AE and E2 81 A6 to E2 81 A9.
    if (b == 0xE2 && at + 2 < utf8.size()) {
        const unsigned second = byteAt(at + 1);
        const unsigned third = byteAt(at + 2);
        if (second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE)))
            return {0x2000u + (third - 0x80u), 3};
        if (second == 0x81 && third >= 0xA6 && third <= 0xA9)
            return {0x2040u + (third - 0x80u), 3};
    }
    return {};
}

std::string withVisibleControls(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    char buf[8];
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const ControlCharacter control = controlAt(utf8, i);
        if (control.bytes == 0) {
            out.push_back(utf8[i]);
            continue;
        }
        std::snprintf(buf, sizeof buf, control.code < 0x80 ? "\\x%02X" : "\\u%04X", control.code);
        out += buf;
        i += control.bytes - 1;
    }
    return out;
}

std::string asMessage(std::string_view utf8)
{
    std::string out = withVisibleControls(utf8);
    while (!out.empty() && (out.back() == ' ' || out.back() == '\n'))
        out.pop_back();
    if (out.empty())
        return out;
    if (out.front() >= 'a' && out.front() <= 'z')
        out.front() = static_cast<char>(out.front() - 'a' + 'A');
    if (std::string_view(".?!").find(out.back()) == std::string_view::npos)
        out.push_back('.');
    return out;
}

} // namespace vellinor
