// vellinor-cli's registry verdicts in its output formats.
#include "cli/cli_registry.h"

#include "fetch/search_name.h"

namespace vellinor {

using registry::RegistryResult;
using registry::Verdict;

std::string registryDetailsText(const RegistryResult& result)
{
    const registry::RegistrationRecord& record = result.record;
    QStringList lines;
    const auto add = [&lines](const char* label, const QString& value) {
        if (!value.isEmpty())
            lines.append(QStringLiteral("    %1: %2").arg(QLatin1String(label), value));
    };
    add("registrar",
        record.registrarIanaId.isEmpty()
            ? record.registrar
            : QStringLiteral("%1 (IANA id %2)").arg(record.registrar, record.registrarIanaId));
    add("created", record.created);
    add("changed", record.changed);
    add("expires", result.expires);
    add("status", result.status.join(QStringLiteral(", ")));
    add("name servers", record.nameServers.join(QStringLiteral(", ")));
    if (record.dnssec)
        add("DNSSEC", *record.dnssec ? QStringLiteral("delegation signed")
                                     : QStringLiteral("delegation not signed"));
    add("source", result.source);
    add("asked", record.asked);
    std::string out;
    for (const QString& line : lines)
        out += withVisibleControls(line.toStdString()) + "\n";
    return out;
}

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
           csvField(r.source.toStdString()) + "," + csvField(r.reason.toStdString()) + "," +
           (r.verdict == Verdict::NotRegistered && r.confirmed
                ? std::string(*r.confirmed ? "true" : "false")
                : std::string()) +
           "\n";
}

} // namespace

std::string registryOnlyCsvHeader()
{
    return "domain,verdict,expires,status,source,reason,confirmed\n";
}

std::string formatRegistryOnly(OutputFormat format, const SessionReport& report, bool onlyFree,
                               bool details)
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
        return "{\"name\": " + jsonString(report.name) +
               ", \"registry\": " + registryJson(shown, details) + ", \"errors\": [" + errors +
               "], \"error_kinds\": [" + kinds + "]}\n";
    }
    for (const RegistryResult& r : shown) {
        if (format == OutputFormat::Csv) {
            out += csvRow(r);
            continue;
        }
        out += withVisibleControls(r.domain.toStdString()) + " - " + registryText(r) + "\n";
        if (details)
            out += registryDetailsText(r);
    }
    return out;
}

} // namespace vellinor
