// The zone scanner's state machine: tokens, lines, groups and the fast plain line.
#include "zone/zone_scanner.h"
#include "zone/zone_scanner_text.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vellinor::zone {

using namespace scan;

namespace {

// Bytes that may go on in a token without a second look.
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> plain{};
    for (int c = 0; c < 256; ++c)
        plain[std::size_t(c)] = true;
    for (const unsigned char c : {' ', '\t', '\r', '\n', ';', '(', ')', '"', '\\'})
        plain[c] = false;
    return plain;
}();

// True when the line holds a byte that only the full machine reads (a group, a quote, an
// escape, a comment) or a blank other than a tab: the registries' files have none.
bool needsMachine(std::string_view line, std::uint64_t& tabs)
{
    const char* p = line.data();
    std::size_t i = 0;
    tabs = 0;
#if defined(__SSE2__)
    const __m128i open = _mm_set1_epi8('(');
    const __m128i close = _mm_set1_epi8(')');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i semicolon = _mm_set1_epi8(';');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i ret = _mm_set1_epi8('\r');
    const __m128i tab = _mm_set1_epi8('\t');
    for (; i + 16 <= line.size(); i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        if (i < 64)
            tabs |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, tab)))) << i;
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, semicolon))),
            _mm_or_si128(_mm_cmpeq_epi8(v, backslash),
                         _mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, ret))));
        if (_mm_movemask_epi8(hit) != 0)
            return true;
    }
#endif
    for (; i < line.size(); ++i) {
        const char c = p[i];
        if (c == '(' || c == ')' || c == '"' || c == ';' || c == '\\' || c == ' ' || c == '\r')
            return true;
        if (c == '\t' && i < 64)
            tabs |= std::uint64_t(1) << i;
    }
    return false;
}

} // namespace

void ScanOutput::clear()
{
    nsOwners.clear();
    nsRecords = 0;
    sawSoa = false;
    soaOwner.clear();
    soaSerial = 0;
    skippedRecords = 0;
    includes = 0;
}

ZoneScanner::ZoneScanner(WireName origin, bool originKnown)
    : m_origin(std::move(origin))
    , m_originKnown(originKnown)
    , m_tokens(kTokensKept)
{
}

bool ZoneScanner::clean() const
{
    return m_at == At::LineStart && m_depth == 0 && !m_recordOpen && m_tokenCount == 0 &&
           m_token.text.empty();
}

void ZoneScanner::adopt(ZoneScanner& other)
{
    other.resolveOwner();
    m_nsRaw.clear();
    if (other.m_originKnown) {
        m_origin = other.m_origin;
        m_originKnown = true;
    }
    if (other.m_lastOwnerKnown) {
        m_lastOwner = other.m_lastOwner;
        m_lastOwnerKnown = true;
    }
    m_at = At::LineStart;
    m_depth = 0;
    m_recordOpen = false;
    m_blankOwner = false;
    m_tokenCount = 0;
    m_token = {};
    m_escape = false;
}

void ZoneScanner::endToken()
{
    if (m_tokenCount < kTokensKept)
        std::swap(m_tokens[m_tokenCount], m_token);
    ++m_tokenCount;
    m_token.text.clear();
    m_token.quoted = false;
    m_token.overflow = false;
}

void ZoneScanner::endLine(ScanOutput& out)
{
    if (m_depth == 0) {
        endRecord(out);
        m_at = At::LineStart;
    } else {
        m_at = At::Between;
    }
}

void ZoneScanner::endRecord(ScanOutput& out)
{
    if (m_tokenCount > 0)
        record(out);
    m_tokenCount = 0;
    m_recordOpen = false;
    m_blankOwner = false;
}

bool ZoneScanner::between(char c, ScanOutput& out)
{
    switch (c) {
    case ' ':
    case '\t':
    case '\r':
        return true;
    case '\n':
        endLine(out);
        return true;
    case ';':
        m_at = At::InComment;
        return true;
    case '(':
        ++m_depth;
        return true;
    case ')':
        if (m_depth > 0)
            --m_depth;
        else if (m_guessing)
            m_dependent = true;
        return true;
    case '"':
        m_token.quoted = true;
        m_at = At::InQuoted;
        return true;
    default:
        return false;
    }
}

