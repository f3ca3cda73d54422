// The three output formats of vellinor-cli: one name's trees as text, JSON or CSV, with
// every control character of page text and names escaped.
#pragma once

#include "program_options.h"
#include "search_job.h"

#include <string>
#include <string_view>

namespace vellinor {

// A JSON string; control characters (C0, DEL, C1) as \u escapes.
std::string jsonString(std::string_view utf8);
// A CSV cell: control characters made visible; quoted when it holds a separator or a
// quote, or begins with a sign a spreadsheet reads as a formula.
std::string csvField(std::string_view utf8);

// The CSV header line.
std::string csvHeader();
// The output of one searched name; firstName decides the text format's blank line.
std::string formatReport(OutputFormat format, const std::string& currency, const std::string& name,
                         const SearchReport& report, bool firstName);

} // namespace vellinor
