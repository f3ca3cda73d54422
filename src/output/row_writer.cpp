// The written forms of a search's rows.
#include "output/row_writer.h"

#include "fetch/page_fetch.h"
#include "output/cells.h"
#include "session/search_session.h"

#include <unordered_map>

namespace vellinor {

using registry::RegistryResult;
using registry::Verdict;

namespace {

std::string utf8(const QString& text)
{
    return text.toStdString();
}

std::string verdictWord(const RegistryResult& result)
{
    return utf8(registry::verdictName(result.verdict));
}

// The cells of a row, in the CSV's column order.
std::vector<std::string> cellsOf(const RowsReport& report, const WrittenRow& written)
{
    const ResultRow& row = written.row;
    const bool result = !row.domain.empty();
    std::vector<std::string> cells{report.name, std::string(rowTreeName(row.tree)), row.caption};
    if (report.withRegistry)
        cells.push_back(written.verdict ? utf8(written.verdict->describe()) : std::string());
    cells.insert(cells.end(), {report.status, row.domain, row.price, row.currency,
                               result ? (row.taken ? "true" : "false") : ""});
    if (report.withRegistry) {
        cells.push_back(written.verdict ? verdictWord(*written.verdict) : std::string());
        cells.push_back(written.verdict ? utf8(written.verdict->expires) : std::string());
    }
    return cells;
}

std::string jsonResult(const WrittenRow& written, bool withRegistry)
{
    const ResultRow& row = written.row;
    std::string out =
        "{\"tree\": \"" + std::string(rowTreeName(row.tree)) +
        "\", \"caption\": " + jsonString(row.caption) + ", \"domain\": " + jsonString(row.domain) +
        ", \"price\": " + jsonOrNull(row.price) + ", \"currency\": " + jsonOrNull(row.currency) +
        ", \"taken\": " + (row.taken ? "true" : "false");
    if (withRegistry) {
        const RegistryResult* v = written.verdict;
        out += ", \"verdict\": " + (v ? jsonString(verdictWord(*v)) : std::string("null"));
        out += ", \"expires\": " + (v ? jsonOrNull(utf8(v->expires)) : std::string("null"));
        out += ", \"registry\": " + rowVerdictJson(v);
    }
    return out + "}";
}

} // namespace

bool isFree(const WrittenRow& written)
{
    return !written.row.domain.empty() && !written.row.taken &&
           !(written.verdict && written.verdict->verdict == Verdict::Registered);
}

RowsReport rowsReportOf(const SessionReport& report, std::string currency, bool withRegistry,
                        bool onlyFree)
{
    RowsReport out;
    out.name = report.name;
    out.currency = std::move(currency);
    out.status = std::string(report.search.status());
    out.withRegistry = withRegistry;
    if (withRegistry)
        out.registry = report.verdicts;
    out.errors = report.search.messages;
    for (const FetchError kind : report.search.errorKinds)
        out.errorKinds.emplace_back(errorKindName(kind));

    std::unordered_map<std::string_view, const RegistryResult*> verdicts;
    if (withRegistry)
        for (std::size_t i = 0; i < report.checked.size() && i < report.verdicts.size(); ++i)
            if (report.checked[i].tree != CheckedDomain::Tree::None)
                verdicts.emplace(report.checked[i].domain, &report.verdicts[i]);
    for (ResultRow& row : report.rows()) {
        // Only the Common and International results are checked at their registries.
        const bool checked = row.tree == RowTree::Common || row.tree == RowTree::International;
        WrittenRow written{std::move(row), nullptr};
        if (checked && !written.row.domain.empty())
            if (const auto found = verdicts.find(written.row.domain); found != verdicts.end())
                written.verdict = found->second;
        if (!onlyFree || isFree(written))
            out.rows.push_back(std::move(written));
    }
    return out;
}

namespace {

std::string jsonStrings(const QStringList& list)
{
    std::string out = "[";
    for (qsizetype i = 0; i < list.size(); ++i)
        out += (i > 0 ? ", " : "") + jsonString(utf8(list[i]));
    return out + "]";
}

std::string jsonBool(std::optional<bool> value)
{
    return !value ? "null" : *value ? "true" : "false";
}

// The record's fields, after the verdict's own.
std::string recordJson(const registry::RegistrationRecord& record, bool details)
{
    std::string out = ", \"registrar\": " + jsonOrNull(utf8(record.registrar));
    out += ", \"registrar_iana_id\": " + jsonOrNull(utf8(record.registrarIanaId));
    out += ", \"created\": " + jsonOrNull(utf8(record.created));
    out += ", \"changed\": " + jsonOrNull(utf8(record.changed));
    out += ", \"name_servers\": " + jsonStrings(record.nameServers);
    out += ", \"dnssec\": " + jsonBool(record.dnssec);
    out += ", \"asked\": " + jsonOrNull(utf8(record.asked));
    // The answer as text: bytes that are not UTF-8 become U+FFFD, control characters
    // are escaped as JSON escapes them.
    out += ", \"raw\": " + (!details || record.raw.isEmpty()
                                ? std::string("null")
                                : jsonString(QString::fromUtf8(record.raw).toStdString()));
    return out;
}

// Confirmation is a question only about a name not registered.
std::string confirmedJson(const RegistryResult& r)
{
    return r.verdict == Verdict::NotRegistered ? jsonBool(r.confirmed) : std::string("null");
}

} // namespace

std::string registryJson(const std::vector<RegistryResult>& results, bool details)
{
    std::string out = "[";
    for (std::size_t i = 0; i < results.size(); ++i) {
        const RegistryResult& r = results[i];
        if (i > 0)
            out += ", ";
        out += "{\"domain\": " + jsonString(utf8(r.domain));
        out += ", \"verdict\": " + jsonString(verdictWord(r));
        out += ", \"expires\": " + jsonOrNull(utf8(r.expires));
        out += ", \"status\": " + jsonStrings(r.status);
        out += ", \"source\": " + jsonOrNull(utf8(r.source));
        out += ", \"reason\": " + jsonOrNull(utf8(r.reason));
        out += ", \"confirmed\": " + confirmedJson(r);
        out += recordJson(r.record, details);
        out += "}";
    }
    return out + "]";
}

std::string rowVerdictJson(const RegistryResult* v)
{
    if (!v)
        return "null";
    return "{\"verdict\": " + jsonString(verdictWord(*v)) +
           ", \"expires\": " + jsonOrNull(utf8(v->expires)) +
           ", \"source\": " + jsonOrNull(utf8(v->source)) +
           ", \"reason\": " + jsonOrNull(utf8(v->reason)) +
           ", \"confirmed\": " + confirmedJson(*v) + "}";
}

std::string rowsJson(const RowsReport& report)
{
    std::string out = "{\"name\": " + jsonString(report.name) +
                      ", \"currency\": " + jsonString(report.currency) +
                      ", \"status\": " + jsonString(report.status);
    for (const RowTree kind :
         {RowTree::Common, RowTree::International, RowTree::Premium, RowTree::Smart}) {
        out += ", \"" + std::string(rowTreeName(kind)) + "\": [";
        bool first = true;
        for (const WrittenRow& written : report.rows) {
            if (written.row.tree != kind)
                continue;
            out += (first ? "" : ", ") + jsonString(written.row.caption);
            first = false;
        }
        out += "]";
    }
    out += ", \"results\": [";
    bool first = true;
    for (const WrittenRow& written : report.rows) {
        if (written.row.domain.empty())
            continue; // a fallback or a notice is no result
        out += (first ? "" : ", ") + jsonResult(written, report.withRegistry);
        first = false;
    }
    out += "]";
    if (report.withRegistry)
        out += ", \"registry\": " + registryJson(report.registry, report.details);
    out += ", \"errors\": [";
    for (std::size_t i = 0; i < report.errors.size(); ++i)
        out += (i ? ", " : "") + jsonString(report.errors[i]);
    out += "], \"error_kinds\": [";
    for (std::size_t i = 0; i < report.errorKinds.size(); ++i)
        out += (i ? ", " : "") + jsonString(report.errorKinds[i]);
    out += "]}\n";
    return out;
}

std::string rowsCsvHeader(bool withRegistry)
{
    return withRegistry
               ? "name,tree,caption,registry,status,domain,price,currency,taken,verdict,expires\n"
               : "name,tree,caption,status,domain,price,currency,taken\n";
}

std::string rowsCsv(const RowsReport& report)
{
    std::string out;
    for (const WrittenRow& written : report.rows) {
        const std::vector<std::string> cells = cellsOf(report, written);
        for (std::size_t i = 0; i < cells.size(); ++i)
            out.append(i ? "," : "").append(csvField(cells[i]));
        out += "\n";
    }
    if (out.empty()) { // every name shows up with its status, also one without results
        out = csvField(report.name) + ",,," + (report.withRegistry ? "," : "") +
              csvField(report.status) + ",,,," + (report.withRegistry ? ",," : "") + "\n";
    }
    return out;
}

std::string rowsTabText(const RowsReport& report)
{
    std::string header = rowsCsvHeader(report.withRegistry);
    for (char& c : header)
        if (c == ',')
            c = '\t';
    std::string out = header;
    for (const WrittenRow& written : report.rows) {
        const std::vector<std::string> cells = cellsOf(report, written);
        for (std::size_t i = 0; i < cells.size(); ++i)
            out.append(i ? "\t" : "").append(tabField(cells[i]));
        out += "\n";
    }
    return out;
}

} // namespace vellinor
