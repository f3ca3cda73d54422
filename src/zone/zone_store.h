// The zones held in the data folder: one folder per zone, one index file per date, the
// latest two dates kept so that the drops need no second file.
#pragma once

#include "zone/zone_import.h"
#include "zone/zone_index.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vellinor::zone {

inline constexpr int kDatesKept = 2;

struct ImportReport {
    ReadOutcome outcome;
    std::string indexPath;
    std::vector<std::string> removedDates; // older dates taken away
};

// Reads file and writes its index into folder, keeping the previous date's. Nothing is
// left behind when it fails: the part written is removed.
bool importZoneFile(const std::string& folder, const std::string& file,
                    const ReadSettings& settings, ImportReport& report, std::string* error);
// The dates taken away; empty when the zone is not held.
std::vector<std::string> removeZone(const std::string& folder, const std::string& zone,
                                    std::string* error);
// The newest index of each zone held.
std::vector<IndexInfo> newestIndexes(const std::string& folder);
// The indexes of one zone, newest first.
std::vector<IndexInfo> indexesOf(const std::string& folder, const std::string& zone);

// The labels in old that are not in next, in order, streaming both. False when a block of
// either is damaged or take returned false.
bool dropsBetween(const ZoneIndex& old, const ZoneIndex& next,
                  const std::function<bool(std::string_view)>& take, std::string* error);

} // namespace vellinor::zone
