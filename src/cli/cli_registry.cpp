#include "cli/cli_registry.h"

#include "cli/cli_output.h"
#include "cli/name_source.h"
#include "fetch/search_name.h"
#include "scrape/page_text.h"
#include "scrape/rules.h"

#include <QCoreApplication>

#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>

namespace vellinor {

using registry::RegistryResult;
using registry::Verdict;

std::string registryJson(const std::vector<RegistryResult>& results)
{
    std::string out = "[";
    for (std::size_t i = 0; i < results.size(); ++i) {
        const RegistryResult& r = results[i];
        if (i > 0)
            out += ", ";
        out += "{\"domain\": " + jsonString(r.domain.toStdString());
        out += ", \"verdict\": " + jsonString(registry::verdictName(r.verdict).toStdString());
        out += ", \"expires\": " +
               (r.expires.isEmpty() ? std::string("null") : jsonString(r.expires.toStdString()));
        out += ", \"status\": [";
        for (qsizetype s = 0; s < r.status.size(); ++s)
            out += (s > 0 ? ", " : "") + jsonString(r.status[s].toStdString());
        out += "], \"source\": " +
               (r.source.isEmpty() ? std::string("null") : jsonString(r.source.toStdString()));
        out += ", \"reason\": " +
               (r.reason.isEmpty() ? std::string("null") : jsonString(r.reason.toStdString()));
        out += "}";
    }
    return out + "]";
}

std::string registryText(const RegistryResult& result)
{
    return withVisibleControls(result.describe().toStdString());
}

ReportRegistryQueue::ReportRegistryQueue(registry::RegistryChecker& checker, Ready ready)
    : m_checker(checker)
    , m_ready(std::move(ready))
{
    m_connection = QObject::connect(&m_checker, &registry::RegistryChecker::checked,
                                    [this](int id, const RegistryResult& result) {
                                        const auto found = m_byId.find(id);
                                        if (found == m_byId.end())
                                            return;
                                        found->second->results.emplace(id, result);
                                        m_byId.erase(found);
                                        handOn();
                                    });
}

ReportRegistryQueue::~ReportRegistryQueue()
{
    QObject::disconnect(m_connection);
}

void ReportRegistryQueue::add(const std::string& name, const SearchReport& report)
{
    Pending& pending = m_pending.emplace_back(Pending{name, report, {}, {}});
    for (const ResultTree* tree : {&report.main.common, &report.main.international}) {
        for (const std::string& caption : tree->children) {
            const auto domain = clickedDomain(decodeWindows1252(caption));
            if (!domain)
                continue;
            const int id = m_checker.check(QString::fromStdString(*domain));
            pending.checks.emplace_back(caption, id);
            m_byId.emplace(id, &pending);
        }
    }
    handOn();
}

void ReportRegistryQueue::stop()
{
    QObject::disconnect(m_connection);
    m_pending.clear();
    m_byId.clear();
}

void ReportRegistryQueue::handOn()
{
    while (!m_pending.empty() &&
           m_pending.front().results.size() == m_pending.front().checks.size()) {
        const Pending head = std::move(m_pending.front());
        m_pending.pop_front();
        RegistryColumn column;
        std::vector<RegistryResult> ordered;
        for (const auto& [caption, id] : head.checks) {
            const RegistryResult& result = head.results.at(id);
            ordered.push_back(result);
            column.byCaption.emplace(caption, registryText(result));
        }
        column.json = registryJson(ordered);
        m_ready(head.name, head.report, column);
    }
}

namespace {

bool writeOut(const std::string& text)
{
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fflush(stdout) == 0;
}

std::string csvRow(const RegistryResult& r)
{
    return csvField(r.domain.toStdString()) + "," +
           csvField(registry::verdictName(r.verdict).toStdString()) + "," +
           csvField(r.expires.toStdString()) + "," +
           csvField(r.status.join(QLatin1Char(' ')).toStdString()) + "," +
           csvField(r.source.toStdString()) + "," + csvField(r.reason.toStdString()) + "\n";
}

} // namespace

int runRegistryOnly(const ProgramOptions& options,
                    std::shared_ptr<const TrustedAuthorities> authorities, NameSource& names)
{
    std::string error;
    const auto checker = makeRegistryChecker(options, std::move(authorities), &error);
    if (!checker) {
        std::cerr << "vellinor-cli: " << error << "\n";
        return 2;
    }

    struct NameChecks {
        std::string name;
        std::vector<int> ids;
    };
    std::vector<NameChecks> all;
    bool refused = false;
    // The names are read whole before the checks start (a list from a pipe is waited for).
    NameSource::Entry entry;
    for (;;) {
        const NameSource::Next step = names.next(entry);
        if (step == NameSource::Next::End)
            break;
        if (step == NameSource::Next::Pending) {
            pollfd readable{names.pendingDescriptor(), POLLIN, 0};
            ::poll(&readable, 1, -1);
            continue;
        }
        std::string problem;
        if (entry.tooLong)
            problem = "the line is too long for a name";
        else if (auto found = nameProblem(entry.name))
            problem = *found;
        if (!problem.empty()) {
            std::cerr << "vellinor-cli: \"" << withVisibleControls(entry.name) << "\": " << problem
                      << "\n";
            refused = true;
            continue;
        }
        NameChecks checks{entry.name, {}};
        for (const std::string& tld : options.tlds)
            checks.ids.push_back(checker->check(QString::fromStdString(entry.name + "." + tld)));
        all.push_back(std::move(checks));
    }

    std::map<int, RegistryResult> results;
    std::size_t nextToWrite = 0;
    bool anyUnknown = false;
    bool writeFailed = false;
    const auto writeReady = [&] {
        while (nextToWrite < all.size() && !writeFailed) {
            const NameChecks& checks = all[nextToWrite];
            std::vector<RegistryResult> ordered;
            for (int id : checks.ids) {
                auto found = results.find(id);
                if (found == results.end())
                    return;
                ordered.push_back(found->second);
            }
            std::string out;
            if (options.format == OutputFormat::Json) {
                std::string errors;
                for (const RegistryResult& r : ordered)
                    if (r.verdict == Verdict::Unknown)
                        errors +=
                            (errors.empty() ? "" : ", ") +
                            jsonString((r.domain + QStringLiteral(": ") + r.reason).toStdString());
                out = "{\"name\": " + jsonString(checks.name) +
                      ", \"registry\": " + registryJson(ordered) + ", \"errors\": [" + errors +
                      "]}\n";
            } else {
                for (const RegistryResult& r : ordered)
                    out += options.format == OutputFormat::Csv
                               ? csvRow(r)
                               : withVisibleControls(r.domain.toStdString()) + " - " +
                                     registryText(r) + "\n";
            }
            for (const RegistryResult& r : ordered)
                anyUnknown = anyUnknown || r.verdict == Verdict::Unknown;
            for (int id : checks.ids)
                results.erase(id);
            if (!writeOut(out)) {
                writeFailed = true;
                if (errno != EPIPE)
                    std::cerr << "vellinor-cli: the results could not be written: "
                              << std::strerror(errno) << "\n";
                QCoreApplication::exit(0);
                return;
            }
            ++nextToWrite;
        }
    };
    QObject::connect(checker.get(), &registry::RegistryChecker::checked,
                     [&](int id, const RegistryResult& result) {
                         results.emplace(id, result);
                         writeReady();
                     });
    QObject::connect(checker.get(), &registry::RegistryChecker::allChecked,
                     [] { QCoreApplication::exit(0); });

    if (options.format == OutputFormat::Csv &&
        !writeOut("domain,verdict,expires,status,source,reason\n"))
        return 1;
    if (checker->pending() > 0)
        QCoreApplication::exec();
    checker->cancelAll();
    if (writeFailed)
        return 1;
    if (refused)
        return 2;
    return anyUnknown ? 1 : 0;
}

} // namespace vellinor
