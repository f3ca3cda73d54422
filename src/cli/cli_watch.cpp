#include "cli/cli_watch.h"

#include "registry/registry_checker.h"
#include "watch/clock.h"
#include "watch/notifier.h"
#include "watch/registry_answers.h"
#include "watch/watch_runner.h"
#include "watch/watch_store.h"
#include "watch/watcher.h"

#include <QFileInfo>

namespace vellinor {

struct CliWatchFeed::State {
    watch::WatchStore store;
    watch::SystemClock clock;
    std::unique_ptr<watch::RegistryAnswers> answers;
    std::unique_ptr<watch::Watcher> watcher;
};

CliWatchFeed::CliWatchFeed(registry::RegistryChecker& checker, const QString& storePath,
                           const QString& settingsPath)
{
    if (!QFileInfo::exists(storePath))
        return;
    auto state = std::make_unique<State>();
    QString error;
    if (!state->store.open(storePath, &error))
        return; // the watchlist's own programs tell what is wrong with it
    QStringList problems;
    const watch::WatchSettings settings = watch::readWatchSettings(settingsPath, &problems);
    watch::WatcherSettings ws;
    ws.dailyRequests = settings.dailyRequests;
    // The channels its runner will tell the change on, as the window's notifier names them.
    if (watch::isWebhookAddress(settings.webhook))
        ws.channels.append(QStringLiteral("webhook"));
    if (!settings.command.isEmpty())
        ws.channels.append(QStringLiteral("command"));
    state->answers = std::make_unique<watch::RegistryAnswers>(checker);
    state->watcher =
        std::make_unique<watch::Watcher>(state->store, *state->answers, state->clock, ws);
    if (!state->watcher->load())
        return;
    m_state = std::move(state);
}

CliWatchFeed::~CliWatchFeed() = default;

void CliWatchFeed::offer(const std::vector<registry::RegistryResult>& verdicts)
{
    if (!m_state)
        return;
    for (const registry::RegistryResult& verdict : verdicts)
        if (!verdict.domain.isEmpty())
            m_state->watcher->offerAnswer(verdict);
}

} // namespace vellinor