void ZoneScanner::feed(std::string_view bytes, ScanOutput& out)
{
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    const auto append = [this](const char* from, const char* to) {
        const std::size_t room = kLongestToken - std::min(kLongestToken, m_token.text.size());
        const std::size_t n = std::size_t(to - from);
        m_token.text.append(from, std::min(n, room));
        m_token.overflow = m_token.overflow || n > room;
    };
    while (p < end) {
        const char c = *p;
        switch (m_at) {
        case At::InComment: {
            const void* newline = std::memchr(p, '\n', std::size_t(end - p));
            if (!newline)
                return;
            p = static_cast<const char*>(newline) + 1;
            endLine(out);
            continue;
        }
        case At::InQuoted:
            ++p;
            if (m_escape) {
                m_escape = false;
                append(&c, &c + 1);
            } else if (c == '\\') {
                m_escape = true;
                append(&c, &c + 1);
            } else if (c == '"') {
                endToken();
                m_at = At::Between;
            } else {
                append(&c, &c + 1);
            }
            continue;
        case At::InToken: {
            if (m_escape) {
                m_escape = false;
                append(p, p + 1);
                ++p;
                continue;
            }
            const char* run = p;
            while (run < end && kPlain[static_cast<unsigned char>(*run)])
                ++run;
            if (run != p) {
                append(p, run);
                p = run;
                continue;
            }
            if (c == '\\') {
                m_escape = true;
                append(p, p + 1);
                ++p;
                continue;
            }
            endToken();
            m_at = At::Between;
            continue; // the byte is read again between tokens
        }
        case At::LineStart:
            if (m_depth == 0 && !m_recordOpen) {
                if (c == '\n' || c == '\r') {
                    ++p;
                    continue;
                }
                if (const void* nl = std::memchr(p, '\n', std::size_t(end - p))) {
                    const char* lineEnd = static_cast<const char*>(nl);
                    if (plainLine(std::string_view(p, std::size_t(lineEnd - p)), out)) {
                        p = lineEnd + 1;
                        continue;
                    }
                }
                m_recordOpen = true;
                m_blankOwner = c == ' ' || c == '\t';
            }
            m_at = At::Between;
            continue;
        case At::Between:
            if (!between(c, out))
                m_at = At::InToken; // the byte is the token's first, read again
            else
                ++p;
            continue;
        }
    }
}

void ZoneScanner::finish(ScanOutput& out)
{
    if (m_at == At::InToken || m_at == At::InQuoted)
        endToken();
    m_depth = 0;
    endRecord(out);
    m_at = At::LineStart;
}

namespace {

// The first five tokens of a line of at most plain bytes and blanks, in tokens; count
// says how many, at where the reading stopped. False when a byte of the line is one that
// only the full machine reads.
inline bool plainTokens(std::string_view line, std::string_view (&tokens)[5], std::size_t& count,
                        std::size_t& at)
{
    count = 0;
    at = 0;
    std::uint64_t tabs = 0;
    if (!needsMachine(line, tabs)) {
        // Tab-separated: the tokens are between tabs, and nothing after them matters. The
        // tabs of the first 64 bytes are known already.
        while (count < 5 && tabs != 0) {
            const auto stop = std::size_t(__builtin_ctzll(tabs));
            tabs &= tabs - 1;
            if (stop > at)
                tokens[count++] = line.substr(at, stop - at);
            at = stop + 1;
        }
        while (count < 5 && at < line.size()) {
            const void* tab = std::memchr(line.data() + at, '\t', line.size() - at);
            const std::size_t stop =
                tab ? std::size_t(static_cast<const char*>(tab) - line.data()) : line.size();
            if (stop > at)
                tokens[count++] = line.substr(at, stop - at);
            at = stop + 1;
        }
        at = line.size();
    }
    while (count < 5 && at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r'))
            ++at;
        if (at == line.size())
            break;
        const std::size_t start = at;
        while (at < line.size() && kPlain[static_cast<unsigned char>(line[at])])
            ++at;
        if (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r')
            return false; // a byte of the full machine
        tokens[count++] = line.substr(start, at - start);
    }
    return true;
}

} // namespace

bool ZoneScanner::plainLine(std::string_view line, ScanOutput& out)
{
    const char first = line[0];
    if (first == ' ' || first == '\t' || first == '$' || first == ';')
        return false;
    std::string_view tokens[5];
    std::size_t count = 0;
    std::size_t at = 0;
    if (!plainTokens(line, tokens, count, at))
        return false;
    std::size_t type = 1;
    for (int k = 0; k < 2 && type < count; ++k)
        if (isDigit(tokens[type][0]) || isClass(tokens[type]))
            ++type;
    if (type >= count)
        return false;
    // The rest of the line may still open a group or a comment.
    for (std::size_t i = at; i < line.size(); ++i)
        if (!kPlain[static_cast<unsigned char>(line[i])] && line[i] != ' ' && line[i] != '\t' &&
            line[i] != '\r')
            return false;
    const std::string_view kind = tokens[type];
    const bool ns = equalsLower(kind, "ns");
    if (!ns && (equalsLower(kind, "soa") || equalsLower(kind, "type2")))
        return false;
    takePlainRecord(tokens[0], ns, out);
    return true;
}

// The owner of a plain line, decoded when it is needed, and its NS record. Inline: every
// line of a registry's file comes this way.
inline void ZoneScanner::takePlainRecord(std::string_view owner, bool ns, ScanOutput& out)
{
    if (ns && m_lastOwnerKnown && !m_ownerPending && owner == m_nsRaw) {
        ++out.nsRecords; // the owner of the line before: told once
        return;
    }
    if (ns || !(owner == "@" || owner.back() == '.')) {
        if (!nameOfText(owner, m_lastOwner)) {
            m_lastOwnerKnown = false;
            ++out.skippedRecords;
            return;
        }
        m_lastOwnerKnown = true;
        m_ownerPending = false;
    } else {
        // An absolute owner: decoded only if a later blank-owner line needs it.
        m_ownerRaw.assign(owner);
        m_ownerPending = true;
    }
    if (ns) {
        ++out.nsRecords;
        out.nsOwners.push_back(char(m_lastOwner.size()));
        out.nsOwners += m_lastOwner;
        m_nsRaw.assign(owner);
    } else {
        m_nsRaw.clear();
    }
}

} // namespace vellinor::zone
