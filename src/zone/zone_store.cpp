// The data folder's zones.
#include "zone/zone_store.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

namespace vellinor::zone {

namespace fs = std::filesystem;

namespace {

std::string workName(const std::string& folder)
{
    static unsigned number = 0;
    return folder + "/.import-" + std::to_string(::getpid()) + "-" + std::to_string(number++);
}

bool makeFolder(const std::string& folder, std::string* error)
{
    std::error_code code;
    fs::create_directories(folder, code);
    if (code) {
        *error = "The folder " + folder + " cannot be made: " + code.message() + ".";
        return false;
    }
    return true;
}

} // namespace

std::vector<IndexInfo> heldIndexes(const std::string& folder)
{
    std::vector<IndexInfo> held;
    std::error_code code;
    for (const fs::directory_entry& zoneDir : fs::directory_iterator(folder, code)) {
        if (!zoneDir.is_directory(code) || zoneDir.path().filename().string().starts_with('.'))
            continue;
        for (const fs::directory_entry& file : fs::directory_iterator(zoneDir.path(), code)) {
            if (file.path().extension() != ".index")
                continue;
            IndexInfo info;
            if (readIndexInfo(file.path().string(), info))
                held.push_back(info);
        }
    }
    std::sort(held.begin(), held.end(), [](const IndexInfo& a, const IndexInfo& b) {
        return a.zone != b.zone ? a.zone < b.zone : a.date > b.date;
    });
    return held;
}

std::vector<IndexInfo> indexesOf(const std::string& folder, const std::string& zone)
{
    std::vector<IndexInfo> found;
    for (IndexInfo& info : heldIndexes(folder))
        if (info.zone == zone)
            found.push_back(std::move(info));
    return found;
}

std::vector<IndexInfo> newestIndexes(const std::string& folder)
{
    std::vector<IndexInfo> newest;
    for (IndexInfo& info : heldIndexes(folder))
        if (newest.empty() || newest.back().zone != info.zone)
            newest.push_back(std::move(info));
    return newest;
}

bool importZoneFile(const std::string& folder, const std::string& file,
                    const ReadSettings& settings, ImportReport& report, std::string* error)
{
    if (!makeFolder(folder, error))
        return false;
    const std::string work = workName(folder);
    auto writer = std::make_unique<IndexWriter>();
    if (!writer->open(work, error))
        return false;
    const bool read = readZone(
        file, folder, settings, [&](std::string_view label) { return writer->add(label); },
        [&] {
            writer = std::make_unique<IndexWriter>();
            return writer->open(work, error);
        },
        report.outcome, error);
    if (!read)
        return false;
    const IndexInfo& info = report.outcome.info;
    const std::string zoneFolder = zoneFolderName(info.zone);
    if (zoneFolder.empty()) {
        *error = "The zone file " + file + " is of the zone \"" + info.zone +
                 "\", whose name cannot be a folder's; it was not imported.";
        return false;
    }
    if (!writer->finish(info, error))
        return false;
    const std::string target = folder + "/" + zoneFolder;
    report.indexPath = target + "/" + info.date + ".index";
    std::error_code code;
    if (!makeFolder(target, error) || (fs::rename(work, report.indexPath, code), code)) {
        if (code)
            *error =
                "The index " + report.indexPath + " cannot be written: " + code.message() + ".";
        fs::remove(work, code);
        return false;
    }
    std::vector<IndexInfo> dates = indexesOf(folder, info.zone);
    for (std::size_t i = kDatesKept; i < dates.size(); ++i) {
        fs::remove(dates[i].path, code);
        report.removedDates.push_back(dates[i].date);
    }
    return true;
}

std::vector<std::string> removeZone(const std::string& folder, const std::string& zone,
                                    std::string* error)
{
    std::vector<std::string> removed;
    for (const IndexInfo& info : indexesOf(folder, zone)) {
        std::error_code code;
        if (fs::remove(info.path, code))
            removed.push_back(info.date);
        else if (code)
            *error = "The index " + info.path + " cannot be removed: " + code.message() + ".";
    }
    const std::string name = zoneFolderName(zone);
    if (!removed.empty() && !name.empty()) {
        std::error_code code;
        fs::remove(folder + "/" + name, code); // only when nothing else is in it
    }
    return removed;
}

bool dropsBetween(const ZoneIndex& old, const ZoneIndex& next,
                  const std::function<bool(std::string_view)>& take, std::string* error)
{
    ZoneIndex::Cursor a(old);
    ZoneIndex::Cursor b(next);
    std::string left;
    std::string right;
    bool haveLeft = a.next(left);
    bool haveRight = b.next(right);
    while (haveLeft) {
        const int order = haveRight ? compareLabels(left, right) : -1;
        if (order < 0) {
            if (!take(left))
                return false;
            haveLeft = a.next(left);
        } else {
            if (order == 0)
                haveLeft = a.next(left);
            haveRight = b.next(right);
        }
    }
    if (a.damaged() || b.damaged()) {
        *error = "The zone index " + (a.damaged() ? old.info().path : next.info().path) +
                 " is damaged; import its zone again.";
        return false;
    }
    return true;
}

} // namespace vellinor::zone
