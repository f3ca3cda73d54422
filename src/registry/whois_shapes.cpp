#include "registry/whois_shapes.h"

#include "registry/verdict.h"

#include <QDate>

#include <array>

namespace vellinor::registry::whois {

namespace {

constexpr qsizetype kMaxKeyLength = 48;

// Status values that say the name is free; never a registration field.
constexpr std::array kFreeValues{u"free",
                                 u"available",
                                 u"not found",
                                 u"no match",
                                 u"not registered",
                                 u"unregistered",
                                 u"no object found",
                                 u"no entries found",
                                 u"none",
                                 u"libre",
                                 u"disponible",
                                 u"no registrado",
                                 u"frei",
                                 u"verfugbar",
                                 u"disponibile",
                                 u"libero",
                                 u"disponivel",
                                 u"livre",
                                 u"vrij",
                                 u"beschikbaar",
                                 u"wolna",
                                 u"wolny",
                                 u"dostepna",
                                 u"n a"};

// Words that say a name is held back without a record.
constexpr std::array kHeldBackTexts{u"reserved",
                                    u"premium",
                                    u"not available",
                                    u"unavailable",
                                    u"blocked",
                                    u"restricted",
                                    u"cannot be registered",
                                    u"prohibited string",
                                    u"reservado",
                                    u"reserviert",
                                    u"reserve",
                                    u"riservato",
                                    u"gereserveerd",
                                    u"zarezerwowana",
                                    u"bloqueado",
                                    u"gesperrt",
                                    u"bloque",
                                    u"bloccato",
                                    u"geblokkeerd",
                                    u"zablokowana",
                                    u"no disponible",
                                    u"nicht verfugbar",
                                    u"non disponible",
                                    u"non disponibile",
                                    u"indisponivel",
                                    u"niet beschikbaar",
                                    u"niedostepna",
                                    u"not allowed"};

// Words a server uses to ask for fewer questions.
constexpr std::array kSlowDownTexts{u"limit exceeded",       u"exceeded the query limit",
                                    u"exceeded the maximum", u"you have exceeded",
                                    u"try again later",      u"try again in",
                                    u"connect later",        u"not allowed to connect",
                                    u"access denied",        u"rate limit",
                                    u"query rate",           u"quota",
                                    u"too many queries",     u"too many requests",
                                    u"please slow down",     u"temporarily denied",
                                    u"connection refused"};

// Words of a registry's terms, legal notices and conditions: a paragraph holding one of
// them is boilerplate, whatever else it says.
constexpr std::array kTermsTexts{u"terms of use",
                                 u"terms and conditions",
                                 u"terms of service",
                                 u"conditions of use",
                                 u"acceptable use",
                                 u"you agree",
                                 u"by submitting",
                                 u"by querying",
                                 u"by using",
                                 u"copyright",
                                 u"all rights reserved",
                                 u"rights reserved",
                                 u"disclaimer",
                                 u"privacy",
                                 u"information purposes",
                                 u"informational purposes",
                                 u"lawful purposes",
                                 u"not be used",
                                 u"may not",
                                 u"is provided",
                                 u"intellectual property",
                                 u"without prior",
                                 u"unauthorized",
                                 u"unauthorised",
                                 u"automated",
                                 u"high volume",
                                 u"data protection",
                                 u"gdpr",
                                 u"if you",
                                 u"if too many",
                                 u"in order to",
                                 u"policy",
                                 u"please note",
                                 u"reproduc",
                                 u"redistribut",
                                 u"unsolicited",
                                 u"advertising",
                                 u"reserves the right",
                                 u"reserve the right",
                                 u"will be",
                                 u"may be",
                                 u"subject to",
                                 u"legitimate interest",
                                 u"as is",
                                 u"liable"};

// Words of a line that speaks of the name asked.
constexpr std::array kAboutNameTexts{u"this domain", u"this name",        u"the domain",
                                     u"the name",    u"requested domain", u"queried domain",
                                     u"domain name"};

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber();
}

template <typename Texts> bool containsAny(QStringView haystack, const Texts& texts)
{
    for (const char16_t* text : texts)
        if (containsWords(haystack, QStringView(text)))
            return true;
    return false;
}

bool hasDigit(QStringView s)
{
    for (QChar c : s)
        if (c.isDigit())
            return true;
    return false;
}

// --- The shapes a line takes, tried in this order. ---

// "[Domain Name]   EXAMPLE.JP", also after a list mark such as "a. ".
bool splitBracketed(QStringView text, Line& line)
{
    const qsizetype open = text.indexOf(u'[');
    if (open < 0 || open > 3)
        return false;
    const qsizetype close = text.indexOf(u']', open);
    if (close <= open || close - open > kMaxKeyLength)
        return false;
    line.key = foldedKey(text.mid(open + 1, close - open - 1));
    line.field = fieldOfKey(text.mid(open + 1, close - open - 1));
    line.value = text.mid(close + 1).trimmed().toString();
    return true;
}

// "domain:Domain-Name:example.xx": a short tag, then the key, then the value.
bool splitTaggedKey(QStringView text, Line& line)
{
    const qsizetype first = text.indexOf(u':');
    if (first <= 0 || first > 24)
        return false;
    const qsizetype second = text.indexOf(u':', first + 1);
    if (second < 0 || second - first - 1 > kMaxKeyLength || second == first + 1)
        return false;
    for (QChar c : text.left(first))
        if (c.isSpace())
            return false;
    const QStringView key = text.mid(first + 1, second - first - 1);
    if (hasDigit(key) || key.startsWith(u' ') || text.mid(second + 1).startsWith(u"//"))
        return false;
    const Field field = fieldOfKey(key);
    if (field == Field::None)
        return false;
    line.key = foldedKey(key);
    line.field = field;
    line.value = text.mid(second + 1).trimmed().toString();
    return true;
}

// "Domain Name        example.xx" or "Domain Name\texample.xx", also "Domain Name   : x":
// a known key, then a tab or two spaces or more. Only known keys: a sentence is no key.
bool splitSpaced(QStringView text, Line& line)
{
    qsizetype gap = text.indexOf(u'\t');
    const qsizetype spaces = text.indexOf(u"  ");
    if (gap < 0 || (spaces >= 0 && spaces < gap))
        gap = spaces;
    if (gap <= 0 || gap > kMaxKeyLength)
        return false;
    const QStringView key = text.left(gap);
    if (key.contains(u':'))
        return false;
    const Field field = fieldOfKey(key);
    if (field == Field::None)
        return false;
    QStringView value = text.mid(gap).trimmed();
    if (value.startsWith(u':'))
        value = value.mid(1).trimmed();
    line.key = foldedKey(key);
    line.field = field;
    line.value = value.toString();
    return true;
}

// "Key: value", the key of at most 48 characters; "http://..." is no key.
bool splitColon(QStringView text, Line& line)
{
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0 || colon > kMaxKeyLength || text.mid(colon + 1).startsWith(u"//"))
        return false;
    line.key = foldedKey(text.left(colon));
    if (line.key.isEmpty())
        return false;
    line.field = fieldOfKey(text.left(colon));
    line.value = text.mid(colon + 1).trimmed().toString();
    return true;
}

