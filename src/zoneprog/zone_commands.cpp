// vellinor-zone's commands.
#include "zoneprog/zone_commands.h"

#include "names/pattern.h"
#include "platform/pattern_faults.h"
#include "scrape/visible_text.h"
#include "watch/watch_store.h"
#include "watch/watcher.h"
#include "zone/zone_scanner.h"
#include "zone/zone_store.h"

#include <QCoreApplication>
#include <QDateTime>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <thread>

namespace vellinor::zone {

namespace {

void complain(const std::string& message)
{
    std::cerr << kProgram << ": " << withVisibleControls(message) << "\n";
}

// A message of ours in the person's language, its %1, %2... replaced at once.
template <typename... Parts> std::string said(const QString& text, const Parts&... parts)
{
    return text.arg(QString::fromStdString(parts)...).toStdString();
}

std::string jsonText(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\', out += c;
        else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
            out += escaped;
        } else
            out += c;
    }
    return out + "\"";
}

// The domain of a label of zone, as printed.
std::string domainOf(std::string_view label, const std::string& zone)
{
    std::string wire(1, char(label.size()));
    wire += label;
    std::string text = presentationOf(wire);
    return zone == "." ? text : text + "." + zone;
}

// A work folder beside the indexes, removed with what is in it when this goes.
struct WorkFolder {
    std::string path;
    explicit WorkFolder(const std::string& base)
        : path(base + "/.drops-" + std::to_string(::getpid()))
    {
        std::error_code code;
        std::filesystem::create_directories(path, code);
    }
    ~WorkFolder()
    {
        std::error_code code;
        std::filesystem::remove_all(path, code);
    }
};

// Reads a zone file into an index in folder; its path, or nothing with the words told.
std::optional<std::string> indexFile(const std::string& folder, const std::string& file,
                                     const std::string& name, std::string* error)
{
    const std::string path = folder + "/" + name + ".index";
    auto writer = std::make_unique<IndexWriter>();
    writer->setNamesOnly(true);
    if (!writer->open(path, error))
        return std::nullopt;
    ReadOutcome outcome;
    const auto restart = [&] {
        writer = std::make_unique<IndexWriter>();
        writer->setNamesOnly(true);
        return writer->open(path, error);
    };
    if (!readZone(
            file, folder, {}, [&](std::string_view l) { return writer->add(l); }, restart, outcome,
            error) ||
        !writer->finish(outcome.info, error))
        return std::nullopt;
    return path;
}

// A zone as typed on the command line, as the indexes name it: lower case, without the
// root's dot.
std::string zoneName(std::string zone)
{
    for (char& c : zone)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    if (zone.size() > 1 && zone.ends_with('.'))
        zone.pop_back();
    return zone;
}

} // namespace

std::string withThousands(std::uint64_t n)
{
    const std::string digits = std::to_string(n);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text.push_back(',');
        text.push_back(digits[i]);
    }
    return text;
}

namespace {

// A zone file that could not be opened, in the person's language; nothing for other faults.
std::optional<std::string> openProblem(const std::string& file, const ReadOutcome& outcome)
{
    switch (outcome.openFault) {
    case OpenFault::Unreadable:
        //: %2 is the system's reason.
        return said(
            QCoreApplication::translate("vellinor-zone", "The zone file %1 cannot be read: %2."),
            file, outcome.openWhy);
    case OpenFault::NotRegularFile:
        return said(
            QCoreApplication::translate("vellinor-zone", "The zone file %1 is not a regular file."),
            file);
    case OpenFault::None:
        break;
    }
    return std::nullopt;
}

} // namespace

