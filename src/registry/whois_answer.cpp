#include "registry/whois_answer.h"

#include "registry/whois_servers.h"

#include <QDate>
#include <QStringDecoder>
#include <QUrl>

#include <array>

namespace vellinor::registry {

namespace {

constexpr qsizetype kMaxStatusValues = 16;
constexpr qsizetype kMaxStatusLength = 128;
constexpr qsizetype kMaxKeyLength = 48;

enum class Field { None, Domain, Created, Registrar, Expires, NameServers, Status };

// Words a server uses to ask for fewer questions.
constexpr std::array kSlowDownTexts{u"limit exceeded",
                                    u"exceeded the query limit",
                                    u"exceeded the maximum",
                                    u"try again later",
                                    u"try again in",
                                    u"access denied",
                                    u"rate limit",
                                    u"query rate",
                                    u"quota",
                                    u"too many queries",
                                    u"too many requests",
                                    u"please slow down",
                                    u"temporarily denied"};

// Words that make a hint unsafe to trust: the name may be held back without a record.
constexpr std::array kHeldBackTexts{
    u"reserved", u"premium",    u"not available",        u"unavailable",
    u"blocked",  u"restricted", u"cannot be registered", u"prohibited string"};

// Status values that say the name is free; never a registration field.
constexpr std::array kFreeStatusValues{
    u"free",         u"available",       u"not found",        u"no match", u"not registered",
    u"unregistered", u"no object found", u"no entries found", u"none"};

// "Registrar Registration Expiration Date" -> "registrar registration expiration date".
QString normalKey(QStringView key)
{
    QString out;
    out.reserve(key.size());
    bool space = false;
    for (QChar c : key) {
        if (c.isLetterOrNumber()) {
            if (space && !out.isEmpty())
                out += u' ';
            space = false;
            out += c.toLower();
        } else {
            space = true;
        }
    }
    return out;
}

Field fieldOf(const QString& key)
{
    static const QHash<QString, Field> exact{
        {QStringLiteral("domain"), Field::Domain},
        {QStringLiteral("domain name"), Field::Domain},
        {QStringLiteral("domainname"), Field::Domain},
        {QStringLiteral("created"), Field::Created},
        {QStringLiteral("created on"), Field::Created},
        {QStringLiteral("created at"), Field::Created},
        {QStringLiteral("created date"), Field::Created},
        {QStringLiteral("creation date"), Field::Created},
        {QStringLiteral("registered"), Field::Created},
        {QStringLiteral("registered on"), Field::Created},
        {QStringLiteral("registration date"), Field::Created},
        {QStringLiteral("registration time"), Field::Created},
        {QStringLiteral("domain registered"), Field::Created},
        {QStringLiteral("record created"), Field::Created},
        {QStringLiteral("domain record activated"), Field::Created},
        {QStringLiteral("registrar"), Field::Registrar},
        {QStringLiteral("registrar name"), Field::Registrar},
        {QStringLiteral("sponsoring registrar"), Field::Registrar},
        {QStringLiteral("registrant"), Field::Registrar},
        {QStringLiteral("registrant name"), Field::Registrar},
        {QStringLiteral("holder"), Field::Registrar},
        {QStringLiteral("domain holder"), Field::Registrar},
        {QStringLiteral("paid till"), Field::Expires},
        {QStringLiteral("valid until"), Field::Expires},
        {QStringLiteral("renewal date"), Field::Expires},
        {QStringLiteral("dns"), Field::NameServers},
        {QStringLiteral("status"), Field::Status},
        {QStringLiteral("domain status"), Field::Status},
        {QStringLiteral("state"), Field::Status},
        {QStringLiteral("registration status"), Field::Status},
    };
    const auto found = exact.constFind(key);
    if (found != exact.constEnd())
        return *found;
    if (key.contains(u"expir"))
        return Field::Expires;
    if (key.contains(u"name server") || key.contains(u"nameserver") || key.contains(u"nserver"))
        return Field::NameServers;
    return Field::None;
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber();
}

// Whether needle stands in haystack as whole words (its ends not inside a longer word).
bool containsWords(const QString& haystack, const QString& needle)
{
    if (needle.isEmpty())
        return false;
    const bool wordStart = isWordChar(needle.front());
    const bool wordEnd = isWordChar(needle.back());
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = haystack.indexOf(needle, from);
        if (at < 0)
            return false;
        const qsizetype end = at + needle.size();
        const bool startOk = !wordStart || at == 0 || !isWordChar(haystack[at - 1]);
        const bool endOk = !wordEnd || end == haystack.size() || !isWordChar(haystack[end]);
        if (startOk && endOk)
            return true;
        from = at + 1;
    }
}

template <typename Texts> bool containsAny(const QString& haystack, const Texts& texts)
{
    for (const char16_t* text : texts)
        if (containsWords(haystack, QString::fromUtf16(text)))
            return true;
    return false;
}

bool containsAnyHint(const QString& haystack, const QStringList& hints)
{
    for (const QString& hint : hints)
        if (containsWords(haystack, hint))
            return true;
    return false;
}

// Whether the domain stands in a lower-case line as a name of its own (not as a part of
// a longer name such as "www.example.com" or "example.com.au").
bool namesDomain(const QString& line, const QString& domain)
{
    if (domain.isEmpty())
        return false;
    auto nameChar = [](QChar c) { return c.isLetterOrNumber() || c == u'-'; };
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = line.indexOf(domain, from);
        if (at < 0)
            return false;
        const qsizetype end = at + domain.size();
        const bool startOk = at == 0 || (!nameChar(line[at - 1]) && line[at - 1] != u'.');
        bool endOk = end == line.size() || !nameChar(line[end]);
        if (endOk && end < line.size() && line[end] == u'.')
            endOk = end + 1 == line.size() || !nameChar(line[end + 1]);
        if (startOk && endOk)
            return true;
        from = at + 1;
    }
}

