// The output formats of vellinor-cli.
#include "cli/cli_output.h"

#include "cli/cli_registry.h"
#include "output/row_writer.h"
#include "scrape/page_text.h"
#include "scrape/visible_text.h"

#include <array>

namespace vellinor {

std::string csvHeader(bool withRegistry)
{
    return rowsCsvHeader(withRegistry);
}

namespace {

std::string text(const ReportOutput& how, const SessionReport& report, const RowsReport& rows,
                 bool firstName)
{
    const SearchReport& search = report.search;
    const std::array<std::pair<const ResultTree*, RowTree>, 4> trees = {
        {{&search.main.common, RowTree::Common},
         {&search.main.international, RowTree::International},
         {&search.main.premium, RowTree::Premium},
         {&search.smart, RowTree::Smart}}};
    std::string out = firstName ? "" : "\n";
    for (const auto& [tree, kind] : trees) {
        std::string lines;
        for (const WrittenRow& written : rows.rows) {
            if (written.row.tree != kind)
                continue;
            lines.append("  ").append(withVisibleControls(written.row.caption));
            if (written.verdict)
                lines.append("  [registry: ").append(registryText(*written.verdict)).append("]");
            lines += "\n";
            if (written.verdict && how.details) // --details: the record under its caption
                lines += registryDetailsText(*written.verdict);
        }
        // A tree its query never filled has no root to print; with --only-free a tree
        // without a free result is left out.
        if (tree->root.empty() || (how.onlyFree && lines.empty()))
            continue;
        out += withVisibleControls(decodeWindows1252(tree->root)) + "\n" + lines;
    }
    // A query that brought no complete answer (a time-out, say) is told here too, where
    // the results are read, and not only on standard error: empty headings alone would
    // pass for "nothing found".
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
    RowsReport rows = rowsReportOf(report, how.currency, how.withRegistry, how.onlyFree);
    rows.details = how.details;
    switch (how.format) {
    case OutputFormat::Json:
        return rowsJson(rows);
    case OutputFormat::Csv:
        return rowsCsv(rows);
    case OutputFormat::Text:
        break;
    }
    return text(how, report, rows, firstName);
}

} // namespace vellinor
