// The output formats of vellinor-cli.
#include "cli/cli_output.h"

#include "fetch/search_name.h"
#include "scrape/page_text.h"

#include <cstdio>

namespace vellinor {

// A JSON string; every control character (C0, DEL, C1) as a \u escape, so the text
// decodes to what it was and no terminal that shows the line acts on it.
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

// A CSV cell: control characters made visible as in the text format; quoted when it
// holds a separator or a quote, or begins with a sign a spreadsheet reads as a formula.
std::string csvField(std::string_view utf8)
{
    const std::string text = withVisibleControls(utf8);
    const bool formulaSign =
        !text.empty() && std::string_view("=+-@").find(text.front()) != std::string_view::npos;
    if (!formulaSign && text.find_first_of(",\"") == std::string::npos)
        return text;
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out.push_back(c);
    }
    out += '"';
    return out;
}

std::string csvHeader(bool withRegistry)
{
    return withRegistry ? "name,tree,caption,registry,status\n" : "name,tree,caption,status\n";
}

namespace {

struct NamedTree {
    const char* key;
    const ResultTree* tree;
};

} // namespace

// A tree with a notice in place of its results prints none of them: the notice is no
// result, and the errors say what went wrong.
std::string formatReport(OutputFormat format, const std::string& currency, const std::string& name,
                         const SearchReport& report, bool firstName, const RegistryColumn* registry)
{
    const auto verdictOf = [registry](const std::string& caption) -> std::string {
        if (!registry)
            return {};
        const auto found = registry->byCaption.find(caption);
        return found == registry->byCaption.end() ? std::string() : found->second;
    };
    const NamedTree trees[] = {{"common", &report.main.common},
                               {"international", &report.main.international},
                               {"premium", &report.main.premium},
                               {"smart", &report.smart}};
    std::string out;
    switch (format) {
    case OutputFormat::Json:
        out = "{\"name\": " + jsonString(name) + ", \"currency\": " + jsonString(currency) +
              ", \"status\": " + jsonString(report.status());
        for (const auto& [key, tree] : trees) {
            out += ", \"" + std::string(key) + "\": [";
            for (std::size_t i = 0; i < tree->children.size(); ++i)
                out += (i ? ", " : "") + jsonString(decodeWindows1252(tree->children[i]));
            out += "]";
        }
        if (registry)
            out += ", \"registry\": " + registry->json;
        out += ", \"errors\": [";
        for (std::size_t i = 0; i < report.messages.size(); ++i)
            out += (i ? ", " : "") + jsonString(report.messages[i]);
        out += "], \"error_kinds\": [";
        for (std::size_t i = 0; i < report.errorKinds.size(); ++i)
            out += (i ? ", \"" : "\"") + std::string(errorKindName(report.errorKinds[i])) + "\"";
        out += "]}\n";
        break;
    case OutputFormat::Csv:
        for (const auto& [key, tree] : trees)
            for (const auto& child : tree->children)
                out += csvField(name) + "," + key + "," + csvField(decodeWindows1252(child)) + "," +
                       (registry ? csvField(verdictOf(child)) + "," : std::string()) +
                       std::string(report.status()) + "\n";
        if (out.empty()) // every name shows up with its status, also one without results
            out = csvField(name) + ",,," + (registry ? "," : "") + std::string(report.status()) +
                  "\n";
        break;
    case OutputFormat::Text:
        if (!firstName)
            out += "\n";
        for (const auto& [key, tree] : trees) {
            if (tree->root.empty())
                continue;
            out += withVisibleControls(decodeWindows1252(tree->root)) + "\n";
            for (const auto& child : tree->children) {
                out += "  " + withVisibleControls(decodeWindows1252(child));
                const std::string verdict = verdictOf(child);
                if (!verdict.empty())
                    out += "  [registry: " + verdict + "]";
                out += "\n";
            }
        }
        break;
    }
    return out;
}

} // namespace vellinor
