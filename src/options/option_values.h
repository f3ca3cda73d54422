// The readers of single option values: each gives the value read, or throws the usage
// error that quotes it.
#pragma once

#include "options/program_options.h"

#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace vellinor::optionValue {

// A usage error in the person's language; %1, %2... are the values, in one pass so that
// a value holding "%2" stays as it is.
template <typename... Values> UsageError refusal(const char* source, const Values&... values)
{
    const QString text = QCoreApplication::translate("ProgramOptions", source);
    if constexpr (sizeof...(Values) == 0)
        return UsageError(text.toStdString());
    else
        return UsageError(text.arg(QString::fromStdString(values)...).toStdString());
}

// Extensions given to --tlds: letters of any script, digits and hyphens in dot-separated
// labels, lower-cased; a leading dot is allowed.
std::vector<std::string> tldsOf(const std::string& value);
int portOf(const std::string& text);
// HOST:PORT or [IPv6]:PORT; nothing else (no scheme, no user, no path).
void readProxy(const std::string& value, ProgramOptions& options);
int timeoutOf(const std::string& value);
std::uint64_t maxNamesOf(const std::string& value);
int jobsOf(const std::string& value);

} // namespace vellinor::optionValue
