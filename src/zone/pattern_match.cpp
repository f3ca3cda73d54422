// Parsing a name pattern and matching names against it.
#include "zone/pattern_match.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>

namespace vellinor {

namespace {

constexpr int kLongestRepeat = 63;

std::mutex g_listsMutex;
std::map<std::string, std::shared_ptr<const std::unordered_set<std::string>>>& builtInLists()
{
    static std::map<std::string, std::shared_ptr<const std::unordered_set<std::string>>> lists;
    return lists;
}

bool readClass(std::string_view body, std::vector<bool>& chars)
{
    chars.assign(256, false);
    std::size_t i = 0;
    while (i < body.size()) {
        if (i + 2 < body.size() && body[i + 1] == '-') {
            const char from = body[i];
            const char to = body[i + 2];
            const bool letters = from >= 'a' && to <= 'z' && from <= to;
            const bool digits = from >= '0' && to <= '9' && from <= to;
            if (!letters && !digits)
                return false;
            for (char c = from; c <= to; ++c)
                chars[static_cast<unsigned char>(c)] = true;
            i += 3;
        } else {
            return false;
        }
    }
    return !body.empty();
}

std::shared_ptr<const std::unordered_set<std::string>> readWordFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return nullptr;
    auto words = std::make_shared<std::unordered_set<std::string>>();
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty() || line.size() > 63)
            continue;
        for (char& c : line)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        words->insert(line);
    }
    return words;
}

// A repeat {3} or {2,4} at body; nothing when body is not one.
std::optional<std::pair<int, int>> repeatOf(std::string_view body)
{
    const auto number = [](std::string_view t) -> int {
        if (t.empty() || t.size() > 3)
            return -1;
        int n = 0;
        for (const char c : t) {
            if (c < '0' || c > '9')
                return -1;
            n = n * 10 + (c - '0');
        }
        return n;
    };
    const std::size_t comma = body.find(',');
    const int least = number(body.substr(0, comma));
    const int most = comma == std::string_view::npos ? least : number(body.substr(comma + 1));
    if (least < 0 || most < 0)
        return std::nullopt;
    return std::pair{least, most};
}

// Appended piece by piece: a literal followed by a temporary string trips GCC 12's
// -Wrestrict in release builds.
std::string words(std::string_view before, std::string_view middle, std::string_view after)
{
    std::string text;
    text.append(before).append(middle).append(after);
    return text;
}

} // namespace

void setBuiltInList(const std::string& name, std::vector<std::string> words)
{
    auto set = std::make_shared<std::unordered_set<std::string>>(words.begin(), words.end());
    std::lock_guard lock(g_listsMutex);
    builtInLists()[name] = std::move(set);
}

std::optional<NamePattern> NamePattern::parse(std::string_view pattern, PatternFault* fault)
{
    NamePattern parsed;
    const auto refuse = [&](std::size_t at, std::string why) -> std::optional<NamePattern> {
        if (fault)
            *fault = {at, std::move(why)};
        return std::nullopt;
    };
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if ((c == '{' || c == '}') && i + 1 < pattern.size() && pattern[i + 1] == c) {
            parsed.m_parts.push_back({Part::Kind::Literal, std::string(1, c), {}, {}, {}, 1, 1});
            i += 2;
            continue;
        }
        if (c == '}')
            return refuse(i, "a } that closes nothing (write }} for a brace)");
        if (c == '?') {
            if (parsed.m_parts.empty())
                return refuse(i, "a ? with no part before it");
            parsed.m_parts.back().least = 0;
            ++i;
            continue;
        }
        if (c != '{') {
            parsed.m_parts.push_back({Part::Kind::Literal, std::string(1, c), {}, {}, {}, 1, 1});
            ++i;
            continue;
        }
        const std::size_t close = pattern.find('}', i);
        if (close == std::string_view::npos)
            return refuse(i, "a { that is not closed");
        const std::string_view body = pattern.substr(i + 1, close - i - 1);
        Part part;
        if (const auto repeat = repeatOf(body)) {
            if (parsed.m_parts.empty())
                return refuse(i, "a repeat with no part before it");
            if (repeat->first > repeat->second || repeat->second > kLongestRepeat)
                return refuse(i, "a repeat must be from 0 to 63, the smaller first");
            parsed.m_parts.back().least *= repeat->first;
            parsed.m_parts.back().most *= repeat->second;
            i = close + 1;
            continue;
        }
        if (body.starts_with("file:")) {
            part.kind = Part::Kind::Words;
            part.words = readWordFile(std::string(body.substr(5)));
            if (!part.words)
                return refuse(i, words("the word list ", body.substr(5), " cannot be read"));
        } else if (body == "words" || body == "prefix" || body == "suffix") {
            std::lock_guard lock(g_listsMutex);
            const auto found = builtInLists().find(std::string(body));
            if (found == builtInLists().end())
                return refuse(i, words("the built-in list {", body, "} is not available"));
            part.kind = Part::Kind::Words;
            part.words = found->second;
        } else if (readClass(body, part.chars)) {
            part.kind = Part::Kind::Class;
        } else {
            return refuse(i, words("{", body, "} is not a part of a pattern"));
        }
        if (part.kind == Part::Kind::Words) {
            std::vector<bool> seen(64, false);
            for (const std::string& w : *part.words)
                if (!seen[w.size()]) {
                    seen[w.size()] = true;
                    part.lengths.push_back(w.size());
                }
        }
        parsed.m_parts.push_back(std::move(part));
        i = close + 1;
    }
    return parsed;
}

bool NamePattern::matches(std::string_view name) const
{
    // The positions of name reachable after each part.
    std::vector<char> reach(name.size() + 1, 0);
    std::vector<char> next(name.size() + 1, 0);
    reach[0] = 1;
    const auto step = [&](const Part& part) {
        std::fill(next.begin(), next.end(), 0);
        for (std::size_t at = 0; at <= name.size(); ++at) {
            if (!reach[at])
                continue;
            const std::string_view rest = name.substr(at);
            switch (part.kind) {
            case Part::Kind::Literal:
                if (rest.starts_with(part.text))
                    next[at + part.text.size()] = 1;
                break;
            case Part::Kind::Class:
                if (!rest.empty() && part.chars[static_cast<unsigned char>(rest[0])])
                    next[at + 1] = 1;
                break;
            case Part::Kind::Words:
                for (const std::size_t length : part.lengths)
                    if (length <= rest.size() &&
                        part.words->count(std::string(rest.substr(0, length))))
                        next[at + length] = 1;
                break;
            }
        }
    };
    for (const Part& part : m_parts) {
        std::vector<char> gathered(name.size() + 1, 0);
        for (int n = 0; n <= part.most; ++n) {
            if (n >= part.least)
                for (std::size_t at = 0; at <= name.size(); ++at)
                    gathered[at] = char(gathered[at] | reach[at]);
            if (n == part.most)
                break;
            step(part);
            reach.swap(next);
            if (std::find(reach.begin(), reach.end(), 1) == reach.end())
                break;
        }
        reach.swap(gathered);
    }
    return reach[name.size()] != 0;
}

bool patternMatches(std::string_view pattern, std::string_view name)
{
    const std::optional<NamePattern> parsed = NamePattern::parse(pattern, nullptr);
    return parsed && parsed->matches(name);
}

} // namespace vellinor
