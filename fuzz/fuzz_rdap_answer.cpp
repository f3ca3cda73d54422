// The RDAP answer reader on any status and body: "not registered" comes from a 404 and
// nothing else, a registration is taken only from a domain object that does not name
// another domain, and what the answer puts into a result stays bounded.
#include <QJsonDocument>
#include <QJsonObject>

#include "fuzz_support.h"
#include "registry/verdict.h"

using namespace vellinor::registry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte picks the status: mostly those a registry gives, now and then any
    // (from the next two bytes); the rest is the body.
    if (size < 1)
        return 0;
    static constexpr int kStatuses[] = {200, 404, 429, 500, 301};
    int httpStatus = kStatuses[data[0] % 5];
    std::size_t used = 1;
    if (data[0] >= 250 && size >= 3) {
        httpStatus = (data[1] << 8 | data[2]) % 1000;
        used = 3;
    }
    const QByteArray body(reinterpret_cast<const char*>(data + used), qsizetype(size - used));
    const QString asked = QStringLiteral("name.com");

    const RegistryResult result = verdictFromRdap(httpStatus, body, asked);

    VELLINOR_FUZZ_CHECK(result.source == u"rdap");
    VELLINOR_FUZZ_CHECK((result.verdict == Verdict::NotRegistered) == (httpStatus == 404));
    VELLINOR_FUZZ_CHECK((result.verdict == Verdict::Unknown) == !result.reason.isEmpty());
    if (result.verdict == Verdict::Registered) {
        VELLINOR_FUZZ_CHECK(httpStatus == 200);
        const QJsonObject object = QJsonDocument::fromJson(body).object();
        VELLINOR_FUZZ_CHECK(object.value(u"objectClassName").toString() == u"domain");
        const QJsonValue named = object.value(u"ldhName");
        if (named.isString()) {
            QString name = named.toString();
            if (name.endsWith(u'.'))
                name.chop(1);
            VELLINOR_FUZZ_CHECK(name.compare(asked, Qt::CaseInsensitive) == 0);
        }
    } else {
        VELLINOR_FUZZ_CHECK(result.expires.isEmpty() && result.status.isEmpty());
    }
    // An expiry is a calendar date or nothing.
    VELLINOR_FUZZ_CHECK(result.expires.isEmpty() ||
                        QDate::fromString(result.expires, Qt::ISODate).isValid());
    VELLINOR_FUZZ_CHECK(result.status.size() <= 32);
    for (const QString& status : result.status)
        VELLINOR_FUZZ_CHECK(status.size() <= 100);
    return 0;
}
