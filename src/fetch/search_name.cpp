// The name rules and the visible form of control characters.
#include "search_name.h"

#include "rules.h"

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

std::string withVisibleControls(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    char buf[8];
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x20 || b == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\x%02X", b);
            out += buf;
        } else if (b == 0xC2 && i + 1 < utf8.size() &&
                   static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            // U+0080 to U+009F, the C1 controls (U+009B is an 8-bit CSI).
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned char>(utf8[++i]));
            out += buf;
        } else {
            out.push_back(static_cast<char>(b));
        }
    }
    return out;
}

} // namespace vellinor
