// The built-in lists and the reading of word files.
#include "names/word_lists.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unordered_set>

namespace vellinor::names {

// Made from the word list at build time.
// (Plain pointers: an array of string_view this long takes the optimiser minutes.)
extern const char* const kBuiltinWordList[];
extern const unsigned kBuiltinWordCount;

namespace {

constexpr std::string_view kPrefixes[] = {
    "get",   "go",    "my",    "the",   "try",  "use",   "hey",  "hi",    "join",
    "meet",  "pro",   "super", "smart", "true", "just",  "one",  "all",   "be",
    "we",    "re",    "un",    "in",    "on",   "up",    "top",  "best",  "open",
    "easy",  "quick", "fast",  "real",  "ever", "neo",   "meta", "micro", "mega",
    "ultra", "hyper", "team",  "think", "make", "build", "ask",  "find",  "hello",
};

constexpr std::string_view kSuffixes[] = {
    "ly",    "ify",   "io",    "hub",  "hq",    "lab",   "labs",  "kit",   "base",
    "box",   "spot",  "works", "ware", "app",   "apps",  "now",   "go",    "zone",
    "land",  "point", "line",  "link", "list",  "mate",  "sy",    "er",    "ist",
    "able",  "ful",   "ster",  "ary",  "wise",  "ville", "verse", "craft", "shop",
    "stack", "cloud", "desk",  "flow", "forge", "nest",  "pad",   "scape", "way",
};

std::shared_ptr<const ChoiceSet> fixedSet(std::vector<std::string_view> items)
{
    auto set = std::make_shared<ChoiceSet>();
    set->items = std::move(items);
    return set;
}

std::string_view trimmed(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    return line;
}

} // namespace

std::shared_ptr<const ChoiceSet> builtinWords()
{
    static const std::shared_ptr<const ChoiceSet> words = [] {
        std::vector<std::string_view> items(kBuiltinWordList, kBuiltinWordList + kBuiltinWordCount);
        return fixedSet(std::move(items));
    }();
    return words;
}

std::shared_ptr<const ChoiceSet> builtinPrefixes()
{
    static const auto prefixes = fixedSet({std::begin(kPrefixes), std::end(kPrefixes)});
    return prefixes;
}

std::shared_ptr<const ChoiceSet> builtinSuffixes()
{
    static const auto suffixes = fixedSet({std::begin(kSuffixes), std::end(kSuffixes)});
    return suffixes;
}

std::shared_ptr<const ChoiceSet> wordsOfText(std::string text)
{
    auto set = std::make_shared<ChoiceSet>();
    auto storage = std::make_shared<const std::string>(std::move(text));
    std::unordered_set<std::string_view> seen;
    std::string_view rest(*storage);
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view word = trimmed(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (word.empty() || word.front() == '#' || !seen.insert(word).second)
            continue;
        set->items.push_back(word);
    }
    set->storage = std::move(storage);
    return set;
}

std::shared_ptr<const ChoiceSet> readWordFile(const std::string& path, std::string* why)
{
    const auto fail = [why](const std::string& reason) {
        if (why)
            *why = reason;
        return nullptr;
    };
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return fail(std::strerror(errno));
    if (S_ISDIR(info.st_mode))
        return fail("it is a folder");
    if (!S_ISREG(info.st_mode))
        return fail("it is not a file");
    if (std::uintmax_t(info.st_size) > Pattern::kLargestWordFile)
        return fail("it is larger than " + std::to_string(Pattern::kLargestWordFile >> 20) +
                    " MiB");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(std::strerror(errno));
    std::string text;
    text.resize(std::size_t(info.st_size));
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(std::size_t(in.gcount()));
    if (in.bad())
        return fail("a read failed");
    return wordsOfText(std::move(text));
}

std::shared_ptr<const ChoiceSet> charactersOf(std::string characters)
{
    auto set = std::make_shared<ChoiceSet>();
    auto storage = std::make_shared<const std::string>(std::move(characters));
    for (std::size_t i = 0; i < storage->size(); ++i)
        set->items.push_back(std::string_view(*storage).substr(i, 1));
    set->singleBytes = true;
    set->storage = std::move(storage);
    return set;
}

} // namespace vellinor::names
