// The three output formats of vellinor-cli: one name's trees as text, JSON or CSV, each
// result also in its parts (domain, price, currency, taken and, with the registry check,
// verdict and expiry), with every control character of page text and names escaped.
#pragma once

#include "options/program_options.h"
#include "session/search_session.h"

#include <string>
#include <string_view>

namespace vellinor {

// A JSON string; control and bidirectional characters as \u escapes.
std::string jsonString(std::string_view utf8);
// A CSV cell: control and bidirectional characters made visible; quoted when it holds a
// separator or a quote; quoted behind an apostrophe when it begins with a sign that a
// spreadsheet reads as the start of a formula (= + - @, a tab or a carriage return).
std::string csvField(std::string_view utf8);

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
