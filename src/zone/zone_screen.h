// The zones held, as the command line consults them before asking a registry: a domain
// whose zone is held and whose name the zone lists is registered (source "zone"). A zone
// lists only delegated names, so a name it lacks is still asked of its registry.
#pragma once

#include "registry/verdict.h"
#include "zone/zone_index.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellinor::zone {

class ZoneScreen {
public:
    // The newest index of each zone held in folder; an index that cannot be opened is
    // told in problems and left out.
    static std::unique_ptr<ZoneScreen> open(const std::string& folder,
                                            std::vector<std::string>* problems);
    bool empty() const { return m_zones.empty(); }
    // "com (2026-12-19), net (2026-12-19)"
    std::string describe() const;

    // Registered, from the zone, when its index holds the domain (Unicode or ACE).
    std::optional<registry::RegistryResult> settle(const QString& domain) const;

private:
    std::map<std::string, std::unique_ptr<ZoneIndex>, std::less<>> m_zones;
};

} // namespace vellinor::zone
