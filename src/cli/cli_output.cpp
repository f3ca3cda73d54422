// The output formats of vellinor-cli.
#include "cli/cli_output.h"

#include "cli/cli_registry.h"
#include "scrape/page_text.h"
#include "scrape/result_fields.h"
#include "scrape/visible_text.h"

#include <array>
#include <cstdio>

namespace vellinor {

// A JSON string; every control character (C0, DEL, C1) and bidirectional control as a \u
// escape, so the text decodes to what it was and no terminal that shows the line acts on
// it or shows it reordered.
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

std::string csvField(std::string_view utf8)
{
    // A quoted "=HYPERLINK(...)" is still a formula to a spreadsheet; behind an apostrophe
    // it is text. The test is on the text as it came, before a tab or carriage return is
    // made visible.
    const bool formulaSign =
        !utf8.empty() && std::string_view("=+-@\t\r").find(utf8.front()) != std::string_view::npos;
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

std::string csvHeader(bool withRegistry)
{
    return withRegistry
               ? "name,tree,caption,registry,status,domain,price,currency,taken,verdict,expires\n"
               : "name,tree,caption,status,domain,price,currency,taken\n";
}

namespace {

// One child of a tree as the output shows it.
struct Row {
    std::string caption; // UTF-8, as shown
    ResultFields fields;
    const registry::RegistryResult* verdict = nullptr; // none: not checked
};

struct Tree {
    const char* key;
    const ResultTree* tree;
    CheckedDomain::Tree checked;
    std::vector<Row> rows; // the children shown
};

bool isFree(const Row& row)
{
    return !row.fields.domain.empty() && !row.fields.taken &&
           !(row.verdict && row.verdict->verdict == registry::Verdict::Registered);
}

std::array<Tree, 4> treesOf(const ReportOutput& how, const SessionReport& report)
{
    std::array<Tree, 4> trees = {
        Tree{"common", &report.search.main.common, CheckedDomain::Tree::Common, {}},
        Tree{"international",
             &report.search.main.international,
             CheckedDomain::Tree::International,
             {}},
        Tree{"premium", &report.search.main.premium, CheckedDomain::Tree::None, {}},
        Tree{"smart", &report.search.smart, CheckedDomain::Tree::None, {}}};
    for (Tree& tree : trees) {
        std::vector<const registry::RegistryResult*> verdicts(tree.tree->children.size());
        if (how.withRegistry && tree.checked != CheckedDomain::Tree::None)
            for (std::size_t i = 0; i < report.checked.size() && i < report.verdicts.size(); ++i)
                if (report.checked[i].tree == tree.checked &&
                    report.checked[i].index < verdicts.size())
                    verdicts[report.checked[i].index] = &report.verdicts[i];
        for (std::size_t i = 0; i < tree.tree->children.size(); ++i) {
            Row row;
            row.caption = decodeWindows1252(tree.tree->children[i]);
            row.fields = resultFields(row.caption, how.currency);
            row.verdict = verdicts[i];
            if (!how.onlyFree || isFree(row))
                tree.rows.push_back(std::move(row));
        }
    }
    return trees;
}

std::string jsonOrNull(const std::string& text)
{
    return text.empty() ? std::string("null") : jsonString(text);
}

std::string jsonResult(const Tree& tree, const Row& row, bool withRegistry)
{
    std::string out = "{\"tree\": \"" + std::string(tree.key) +
                      "\", \"caption\": " + jsonString(row.caption) +
                      ", \"domain\": " + jsonString(row.fields.domain) +
                      ", \"price\": " + jsonOrNull(row.fields.price) +
                      ", \"currency\": " + jsonOrNull(row.fields.currency) +
                      ", \"taken\": " + (row.fields.taken ? "true" : "false");
    if (withRegistry) {
        out += ", \"verdict\": " +
               (row.verdict ? jsonString(registry::verdictName(row.verdict->verdict).toStdString())
                            : std::string("null"));
        out += ", \"expires\": " +
               (row.verdict ? jsonOrNull(row.verdict->expires.toStdString()) : std::string("null"));
    }
    return out + "}";
}

std::string json(const ReportOutput& how, const SessionReport& report,
                 const std::array<Tree, 4>& trees)
{
    const SearchReport& search = report.search;
    std::string out = "{\"name\": " + jsonString(report.name) +
                      ", \"currency\": " + jsonString(how.currency) +
                      ", \"status\": " + jsonString(search.status());
    for (const Tree& tree : trees) {
        out += ", \"" + std::string(tree.key) + "\": [";
        for (std::size_t i = 0; i < tree.rows.size(); ++i)
            out += (i ? ", " : "") + jsonString(tree.rows[i].caption);
        out += "]";
    }
    out += ", \"results\": [";
    bool first = true;
    for (const Tree& tree : trees)
        for (const Row& row : tree.rows) {
            if (row.fields.domain.empty())
                continue;
            out += (first ? "" : ", ") + jsonResult(tree, row, how.withRegistry);
            first = false;
        }
    out += "]";
    if (how.withRegistry)
        out += ", \"registry\": " + registryJson(report.verdicts);
    out += ", \"errors\": [";
    for (std::size_t i = 0; i < search.messages.size(); ++i)
        out += (i ? ", " : "") + jsonString(search.messages[i]);
    out += "], \"error_kinds\": [";
    for (std::size_t i = 0; i < search.errorKinds.size(); ++i)
        out += (i ? ", \"" : "\"") + std::string(errorKindName(search.errorKinds[i])) + "\"";
    out += "]}\n";
    return out;
}

std::string csv(const ReportOutput& how, const SessionReport& report,
                const std::array<Tree, 4>& trees)
{
    const std::string name = csvField(report.name);
    const std::string status(report.search.status());
    std::string out;
    for (const Tree& tree : trees)
        for (const Row& row : tree.rows) {
            const ResultFields& f = row.fields;
            const bool result = !f.domain.empty();
            out += name + "," + tree.key + "," + csvField(row.caption) + ",";
            if (how.withRegistry)
                out += (row.verdict ? csvField(registryText(*row.verdict)) : std::string()) + ",";
            out += status + "," + csvField(f.domain) + "," + csvField(f.price) + "," +
                   csvField(f.currency) + "," + (result ? (f.taken ? "true" : "false") : "");
            if (how.withRegistry && row.verdict)
                out.append(",")
                    .append(csvField(registry::verdictName(row.verdict->verdict).toStdString()))
                    .append(",")
                    .append(csvField(row.verdict->expires.toStdString()));
            else if (how.withRegistry)
                out += ",,";
            out += "\n";
        }
    if (out.empty()) { // every name shows up with its status, also one without results
        out = name + ",,," + (how.withRegistry ? "," : "") + status + ",,,," +
              (how.withRegistry ? ",," : "") + "\n";
    }
    return out;
}

std::string text(const ReportOutput& how, const SessionReport& report,
                 const std::array<Tree, 4>& trees, bool firstName)
{
    std::string out = firstName ? "" : "\n";
    for (const Tree& tree : trees) {
        // A tree its query never filled has no root to print; with --only-free a tree
        // without a free result is left out.
        if (tree.tree->root.empty() || (how.onlyFree && tree.rows.empty()))
            continue;
        out += withVisibleControls(decodeWindows1252(tree.tree->root)) + "\n";
        for (const Row& row : tree.rows) {
            out.append("  ").append(withVisibleControls(row.caption));
            if (row.verdict)
                out.append("  [registry: ").append(registryText(*row.verdict)).append("]");
            out += "\n";
        }
    }
    // A query that brought no complete answer (a time-out, say) is told here too, where
    // the results are read, and not only on standard error: empty headings alone would
    // pass for "nothing found".
    const SearchReport& search = report.search;
    if (!search.cancelled)
        for (const std::string& message : search.messages)
            out.append(std::string(search.status()))
                .append(": ")
                .append(withVisibleControls(message))
                .append("\n");
    return out;
}

} // namespace

std::string formatReport(const ReportOutput& how, const SessionReport& report, bool firstName)
{
    const std::array<Tree, 4> trees = treesOf(how, report);
    switch (how.format) {
    case OutputFormat::Json:
        return json(how, report, trees);
    case OutputFormat::Csv:
        return csv(how, report, trees);
    case OutputFormat::Text:
        break;
    }
    return text(how, report, trees, firstName);
}

} // namespace vellinor
