// The three output formats of vellinor-cli: one name's trees as text, JSON or CSV, each
// result also in its parts (domain, price, currency, taken and, with the registry check,
// verdict and expiry), with every control character of page text and names escaped. JSON
// and CSV are written by the rows' one writer (output/row_writer.h).
#pragma once

#include "options/program_options.h"
#include "output/cells.h"
#include "session/search_session.h"

#include <string>
#include <string_view>

namespace vellinor {

// What shapes one name's output.
struct ReportOutput {
    OutputFormat format = OutputFormat::Text;
    std::string currency = "USD"; // the currency the storefront was asked for
    bool withRegistry = false;    // the verdicts of --registry beside the results
    bool onlyFree = false;        // only results offered and, with the verdicts, not registered
    bool details = false;         // --details: the registry's raw answers too
};

// The CSV header line.
std::string csvHeader(bool withRegistry = false);
// The output of one searched name; firstName decides the text format's blank line.
std::string formatReport(const ReportOutput& how, const SessionReport& report, bool firstName);

} // namespace vellinor
