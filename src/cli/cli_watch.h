// The watchlist beside vellinor-cli: when the person keeps one, a search's registry
// verdict about a watched name is taken as that name's check, as the window takes its own.
#pragma once

#include "registry/verdict.h"

#include <QString>

#include <memory>
#include <vector>

namespace vellinor {

namespace registry {
class RegistryChecker;
}

class CliWatchFeed {
public:
    // Opens the watchlist at storePath if it exists; without one, or when it cannot be
    // opened, verdicts go nowhere and nothing is said.
    CliWatchFeed(registry::RegistryChecker& checker, const QString& storePath,
                 const QString& settingsPath);
    ~CliWatchFeed();
    bool active() const { return m_state != nullptr; }
    void offer(const std::vector<registry::RegistryResult>& verdicts);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace vellinor
