// The name rules and the visible form of control characters.
#include "fetch/search_name.h"

#include "scrape/rules.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <array>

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

// The common case without a detour through UTF-16: ASCII letters, digits, hyphens and dots.
constexpr std::array<bool, 256> kPlainAscii = [] {
    std::array<bool, 256> plain{};
    for (int c = 0; c < 256; ++c)
        plain[std::size_t(c)] = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                                c == '.' || (c >= 'A' && c <= 'Z');
    return plain;
}();

bool plainAsciiName(std::string_view name)
{
    if (name.size() < 3)
        return false;
    bool plain = true;
    for (const char c : name)
        plain &= kPlainAscii[static_cast<unsigned char>(c)];
    return plain;
}

// The first sign that has no place in a domain name, told in words.
std::optional<std::string> signProblem(std::string_view trimmedName)
{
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

} // namespace

std::optional<std::string> nameProblem(std::string_view trimmedName)
{
    if (plainAsciiName(trimmedName))
        return std::nullopt;
    if (!nameLongEnough(trimmedName))
        return std::string(kNameTooShort);
    return signProblem(trimmedName);
}

std::optional<std::string> registryNameProblem(std::string_view trimmedName)
{
    if (trimmedName.empty())
        return std::string("A domain name needs at least one character.");
    if (auto problem = signProblem(trimmedName))
        return problem;
    const QString name =
        QString::fromUtf8(trimmedName.data(), static_cast<qsizetype>(trimmedName.size()));
    qsizetype total = 0;
    for (const QString& label : name.split(QLatin1Char('.'))) {
        const QByteArray ace = QUrl::toAce(label, QUrl::AceTransitionalProcessing);
        if (label.isEmpty() || ace.isEmpty() || ace.size() > 63) {
            std::string message(1, '"');
            message.append(withVisibleControls(label.toStdString()));
            message.append("\" cannot be a label of a domain name, which holds 1 to 63 "
                           "characters between its dots.");
            return message;
        }
        total += ace.size() + 1;
    }
    if (total > 254)
        return std::string("A domain name holds at most 253 characters.");
    return std::nullopt;
}

std::optional<std::string> madeNameProblem(std::string_view made, bool forRegistry)
{
    if (forRegistry)
        return registryNameProblem(made);
    // The common case answered here, without the frame of the full check.
    if (plainAsciiName(made))
        return std::nullopt;
    return nameProblem(made);
}

} // namespace vellinor
