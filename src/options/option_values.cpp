// The readers of single option values.
#include "options/option_values.h"

#include <algorithm>
#include <cctype>
#include <exception>

namespace vellinor::optionValue {

namespace {

const char* const kBadPort =
    QT_TRANSLATE_NOOP("ProgramOptions", "The port in \"%1\" is not a number from 1 to 65535.");

} // namespace

std::vector<std::string> tldsOf(const std::string& value)
{
    std::vector<std::string> tlds;
    const QStringList items = QString::fromStdString(value).split(QLatin1Char(','));
    for (QString item : items) {
        item = item.trimmed().toLower();
        if (item.startsWith(QLatin1Char('.')))
            item.remove(0, 1);
        bool fine = !item.isEmpty() && item.size() <= 63 && !item.endsWith(QLatin1Char('.')) &&
                    !item.contains(QLatin1String(".."));
        for (const QChar c : item)
            fine = fine && (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('.'));
        if (!fine)
            throw refusal(
                QT_TRANSLATE_NOOP("ProgramOptions",
                                  "--tlds takes extensions such as com,net,org, not \"%1\"."),
                value);
        tlds.push_back(item.toStdString());
    }
    return tlds;
}

int portOf(const std::string& text)
{
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        throw refusal(kBadPort, text);
    const int port = std::stoi(text);
    if (port < 1 || port > 65535)
        throw refusal(kBadPort, text);
    return port;
}

void readProxy(const std::string& value, ProgramOptions& options)
{
    const auto refuse = [&value] {
        return refusal(
            QT_TRANSLATE_NOOP("ProgramOptions", "The proxy \"%1\" is not of the form HOST:PORT."),
            value);
    };
    std::string host;
    std::string port;
    if (value.starts_with('[')) {
        const auto close = value.find(']');
        if (close == std::string::npos || close + 1 >= value.size() || value[close + 1] != ':')
            throw refuse();
        host = value.substr(1, close - 1);
        port = value.substr(close + 2);
        if (host.empty() || host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos)
            throw refuse();
    } else {
        const auto colon = value.rfind(':');
        if (colon == std::string::npos || colon == 0)
            throw refuse();
        host = value.substr(0, colon);
        port = value.substr(colon + 1);
        // A name or an IPv4 address: letters, digits, hyphens and dots only.
        const bool plain = std::all_of(host.begin(), host.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
        });
        if (!plain)
            throw refuse();
    }
    options.useProxy = true;
    options.proxyHost = host;
    options.proxyPort = portOf(port);
}

int timeoutOf(const std::string& value)
{
    double seconds = 0;
    try {
        std::size_t used = 0;
        seconds = std::stod(value, &used);
        if (used != value.size())
            seconds = 0;
    } catch (const std::exception&) {
        seconds = 0;
    }
    if (!(seconds > 0) || seconds > 3600)
        throw refusal(
            QT_TRANSLATE_NOOP(
                "ProgramOptions",
                "The time-out \"%1\" is not a number of seconds above 0 and at most 3600."),
            value);
    return std::max(1, static_cast<int>(seconds * 1000));
}

std::uint64_t maxNamesOf(const std::string& value)
{
    if (value.empty() || value.size() > 12 ||
        value.find_first_not_of("0123456789") != std::string::npos || std::stoull(value) == 0)
        throw refusal(QT_TRANSLATE_NOOP("ProgramOptions",
                                        "--max-names takes a whole number above 0, not \"%1\"."),
                      value);
    return std::stoull(value);
}

int jobsOf(const std::string& value)
{
    const auto refuse = [&value] {
        return refusal(QT_TRANSLATE_NOOP("ProgramOptions",
                                         "--jobs takes a whole number from 1 to %1, not \"%2\"."),
                       std::to_string(ProgramOptions::kMaxJobs), value);
    };
    if (value.empty() || value.size() > 3 ||
        value.find_first_not_of("0123456789") != std::string::npos)
        throw refuse();
    const int jobs = std::stoi(value);
    if (jobs < 1 || jobs > ProgramOptions::kMaxJobs)
        throw refuse();
    return jobs;
}

} // namespace vellinor::optionValue
