// The name rules and the visible form of control characters.
#include "fetch/search_name.h"

#include "scrape/rules.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <cstdio>

namespace vellinor {

namespace {

bool allowedInName(char32_t c)
{
    if (c == '-' || c == '.')
        return true;
    // Marks belong to the letter before them (decomposed accents, vowel signs).
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        break;
    }
    return QChar::isLetter(c) || QChar::isDigit(c);
}

} // namespace

std::optional<std::string> nameProblem(std::string_view trimmedName)
{
    if (!nameLongEnough(trimmedName))
        return std::string(kNameTooShort);
    const QString name =
        QString::fromUtf8(trimmedName.data(), static_cast<qsizetype>(trimmedName.size()));
    for (const char32_t c : name.toUcs4()) {
        if (allowedInName(c))
            continue;
        if (QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control)
            return std::string("A domain name has no blanks or control characters in it.");
        const std::string sign = withVisibleControls(QString::fromUcs4(&c, 1).toStdString());
        return "\"" + sign +
               "\" has no place in a domain name, which holds only letters, digits, hyphens "
               "and dots.";
    }
    return std::nullopt;
}

ControlCharacter controlAt(std::string_view utf8, std::size_t at) noexcept
{
    const auto b = static_cast<unsigned char>(utf8[at]);
    if (b < 0x20 || b == 0x7F)
        return {b, 1};
    // U+0080 to U+009F, the C1 controls (U+009B is an 8-bit CSI), are C2 80 to C2 9F.
    if (b == 0xC2 && at + 1 < utf8.size()) {
        const auto next = static_cast<unsigned char>(utf8[at + 1]);
        if (next >= 0x80 && next <= 0x9F)
            return {next, 2};
    }
    return {};
}

std::string withVisibleControls(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    char buf[8];
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const ControlCharacter control = controlAt(utf8, i);
        if (control.bytes == 0) {
            out.push_back(utf8[i]);
            continue;
        }
        std::snprintf(buf, sizeof buf, control.code < 0x80 ? "\\x%02X" : "\\u%04X", control.code);
        out += buf;
        i += control.bytes - 1;
    }
    return out;
}

} // namespace vellinor
