// The cells every written form is made of: one JSON string, one CSV cell with the formula
// guard, one tab-text cell, all escaping control and bidirectional characters the same way.
#pragma once

#include <string>
#include <string_view>

namespace vellinor {

// A JSON string; control and bidirectional characters as \u escapes.
std::string jsonString(std::string_view utf8);
// A JSON string, or null for an empty text.
std::string jsonOrNull(std::string_view utf8);
// A CSV cell: control and bidirectional characters made visible; quoted when it holds a
// separator or a quote; quoted behind an apostrophe when it begins with a sign that a
// spreadsheet reads as the start of a formula (= + - @, a tab or a carriage return).
std::string csvField(std::string_view utf8);
// A cell of tab-separated text for a spreadsheet to paste: characters made visible as in
// CSV, an apostrophe before a formula sign, never quoted.
std::string tabField(std::string_view utf8);

} // namespace vellinor
