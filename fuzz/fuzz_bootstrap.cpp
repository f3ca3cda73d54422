// The RDAP bootstrap reader on any file: a table either comes out whole or not at all,
// and a lookup in it only ever gives an https base address ending in "/", or none.
#include <QUrl>

#include "fuzz_support.h"
#include "registry/bootstrap.h"

using namespace vellinor::registry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > std::size_t(Bootstrap::kMaxFileBytes))
        return 0;
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<Bootstrap> table = Bootstrap::parse(file);
    if (!table)
        return 0;
    VELLINOR_FUZZ_CHECK(table->extensionCount() > 0);

    static const QString kNames[] = {
        QStringLiteral("example.com"), QStringLiteral("a.b.co.uk"),   QStringLiteral("xn--p1ai"),
        QStringLiteral("EXAMPLE.NET"), QStringLiteral("name.io"),     QStringLiteral("."),
        QStringLiteral("nodot"),       QStringLiteral("x.y.z.w.v.u"), QString(),
    };
    for (const QString& name : kNames) {
        const QUrl base = table->baseUrlFor(name);
        const QString matched = table->matchedExtension(name);
        if (base.isEmpty())
            continue;
        VELLINOR_FUZZ_CHECK(base.isValid());
        VELLINOR_FUZZ_CHECK(base.scheme() == u"https");
        VELLINOR_FUZZ_CHECK(!base.host().isEmpty());
        VELLINOR_FUZZ_CHECK(base.path().endsWith(u'/'));
        // A service was found through a suffix of the name.
        VELLINOR_FUZZ_CHECK(!matched.isEmpty());
        VELLINOR_FUZZ_CHECK(name.toLower() == matched.toLower() ||
                            name.toLower().endsWith(u'.' + matched.toLower()));
    }
    return 0;
}
