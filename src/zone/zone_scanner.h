// A streaming scanner of DNS zone files: the one-record-a-line form of the registries'
// daily files and RFC 1035 master files ($ORIGIN, $TTL, relative names, @, a blank owner,
// parentheses across lines, comments, quoted strings, \X and \DDD escapes). It keeps only
// what a delegation list needs: the owners of NS records, and the SOA's owner and serial.
// Memory is bounded whatever the input: a token keeps at most kLongestToken bytes and a
// record its first kTokensKept tokens, so a line of gigabytes costs nothing extra.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellinor::zone {

// Names are kept in wire form: each label as a length byte and its bytes, ASCII lower-cased,
// without the root's empty label. The root itself is the empty string.
using WireName = std::string;

// "example.com" (no final dot) with bytes other than letters, digits, '-' and '_' as \DDD.
std::string presentationOf(std::string_view wire);
// The wire form of an absolute name written "example.com" or "example.com."; false when it
// is not a name (an empty label, a label over 63 bytes, a name over 255).
bool wireOf(std::string_view text, WireName& wire);

namespace detail {
// Decodes a name's text (\X and \DDD escapes, letters lower-cased) into wire form; absolute
// tells whether it ended with a dot. False when it is not a name.
bool decodeName(std::string_view text, WireName& wire, bool& absolute);
} // namespace detail

struct ScanOutput {
    // The owners of NS records, wire form, one after another (each prefixed by its length
    // as one byte), in the order met.
    std::string nsOwners;
    std::size_t nsRecords = 0;
    bool sawSoa = false;
    WireName soaOwner;
    std::uint64_t soaSerial = 0;
    std::size_t skippedRecords = 0; // records that could not be read (a bad name, no origin)
    std::size_t includes = 0;       // $INCLUDE lines, never followed
    void clear();
};

class ZoneScanner {
public:
    static constexpr std::size_t kLongestToken = 1024;
    static constexpr std::size_t kTokensKept = 12;

    // origin: the $ORIGIN before the file says one (wire form); known=false when none is.
    explicit ZoneScanner(WireName origin = {}, bool originKnown = false);

    // Guessing mode: the scanner starts at a record boundary with no origin and no previous
    // owner of its own; dependent() tells whether anything read needed what came before.
    void setGuessing(bool guessing) { m_guessing = guessing; }
    bool dependent() const { return m_dependent; }

    // Reads bytes; may end anywhere, also inside a token.
    void feed(std::string_view bytes, ScanOutput& out);
    // The end of the input: a record not ended by a newline is ended here.
    void finish(ScanOutput& out);

    // At a record boundary with no group open: what follows does not depend on what came
    // before except through origin() and lastOwner().
    bool clean() const;
    const WireName& origin() const { return m_origin; }
    bool originKnown() const { return m_originKnown; }
    // Takes the context after another scanner's clean end.
    void adopt(ZoneScanner& other);

private:
    struct Token {
        std::string text;
        bool quoted = false;
        bool overflow = false;
    };
    enum class At { LineStart, Between, InToken, InQuoted, InComment };

    // A byte between tokens; false when it begins a token.
    bool between(char c, ScanOutput& out);
    void endToken();
    void endLine(ScanOutput& out);
    void endRecord(ScanOutput& out);
    void directive(ScanOutput& out);
    // The owner or a name in a $ORIGIN line, made absolute; false when it cannot be.
    bool nameOf(const Token& token, WireName& wire);
    bool nameOfText(std::string_view text, WireName& wire);
    void record(ScanOutput& out);
    // A whole line of the plain form (an owner, no parentheses, quotes, escapes or
    // comment), read at once; false when the line needs the full machine.
    bool plainLine(std::string_view line, ScanOutput& out);
    void takePlainRecord(std::string_view owner, bool ns, ScanOutput& out);
    void resolveOwner();

    WireName m_origin;
    bool m_originKnown = false;
    WireName m_lastOwner;
    bool m_lastOwnerKnown = false;
    std::string m_ownerRaw; // an absolute owner not yet decoded
    bool m_ownerPending = false;
    std::string m_nsRaw; // the owner's text of the NS line just before, as written
    bool m_guessing = false;
    bool m_dependent = false;

    At m_at = At::LineStart;
    bool m_escape = false; // the last byte of the token was a backslash
    int m_depth = 0;       // open parentheses
    bool m_blankOwner = false;
    bool m_recordOpen = false;
    std::vector<Token> m_tokens; // kept tokens of the record; reused
    std::size_t m_tokenCount = 0;
    Token m_token;
};

} // namespace vellinor::zone
