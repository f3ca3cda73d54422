// The checker's queues: the checks waiting for each registry host, in order within each
// priority, and the ready lists of hosts keyed by their next allowed start.
#include "registry/registry_checker.h"

#include "net/https_client.h"

namespace vellinor::registry {

void RegistryChecker::queue(Check check, bool atFront)
{
    if (check.host.isEmpty()) {
        m_waiting.insert(check.id, -1);
        if (atFront)
            m_unpaced.push_front(std::move(check));
        else
            m_unpaced.push_back(std::move(check));
        return;
    }
    auto found = m_hostIndex.constFind(check.host);
    if (found == m_hostIndex.cend()) {
        found = m_hostIndex.insert(check.host, int(m_hosts.size()));
        m_hosts.push_back(HostQueue{});
        m_hosts.back().host = check.host;
        // Each host's connections are kept between its requests.
        m_client.keepConnections(HttpsClient::Keeper::Registry,
                                 HostPacing::kMaxInFlight * int(m_hosts.size()));
    }
    const int index = found.value();
    HostQueue& host = m_hosts[std::size_t(index)];
    m_waiting.insert(check.id, index);
    ++host.live;
    auto& waiting = host.waiting[int(check.priority)];
    if (atFront)
        waiting.push_front(std::move(check));
    else
        waiting.push_back(std::move(check));
    relist(index);
}

void RegistryChecker::relist(int hostIndex)
{
    HostQueue& host = m_hosts[std::size_t(hostIndex)];
    if (host.listedIn >= 0) {
        m_ready[host.listedIn].erase({host.listedAt, hostIndex});
        host.listedIn = -1;
    }
    if (host.live == 0) {
        // Only cancelled checks are left, if any.
        host.waiting[0].clear();
        host.waiting[1].clear();
        return;
    }
    const HostPacing pacing = m_pacer.host(host.host);
    if (pacing.inFlight >= HostPacing::kMaxInFlight)
        return; // an end lists it again
    // Cancelled checks at the front of a queue are dropped on the way.
    int priority = -1;
    for (int p = 0; p < 2 && priority < 0; ++p) {
        auto& waiting = host.waiting[p];
        while (!waiting.empty() && !m_waiting.contains(waiting.front().id))
            waiting.pop_front();
        if (!waiting.empty())
            priority = p;
    }
    if (priority < 0)
        return;
    host.listedIn = priority;
    host.listedAt = pacing.nextStartMs;
    m_ready[priority].insert({host.listedAt, hostIndex});
}

std::optional<RegistryChecker::Check> RegistryChecker::takeNext(HostQueue& host)
{
    for (auto& waiting : host.waiting) {
        while (!waiting.empty()) {
            Check check = std::move(waiting.front());
            waiting.pop_front();
            if (m_waiting.remove(check.id) == 0)
                continue; // cancelled while it waited
            --host.live;
            return check;
        }
    }
    return std::nullopt;
}

std::vector<RegistryChecker::Check> RegistryChecker::takeAll(HostQueue& host)
{
    std::vector<Check> all;
    while (std::optional<Check> check = takeNext(host))
        all.push_back(std::move(*check));
    return all;
}

void RegistryChecker::hostEnded(const QString& host)
{
    const auto found = m_hostIndex.constFind(host);
    if (found != m_hostIndex.cend())
        relist(found.value());
}

std::shared_ptr<RegistryChecker::Running> RegistryChecker::takeInFlight(QObject* requestOrLookup)
{
    const auto found = m_inFlight.find(requestOrLookup);
    if (found == m_inFlight.end())
        return nullptr;
    std::shared_ptr<Running> running = found.value();
    m_inFlight.erase(found);
    return running;
}

} // namespace vellinor::registry
