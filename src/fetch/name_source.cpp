// Reading the names of a batch lazily.
#include "name_source.h"

#include "rules.h"

#include <QString>

namespace vellinor {

std::unique_ptr<NameSource> NameSource::open(std::vector<std::string> arguments,
                                             const std::vector<std::string>& files,
                                             std::string* unreadable, std::FILE* input)
{
    std::unique_ptr<NameSource> source(new NameSource);
    source->m_arguments = std::move(arguments);
    source->m_input = input;
    for (const std::string& path : files) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) {
            if (unreadable)
                *unreadable = path;
            return {};
        }
        source->m_files.push_back(file);
    }
    return source;
}

NameSource::~NameSource()
{
    for (std::FILE* file : m_files)
        if (file)
            std::fclose(file);
}

std::optional<std::size_t> NameSource::knownTotal() const
{
    if (!m_files.empty())
        return std::nullopt;
    for (const std::string& argument : m_arguments)
        if (argument == "-")
            return std::nullopt;
    return m_arguments.size();
}

std::optional<NameSource::Entry> NameSource::readLine(std::FILE* stream)
{
    while (true) {
        Entry entry;
        int c = 0;
        bool any = false;
        while ((c = std::getc(stream)) != EOF) {
            any = true;
            if (c == '\n')
                break;
            if (entry.name.size() < kLongestLine)
                entry.name.push_back(static_cast<char>(c));
            else
                entry.tooLong = true;
        }
        if (!any)
            return std::nullopt;
        if (!entry.name.empty() && entry.name.back() == '\r' && !entry.tooLong)
            entry.name.pop_back(); // a CRLF line ending is no part of the name
        // Bytes that are no UTF-8 become U+FFFD, so every output format stays valid.
        entry.name = QString::fromUtf8(entry.name.data(), static_cast<qsizetype>(entry.name.size()))
                         .toStdString();
        const std::string trimmed = trimName(entry.name);
        if (trimmed.empty() || trimmed.starts_with('#'))
            continue; // blank lines and comments in a list of names
        return entry;
    }
}

std::optional<NameSource::Entry> NameSource::next()
{
    while (!m_exhausted) {
        if (m_readingInput) {
            if (auto entry = readLine(m_input)) {
                ++m_given;
                return entry;
            }
            m_readingInput = false;
            continue;
        }
        if (m_nextArgument < m_arguments.size()) {
            std::string argument = std::move(m_arguments[m_nextArgument++]);
            if (argument == "-") {
                m_readingInput = true;
                continue;
            }
            ++m_given;
            return Entry{std::move(argument), false};
        }
        if (m_nextFile < m_files.size()) {
            std::FILE* file = m_files[m_nextFile];
            if (auto entry = readLine(file)) {
                ++m_given;
                return entry;
            }
            std::fclose(file);
            m_files[m_nextFile++] = nullptr;
            continue;
        }
        m_exhausted = true;
    }
    return std::nullopt;
}

} // namespace vellinor