int importCommand(const ZoneCommandOptions& options)
{
    int status = 0;
    for (const std::string& file : options.args) {
        const auto started = std::chrono::steady_clock::now();
        ReadSettings settings;
        settings.zone = options.zone;
        settings.date = options.date;
        ImportReport report;
        std::string error;
        if (!importZoneFile(options.folder, file, settings, report, &error)) {
            complain(openProblem(file, report.outcome).value_or(error));
            status = 1;
            continue;
        }
        if (options.quiet)
            continue;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const IndexInfo& info = report.outcome.info;
        std::printf("%s %s: %s names (serial %llu) from %s in %.1f s\n", info.zone.c_str(),
                    info.date.c_str(), withThousands(info.count).c_str(),
                    static_cast<unsigned long long>(info.serial), withVisibleControls(file).c_str(),
                    seconds);
        if (report.outcome.skipped > 0)
            std::printf("  %s records could not be read and were left out\n",
                        withThousands(report.outcome.skipped).c_str());
        if (report.outcome.includes > 0)
            std::printf("  %s $INCLUDE lines were not followed\n",
                        withThousands(report.outcome.includes).c_str());
        if (std::getenv("VELLINOR_ZONE_DEBUG"))
            std::printf("  %llu chunks, %llu read again in sequence\n",
                        static_cast<unsigned long long>(report.outcome.chunks),
                        static_cast<unsigned long long>(report.outcome.chunksReread));
        for (const std::string& date : report.removedDates)
            std::printf("  the index of %s went (the latest two dates are kept)\n", date.c_str());
    }
    return status;
}

int listCommand(const ZoneCommandOptions& options)
{
    const std::vector<IndexInfo> held = heldIndexes(options.folder);
    if (options.format == "json") {
        std::cout << "[";
        for (std::size_t i = 0; i < held.size(); ++i)
            std::cout << (i ? ",\n " : "") << "{\"zone\": " << jsonText(held[i].zone)
                      << ", \"date\": \"" << held[i].date << "\", \"serial\": " << held[i].serial
                      << ", \"names\": " << held[i].count << ", \"bytes\": "
                      << held[i].hashBytes + held[i].directoryBytes + held[i].namesBytes << "}";
        std::cout << "]\n";
    } else if (options.format == "csv") {
        std::cout << "zone,date,serial,names,bytes\n";
        for (const IndexInfo& i : held)
            std::cout << i.zone << "," << i.date << "," << i.serial << "," << i.count << ","
                      << i.hashBytes + i.directoryBytes + i.namesBytes << "\n";
    } else if (held.empty()) {
        std::cout << "No zones are held. Import one with: vellinor-zone import FILE\n";
    } else {
        std::printf("%-24s %-10s  %12s  %14s  %10s\n", "ZONE", "DATE", "SERIAL", "NAMES", "MB");
        for (const IndexInfo& i : held)
            std::printf("%-24s %-10s  %12llu  %14s  %10.1f\n", i.zone.c_str(), i.date.c_str(),
                        static_cast<unsigned long long>(i.serial), withThousands(i.count).c_str(),
                        double(i.hashBytes + i.directoryBytes + i.namesBytes) / 1e6);
    }
    return std::cout.flush() ? 0 : 1;
}

int removeCommand(const ZoneCommandOptions& options)
{
    const std::string zone = zoneName(options.args.front());
    std::string error;
    const std::vector<std::string> removed = removeZone(options.folder, zone, &error);
    if (!error.empty()) {
        complain(error);
        return 1;
    }
    if (removed.empty()) {
        complain(said(QCoreApplication::translate(
                          "vellinor-zone", "the zone %1 is not held (see vellinor-zone list)"),
                      zone));
        return 1;
    }
    return 0;
}

// Streams the drops through take; false with the words told when it could not.
bool streamDrops(const ZoneCommandOptions& options, const ZoneIndex& old, const ZoneIndex& next,
                 const std::function<bool(const std::string&)>& take)
{
    std::optional<names::PatternMatcher> pattern;
    if (!options.match.empty()) {
        names::PatternError error;
        const std::optional<names::Pattern> parsed = names::Pattern::parse(options.match, &error);
        if (!parsed) {
            //: %2 says where and why, in words of its own.
            complain(
                said(QCoreApplication::translate("vellinor-zone",
                                                 "the pattern \"%1\" does not parse %2"),
                     options.match,
                     patternFaultText(int(error.fault), error.column, error.arguments, error.reason)
                         .toStdString()));
            return false;
        }
        pattern.emplace(*parsed);
    }
    const std::string& zone = old.info().zone;
    std::string error;
    if (!dropsBetween(
            old, next,
            [&](std::string_view label) {
                if (pattern && !pattern->matches(label))
                    return true;
                return take(domainOf(label, zone));
            },
            &error)) {
        if (!error.empty())
            complain(error);
        return false;
    }
    return true;
}

