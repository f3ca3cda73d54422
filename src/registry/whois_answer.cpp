#include "registry/whois_answer.h"

#include "registry/whois_shapes.h"

#include <QHostAddress>
#include <QStringDecoder>
#include <QUrl>

#include <vector>

namespace vellinor::registry {

using whois::Field;

namespace {

constexpr qsizetype kMaxStatusValues = 16;
constexpr qsizetype kMaxValueLength = 128;
constexpr qsizetype kMaxNameServers = 16;
constexpr int kMaxUnknownFields = 3;

// A line of the answer, with what the reader needs to know of its neighbours.
struct AnswerLine {
    QStringView raw;         // without the line break
    bool comment = false;    // "%", "#" or ">>>" first
    bool afterBlank = false; // a blank line stands before it
    bool terms = false;      // part of a paragraph of terms, legal or usage notices
};

bool isComment(QStringView trimmed)
{
    return trimmed.startsWith(u'%') || trimmed.startsWith(u'#') || trimmed.startsWith(u">>>");
}

// The answer's lines without the blank ones. A paragraph (lines between blank lines, or
// where comments give way to the record) is terms as a whole when a line of it that is no
// registration field speaks like terms: its other lines are the same notice wrapped.
std::vector<AnswerLine> linesOf(const QString& answer)
{
    std::vector<AnswerLine> lines;
    bool blank = false;
    size_t paragraphStart = 0;
    bool paragraphTerms = false;
    auto closeParagraph = [&] {
        for (size_t i = paragraphStart; i < lines.size(); ++i)
            lines[i].terms = paragraphTerms;
        paragraphStart = lines.size();
        paragraphTerms = false;
    };
    qsizetype start = 0;
    while (start <= answer.size()) {
        qsizetype end = answer.indexOf(u'\n', start);
        if (end < 0)
            end = answer.size();
        QStringView raw = QStringView(answer).mid(start, end - start);
        start = end + 1;
        if (raw.endsWith(u'\r'))
            raw.chop(1);
        const QStringView trimmed = raw.trimmed();
        if (trimmed.isEmpty() || trimmed == u"%" || trimmed == u"#") {
            blank = true;
            continue;
        }
        AnswerLine line{raw, isComment(trimmed), blank, false};
        if (blank || (!lines.empty() && lines.back().comment != line.comment))
            closeParagraph();
        blank = false;
        if (!paragraphTerms) {
            const QStringView text = line.comment ? trimmed.mid(1) : trimmed;
            paragraphTerms = (line.comment || whois::splitLine(text).field == Field::None) &&
                             whois::saysTerms(whois::foldedText(text));
        }
        lines.push_back(line);
    }
    closeParagraph();
    return lines;
}

// The whole answer, lower case, white space runs as one space; a control character is
// never a space: "not\x97found" is not the words "not found".
QString normalTextOf(const QString& answer)
{
    QString text;
    text.reserve(answer.size());
    bool lastSpace = true;
    for (QChar c : answer) {
        if (c.isSpace()) {
            if (!lastSpace)
                text += u' ';
            lastSpace = true;
        } else if (c.category() == QChar::Other_Control) {
            text += QChar::ReplacementCharacter;
            lastSpace = false;
        } else {
            text += c.toLower();
            lastSpace = false;
        }
    }
    if (text.endsWith(u' '))
        text.chop(1);
    return text;
}

bool containsAnyHint(QStringView haystack, const QStringList& hints)
{
    for (const QString& hint : hints)
        if (whois::containsWords(haystack, hint))
            return true;
    return false;
}

bool looksLikeDomain(const QString& lower)
{
    const QString first = lower.section(u' ', 0, 0, QString::SectionSkipEmpty);
    if (!first.contains(u'.') || first.startsWith(u'.'))
        return false;
    for (QChar c : first)
        if (!(c.isLetterOrNumber() || c == u'-' || c == u'.'))
            return false;
    return true;
}

// A name server value: its first word as a host name, lower case, without the final dot.
QString nameServerOf(const QString& value)
{
    QString host = value.section(u' ', 0, 0, QString::SectionSkipEmpty).toLower();
    if (host.endsWith(u'.'))
        host.chop(1);
    if (host.size() > 253 || !host.contains(u'.'))
        return {};
    for (QChar c : host)
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.'))
            return {};
    for (QStringView label : QStringView(host).split(u'.'))
        if (label.isEmpty() || label.size() > 63)
            return {};
    return host;
}

// What the record lines say, line by line.
class RecordReader {
public:
    RecordReader(const QString& aceDomain, const QStringList& hints)
        : m_domain(aceDomain.toLower())
        , m_unicodeDomain(QUrl::fromAce(m_domain.toLatin1()).toLower())
        , m_hints(hints)
    {
    }

