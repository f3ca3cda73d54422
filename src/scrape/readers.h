// The two page readers: the storefront's main result page into the Common,
// International and Premium trees, and its suggestion page into the Smart Search tree.
// They return plain tree data; putting it on screen is the results layer's job.
#pragma once

#include "scrape/result_row.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vellinor {

// One result tree: the root's caption and its children's captions in page order.
// Captions are page text (Windows-1252 bytes). A reader told to keep only so many
// children counts the rest in omitted instead of building them. The readers never set a
// notice: the search does, when the tree's query brought nothing that can be shown as an
// answer (no answer, an incomplete one, a cancelled search); the tree then shows the
// notice as its one child and has no children of its own.
// Beside each child the reader keeps its row's fields (fields[i] is children[i]'s), made
// from what it matched. Two trees are equal when they show the same: the fields follow
// from the same matches as the captions, and a tree built by hand may leave them out.
struct ResultTree {
    std::string root;
    std::vector<std::string> children;
    std::size_t omitted = 0;
    std::string notice = {};
    std::vector<RowFields> fields = {};
    bool operator==(const ResultTree& other) const
    {
        return root == other.root && children == other.children && omitted == other.omitted &&
               notice == other.notice;
    }
    // Child i as a row of `tree`; a child without fields names no domain.
    ResultRow row(std::size_t i, RowTree tree) const;
};

struct MainPageTrees {
    ResultTree common;
    ResultTree international;
    ResultTree premium;
    bool operator==(const MainPageTrees&) const = default;
};

inline constexpr std::string_view kCommonRoot = "Common Domains";
inline constexpr std::string_view kInternationalRoot = "International Domains";
inline constexpr std::string_view kPremiumRoot = "Premium Domains";
inline constexpr std::string_view kSmartRoot = "Smart Search Domains";
inline constexpr std::string_view kNoDomainsFound = "No available domains found";
inline constexpr std::string_view kSearchingCaption = "Searching.....";
inline constexpr std::string_view kBackorderSeparator = "- Already taken backorder ?: ";
inline constexpr std::string_view kPriceSeparator = " - ";

// Children to keep: all of them.
inline constexpr std::size_t kKeepAll = static_cast<std::size_t>(-1);
// The most results a tree in the window shows; it reads pages keeping no more.
inline constexpr std::size_t kShownResults = 10000;

// Each tree keeps its first `keep` children; the trees are otherwise the same for every
// `keep`. The work is linear in the page's length.
// The rows' currencies follow from the signs on the page and `asked`, the currency the
// storefront was asked for (one of kCurrencyCodes).
MainPageTrees readMainPage(std::string_view strPageText, std::size_t keep = kKeepAll,
                           std::string_view asked = "USD");
ResultTree readSuggestionPage(std::string_view strPageText, std::size_t keep = kKeepAll);

} // namespace vellinor
