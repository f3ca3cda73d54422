// The Retry-After reader on any value: a wait is never negative, a number of seconds
// is read exactly up to a day (the most any registry is granted), and a value that is
// neither a number nor a date asks for nothing.
#include <QDateTime>

#include "fuzz_support.h"
#include "registry/verdict.h"

using namespace vellinor::registry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 256)
        return 0;
    const QByteArray value(reinterpret_cast<const char*>(data), qsizetype(size));
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    const std::optional<qint64> waitMs = retryAfterMs(value, now);
    if (!waitMs)
        return 0;
    VELLINOR_FUZZ_CHECK(*waitMs >= 0);

    bool digitsOnly = !value.trimmed().isEmpty();
    for (char c : value.trimmed())
        digitsOnly = digitsOnly && c >= '0' && c <= '9';
    constexpr qint64 kDayMs = 86400 * 1000;
    if (digitsOnly) {
        const QByteArray digits = value.trimmed();
        // Past six digits it is more than a day whatever the digits.
        const qint64 seconds = digits.size() <= 6 ? digits.toLongLong() : 86400;
        VELLINOR_FUZZ_CHECK(*waitMs == std::min(seconds * 1000, kDayMs));
    }
    return 0;
}
