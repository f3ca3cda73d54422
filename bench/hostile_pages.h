// Pages made to hurt the readers: markers opened and never closed, a flood of "<",
// labels inside labels, every marker cut short at each of its bytes, stray closing
// labels ahead of a row, and millions of tiny labels. Each page holds the sections the
// readers look for, with one proper row or label, so a reader that copes gives exactly
// the expected trees.
#pragma once

#include "scrape/readers.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vellinor::bench {

enum class Hostile {
    UnclosedLabels, // 20,000 "<label " elements that never close
    LessThanFlood,  // 200,000 "<" and not one label
    NestedLabels,   // "<label <label <label ..."
    CutMarkers,     // every marker of both readers, cut at each byte
    StrayLabels,    // "</label>" after "</label>" ahead of the Common row: each reads it again
    TinyLabels,     // "<label >a</label>" after "<label >a</label>": one result per 17 bytes
};

inline constexpr std::size_t kHostileKinds = 6;
std::string_view hostileName(Hostile kind);
// The kind hostileName names so; nothing for other names.
std::optional<Hostile> hostileKind(std::string_view name);

struct HostilePages {
    std::string main;       // query 1's answer
    std::string suggestion; // query 2's answer
    // What the readers give for them, keeping the number of children asked for.
    MainPageTrees expectedMain;
    ResultTree expectedSuggestion;
};

// Both pages of exactly `bytes` bytes each (or the smallest that holds the frame). When
// a kind's count of markers does not fit, the page holds as many as fit.
HostilePages hostilePages(Hostile kind, std::size_t bytes, std::size_t keep = kShownResults);

} // namespace vellinor::bench
