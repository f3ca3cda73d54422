// The cells of the written forms.
#include "output/cells.h"

#include "scrape/visible_text.h"

#include <cstdio>

namespace vellinor {
namespace {

bool startsLikeFormula(std::string_view utf8)
{
    return !utf8.empty() &&
           std::string_view("=+-@\t\r").find(utf8.front()) != std::string_view::npos;
}

} // namespace

// Every control character (C0, DEL, C1) and bidirectional control as a \u escape, so the
// text decodes to what it was and no terminal that shows the line acts on it or shows it
// reordered.
std::string jsonString(std::string_view utf8)
{
    std::string out = "\"";
    char buf[8];
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (const ControlCharacter control = controlAt(utf8, i); control.bytes != 0) {
                std::snprintf(buf, sizeof buf, "\\u%04x", control.code);
                out += buf;
                i += control.bytes - 1;
            } else {
                out.push_back(c);
            }
        }
    }
    out += '"';
    return out;
}

std::string jsonOrNull(std::string_view utf8)
{
    return utf8.empty() ? std::string("null") : jsonString(utf8);
}

std::string csvField(std::string_view utf8)
{
    // A quoted "=HYPERLINK(...)" is still a formula to a spreadsheet; behind an apostrophe
    // it is text. The test is on the text as it came, before a tab or carriage return is
    // made visible.
    const bool formulaSign = startsLikeFormula(utf8);
    const std::string text = withVisibleControls(utf8);
    if (!formulaSign && text.find_first_of(",\"") == std::string::npos)
        return text;
    std::string out = formulaSign ? "\"'" : "\"";
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out.push_back(c);
    }
    out += '"';
    return out;
}

std::string tabField(std::string_view utf8)
{
    std::string out(startsLikeFormula(utf8) ? "'" : "");
    out.append(withVisibleControls(utf8));
    return out;
}

} // namespace vellinor
