// Settling domains from the zones held.
#include "zone/zone_screen.h"

#include "registry/ace.h"
#include "zone/zone_store.h"

namespace vellinor::zone {

std::unique_ptr<ZoneScreen> ZoneScreen::open(const std::string& folder,
                                             std::vector<std::string>* problems)
{
    auto screen = std::make_unique<ZoneScreen>();
    for (const IndexInfo& info : newestIndexes(folder)) {
        auto index = std::make_unique<ZoneIndex>();
        std::string error;
        if (!index->open(info.path, &error)) {
            if (problems)
                problems->push_back(error);
            continue;
        }
        screen->m_zones.emplace(info.zone, std::move(index));
    }
    return screen;
}

std::string ZoneScreen::describe() const
{
    std::string text;
    for (const auto& [zone, index] : m_zones)
        text += (text.empty() ? "" : ", ") + zone + " (" + index->info().date + ")";
    return text;
}

std::optional<registry::RegistryResult> ZoneScreen::settle(const QString& domain) const
{
    const std::string ace = registry::aceOf(domain).toStdString();
    const std::size_t dot = ace.find('.');
    if (ace.empty() || dot == std::string::npos)
        return std::nullopt;
    const auto found = m_zones.find(std::string_view(ace).substr(dot + 1));
    if (found == m_zones.end() || !found->second->contains(std::string_view(ace).substr(0, dot)))
        return std::nullopt;
    registry::RegistryResult result;
    result.domain = domain;
    result.verdict = registry::Verdict::Registered;
    result.source = QStringLiteral("zone");
    const IndexInfo& info = found->second->info();
    result.record.asked =
        QStringLiteral("zone://%1/%2")
            .arg(QString::fromStdString(info.zone), QString::fromStdString(info.date));
    return result;
}

} // namespace vellinor::zone
