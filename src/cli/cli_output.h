// The three output formats of vellinor-cli: one name's trees as text, JSON or CSV, with
// every control character of page text and names escaped.
#pragma once

#include "app/program_options.h"
#include "fetch/search_job.h"

#include <map>
#include <string>
#include <string_view>

namespace vellinor {

// A JSON string; control characters (C0, DEL, C1) as \u escapes.
std::string jsonString(std::string_view utf8);
// A CSV cell: control characters made visible; quoted when it holds a separator or a
// quote, or begins with a sign a spreadsheet reads as a formula.
std::string csvField(std::string_view utf8);

// What the registries said of a name's results (--registry): the JSON array, and the
// verdict to print beside each caption that was checked.
struct RegistryColumn {
    std::string json;
    std::map<std::string, std::string> byCaption; // caption as read -> verdict words
};

// The CSV header line; with a registry column after the caption for --registry.
std::string csvHeader(bool withRegistry = false);
// The output of one searched name; firstName decides the text format's blank line.
std::string formatReport(OutputFormat format, const std::string& currency, const std::string& name,
                         const SearchReport& report, bool firstName,
                         const RegistryColumn* registry = nullptr);

} // namespace vellinor
