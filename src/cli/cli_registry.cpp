// vellinor-cli's registry verdicts in its output formats.
#include "cli/cli_registry.h"

#include "fetch/search_name.h"

namespace vellinor {

using registry::RegistryResult;
using registry::Verdict;

std::string registryText(const RegistryResult& result)
{
    return withVisibleControls(result.describe().toStdString());
}

namespace {

std::string csvRow(const RegistryResult& r)
{
    return csvField(r.domain.toStdString()) + "," +
           csvField(registry::verdictName(r.verdict).toStdString()) + "," +
           csvField(r.expires.toStdString()) + "," +
           csvField(r.status.join(QLatin1Char(' ')).toStdString()) + "," +
           csvField(r.source.toStdString()) + "," + csvField(r.reason.toStdString()) + "\n";
}

} // namespace

std::string registryOnlyCsvHeader()
{
    return "domain,verdict,expires,status,source,reason\n";
}

std::string formatRegistryOnly(OutputFormat format, const SessionReport& report, bool onlyFree)
{
    std::vector<RegistryResult> shown;
    shown.reserve(report.verdicts.size());
    for (const RegistryResult& r : report.verdicts)
        if (!onlyFree || r.verdict != Verdict::Registered)
            shown.push_back(r);
    std::string out;
    if (format == OutputFormat::Json) {
        std::string errors;
        std::string kinds;
        for (const RegistryResult& r : report.verdicts) {
            if (r.verdict != Verdict::Unknown)
                continue;
            errors += (errors.empty() ? "" : ", ") +
                      jsonString((r.domain + QStringLiteral(": ") + r.reason).toStdString());
            kinds += (kinds.empty() ? "" : ", ") + std::string("\"registry\"");
        }
        return "{\"name\": " + jsonString(report.name) + ", \"registry\": " + registryJson(shown) +
               ", \"errors\": [" + errors + "], \"error_kinds\": [" + kinds + "]}\n";
    }
    for (const RegistryResult& r : shown)
        out += format == OutputFormat::Csv
                   ? csvRow(r)
                   : withVisibleControls(r.domain.toStdString()) + " - " + registryText(r) + "\n";
    return out;
}

} // namespace vellinor
