// Reading the names of a batch lazily, line by line, without blocking.
#include "cli/name_source.h"

#include "scrape/rules.h"

#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace vellinor {

// One descriptor read in blocks into a bounded buffer, cut into lines.
struct NameSource::Stream {
    enum class Result { Line, Pending, End };

    explicit Stream(int descriptor, bool owned)
        : fd(descriptor)
        , owned(owned)
    {
    }
    ~Stream()
    {
        if (owned && fd >= 0)
            ::close(fd);
    }

    Result readLine(Entry& entry)
    {
        while (true) {
            // A whole line in the buffer?
            while (pos < buffer.size()) {
                const char c = buffer[pos++];
                if (c == '\n')
                    return finish(entry);
                if (line.size() < kLongestLine)
                    line.push_back(c);
                else
                    lineTooLong = true;
            }
            buffer.clear();
            pos = 0;
            if (ended)
                return line.empty() && !lineTooLong && !partial ? Result::End : finish(entry);
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 0) == 0)
                return Result::Pending;
            buffer.resize(64 * 1024);
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
                buffer.clear();
                return Result::Pending;
            }
            buffer.resize(got > 0 ? std::size_t(got) : 0);
            if (got <= 0)
                ended = true;
            else
                partial = true;
        }
    }

    Result finish(Entry& entry)
    {
        entry.name = std::move(line);
        entry.tooLong = lineTooLong;
        line.clear();
        lineTooLong = false;
        partial = false;
        return Result::Line;
    }

    int fd;
    bool owned;
    std::string buffer;
    std::size_t pos = 0;
    std::string line;
    bool lineTooLong = false;
    bool partial = false; // bytes of a line not yet ended
    bool ended = false;
};

std::unique_ptr<NameSource> NameSource::open(std::vector<std::string> arguments,
                                             const std::vector<std::string>& files,
                                             std::string* unreadable, int inputDescriptor)
{
    std::unique_ptr<NameSource> source(new NameSource);
    source->m_arguments = std::move(arguments);
    source->m_input = std::make_unique<Stream>(inputDescriptor, false);
    for (const std::string& path : files) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (unreadable)
                *unreadable = path;
            return {};
        }
        source->m_files.push_back(std::make_unique<Stream>(fd, true));
    }
    return source;
}

NameSource::~NameSource() = default;

std::optional<std::size_t> NameSource::knownTotal() const
{
    if (!m_files.empty())
        return std::nullopt;
    for (const std::string& argument : m_arguments)
        if (argument == "-")
            return std::nullopt;
    return m_arguments.size();
}

int NameSource::pendingDescriptor() const
{
    if (m_readingInput)
        return m_input->fd;
    if (m_nextArgument >= m_arguments.size() && m_nextFile < m_files.size())
        return m_files[m_nextFile]->fd;
    return -1;
}

NameSource::Next NameSource::next(Entry& entry)
{
    while (!m_exhausted) {
        Stream* stream = nullptr;
        if (m_readingInput) {
            stream = m_input.get();
        } else if (m_nextArgument < m_arguments.size()) {
            std::string argument = std::move(m_arguments[m_nextArgument++]);
            if (argument == "-") {
                m_readingInput = true;
                continue;
            }
            ++m_given;
            entry = Entry{std::move(argument), false};
            return Next::Name;
        } else if (m_nextFile < m_files.size()) {
            stream = m_files[m_nextFile].get();
        } else {
            m_exhausted = true;
            break;
        }

        switch (stream->readLine(entry)) {
        case Stream::Result::Pending:
            return Next::Pending;
        case Stream::Result::End:
            if (m_readingInput)
                m_readingInput = false;
            else
                m_files[m_nextFile++].reset();
            continue;
        case Stream::Result::Line:
            break;
        }
        if (!entry.name.empty() && entry.name.back() == '\r' && !entry.tooLong)
            entry.name.pop_back(); // a CRLF line ending is no part of the name
        // Bytes that are no UTF-8 become U+FFFD, so every output format stays valid.
        entry.name = QString::fromUtf8(entry.name.data(), static_cast<qsizetype>(entry.name.size()))
                         .toStdString();
        const std::string trimmed = trimName(entry.name);
        if (trimmed.empty() || trimmed.starts_with('#'))
            continue; // blank lines and comments in a list of names
        ++m_given;
        return Next::Name;
    }
    return Next::End;
}

} // namespace vellinor
