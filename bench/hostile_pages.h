// Pages made to hurt the readers: markers opened and never closed, a flood of "<",
// labels inside labels, and every marker cut short at each of its bytes. Each page
// holds the sections the readers look for, with one proper row or label first, so a
// reader that copes gives exactly the expected trees.
#pragma once

#include "readers.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vellinor::bench {

enum class Hostile {
    UnclosedLabels, // 20,000 "<label " elements that never close
    LessThanFlood,  // 200,000 "<" and not one label
    NestedLabels,   // "<label <label <label ..."
    CutMarkers,     // every marker of both readers, cut at each byte
};

inline constexpr std::size_t kHostileKinds = 4;
std::string_view hostileName(Hostile kind);

struct HostilePages {
    std::string main;       // query 1's answer
    std::string suggestion; // query 2's answer
};

// Both pages of exactly `bytes` bytes each (or the smallest that holds the frame). When
// a kind's count of markers does not fit, the page holds as many as fit.
HostilePages hostilePages(Hostile kind, std::size_t bytes);

// What the readers must give for any hostile page.
MainPageTrees expectedHostileMain();
ResultTree expectedHostileSuggestion();

} // namespace vellinor::bench
