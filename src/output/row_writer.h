// One writer per format for the rows of a search: the JSON line, the CSV rows and the tab
// text that vellinor-cli writes and the window saves and copies, in one field set and one
// column order (docs/output.md defines them).
#pragma once

#include "registry/verdict.h"
#include "scrape/result_row.h"

#include <string>
#include <vector>

namespace vellinor {

struct SessionReport;

// A row as it is written: the row, and its verdict when its domain was checked.
struct WrittenRow {
    ResultRow row;
    const registry::RegistryResult* verdict = nullptr; // none: not checked
};

// What a search's written form holds besides its rows.
struct RowsReport {
    std::string name;                               // the name as searched
    std::string currency = "USD";                   // the currency the storefront was asked for
    std::string status;                             // "complete", "partial" or "failed"
    bool withRegistry = false;                      // the verdicts beside the rows (--registry)
    bool details = false;                           // the registry's raw answers too (--details)
    std::vector<WrittenRow> rows;                   // in the order of the trees, fallbacks included
    std::vector<registry::RegistryResult> registry; // every answer, in the order asked
    std::vector<std::string> errors;
    std::vector<std::string> errorKinds;
};

// The rows of a session's report, each Common and International row with the verdict of
// its domain. The report must outlive the rows' verdict pointers. With onlyFree, only the
// rows offered and not reported registered.
RowsReport rowsReportOf(const SessionReport& report, std::string currency, bool withRegistry,
                        bool onlyFree = false);
// Offered by the storefront and not known to be registered.
bool isFree(const WrittenRow& row);

// [{"domain": ..., "verdict": ..., "expires": ..., "status": [...], "source": ...,
// "reason": ..., "confirmed": ..., the record's fields}, ...]; with details, each answer's
// "raw" text too.
std::string registryJson(const std::vector<registry::RegistryResult>& results,
                         bool details = false);
// A row's verdict: {"verdict", "expires", "source", "reason", "confirmed"}, or null.
std::string rowVerdictJson(const registry::RegistryResult* verdict);

// One JSON line (ended by a line feed).
std::string rowsJson(const RowsReport& report);
// The CSV header line and the rows of one name (a name without rows gets one row with its
// name and status).
std::string rowsCsvHeader(bool withRegistry);
std::string rowsCsv(const RowsReport& report);
// The header and the rows as tab-separated lines, the CSV's columns.
std::string rowsTabText(const RowsReport& report);

} // namespace vellinor
