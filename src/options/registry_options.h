// The registry checker that the options of either program ask for.
#pragma once

#include "net/https_client.h"
#include "options/program_options.h"
#include "registry/registry_checker.h"

#include <memory>
#include <string>

namespace vellinor {

// The checker the options ask for, asking through client (the storefront's, with its proxy
// and the authorities it read from --ca-file); nothing, with words in *error, when the
// bootstrap file cannot be used. Without --rdap-bootstrap the newest
// bootstrap copy is used, and when a week has passed since the last download a new one
// starts in the background with the first result (parented to the checker).
std::unique_ptr<registry::RegistryChecker>
makeRegistryChecker(const ProgramOptions& options, HttpsClient& client, std::string* error);

} // namespace vellinor