struct Shape {
    const char* name;
    bool (*split)(QStringView text, Line& line);
};

// The values of a heading on the lines after it (indented, or at the same indentation)
// are the reader's to join: see readRecordLine in whois_answer.cpp.
constexpr std::array kShapes{
    Shape{"[key] value", splitBracketed},
    Shape{"tag:Key-Name:value", splitTaggedKey},
    Shape{"key, spaces or a tab, value", splitSpaced},
    Shape{"key: value", splitColon},
};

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

// The date whose first digit stands at i, in one of the forms dateOf reads.
QDate dateAt(const QString& value, qsizetype i)
{
    auto at = [&](qsizetype k) { return i + k < value.size() ? value[i + k] : QChar(); };
    const int year = numberAt(value, i, 4);
    if (year > 0) {
        // 2027-03-01, 2027.03.01, 2027/03/01
        if (QStringLiteral("-./").contains(at(4)) && at(7) == at(4))
            return QDate(year, numberAt(value, i + 5, 2), numberAt(value, i + 8, 2));
        // 2027. 03. 01.
        if (at(4) == u'.' && at(5) == u' ' && at(8) == u'.' && at(9) == u' ')
            return QDate(year, numberAt(value, i + 6, 2), numberAt(value, i + 10, 2));
        // 2027-Mar-01
        if (at(4) == u'-' && at(8) == u'-')
            return QDate(year, monthOf(QStringView(value).mid(i + 5, 3)),
                         numberAt(value, i + 9, 2));
        // 20270301, standing alone
        if (numberAt(value, i + 4, 4) >= 0 && !at(8).isDigit() && year >= 1985 && year <= 2200)
            return QDate(year, numberAt(value, i + 4, 2), numberAt(value, i + 6, 2));
    }
    const int day = numberAt(value, i, 2);
    if (day <= 0)
        return {};
    // 01-Mar-2027, 01 Mar 2027
    if ((at(2) == u'-' || at(2) == u' ') && at(6) == at(2)) {
        const QDate date(numberAt(value, i + 7, 4), monthOf(QStringView(value).mid(i + 3, 3)), day);
        if (date.isValid())
            return date;
    }
    // 01.03.2027, 01-03-2027, 01/03/2027: the day first
    if (QStringLiteral(".-/").contains(at(2)) && at(5) == at(2))
        return QDate(numberAt(value, i + 6, 4), numberAt(value, i + 3, 2), day);
    return {};
}

} // namespace