namespace {

// The two indexes of the drops: ZONE's previous and newest dates, or two files read into a
// work folder.
bool openPair(const ZoneCommandOptions& options, ZoneIndex& old, ZoneIndex& next,
              std::unique_ptr<WorkFolder>& work)
{
    std::string error;
    if (options.args.size() == 1) {
        const std::string zone = zoneName(options.args.front());
        const std::vector<IndexInfo> dates = indexesOf(options.folder, zone);
        if (dates.size() < 2) {
            complain(
                dates.empty()
                    ? said(QCoreApplication::translate(
                               "vellinor-zone", "the zone %1 is not held (see vellinor-zone list)"),
                           zone)
                    : said(QCoreApplication::translate(
                               "vellinor-zone",
                               "only one date of the zone %1 is held; import the next "
                               "day's file first"),
                           zone));
            return false;
        }
        if (!next.open(dates[0].path, &error) || !old.open(dates[1].path, &error)) {
            complain(error);
            return false;
        }
        return true;
    }
    work = std::make_unique<WorkFolder>(options.folder);
    std::optional<std::string> paths[2];
    std::string errors[2];
    std::thread second(
        [&] { paths[1] = indexFile(work->path, options.args[1], "new", &errors[1]); });
    paths[0] = indexFile(work->path, options.args[0], "old", &errors[0]);
    second.join();
    for (int i = 0; i < 2; ++i)
        if (!paths[i]) {
            complain(errors[i]);
            return false;
        }
    if (!old.open(*paths[0], &error) || !next.open(*paths[1], &error)) {
        complain(error);
        return false;
    }
    if (old.info().zone != next.info().zone) {
        //: %1 and %3 are zone files, %2 and %4 their zones.
        complain(said(QCoreApplication::translate(
                          "vellinor-zone",
                          "%1 is of the zone %2 and %3 of the zone %4; drops compare one zone"),
                      options.args[0], old.info().zone, options.args[1], next.info().zone));
        return false;
    }
    return true;
}

bool writeLine(const std::string& line)
{
    return std::fwrite(line.data(), 1, line.size(), stdout) == line.size() &&
           std::fputc('\n', stdout) != EOF;
}

} // namespace

int dropsCommand(const ZoneCommandOptions& options)
{
    ZoneIndex old;
    ZoneIndex next;
    std::unique_ptr<WorkFolder> work;
    if (!openPair(options, old, next, work))
        return 1;
    if (!options.watch) {
        bool written = true;
        if (!streamDrops(options, old, next, [&](const std::string& d) {
                written = writeLine(d);
                return written;
            }))
            return 1;
        return std::fflush(stdout) == 0 && written ? 0 : 1;
    }
    std::uint64_t count = 0;
    if (!streamDrops(options, old, next, [&](const std::string&) { return ++count, true; }))
        return 1;
    if (count > options.maxNames) {
        complain(said(QCoreApplication::translate(
                          "vellinor-zone", "%1 names dropped, more than --max-names (%2); none was "
                                           "added to the watchlist (narrow them with "
                                           "--match, or raise --max-names)"),
                      withThousands(count), withThousands(options.maxNames)));
        return 1;
    }
    watch::WatchStore store;
    QString error;
    if (!store.open(watch::WatchStore::defaultPath(), &error)) {
        complain(error.toStdString());
        return 1;
    }
    std::uint64_t added = 0;
    std::uint64_t refused = 0;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    bool written = true;
    const bool streamed = streamDrops(options, old, next, [&](const std::string& d) {
        written = written && writeLine(d);
        const watch::WatchName name = watch::watchNameOf(QString::fromStdString(d));
        if (!name.problem.isEmpty())
            ++refused;
        else if (store.add(name.ace, name.display, now))
            ++added;
        return store.lastError().isEmpty();
    });
    std::fflush(stdout);
    if (!store.lastError().isEmpty()) {
        complain(store.lastError().toStdString());
        return 1;
    }
    const std::string addedLine =
        count > added ? said(QCoreApplication::translate(
                                 "vellinor-zone",
                                 "%1 of %2 names added to the watchlist (%3 watched already, "
                                 "%4 not names the watchlist takes)"),
                             withThousands(added), withThousands(count),
                             withThousands(count - added - refused), withThousands(refused))
                      : said(QCoreApplication::translate("vellinor-zone",
                                                         "%1 of %2 names added to the watchlist"),
                             withThousands(added), withThousands(count));
    std::cerr << kProgram << ": " << addedLine << "\n";
    return streamed && written ? 0 : 1;
}

} // namespace vellinor::zone
