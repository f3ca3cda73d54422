#include "registry/verdict.h"

#include "registry/rdap_record.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vellinor::registry {

namespace {

// Bounds on what an answer may put into a result.
constexpr qsizetype kMaxStatusValues = 32;
constexpr qsizetype kMaxStatusLength = 100;

} // namespace

QString verdictName(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Registered:
        return QStringLiteral("registered");
    case Verdict::NotRegistered:
        return QStringLiteral("not registered");
    case Verdict::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

QString stateWords(CheckState state)
{
    switch (state) {
    case CheckState::Checking:
        return QStringLiteral("checking");
    case CheckState::Registered:
        return QStringLiteral("registered");
    case CheckState::NotRegisteredConfirmed:
        return QStringLiteral("not registered");
    case CheckState::NotRegisteredUnconfirmed:
        return QStringLiteral("not registered (not confirmed by DNS)");
    case CheckState::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

CheckState checkState(const RegistryResult& result)
{
    switch (result.verdict) {
    case Verdict::Registered:
        return CheckState::Registered;
    case Verdict::NotRegistered:
        if (!result.confirmed)
            return CheckState::Checking;
        return *result.confirmed ? CheckState::NotRegisteredConfirmed
                                 : CheckState::NotRegisteredUnconfirmed;
    case Verdict::Unknown:
        break;
    }
    return CheckState::Unknown;
}

QString RegistryResult::describe() const
{
    const CheckState state = checkState(*this);
    switch (state) {
    case CheckState::Registered:
        return expires.isEmpty() ? stateWords(state)
                                 : stateWords(state) + QStringLiteral(", expires ") + expires;
    case CheckState::Checking:
        return QStringLiteral("not registered (confirming\u2026)");
    case CheckState::NotRegisteredConfirmed:
    case CheckState::NotRegisteredUnconfirmed:
        return stateWords(state);
    case CheckState::Unknown:
        break;
    }
    return QStringLiteral("%1 (%2)").arg(stateWords(state), reason);
}

QString utcDateOf(const QString& eventDate)
{
    if (eventDate.size() > 64)
        return {};
    const QDateTime when = QDateTime::fromString(eventDate.trimmed(), Qt::ISODateWithMs);
    if (!when.isValid())
        return {};
    return when.toUTC().date().toString(Qt::ISODate);
}

RegistryResult verdictFromRdap(int httpStatus, const QByteArray& body, const QString& aceDomain)
{
    RegistryResult result;
    result.source = QStringLiteral("rdap");
    result.record.raw = body.left(kMaxRawAnswer);
    if (httpStatus == 404) {
        // A 404 that tells why the name cannot be had is not a free name.
        if (std::optional<QString> reason = noticeReasonOf404(body))
            result.reason = *reason;
        else
            result.verdict = Verdict::NotRegistered;
        return result;
    }
    if (httpStatus != 200) {
        result.reason = QStringLiteral("the registry answered with status %1").arg(httpStatus);
        return result;
    }
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonObject object = document.object();
    if (!document.isObject() || object.value(u"objectClassName").toString() != u"domain") {
        result.reason = QString::fromUtf16(reasons::kNotDomainObject);
        return result;
    }
    // An answer for another name is not this name's answer. Registries give ldhName in
    // ACE form; a missing one is accepted.
    const QJsonValue ldhName = object.value(u"ldhName");
    if (ldhName.isString()) {
        QString named = ldhName.toString();
        if (named.endsWith(u'.'))
            named.chop(1);
        if (named.compare(aceDomain, Qt::CaseInsensitive) != 0) {
            result.reason = QString::fromUtf16(reasons::kOtherName);
            return result;
        }
    }
    result.verdict = Verdict::Registered;
    for (const QJsonValue& event : object.value(u"events").toArray()) {
        const QJsonObject fields = event.toObject();
        if (fields.value(u"eventAction").toString() == u"expiration") {
            result.expires = utcDateOf(fields.value(u"eventDate").toString());
            break;
        }
    }
    for (const QJsonValue& status : object.value(u"status").toArray()) {
        if (result.status.size() == kMaxStatusValues)
            break;
        if (status.isString())
            result.status.append(status.toString().left(kMaxStatusLength));
    }
    const QByteArray raw = std::move(result.record.raw);
    result.record = recordFromRdap(object);
    result.record.raw = raw;
    return result;
}

std::optional<qint64> retryAfterMs(const QByteArray& value, const QDateTime& now)
{
    const QByteArray trimmed = value.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 64)
        return std::nullopt;
    bool allDigits = true;
    for (char c : trimmed)
        allDigits = allDigits && c >= '0' && c <= '9';
    if (allDigits) {
        // A day is more than any registry asks; longer values are held at that.
        constexpr qint64 kDaySeconds = 86400;
        if (trimmed.size() > 6)
            return kDaySeconds * 1000;
        return std::min(trimmed.toLongLong(), kDaySeconds) * 1000;
    }
    // IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT"): RFC 2822 parsing reads it once the
    // zone is written as an offset.
    QString text = QString::fromLatin1(trimmed);
    if (!text.endsWith(u" GMT"))
        return std::nullopt;
    text.chop(3);
    text.append(u"+0000");
    const QDateTime when = QDateTime::fromString(text, Qt::RFC2822Date);
    if (!when.isValid())
        return std::nullopt;
    return std::max<qint64>(0, now.msecsTo(when));
}

} // namespace vellinor::registry
