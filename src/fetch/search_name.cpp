// The name rules and the visible form of control characters.
#include "fetch/search_name.h"

#include "scrape/rules.h"

#include <QCoreApplication>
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
            return std::string(kNoBlanks);
        const std::string sign = withVisibleControls(QString::fromUcs4(&c, 1).toStdString());
        return QString::fromLatin1(kSignHasNoPlace).arg(QString::fromStdString(sign)).toStdString();
    }
    return std::nullopt;
}

// The quoted part of problem when it is text made from the words, every %1 the same part;
// nothing when it is not.
std::optional<QString> quotedPart(const QString& problem, const QString& words)
{
    const QStringList pieces = words.split(QStringLiteral("%1"));
    const qsizetype quoted = pieces.size() - 1;
    qsizetype fixed = 0;
    for (const QString& piece : pieces)
        fixed += piece.size();
    if (quoted == 0 || problem.size() < fixed || (problem.size() - fixed) % quoted != 0)
        return problem == words ? std::optional(QString()) : std::nullopt;
    const QString part = problem.mid(pieces.front().size(), (problem.size() - fixed) / quoted);
    if (words.arg(part) != problem)
        return std::nullopt;
    return part;
}

} // namespace

QString shownNameProblem(const QString& problem)
{
    //: The rule of the storefront for a name typed to search.
    static const char* const tooShort =
        QT_TRANSLATE_NOOP("NameRules", "Domain name has to be at least 3 characters");
    Q_ASSERT(kNameTooShort == tooShort);
    for (const char* words : {tooShort, kNoBlanks, kSignHasNoPlace, kNeedsOneCharacter, kNotALabel,
                              kTooLong, kNotValidDomain, kNoExtension, kWatchedAlready}) {
        const QString english = QString::fromLatin1(words);
        if (const std::optional<QString> part = quotedPart(problem, english)) {
            const QString shown = QCoreApplication::translate("NameRules", words);
            return english.contains(QStringLiteral("%1")) ? shown.arg(*part) : shown;
        }
    }
    return problem;
}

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
        return std::string(kNeedsOneCharacter);
    if (auto problem = signProblem(trimmedName))
        return problem;
    const QString name =
        QString::fromUtf8(trimmedName.data(), static_cast<qsizetype>(trimmedName.size()));
    qsizetype total = 0;
    for (const QString& label : name.split(QLatin1Char('.'))) {
        const QByteArray ace = QUrl::toAce(label, QUrl::AceTransitionalProcessing);
        if (label.isEmpty() || ace.isEmpty() || ace.size() > 63) {
            return QString::fromLatin1(kNotALabel)
                .arg(QString::fromStdString(withVisibleControls(label.toStdString())))
                .toStdString();
        }
        total += ace.size() + 1;
    }
    if (total > 254)
        return std::string(kTooLong);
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