Line splitLine(QStringView raw)
{
    Line line;
    while (line.indent < raw.size() && (raw[line.indent] == u' ' || raw[line.indent] == u'\t'))
        ++line.indent;
    const QStringView text = raw.mid(line.indent).trimmed();
    for (const Shape& shape : kShapes) {
        if (shape.split(text, line)) {
            line.keyed = true;
            return line;
        }
        line.key.clear();
        line.field = Field::None;
        line.value.clear();
    }
    return line;
}

bool containsWords(QStringView haystack, QStringView needle)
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

bool namesDomain(QStringView line, QStringView domain)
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

// An ISO date-time with any offset (as UTC), or the first of 2027-03-01, 2027.03.01,
// 2027/03/01, 2027. 03. 01., 2027-Mar-01, 20270301, 01-Mar-2027, 01 Mar 2027, 01.03.2027,
// 01-03-2027, 01/03/2027 (day first).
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
        const QDate date = dateAt(value, i);
        if (date.isValid())
            return date.toString(Qt::ISODate);
    }
    return {};
}

QString shownValue(const QString& value, qsizetype maxLength)
{
    QString shown = value.left(maxLength * 4);
    const qsizetype link = shown.indexOf(QStringLiteral("http"), 0, Qt::CaseInsensitive);
    if (link > 0)
        shown.truncate(link);
    QString clean;
    clean.reserve(shown.size());
    for (QChar c : shown)
        clean += (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
                     ? QChar(u' ')
                     : c;
    return clean.simplified().left(maxLength);
}

bool isFreeValue(const QString& foldedValue)
{
    const QString value = foldedKey(foldedValue);
    for (const char16_t* word : kFreeValues)
        if (value == QStringView(word))
            return true;
    return false;
}

bool saysHeldBack(const QString& foldedText)
{
    return containsAny(foldedText, kHeldBackTexts);
}

bool saysSlowDown(const QString& foldedText)
{
    return containsAny(foldedText, kSlowDownTexts);
}

bool saysTerms(const QString& foldedText)
{
    return containsAny(foldedText, kTermsTexts);
}

bool saysAboutName(const QString& foldedText)
{
    return containsAny(foldedText, kAboutNameTexts);
}

std::optional<bool> dnssecOf(const QString& foldedValue)
{
    const QString value = foldedKey(foldedValue);
    static const std::array kSigned{u"signeddelegation",
                                    u"signed delegation",
                                    u"signed",
                                    u"yes",
                                    u"y",
                                    u"true",
                                    u"active",
                                    u"ja",
                                    u"si",
                                    u"oui",
                                    u"sim",
                                    u"tak"};
    static const std::array kUnsigned{u"unsigned", u"unsigned delegation",
                                      u"no",       u"n",
                                      u"false",    u"inactive",
                                      u"nein",     u"non",
                                      u"nao",      u"nie"};
    for (const char16_t* word : kSigned)
        if (value == QStringView(word))
            return true;
    for (const char16_t* word : kUnsigned)
        if (value == QStringView(word))
            return false;
    return std::nullopt;
}

} // namespace vellinor::registry::whois
