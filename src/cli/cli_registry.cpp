// vellinor-cli's registry verdicts in its output formats.
#include "cli/cli_registry.h"

#include "fetch/search_name.h"

namespace vellinor {

using registry::RegistryResult;
using registry::Verdict;

namespace {

std::string jsonOrNull(const QString& text)
{
    return text.isEmpty() ? std::string("null") : jsonString(text.toStdString());
}

std::string jsonStrings(const QStringList& list)
{
    std::string out = "[";
    for (qsizetype i = 0; i < list.size(); ++i)
        out += (i > 0 ? ", " : "") + jsonString(list[i].toStdString());
    return out + "]";
}

std::string jsonBool(std::optional<bool> value)
{
    return !value ? "null" : *value ? "true" : "false";
}

// The record's fields, after the verdict's own.
std::string recordJson(const registry::RegistrationRecord& record, bool details)
{
    std::string out = ", \"registrar\": " + jsonOrNull(record.registrar);
    out += ", \"registrar_iana_id\": " + jsonOrNull(record.registrarIanaId);
    out += ", \"created\": " + jsonOrNull(record.created);
    out += ", \"changed\": " + jsonOrNull(record.changed);
    out += ", \"name_servers\": " + jsonStrings(record.nameServers);
    out += ", \"dnssec\": " + jsonBool(record.dnssec);
    out += ", \"asked\": " + jsonOrNull(record.asked);
    // The answer as text: bytes that are not UTF-8 become U+FFFD, control characters
    // are escaped as JSON escapes them.
    out += ", \"raw\": " + (!details || record.raw.isEmpty()
                                ? std::string("null")
                                : jsonString(QString::fromUtf8(record.raw).toStdString()));
    return out;
}

} // namespace

std::string registryJson(const std::vector<RegistryResult>& results, bool details)
{
    std::string out = "[";
    for (std::size_t i = 0; i < results.size(); ++i) {
        const RegistryResult& r = results[i];
        if (i > 0)
            out += ", ";
        out += "{\"domain\": " + jsonString(r.domain.toStdString());
        out += ", \"verdict\": " + jsonString(registry::verdictName(r.verdict).toStdString());
        out += ", \"expires\": " + jsonOrNull(r.expires);
        out += ", \"status\": " + jsonStrings(r.status);
        out += ", \"source\": " + jsonOrNull(r.source);
        out += ", \"reason\": " + jsonOrNull(r.reason);
        out += ", \"confirmed\": " +
               (r.verdict == Verdict::NotRegistered ? jsonBool(r.confirmed) : "null");
        out += recordJson(r.record, details);
        out += "}";
    }
    return out + "]";
}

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
