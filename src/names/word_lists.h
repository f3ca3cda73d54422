// The word lists that patterns draw on: the built-in English words and affixes, and word
// files, one word a line.
#pragma once

#include "names/pattern.h"

#include <memory>
#include <string>
#include <string_view>

namespace vellinor::names {

// Common English words, lower case a-z only, 3 to 12 letters, sorted; made at build time
// from Debian's wamerican list (capitalised names and possessives left out).
std::shared_ptr<const ChoiceSet> builtinWords();
// Short beginnings and endings that names are often made of ("get", "my"; "ly", "hub").
std::shared_ptr<const ChoiceSet> builtinPrefixes();
std::shared_ptr<const ChoiceSet> builtinSuffixes();

// The words of a list's text: each line trimmed of blanks and a carriage return; blank
// lines and lines beginning with # left out; a word given again is taken once.
std::shared_ptr<const ChoiceSet> wordsOfText(std::string text);
// The words of a file; nothing, with why in *why ("it is a folder"), when it cannot be read
// or is larger than Pattern::kLargestWordFile.
std::shared_ptr<const ChoiceSet> readWordFile(const std::string& path, std::string* why);

// The choices of a class of single characters, in the order given.
std::shared_ptr<const ChoiceSet> charactersOf(std::string characters);

} // namespace vellinor::names
