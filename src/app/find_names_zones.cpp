// Find names and the zones held: what a held zone lists is registered, asked of no one.
#include "app/find_names_window.h"

#include "registry/verdict.h"
#include "zone/zone_index.h"
#include "zone/zone_screen.h"

#include <QCoreApplication>
#include <QLocale>

namespace vellinor {

void FindNamesWindow::openZones()
{
    std::vector<std::string> problems;
    m_zones = zone::ZoneScreen::open(zone::zonesFolder(), &problems);
    m_zoneProblem = problems.empty() ? QString() : QString::fromStdString(problems.front());
    if (m_zones->empty())
        m_zones.reset();
    m_settled = m_asked = 0;
}

bool FindNamesWindow::settleByZones(const QString& domain)
{
    if (!m_zones)
        return false;
    const std::optional<registry::RegistryResult> settled = m_zones->settle(domain);
    if (!settled)
        return false;
    ++m_settled;
    addRow(*settled);
    return true;
}

QString FindNamesWindow::zonesLine() const
{
    QString text;
    if (m_zones) {
        const QLocale english(QLocale::English);
        text = QCoreApplication::translate("FindNames", "; %1 settled by zones, %2 asked")
                   .arg(english.toString(m_settled), english.toString(m_asked));
    }
    if (!m_zoneProblem.isEmpty())
        text += QStringLiteral("; ") + m_zoneProblem.chopped(m_zoneProblem.endsWith('.') ? 1 : 0);
    return text;
}

} // namespace vellinor
