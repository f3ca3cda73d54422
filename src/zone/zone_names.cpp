// Names between their text and their wire form.
#include "zone/zone_scanner.h"

#include <cstdio>

namespace vellinor::zone {

namespace {

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

namespace detail {

// Decodes a name's text into wire form; absolute tells whether it ended with a dot.
bool decodeName(std::string_view text, WireName& wire, bool& absolute)
{
    absolute = false;
    if (text == ".") {
        wire.clear();
        absolute = true;
        return true;
    }
    // Each byte of the text makes at most one byte of the wire form, plus the first length.
    wire.resize(text.size() + 1);
    char* out = wire.data();
    std::size_t used = 1;
    std::size_t labelStart = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        char c = text[i++];
        if (c == '.') {
            const std::size_t length = used - labelStart - 1;
            if (length == 0 || length > 63)
                return false;
            out[labelStart] = char(length);
            if (i == n) {
                absolute = true;
                wire.resize(used);
                return used <= 255;
            }
            labelStart = used++;
            continue;
        }
        if (c == '\\') {
            if (i == n)
                return false;
            if (i + 2 < n && isDigit(text[i]) && isDigit(text[i + 1]) && isDigit(text[i + 2])) {
                const int value =
                    (text[i] - '0') * 100 + (text[i + 1] - '0') * 10 + (text[i + 2] - '0');
                if (value > 255)
                    return false;
                c = char(value);
                i += 3;
            } else {
                c = text[i++];
            }
        }
        out[used++] = lower(c);
    }
    const std::size_t length = used - labelStart - 1;
    if (length == 0 || length > 63)
        return false;
    out[labelStart] = char(length);
    wire.resize(used);
    return used <= 255;
}

} // namespace detail

std::string presentationOf(std::string_view wire)
{
    std::string text;
    std::size_t i = 0;
    while (i < wire.size()) {
        const std::size_t length = static_cast<unsigned char>(wire[i++]);
        if (!text.empty())
            text.push_back('.');
        for (std::size_t k = 0; k < length && i < wire.size(); ++k, ++i) {
            const auto c = static_cast<unsigned char>(wire[i]);
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
                text.push_back(char(c));
            } else {
                char escaped[5];
                std::snprintf(escaped, sizeof escaped, "\\%03u", unsigned(c));
                text += escaped;
            }
        }
    }
    return text;
}

bool wireOf(std::string_view text, WireName& wire)
{
    bool absolute = false;
    return !text.empty() && detail::decodeName(text, wire, absolute);
}

} // namespace vellinor::zone
