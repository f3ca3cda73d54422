#include "registry/rdap_record.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace vellinor::registry {

namespace {

constexpr qsizetype kMaxNameServers = 32;
constexpr qsizetype kMaxTextLength = 255;
constexpr qsizetype kMaxNoticeText = 4096; // of each notice, for the word search
constexpr qsizetype kMaxNotices = 64;

QString bounded(const QString& text)
{
    return text.left(kMaxTextLength);
}

// The "fn" (formatted name) of a jCard: ["vcard", [["fn", {}, "text", "Name"], ...]].
QString formattedName(const QJsonValue& vcardArray)
{
    const QJsonArray properties = vcardArray.toArray().at(1).toArray();
    for (const QJsonValue& property : properties) {
        const QJsonArray fields = property.toArray();
        if (fields.at(0).toString() == u"fn" && fields.at(3).isString())
            return bounded(fields.at(3).toString().trimmed());
    }
    return {};
}

bool hasRole(const QJsonObject& entity, QStringView role)
{
    for (const QJsonValue& value : entity.value(u"roles").toArray())
        if (value.toString().compare(role, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void readRegistrar(const QJsonObject& domain, RegistrationRecord* record)
{
    for (const QJsonValue& value : domain.value(u"entities").toArray()) {
        const QJsonObject entity = value.toObject();
        if (!hasRole(entity, u"registrar"))
            continue;
        record->registrar = formattedName(entity.value(u"vcardArray"));
        for (const QJsonValue& id : entity.value(u"publicIds").toArray()) {
            const QJsonObject fields = id.toObject();
            const QString identifier = fields.value(u"identifier").toString().trimmed();
            static const QRegularExpression digits(QStringLiteral("^[0-9]{1,20}$"));
            if (fields.value(u"type").toString().compare(u"IANA Registrar ID",
                                                         Qt::CaseInsensitive) == 0 &&
                digits.match(identifier).hasMatch())
                record->registrarIanaId = identifier;
        }
        return;
    }
}

void readNameServers(const QJsonObject& domain, RegistrationRecord* record)
{
    for (const QJsonValue& value : domain.value(u"nameservers").toArray()) {
        if (record->nameServers.size() == kMaxNameServers)
            break;
        QString name = value.toObject().value(u"ldhName").toString().trimmed().toLower();
        if (name.endsWith(u'.'))
            name.chop(1);
        if (!name.isEmpty() && name.size() <= kMaxTextLength && !record->nameServers.contains(name))
            record->nameServers.append(name);
    }
}

// The words a notice is read for, once terms-of-use phrases are taken out: "all rights
// reserved" says nothing of the name.
QString noticeText(const QJsonObject& notice)
{
    QString text = notice.value(u"title").toString().left(kMaxNoticeText);
    for (const QJsonValue& line : notice.value(u"description").toArray()) {
        if (text.size() >= kMaxNoticeText)
            break;
        text += u' ' + line.toString().left(kMaxNoticeText - text.size());
    }
    static const QRegularExpression rights(QStringLiteral("\\brights\\s+reserved\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    return text.replace(rights, QStringLiteral(" "));
}

std::optional<QString> reasonOfNotice(const QString& text)
{
    static const struct {
        QRegularExpression words;
        const char16_t* reason;
    } kinds[] = {
        {QRegularExpression(QStringLiteral("\\b(early[- ]access|EAP)\\b"),
                            QRegularExpression::CaseInsensitiveOption),
         reasons::kEarlyAccess},
        {QRegularExpression(QStringLiteral("\\breserved\\b"),
                            QRegularExpression::CaseInsensitiveOption),
         reasons::kReserved},
        {QRegularExpression(QStringLiteral("\\bpremium\\b"),
                            QRegularExpression::CaseInsensitiveOption),
         reasons::kPremium},
        {QRegularExpression(QStringLiteral("\\b(blocked|block(ing)? list)\\b"),
                            QRegularExpression::CaseInsensitiveOption),
         reasons::kBlocked},
    };
    for (const auto& kind : kinds)
        if (kind.words.match(text).hasMatch())
            return QString::fromUtf16(kind.reason);
    return std::nullopt;
}

bool isTermsOfUse(const QJsonObject& notice)
{
    static const QRegularExpression terms(
        QStringLiteral("\\b(terms|conditions|policy|copyright|disclaimer|rate limit)"),
        QRegularExpression::CaseInsensitiveOption);
    return terms.match(notice.value(u"title").toString().left(kMaxTextLength)).hasMatch();
}

} // namespace

RegistrationRecord recordFromRdap(const QJsonObject& domain)
{
    RegistrationRecord record;
    readRegistrar(domain, &record);
    for (const QJsonValue& event : domain.value(u"events").toArray()) {
        const QJsonObject fields = event.toObject();
        const QString action = fields.value(u"eventAction").toString();
        const QString date = utcDateOf(fields.value(u"eventDate").toString());
        if (action == u"registration" && record.created.isEmpty())
            record.created = date;
        else if (action == u"last changed" && record.changed.isEmpty())
            record.changed = date;
    }
    readNameServers(domain, &record);
    const QJsonValue signedValue = domain.value(u"secureDNS").toObject().value(u"delegationSigned");
    if (signedValue.isBool())
        record.dnssec = signedValue.toBool();
    return record;
}

std::optional<QString> noticeReasonOf404(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    qsizetype seen = 0;
    for (const QStringView member : {u"notices", u"remarks"}) {
        for (const QJsonValue& value : object.value(member).toArray()) {
            if (++seen > kMaxNotices)
                return std::nullopt;
            const QJsonObject notice = value.toObject();
            if (isTermsOfUse(notice))
                continue;
            if (std::optional<QString> reason = reasonOfNotice(noticeText(notice)))
                return reason;
        }
    }
    return std::nullopt;
}

} // namespace vellinor::registry
