// The zone scanner's record reading: owner names, directives and the NS records kept.
#include "zone/zone_scanner.h"
#include "zone/zone_scanner_text.h"

#include <cstring>

namespace vellinor::zone {

using namespace scan;

bool ZoneScanner::nameOf(const Token& token, WireName& wire)
{
    if (token.quoted || token.overflow)
        return false;
    return nameOfText(token.text, wire);
}

bool ZoneScanner::nameOfText(std::string_view text, WireName& wire)
{
    if (text == "@") {
        if (!m_originKnown) {
            m_dependent = m_dependent || m_guessing;
            return false;
        }
        wire = m_origin;
        return true;
    }
    bool absolute = false;
    if (!detail::decodeName(text, wire, absolute))
        return false;
    if (absolute)
        return true;
    if (!m_originKnown) {
        m_dependent = m_dependent || m_guessing;
        return false;
    }
    if (wire.size() + m_origin.size() > 255)
        return false;
    wire += m_origin;
    return true;
}

void ZoneScanner::directive(ScanOutput& out)
{
    const std::string& word = m_tokens[0].text;
    if (equalsLower(word, "$origin") && m_tokenCount >= 2) {
        WireName origin;
        if (nameOf(m_tokens[1], origin)) {
            m_origin = std::move(origin);
            m_originKnown = true;
            return;
        }
    } else if (equalsLower(word, "$ttl")) {
        return;
    } else if (equalsLower(word, "$include")) {
        ++out.includes;
        return;
    }
    ++out.skippedRecords;
}

void ZoneScanner::resolveOwner()
{
    if (!m_ownerPending)
        return;
    m_ownerPending = false;
    bool absolute = false;
    m_lastOwnerKnown = detail::decodeName(m_ownerRaw, m_lastOwner, absolute);
}

void ZoneScanner::record(ScanOutput& out)
{
    resolveOwner();
    m_nsRaw.clear();
    const std::size_t kept = std::min(m_tokenCount, kTokensKept);
    if (!m_blankOwner && !m_tokens[0].quoted && m_tokens[0].text.starts_with('$')) {
        directive(out);
        return;
    }
    std::size_t at = 0;
    if (m_blankOwner) {
        if (!m_lastOwnerKnown) {
            m_dependent = m_dependent || m_guessing;
            ++out.skippedRecords;
            return;
        }
    } else {
        if (!nameOf(m_tokens[0], m_lastOwner)) {
            m_lastOwnerKnown = false;
            ++out.skippedRecords;
            return;
        }
        m_lastOwnerKnown = true;
        at = 1;
    }
    for (int k = 0; k < 2 && at < kept; ++k) {
        const Token& t = m_tokens[at];
        if (!t.quoted && (isDigit(t.text.empty() ? 'x' : t.text[0]) || isClass(t.text)))
            ++at;
    }
    if (at >= kept) {
        ++out.skippedRecords;
        return;
    }
    const Token& type = m_tokens[at];
    if (equalsLower(type.text, "ns") || equalsLower(type.text, "type2")) {
        ++out.nsRecords;
        out.nsOwners.push_back(char(m_lastOwner.size()));
        out.nsOwners += m_lastOwner;
    } else if (equalsLower(type.text, "soa") && !out.sawSoa) {
        out.sawSoa = true;
        out.soaOwner = m_lastOwner;
        if (at + 3 < kept) {
            std::uint64_t serial = 0;
            for (const char c : m_tokens[at + 3].text) {
                if (!isDigit(c) || serial > (UINT64_MAX - 9) / 10)
                    break;
                serial = serial * 10 + std::uint64_t(c - '0');
            }
            out.soaSerial = serial;
        }
    }
}

} // namespace vellinor::zone
