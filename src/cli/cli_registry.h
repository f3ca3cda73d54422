// vellinor-cli's registry check: the verdicts in the three output formats, the checker
// made from the options, and the --registry-only run.
#pragma once

#include "app/program_options.h"
#include "app/registry_options.h"
#include "cli/cli_output.h"
#include "fetch/search_job.h"
#include "registry/registry_checker.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vellinor {

class NameSource;

// [{"domain": ..., "verdict": ..., "expires": ..., "status": [...], "source": ...,
// "reason": ...}, ...]
std::string registryJson(const std::vector<registry::RegistryResult>& results);
// "registered, expires 2027-03-01", with control characters made visible.
std::string registryText(const registry::RegistryResult& result);

// --registry: the Common and International results of each searched name are checked at
// their registries; the reports are handed on with their verdicts, in the order added.
class ReportRegistryQueue {
public:
    using Ready = std::function<void(const std::string& name, const SearchReport& report,
                                     const RegistryColumn& registry)>;
    ReportRegistryQueue(registry::RegistryChecker& checker, Ready ready);
    ~ReportRegistryQueue();

    void add(const std::string& name, const SearchReport& report);
    bool idle() const { return m_pending.empty(); }
    // Nothing more is handed on; the checks still running are dropped.
    void stop();

private:
    struct Pending {
        std::string name;
        SearchReport report;
        std::vector<std::pair<std::string, int>> checks; // caption, check id
        std::map<int, registry::RegistryResult> results;
    };
    void handOn();

    registry::RegistryChecker& m_checker;
    Ready m_ready;
    std::deque<Pending> m_pending;
    std::map<int, Pending*> m_byId;
    QMetaObject::Connection m_connection;
};

// Checks each name under options.tlds and prints one line (JSON) or one row per domain
// (text, CSV) per name, in the order of the names. The exit status.
int runRegistryOnly(const ProgramOptions& options,
                    std::shared_ptr<const TrustedAuthorities> authorities, NameSource& names);

} // namespace vellinor