int monthOf(QStringView name)
{
    static const std::array<const char16_t*, 12> months{u"jan", u"feb", u"mar", u"apr",
                                                        u"may", u"jun", u"jul", u"aug",
                                                        u"sep", u"oct", u"nov", u"dec"};
    for (int i = 0; i < 12; ++i)
        if (name.compare(QStringView(months[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    return 0;
}

int numberAt(const QString& s, qsizetype at, int digits)
{
    if (at < 0 || at + digits > s.size())
        return -1;
    int n = 0;
    for (int i = 0; i < digits; ++i) {
        const QChar c = s[at + i];
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

// The date a value gives, as YYYY-MM-DD: an ISO date-time with any offset (as UTC), or
// the first of 2027-03-01, 2027.03.01, 2027/03/01, 01-Mar-2027, 01 Mar 2027, 01.03.2027.
QString dateOf(const QString& value)
{
    const QString firstWord = value.section(u' ', 0, 0, QString::SectionSkipEmpty);
    if (firstWord.contains(u'T')) {
        const QString utc = utcDateOf(firstWord);
        if (!utc.isEmpty())
            return utc;
    }
    for (qsizetype i = 0; i < value.size() && i < 64; ++i) {
        if (!value[i].isDigit() || (i > 0 && value[i - 1].isDigit()))
            continue;
        QDate date;
        const int year = numberAt(value, i, 4);
        if (year > 0 && i + 10 <= value.size() && QStringLiteral("-./").contains(value[i + 4]) &&
            value[i + 7] == value[i + 4])
            date = QDate(year, numberAt(value, i + 5, 2), numberAt(value, i + 8, 2));
        const int day = numberAt(value, i, 2);
        if (!date.isValid() && day > 0 && i + 11 <= value.size() &&
            (value[i + 2] == u'-' || value[i + 2] == u' ') && value[i + 6] == value[i + 2])
            date = QDate(numberAt(value, i + 7, 4), monthOf(QStringView(value).mid(i + 3, 3)), day);
        if (!date.isValid() && day > 0 && i + 10 <= value.size() && value[i + 2] == u'.' &&
            value[i + 5] == u'.')
            date = QDate(numberAt(value, i + 6, 4), numberAt(value, i + 3, 2), day);
        if (date.isValid())
            return date.toString(Qt::ISODate);
    }
    return {};
}

// A status value as shown: the words before any link, control characters taken out.
QString statusShown(const QString& value)
{
    QString shown = value;
    const qsizetype link = shown.indexOf(QStringLiteral("http"), 0, Qt::CaseInsensitive);
    if (link > 0)
        shown.truncate(link);
    QString clean;
    for (QChar c : shown)
        clean += (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
                     ? QChar(u' ')
                     : c;
    return clean.simplified().left(kMaxStatusLength);
}

struct Line {
    qsizetype indent = 0;
    QString key; // normalKey; empty for a line that is no "key: value" line
    QString value;
};

Line splitLine(QStringView raw)
{
    Line line;
    while (line.indent < raw.size() && (raw[line.indent] == u' ' || raw[line.indent] == u'\t'))
        ++line.indent;
    const QStringView text = raw.mid(line.indent).trimmed();
    // "[Domain Name]   EXAMPLE.JP", also after a list mark such as "a. ".
    const qsizetype open = text.indexOf(u'[');
    if (open >= 0 && open <= 3) {
        const qsizetype close = text.indexOf(u']', open);
        if (close > open && close - open <= kMaxKeyLength) {
            line.key = normalKey(text.mid(open + 1, close - open - 1));
            line.value = text.mid(close + 1).trimmed().toString();
            return line;
        }
    }
    const qsizetype colon = text.indexOf(u':');
    if (colon > 0 && colon <= kMaxKeyLength && !text.mid(colon + 1).startsWith(u"//")) {
        line.key = normalKey(text.left(colon));
        line.value = text.mid(colon + 1).trimmed().toString();
        if (line.key.isEmpty())
            line.value.clear();
    }
    return line;
}

bool hasDigit(const QString& s)
{
    for (QChar c : s)
        if (c.isDigit())
            return true;
    return false;
}

} // namespace

QString decodeWhoisText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

RegistryResult verdictFromWhois(const QString& answer, const QString& aceDomain,
                                const QStringList& hints)
{
    RegistryResult result;
    result.source = QStringLiteral("whois");
    const QString domain = aceDomain.toLower();
    const QString unicodeDomain = QUrl::fromAce(domain.toLatin1()).toLower();

    bool named = false;
    bool registration = false;
    QString otherName; // a domain field naming another name
    QString expires;
    QStringList statuses;

    Field pending = Field::None; // a field whose value follows on more indented lines
    qsizetype pendingIndent = 0;

    auto take = [&](Field field, const QString& value) {
        if (value.isEmpty())
            return;
        const QString lower = value.toLower();
        switch (field) {
        case Field::None:
            break;
        case Field::Domain:
            if (namesDomain(lower, domain) || namesDomain(lower, unicodeDomain))
                named = true;
            else if (otherName.isEmpty())
                otherName = lower;
            break;
        case Field::Created:
            registration = registration || hasDigit(value);
            break;
        case Field::Expires:
            if (hasDigit(value)) {
                registration = true;
                if (expires.isEmpty())
                    expires = dateOf(value);
            }
            break;
        case Field::Registrar:
        case Field::NameServers:
            registration = true;
            break;
        case Field::Status: {
            const QString normal = normalizedHint(value);
            if (containsAnyHint(normal, hints) || containsAny(normal, kHeldBackTexts))
                break;
            bool free = false;
            for (const char16_t* word : kFreeStatusValues)
                free = free || normal == QStringView(word);
            if (free)
                break;
            registration = true;
            const QString shown = statusShown(value);
            if (!shown.isEmpty() && statuses.size() < kMaxStatusValues && !statuses.contains(shown))
                statuses.append(shown);
            break;
        }
        }
    };

    QString normalText; // the whole answer, lower case, white space runs as one space
    normalText.reserve(answer.size());
    bool lastSpace = true;
    for (QChar c : answer) {
        if (c.isSpace()) {
            if (!lastSpace)
                normalText += u' ';
            lastSpace = true;
        } else if (c.category() == QChar::Other_Control) {
            // Never a space: "not\x97found" is not the words "not found".
            normalText += QChar::ReplacementCharacter;
            lastSpace = false;
        } else {
            normalText += c.toLower();
            lastSpace = false;
        }
    }
    if (normalText.endsWith(u' '))
        normalText.chop(1);
    if (normalText.isEmpty()) {
        result.source.clear();
        result.reason = QString::fromUtf16(reasons::kWhoisEmpty);
        return result;
    }

    qsizetype start = 0;
    while (start <= answer.size()) {
        qsizetype end = answer.indexOf(u'\n', start);
        if (end < 0)
            end = answer.size();
        QStringView raw = QStringView(answer).mid(start, end - start);
        start = end + 1;
        if (raw.endsWith(u'\r'))
            raw.chop(1);
        if (raw.trimmed().isEmpty())
            continue;
        const QString lowerLine = raw.toString().toLower();
        if (namesDomain(lowerLine, domain) || namesDomain(lowerLine, unicodeDomain))
            named = true;
        const QStringView trimmed = raw.trimmed();
        if (trimmed.startsWith(u'%') || trimmed.startsWith(u'#') || trimmed.startsWith(u">>>"))
            continue;
        const Line line = splitLine(raw);
        if (pending != Field::None && line.indent > pendingIndent) {
            if (line.key.isEmpty())
                take(pending, trimmed.toString());
            else if (fieldOf(line.key) == Field::None)
                take(pending, line.value);
            else
                take(fieldOf(line.key), line.value);
            continue;
        }
        pending = Field::None;
        if (line.key.isEmpty())
            continue;
        const Field field = fieldOf(line.key);
        if (line.value.isEmpty()) {
            pending = field;
            pendingIndent = line.indent;
            continue;
        }
        // "Status: free" is the server's word that the name is free; the line as a whole
        // is compared with the hints.
        if (field == Field::Status && containsAnyHint(normalizedHint(trimmed.toString()), hints))
            continue;
        take(field, line.value);
    }

    if (registration && named) {
        result.verdict = Verdict::Registered;
        result.expires = expires;
        result.status = statuses;
        return result;
    }
    if (registration) {
        result.reason = otherName.isEmpty() ? QString::fromUtf16(reasons::kWhoisUnreadable)
                                            : QString::fromUtf16(reasons::kOtherName);
        return result;
    }
    if (containsAny(normalText, kSlowDownTexts)) {
        result.reason = QString::fromUtf16(reasons::kWhoisSlowDown);
        return result;
    }
    if (containsAny(normalText, kHeldBackTexts)) {
        result.reason = QString::fromUtf16(reasons::kWhoisReserved);
        return result;
    }
    if (containsAnyHint(normalText, hints)) {
        result.verdict = Verdict::NotRegistered;
        return result;
    }
    result.reason = QString::fromUtf16(reasons::kWhoisUnreadable);
    return result;
}

} // namespace vellinor::registry
