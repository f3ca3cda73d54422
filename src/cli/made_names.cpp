// Reading --generate and --hacks.
#include "cli/made_names.h"

#include "fetch/search_name.h"
#include "names/domain_hacks.h"
#include "registry/bootstrap_store.h"
#include "registry/whois_servers.h"

#include <QCoreApplication>
#include <QSet>

namespace vellinor {

namespace {

// The single-label extensions of the RDAP bootstrap the registry check would use, and of
// the WHOIS table.
QSet<QString> knownExtensions(const ProgramOptions& options)
{
    std::optional<registry::Bootstrap> bootstrap;
    QString problem;
    if (!options.rdapBootstrap.empty())
        bootstrap =
            registry::loadBootstrapFile(QString::fromStdString(options.rdapBootstrap), &problem);
    if (!bootstrap)
        bootstrap = registry::newestBootstrap(registry::bootstrapCacheDir());
    std::optional<registry::WhoisServers> whois;
    if (!options.whoisServers.empty())
        whois =
            registry::loadWhoisServersFile(QString::fromStdString(options.whoisServers), &problem);
    QStringList all = bootstrap->extensions();
    all += (whois ? *whois : registry::WhoisServers::builtIn()).extensions();
    QSet<QString> single;
    for (const QString& extension : all)
        if (!extension.contains(QLatin1Char('.')))
            single.insert(extension);
    return single;
}

void add(names::NameCount& total, names::NameCount more)
{
    total.overflow = total.overflow || more.overflow || total.value + more.value < total.value;
    total.value = total.overflow ? ~std::uint64_t(0) : total.value + more.value;
}

// The words put in at once, so that a % in them stays as it is.
QString filled(QString text, const std::vector<std::string>& words)
{
    QStringList parts;
    for (const std::string& word : words)
        parts << QString::fromStdString(word);
    switch (parts.size()) {
    case 1:
        return text.arg(parts[0]);
    case 2:
        return text.arg(parts[0], parts[1]);
    case 3:
        return text.arg(parts[0], parts[1], parts[2]);
    default:
        return text;
    }
}

} // namespace

WordedUsageError::WordedUsageError(const char* source, std::vector<std::string> parts)
    : UsageError(filled(QString::fromUtf8(source), parts).toStdString())
    , text(source)
    , words(std::move(parts))
{
}

QString WordedUsageError::shown() const
{
    return filled(QCoreApplication::translate("vellinor-cli", text), words);
}

PatternUsageError::PatternUsageError(std::string text, names::PatternError error)
    : UsageError("The pattern \"" + text + "\" cannot be read " + error.message() + ".")
    , pattern(std::move(text))
    , fault(std::move(error))
{
}

MadeNames madeNamesOf(const ProgramOptions& options)
{
    MadeNames made = readMadeNames(options.patterns, options.hacks, options);
    if (!options.countOnly && made.count.exceeds(options.maxNames)) {
        const std::string most = names::NameCount{options.maxNames, false}.text();
        if (made.count.overflow)
            throw WordedUsageError(QT_TRANSLATE_NOOP("vellinor-cli",
                                                     "The patterns make %1 names, more than %2; "
                                                     "give --max-names a larger number to search "
                                                     "them all."),
                                   {made.count.text(), most});
        //: %3 is the number of names made, written without commas, for --max-names.
        throw WordedUsageError(QT_TRANSLATE_NOOP("vellinor-cli",
                                                 "The patterns make %1 names, more than %2; "
                                                 "give --max-names %3 to search them all."),
                               {made.count.text(), most, std::to_string(made.count.value)});
    }
    return made;
}

MadeNames readMadeNames(const std::vector<std::string>& patterns,
                        const std::vector<std::string>& hacks, const ProgramOptions& options,
                        bool filesAllowed)
{
    MadeNames made;
    for (const std::string& text : patterns) {
        names::PatternError error;
        std::optional<names::Pattern> pattern =
            filesAllowed ? names::Pattern::parse(text, &error)
                         : names::Pattern::parseWithoutFiles(text, &error);
        if (!pattern)
            throw PatternUsageError(withVisibleControls(text), std::move(error));
        add(made.count, pattern->count());
        made.patterns.push_back(std::move(*pattern));
    }
    if (!hacks.empty()) {
        const QSet<QString> extensions = knownExtensions(options);
        const auto known = [&extensions](std::string_view ending) {
            return extensions.contains(
                QString::fromLatin1(ending.data(), qsizetype(ending.size())));
        };
        for (const std::string& word : hacks) {
            if (names::hackWord(word).empty())
                throw WordedUsageError(
                    QT_TRANSLATE_NOOP("vellinor-cli",
                                      "--hacks takes a word of letters, digits and hyphens, "
                                      "not \"%1\"."),
                    {withVisibleControls(word)});
            std::vector<std::string> written = names::domainHacks(word, known);
            if (written.empty())
                throw WordedUsageError(
                    QT_TRANSLATE_NOOP("vellinor-cli",
                                      "\"%1\" ends in no extension that the registries' "
                                      "tables know, so it makes no domain hack."),
                    {word});
            add(made.count, {written.size(), false});
            for (std::string& hack : written)
                made.hackDomains.push_back(std::move(hack));
        }
    }
    return made;
}

} // namespace vellinor
