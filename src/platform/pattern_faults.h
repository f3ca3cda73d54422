// A fault of a name pattern in the person's language, from its kind and its words: the
// library says it in English only, and the machine-read answers keep that English.
#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <vector>

namespace vellinor {

// "at character 5: the brace opened here is not closed (write {{ for a brace)", in the
// catalogue's language. kind is the value of a names::PatternFault and arguments its words
// in order; a kind this table does not know gives english, as it is.
QString patternFaultText(int kind, std::size_t column, const std::vector<std::string>& arguments,
                         const std::string& english);

} // namespace vellinor
