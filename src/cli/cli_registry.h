// vellinor-cli's registry check: the verdicts of a session in the three output formats.
#pragma once

#include "cli/cli_output.h"
#include "options/program_options.h"
#include "output/row_writer.h"
#include "registry/verdict.h"
#include "session/search_session.h"

#include <string>
#include <vector>

namespace vellinor {

// --details in text: the record's fields, one indented line each ("    registrar: ...").
std::string registryDetailsText(const registry::RegistryResult& result);
// "registered, expires 2027-03-01", with control characters made visible.
std::string registryText(const registry::RegistryResult& result);

// --registry-only: the CSV header, and one name's verdicts (a JSON line, or a line or CSV
// row per domain).
std::string registryOnlyCsvHeader();
// With onlyFree, the domains a registry reports registered are left out.
std::string formatRegistryOnly(OutputFormat format, const SessionReport& report,
                               bool onlyFree = false, bool details = false);

} // namespace vellinor
