// vellinor-cli's registry check: the verdicts in the three output formats, the checker
// made from the options, and the --registry-only run.
#pragma once

#include "program_options.h"
#include "registry_checker.h"

#include <memory>
#include <string>
#include <vector>

namespace vellinor {

class NameSource;

// The checker the options ask for; nothing, with words in *error, when the bootstrap
// file or the certificate file cannot be used. Without --rdap-bootstrap the newest
// bootstrap copy is used and a weekly refresh starts in the background (parented to
// the checker).
std::unique_ptr<registry::RegistryChecker> makeRegistryChecker(const ProgramOptions& options,
                                                               std::string* error);

// [{"domain": ..., "verdict": ..., "expires": ..., "status": [...], "source": ...,
// "reason": ...}, ...]
std::string registryJson(const std::vector<registry::RegistryResult>& results);
// "registered, expires 2027-03-01", with control characters made visible.
std::string registryText(const registry::RegistryResult& result);

// Checks each name under options.tlds and prints one line (JSON) or one row per domain
// (text, CSV) per name, in the order of the names. The exit status.
int runRegistryOnly(const ProgramOptions& options, NameSource& names);

} // namespace vellinor
