// The registry checker that the options of either program ask for.
#pragma once

#include "net/https_client.h"
#include "options/program_options.h"
#include "registry/registry_checker.h"

#include <QHostAddress>

#include <memory>
#include <string>

namespace vellinor {

// The checker the options ask for, asking through client (the storefront's, with its proxy
// and the authorities it read from --ca-file); nothing, with words in *error, when the
// bootstrap file cannot be used. Without --rdap-bootstrap the newest
// bootstrap copy is used, and when a week has passed since the last download a new one
// starts in the background with the first result (parented to the checker).
// The DNS server VELLINOR_DNS_SERVER names: an address, which takes port 53, or an address
// with a port ("127.0.0.1:5353", "[::1]:5353"). False when the text is neither. A bare
// IPv6 address that is not loopback or local and ends in ":" and digits is read as an
// address, with a warning that says how to give a port.
bool readDnsServer(const QString& text, QHostAddress* address, quint16* port, std::string* warning);

std::unique_ptr<registry::RegistryChecker>
makeRegistryChecker(const ProgramOptions& options, HttpsClient& client, std::string* error);

} // namespace vellinor