    void read(const AnswerLine& line);
    // With no domain field in the record, a record line naming the domain names it.
    bool namedByLine() const { return !m_domainField && m_lineNamed; }

    bool registration = false;
    bool named = false; // a domain field, else a record line, names the domain
    bool recordSlowDown = false;
    bool recordHeldBack = false;
    bool noticeSlowDown = false;
    bool noticeHeldBack = false;
    int unknownFields = 0; // record lines "key: value" of keys the reader does not know
    QString otherName;     // a domain field naming another name
    QString expires;
    QStringList statuses;
    RegistrationRecord record;

private:
    bool namesThis(const QString& lower) const
    {
        return whois::namesDomain(lower, m_domain) || whois::namesDomain(lower, m_unicodeDomain);
    }
    void readNotice(QStringView text);
    void readSentence(QStringView text, const QString& key, bool terms);
    void take(Field field, const QString& value);
    void takeDomain(const QString& lower);
    void takeStatus(const QString& value);
    bool saysFree(const QString& value) const;

    QString m_domain;
    QString m_unicodeDomain;
    QStringList m_hints;
    bool m_domainField = false;    // a domain field that holds a domain name was seen
    bool m_lineNamed = false;      // a record line names the domain
    Field m_pending = Field::None; // a heading whose values follow on the next lines
    qsizetype m_pendingIndent = 0;
};

void RecordReader::read(const AnswerLine& in)
{
    const QStringView trimmed = in.raw.trimmed();
    if (in.comment) {
        if (!in.terms)
            readNotice(trimmed);
        return;
    }
    if (namesThis(in.raw.toString().toLower()))
        m_lineNamed = true;
    const whois::Line line = whois::splitLine(in.raw);
    if (m_pending != Field::None) {
        if (line.indent > m_pendingIndent) {
            take(line.keyed && line.field != Field::None ? line.field : m_pending,
                 line.keyed ? line.value : trimmed.toString());
            if (!line.keyed)
                readSentence(trimmed, {}, in.terms);
            return;
        }
        // "Domain name:\nexample.ch": values at the heading's own indentation, up to a
        // blank line or a key; "Registrar:\nname: Example" gives the heading's name.
        if (line.indent == m_pendingIndent && !in.afterBlank &&
            (!line.keyed || line.key == u"name" || line.key == u"hostname")) {
            take(m_pending, line.keyed ? line.value : trimmed.toString());
            if (!line.keyed)
                readSentence(trimmed, {}, in.terms);
            return;
        }
    }
    m_pending = Field::None;
    if (line.keyed && line.value.isEmpty()) {
        m_pending = line.field;
        m_pendingIndent = line.indent;
    } else if (!line.keyed && whois::fieldOfHeading(trimmed) != Field::None) {
        // A heading without a colon: "Nameservers\nHostname: ns1.example.dk".
        m_pending = whois::fieldOfHeading(trimmed);
        m_pendingIndent = line.indent;
        return;
    } else if (line.keyed && line.field != Field::None) {
        // "Status: free" is the server's word that the name is free; the line as a whole
        // is compared with the hints.
        if (line.field != Field::Status ||
            !containsAnyHint(normalizedHint(trimmed.toString()), m_hints))
            take(line.field, line.value);
        return;
    }
    if (line.keyed && !in.terms && !line.value.isEmpty() &&
        !whois::isFreeValue(whois::foldedText(line.value)))
        ++unknownFields;
    readSentence(trimmed, line.keyed ? line.key : QString(), in.terms);
}

// A notice of the server, outside its terms: heard for the reason of an unknown verdict.
void RecordReader::readNotice(QStringView text)
{
    const QString folded = whois::foldedText(text);
    noticeSlowDown = noticeSlowDown || whois::saysSlowDown(folded);
    if (whois::saysHeldBack(folded) &&
        (namesThis(text.toString().toLower()) || whois::saysAboutName(folded)))
        noticeHeldBack = true;
}

// A record line that is no registration field: a sentence of the server. "Reserved" and
// the like count in a sentence about this name, or as the key of a line ("Reserved: yes").
// In the terms only a sentence that names the name counts ("example.xy is reserved and
// may be released...").
void RecordReader::readSentence(QStringView text, const QString& key, bool terms)
{
    const QString folded = whois::foldedText(text);
    const bool namesIt = namesThis(text.toString().toLower());
    if (terms) {
        recordHeldBack = recordHeldBack || (namesIt && whois::saysHeldBack(folded));
        return;
    }
    recordSlowDown = recordSlowDown || whois::saysSlowDown(folded);
    if (whois::saysHeldBack(folded) && (namesIt || whois::saysAboutName(folded)))
        recordHeldBack = true;
    if (!key.isEmpty() && whois::saysHeldBack(key)) {
        const QString value = whois::foldedKey(folded.mid(folded.indexOf(u':') + 1));
        if (value != u"no" && value != u"false" && value != u"n")
            recordHeldBack = true;
    }
}

bool RecordReader::saysFree(const QString& value) const
{
    return whois::isFreeValue(whois::foldedText(value)) ||
           containsAnyHint(normalizedHint(value), m_hints);
}

void RecordReader::take(Field field, const QString& value)
{
    if (value.isEmpty())
        return;
    switch (field) {
    case Field::None:
        return;
    case Field::Domain:
        takeDomain(value.toLower());
        return;
    case Field::Status:
        takeStatus(value);
        return;
    case Field::Dnssec:
        if (!record.dnssec)
            record.dnssec = whois::dnssecOf(whois::foldedText(value));
        return;
    case Field::Changed:
        if (record.changed.isEmpty())
            record.changed = whois::dateOf(value);
        return;
    default:
        break;
    }
    if (saysFree(value))
        return;
    const QString date = whois::dateOf(value);
    switch (field) {
    case Field::Created:
        registration = registration || !date.isEmpty();
        if (record.created.isEmpty())
            record.created = date;
        break;
    case Field::Expires:
        registration = registration || !date.isEmpty();
        if (expires.isEmpty())
            expires = date;
        break;
    case Field::Registrar:
        registration = true;
        if (record.registrar.isEmpty())
            record.registrar = whois::shownValue(value, kMaxValueLength);
        break;
    case Field::RegistrarIanaId:
        if (record.registrarIanaId.isEmpty()) {
            const QString id = value.section(u' ', 0, 0, QString::SectionSkipEmpty).left(16);
            bool digits = !id.isEmpty();
            for (QChar c : id)
                digits = digits && c >= u'0' && c <= u'9';
            if (digits)
                record.registrarIanaId = id;
        }
        break;
    case Field::Holder:
        registration = true;
        break;
    case Field::NameServers: {
        // "DNS: example.dk" can be the name itself, spelt in ACE.
        const QString host = nameServerOf(value);
        if (host.isEmpty() || namesThis(host))
            break;
        registration = true;
        if (record.nameServers.size() < kMaxNameServers && !record.nameServers.contains(host))
            record.nameServers.append(host);
        break;
    }
    default:
        break;
    }
}

void RecordReader::takeDomain(const QString& lower)
{
    if (!looksLikeDomain(lower) && !namesThis(lower))
        return;
    m_domainField = true;
    if (namesThis(lower))
        named = true;
    else if (otherName.isEmpty())
        otherName = lower.left(kMaxValueLength);
}

void RecordReader::takeStatus(const QString& value)
{
    const QString normal = normalizedHint(value);
    if (containsAnyHint(normal, m_hints))
        return;
    const QString folded = whois::foldedText(normal);
    if (whois::saysHeldBack(folded)) {
        recordHeldBack = true;
        return;
    }
    if (whois::isFreeValue(folded))
        return;
    registration = true;
    const QString shown = whois::shownValue(value, kMaxValueLength);
    if (!shown.isEmpty() && statuses.size() < kMaxStatusValues && !statuses.contains(shown))
        statuses.append(shown);
}

RegistryResult unknown(const char16_t* reason)
{
    RegistryResult result;
    result.source = QStringLiteral("whois");
    result.reason = QString::fromUtf16(reason);
    return result;
}

// The verdict from what the record said, the whole text and the server's hints.
RegistryResult decide(RecordReader& reader, const QString& normalText, const QStringList& hints,
                      bool namedByLine)
{
    const bool named = reader.named || namedByLine;
    if (reader.registration && named) {
        RegistryResult result;
        result.source = QStringLiteral("whois");
        result.verdict = Verdict::Registered;
        result.expires = reader.expires;
        result.status = reader.statuses;
        result.record = reader.record;
        return result;
    }
    if (reader.registration)
        return unknown(reader.otherName.isEmpty() ? reasons::kWhoisUnreadable
                                                  : reasons::kOtherName);
    if (reader.recordSlowDown)
        return unknown(reasons::kWhoisSlowDown);
    if (reader.recordHeldBack)
        return unknown(reasons::kWhoisReserved);
    // A record about the name in keys the reader does not know (a language it does not
    // read) is no free answer, whatever its notices say.
    if (named && reader.unknownFields >= kMaxUnknownFields)
        return unknown(reasons::kWhoisUnreadable);
    if (containsAnyHint(normalText, hints)) {
        RegistryResult result;
        result.source = QStringLiteral("whois");
        result.verdict = Verdict::NotRegistered;
        return result;
    }
    if (reader.noticeSlowDown)
        return unknown(reasons::kWhoisSlowDown);
    if (reader.noticeHeldBack)
        return unknown(reasons::kWhoisReserved);
    return unknown(reasons::kWhoisUnreadable);
}

QString askedAddress(const WhoisServer& server, const QString& aceDomain)
{
    const bool v6 = QHostAddress(server.host).protocol() == QAbstractSocket::IPv6Protocol;
    QString host = v6 ? u'[' + server.host + u']' : server.host;
    if (server.port != 43)
        host += u':' + QString::number(server.port);
    return QStringLiteral("whois://%1/%2").arg(host, aceDomain);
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
    const QString normalText = normalTextOf(answer);
    if (normalText.isEmpty()) {
        RegistryResult result;
        result.reason = QString::fromUtf16(reasons::kWhoisEmpty);
        return result;
    }
    RecordReader reader(aceDomain, hints);
    for (const AnswerLine& line : linesOf(answer))
        reader.read(line);
    return decide(reader, normalText, hints, reader.namedByLine());
}

RegistryResult verdictFromWhoisAnswer(const QByteArray& answer, const QString& aceDomain,
                                      const WhoisServer& server)
{
    RegistryResult result = verdictFromWhois(decodeWhoisText(answer), aceDomain, server.hints);
    result.record.asked = askedAddress(server, aceDomain);
    result.record.raw = answer.left(kMaxRawAnswer);
    return result;
}

} // namespace vellinor::registry
