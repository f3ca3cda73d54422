// A registry verdict as an RDAP answer gives it, for tests that put verdicts on rows.
#pragma once

#include "registry/verdict.h"

#include <QString>

#include <utility>

namespace vellinor::testing {

inline registry::RegistryResult rdapVerdict(registry::Verdict v, QString expires = {})
{
    registry::RegistryResult r;
    r.verdict = v;
    r.expires = std::move(expires);
    r.source = QStringLiteral("rdap");
    return r;
}

} // namespace vellinor::testing
