// Reading a pattern into its parts, and counting the names it makes.
#include "names/pattern.h"

#include "names/word_lists.h"

#include <algorithm>
#include <charconv>

namespace vellinor::names {

namespace {

bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The length of the UTF-8 sequence that starts at text[at], or 0 when it is none.
std::size_t sequenceLength(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80   ? 1
                               : lead < 0xC2 ? 0
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                               : lead < 0xF5 ? 4
                                             : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i)
        if (!isContinuation(text[at + i]))
            return 0;
    const auto second = static_cast<unsigned char>(text[at + 1 < text.size() ? at + 1 : at]);
    // Overlong forms, surrogates and code points above U+10FFFF.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
        return 0;
    return length;
}

bool isRepeat(std::string_view body)
{
    const auto comma = body.find(',');
    const std::string_view first = body.substr(0, comma);
    const std::string_view second =
        comma == std::string_view::npos ? std::string_view("0") : body.substr(comma + 1);
    const auto digits = [](std::string_view s) {
        return !s.empty() &&
               std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return digits(first) && digits(second);
}

bool isLowerWord(std::string_view body)
{
    return !body.empty() &&
           std::all_of(body.begin(), body.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

bool isClassCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

} // namespace

std::string PatternError::message() const
{
    return "at character " + std::to_string(column) + ": " + reason;
}

std::string NameCount::text() const
{
    const std::string digits = std::to_string(value);
    // Appended piece by piece: GCC 12's -Wrestrict takes inserts and literal + string for
    // overlapping copies.
    std::string out = overflow ? "more than " : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

// One reading of a pattern: positions are bytes inside, characters in the faults.
class PatternReader {
public:
    PatternReader(std::string_view text, bool filesAllowed)
        : m_text(text)
        , m_filesAllowed(filesAllowed)
    {
    }

    std::optional<Pattern> read(PatternError* error)
    {
        if (m_text.size() > Pattern::kLongestPattern)
            return fail(Pattern::kLongestPattern + 1, PatternFault::TooLong,
                        "a pattern is at most " + std::to_string(Pattern::kLongestPattern) +
                            " bytes long",
                        error, {std::to_string(Pattern::kLongestPattern)});
        if (m_text.empty())
            return fail(1, PatternFault::Empty, "an empty pattern makes no names", error);
        std::size_t at = 0;
        while (at < m_text.size() && !m_fault) {
            const char c = m_text[at];
            if (c == '{' && at + 1 < m_text.size() && m_text[at + 1] == '{') {
                literal(at, "{");
                at += 2;
            } else if (c == '{') {
                at = braces(at);
            } else if (c == '}' && at + 1 < m_text.size() && m_text[at + 1] == '}') {
                literal(at, "}");
                at += 2;
            } else if (c == '}') {
                fault(at, PatternFault::StrayClosingBrace,
                      "a closing brace with no opening one (write }} for a brace)");
            } else if (c == '?') {
                repeat(at, 0, 1, "?");
                ++at;
            } else {
                const std::size_t length = sequenceLength(m_text, at);
                if (length == 0) {
                    fault(at, PatternFault::NotUtf8, "this is not UTF-8 text");
                } else {
                    literal(at, m_text.substr(at, length));
                    at += length;
                }
            }
        }
        if (m_fault) {
            if (error)
                *error = *m_fault;
            return std::nullopt;
        }
        Pattern pattern;
        pattern.m_text = std::string(m_text);
        pattern.m_parts = joinedLiterals();
        return pattern;
    }

private:
    std::optional<Pattern> fail(std::size_t column, PatternFault kind, std::string reason,
                                PatternError* error, std::vector<std::string> arguments = {})
    {
        if (error)
            *error = PatternError{column, std::move(reason), kind, std::move(arguments)};
        return std::nullopt;
    }

    std::size_t columnOf(std::size_t byte) const
    {
        const std::string_view before = m_text.substr(0, std::min(byte, m_text.size()));
        return 1 + std::size_t(std::count_if(before.begin(), before.end(),
                                             [](char c) { return !isContinuation(c); }));
    }

    void fault(std::size_t byte, PatternFault kind, std::string reason,
               std::vector<std::string> arguments = {})
    {
        if (!m_fault)
            m_fault = PatternError{columnOf(byte), std::move(reason), kind, std::move(arguments)};
    }

    void add(std::size_t byte, std::shared_ptr<const ChoiceSet> choices)
    {
        m_parts.push_back(Part{std::move(choices), 1, 1, columnOf(byte)});
        m_repeated = false;
        m_literal.push_back(false);
    }

    void literal(std::size_t byte, std::string_view text)
    {
        auto set = std::make_shared<ChoiceSet>();
        auto storage = std::make_shared<const std::string>(text);
        set->items.push_back(*storage);
        set->singleBytes = storage->size() == 1;
        set->storage = std::move(storage);
        add(byte, std::move(set));
        m_literal.back() = true;
    }

    void repeat(std::size_t byte, unsigned least, unsigned most, std::string_view written)
    {
        if (m_parts.empty())
            return fault(byte, PatternFault::RepeatOfNothing,
                         std::string(written) + " repeats the part before it, and none is",
                         {std::string(written)});
        if (m_repeated)
            return fault(byte, PatternFault::SecondRepeat, "a part takes one repeat or ?, not two");
        m_parts.back().minRepeat = least;
        m_parts.back().maxRepeat = most;
        m_repeated = true;
        m_literal.back() = false;
    }

    // The part or repeat in braces that opens at byte; returns where reading goes on.
    std::size_t braces(std::size_t open)
    {
        const auto close = m_text.find('}', open + 1);
        if (close == std::string_view::npos) {
            fault(open, PatternFault::UnclosedBrace,
                  "the brace opened here is not closed (write {{ for a brace)");
            return m_text.size();
        }
        const std::string_view body = m_text.substr(open + 1, close - open - 1);
        const std::size_t inner = open + 1;
        if (const auto brace = body.find('{'); brace != std::string_view::npos) {
            fault(inner + brace, PatternFault::BraceInsidePart,
                  "a brace inside a part (write {{ for a brace)");
        } else if (body.empty()) {
            fault(open, PatternFault::EmptyPart, "an empty part {}");
        } else if (isRepeat(body)) {
            readRepeat(open, body);
        } else if (body.starts_with("file:")) {
            if (m_filesAllowed)
                readFile(open, body.substr(5));
            else
                fault(open, PatternFault::FileNotTaken,
                      "{file:PATH} is not taken here; use {words}, {prefix}, {suffix} or "
                      "choices such as {fast,quick}");
        } else if (body.find(',') != std::string_view::npos) {
            readAlternatives(open, body);
        } else if (isLowerWord(body)) {
            readNamed(open, body);
        } else {
            readClass(inner, body);
        }
        return close + 1;
    }

    void readRepeat(std::size_t open, std::string_view body)
    {
        const auto comma = body.find(',');
        const auto number = [](std::string_view digits) {
            unsigned value = 0;
            const auto [end, fault] =
                std::from_chars(digits.data(), digits.data() + digits.size(), value);
            return fault == std::errc() && end == digits.data() + digits.size()
                       ? value
                       : Pattern::kMostRepeats + 1;
        };
        const unsigned least = number(body.substr(0, comma));
        const unsigned most =
            comma == std::string_view::npos ? least : number(body.substr(comma + 1));
        if (most > Pattern::kMostRepeats)
            return fault(open, PatternFault::TooManyRepeats,
                         "a part repeats at most " + std::to_string(Pattern::kMostRepeats) +
                             " times",
                         {std::to_string(Pattern::kMostRepeats)});
        if (most == 0)
            return fault(open, PatternFault::NoRepeat,
                         "a part repeats at least once (leave it out for none)");
        if (least > most)
            return fault(open, PatternFault::RepeatsReversed,
                         "the smaller number of repeats comes first, as in {2,4}");
        std::string written(1, '{');
        written.append(body).push_back('}');
        repeat(open, least, most, written);
    }

    void readFile(std::size_t open, std::string_view path)
    {
        if (path.empty())
            return fault(open, PatternFault::FileWithoutPath, "{file:PATH} names a file of words");
        std::string why;
        const std::string file(path);
        auto words = readWordFile(file, &why);
        if (!words)
            return fault(open, PatternFault::WordListUnreadable,
                         "the word list \"" + file + "\" cannot be read: " + why, {file, why});
        add(open, std::move(words));
    }

    void readAlternatives(std::size_t open, std::string_view body)
    {
        std::string text;
        for (std::size_t at = 0; at <= body.size();) {
            const auto comma = std::min(body.find(',', at), body.size());
            if (comma == at)
                return fault(open + 1 + at, PatternFault::EmptyAlternative,
                             "an empty alternative (write ? after a part to make it optional)");
            text.append(body.substr(at, comma - at)).push_back('\n');
            at = comma + 1;
        }
        add(open, wordsOfText(std::move(text)));
    }

    void readNamed(std::size_t open, std::string_view name)
    {
        if (name == "words")
            return add(open, builtinWords());
        if (name == "prefix")
            return add(open, builtinPrefixes());
        if (name == "suffix")
            return add(open, builtinSuffixes());
        std::string hint;
        for (const char c : name)
            hint.append(hint.empty() ? "" : ",").push_back(c);
        std::string reason(1, '{');
        reason.append(name)
            .append("} is no part: the named parts are {words}, {prefix}, {suffix} and "
                    "{file:PATH}; a choice of letters is written {")
            .append(hint)
            .append("} or with a range such as {a-z}");
        fault(open, PatternFault::UnknownNamedPart, std::move(reason), {std::string(name), hint});
    }

    // Letters a-z, digits and ranges of them; a hyphen first or last stands for itself.
    void readClass(std::size_t inner, std::string_view body)
    {
        std::string characters;
        const auto take = [&characters](char c) {
            if (characters.find(c) == std::string::npos)
                characters.push_back(c);
        };
        for (std::size_t i = 0; i < body.size(); ++i) {
            const char c = body[i];
            const bool range = i + 2 < body.size() && body[i + 1] == '-';
            if (c == '-' && (i == 0 || i + 1 == body.size())) {
                take('-');
            } else if (!isClassCharacter(c)) {
                const bool upper = c >= 'A' && c <= 'Z';
                if (upper)
                    return fault(inner + i, PatternFault::UpperCaseClass,
                                 "a class is written in lower case, as {a-z}");
                return fault(inner + i, PatternFault::NotInClass,
                             "a class holds letters a-z, digits 0-9, ranges of them and - "
                             "(first or last)");
            } else if (range) {
                const char last = body[i + 2];
                const bool sameKind = (c <= '9') == (last <= '9') && isClassCharacter(last);
                if (!sameKind || last < c)
                    return fault(inner + i, PatternFault::BadRange,
                                 "a range runs from a letter to a later letter, or "
                                 "from a digit to a later digit");
                for (char x = c; x <= last; ++x)
                    take(x);
                i += 2;
            } else {
                take(c);
            }
        }
        add(inner - 1, charactersOf(std::move(characters)));
    }

    // Runs of literal characters that are not repeated become one fixed text.
    std::vector<Part> joinedLiterals()
    {
        std::vector<Part> joined;
        for (std::size_t i = 0; i < m_parts.size(); ++i) {
            if (!m_literal[i] || joined.empty() || !m_literal[i - 1]) {
                joined.push_back(m_parts[i]);
                continue;
            }
            std::string text(joined.back().choices->items.front());
            text.append(m_parts[i].choices->items.front());
            auto set = std::make_shared<ChoiceSet>();
            auto storage = std::make_shared<const std::string>(std::move(text));
            set->items.push_back(*storage);
            set->singleBytes = storage->size() == 1;
            set->storage = std::move(storage);
            joined.back().choices = std::move(set);
        }
        return joined;
    }

    std::string_view m_text;
    bool m_filesAllowed;
    std::vector<Part> m_parts;
    std::vector<bool> m_literal; // the part is one character, not repeated
    bool m_repeated = false;     // the last part has its repeat
    std::optional<PatternError> m_fault;
};

std::optional<Pattern> Pattern::parse(std::string_view text, PatternError* error)
{
    return PatternReader(text, true).read(error);
}

std::optional<Pattern> Pattern::parseWithoutFiles(std::string_view text, PatternError* error)
{
    return PatternReader(text, false).read(error);
}

NameCount Pattern::count() const
{
    constexpr std::uint64_t kMost = ~std::uint64_t(0);
    NameCount total{1, false};
    bool none = false; // a part that must appear has no choices
    const auto times = [&](std::uint64_t a, std::uint64_t b, bool& over) {
        if (a != 0 && b > kMost / a) {
            over = true;
            return kMost;
        }
        return a * b;
    };
    for (const Part& part : m_parts) {
        const std::uint64_t n = part.choices->items.size();
        // The choices of k repeats, summed over the repeats allowed.
        std::uint64_t power = 1;
        std::uint64_t sum = 0;
        bool over = false;
        for (unsigned k = 0; k <= part.maxRepeat && !over; ++k) {
            if (k >= part.minRepeat) {
                over = sum > kMost - power;
                sum = over ? kMost : sum + power;
            }
            if (k < part.maxRepeat)
                power = times(power, n, over);
        }
        if (over)
            sum = kMost;
        none = none || sum == 0;
        total.overflow = total.overflow || over;
        total.value = times(total.value, sum, total.overflow);
    }
    if (none)
        return NameCount{0, false};
    if (total.overflow)
        total.value = kMost;
    return total;
}

} // namespace vellinor::names
