// Reading the names of a batch lazily, line by line, without blocking.
#include "cli/name_source.h"

#include "fetch/search_name.h"
#include "scrape/rules.h"

#include <QCoreApplication>
#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vellinor {

namespace {

constexpr std::size_t kBlock = 64 * 1024;

// A message of ours in the person's language, its %1 (and %2) replaced at once.
std::string said(const QString& text, const std::string& first)
{
    return text.arg(QString::fromStdString(first)).toStdString();
}

std::string said(const QString& text, const std::string& first, const std::string& second)
{
    return text.arg(QString::fromStdString(first), QString::fromStdString(second)).toStdString();
}

std::string describeErrno(int error)
{
    std::string text = std::strerror(error);
    if (!text.empty())
        text.front() = char(std::tolower(static_cast<unsigned char>(text.front())));
    return text;
}

bool isRegular(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

// One descriptor read in blocks into a bounded buffer, cut into lines.
struct NameSource::Stream {
    enum class Result { Line, Pending, Again, End, Failed };

    Stream(int descriptor, bool owned, std::string label)
        : fd(descriptor)
        , owned(owned)
        , regular(isRegular(descriptor))
        , startOffset(regular ? ::lseek(descriptor, 0, SEEK_CUR) : 0)
        , label(std::move(label))
    {
    }
    ~Stream()
    {
        if (owned && fd >= 0)
            ::close(fd);
    }

    // At most one block is read per call, so a file with no line end in sight (or
    // gigabytes of them) gives the event loop its turn between blocks.
    Result readLine(Entry& entry)
    {
        bool readOne = false;
        while (true) {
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
            if (readOne)
                return Result::Again;
            if (!regular) {
                pollfd ready{fd, POLLIN, 0};
                if (::poll(&ready, 1, 0) == 0)
                    return Result::Pending;
            }
            buffer.resize(kBlock);
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got < 0) {
                buffer.clear();
                if (errno == EINTR || errno == EAGAIN)
                    return Result::Pending;
                //: %1 is where the names come from: standard input or the file "PATH".
                error = said(QCoreApplication::translate(
                                 "vellinor-cli", "The names in %1 could not be read on: %2."),
                             label, describeErrno(errno));
                return Result::Failed;
            }
            readOne = true;
            buffer.resize(std::size_t(got));
            if (got == 0)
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
    bool regular;
    off_t startOffset; // where reading a regular file began
    std::string label;
    std::string buffer;
    std::size_t pos = 0;
    std::string line;
    bool lineTooLong = false;
    bool partial = false; // bytes of a line not yet ended
    bool ended = false;
    std::string error;
};

// The count ahead of regular files, by reads at an offset of its own.
struct NameSource::Count {
    enum class Line { Start, Name, Comment }; // what the line read so far is
    std::size_t names = 0;
    std::size_t arguments = 0; // names among the arguments
    std::size_t stream = 0;    // index into streams
    off_t offset = -1;         // where the next block is read; -1: the stream is not begun
    Line line = Line::Start;
    bool done = false;
    bool impossible = false;
    std::vector<Stream*> streams;
};

std::unique_ptr<NameSource> NameSource::open(std::vector<std::string> arguments,
                                             const std::vector<std::string>& files,
                                             std::string* problem, int inputDescriptor)
{
    std::unique_ptr<NameSource> source(new NameSource);
    for (const std::string& argument : arguments) {
        source->m_inputNamed = source->m_inputNamed || argument == "-";
        source->m_argumentNames += argument != "-" ? 1 : 0;
    }
    source->m_arguments = std::move(arguments);
    source->m_input = std::make_unique<Stream>(
        inputDescriptor, false,
        QCoreApplication::translate("vellinor-cli", "standard input").toStdString());
    for (const std::string& path : files) {
        const std::string shown = "\"" + path + "\"";
        // Without waiting for a writer: a named pipe opens at once and is read as it fills.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            if (problem)
                *problem = said(
                    QCoreApplication::translate("vellinor-cli", "The file %1 cannot be read: %2."),
                    shown, describeErrno(errno));
            return {};
        }
        struct stat info {};
        const bool known = ::fstat(fd, &info) == 0;
        const char* notNames = !known ? QT_TRANSLATE_NOOP("vellinor-cli", "it cannot be examined")
                               : S_ISDIR(info.st_mode)
                                   ? QT_TRANSLATE_NOOP("vellinor-cli", "it is a folder")
                               : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)
                                   ? QT_TRANSLATE_NOOP("vellinor-cli", "it is a device")
                                   : nullptr;
        if (notNames) {
            ::close(fd);
            if (problem)
                //: %2 says what the path is instead: a folder, a device.
                *problem = said(
                    QCoreApplication::translate(
                        "vellinor-cli", "The file %1 cannot be read: %2, not a file of names."),
                    shown, QCoreApplication::translate("vellinor-cli", notNames).toStdString());
            return {};
        }
        source->m_files.push_back(std::make_unique<Stream>(
            fd, true, said(QCoreApplication::translate("vellinor-cli", "the file %1"), shown)));
    }
    return source;
}

NameSource::~NameSource() = default;

void NameSource::addMade(std::vector<names::Pattern> patterns, std::vector<std::string> hackDomains,
                         bool forRegistry)
{
    for (names::Pattern& pattern : patterns) {
        m_madeTotal += pattern.count().value;
        m_generators.emplace_back(std::move(pattern));
    }
    m_madeTotal += hackDomains.size();
    m_hackDomains = std::move(hackDomains);
    m_madeForRegistry = forRegistry;
}

NameSource::Next NameSource::nextMade(Entry& entry)
{
    // A pattern whose names the rules refuse one after another gives the event loop its
    // turn now and then.
    constexpr int kLeftOutInARow = 4096;
    for (int leftOut = 0; leftOut < kLeftOutInARow; ++leftOut) {
        std::string_view made;
        bool domain = false;
        if (m_nextGenerator < m_generators.size()) {
            if (!m_generators[m_nextGenerator].next(made)) {
                ++m_nextGenerator;
                --leftOut;
                continue;
            }
        } else if (m_nextHack < m_hackDomains.size()) {
            made = m_hackDomains[m_nextHack++];
            domain = true;
        } else {
            return Next::End;
        }
        if (const std::optional<std::string> problem = madeNameProblem(made, m_madeForRegistry)) {
            if (m_leftOut++ == 0) {
                // Piece by piece: GCC 12's -Wrestrict misreads a literal assigned first.
                std::string reason = withVisibleControls(made);
                reason.push_back('"');
                reason += ": ";
                reason += *problem;
                m_leftOutReason.clear();
                m_leftOutReason.push_back('"');
                m_leftOutReason += reason;
            }
            continue;
        }
        entry = Entry{std::string(made), false, domain};
        ++m_given;
        return Next::Name;
    }
    return Next::Pending;
}

std::optional<std::size_t> NameSource::knownTotal() const
{
    if (!m_count || !m_count->done || m_count->impossible)
        return std::nullopt;
    return m_count->names + m_count->arguments + m_madeTotal;
}

bool NameSource::countAhead()
{
    if (!m_count) {
        m_count = std::make_unique<Count>();
        // Arguments are handed out once and moved from: they were counted on opening.
        m_count->arguments = m_argumentNames;
        if (m_inputNamed)
            m_count->streams.push_back(m_input.get());
        for (const auto& file : m_files)
            m_count->streams.push_back(file.get());
        for (const Stream* stream : m_count->streams)
            m_count->impossible = m_count->impossible || !stream->regular;
        m_count->done = m_count->impossible;
    }
    Count& count = *m_count;
    if (count.done)
        return true;
    if (count.stream >= count.streams.size()) {
        count.done = true;
        return true;
    }
    Stream& stream = *count.streams[count.stream];
    if (count.offset < 0) {
        count.offset = stream.startOffset;
        count.line = Count::Line::Start;
    }
    char block[kBlock];
    const ssize_t got = ::pread(stream.fd, block, sizeof block, count.offset);
    if (got < 0) {
        count.impossible = count.done = true;
        return true;
    }
    // As reading takes them: a line is a name unless it is blank or, after its blanks,
    // begins with #.
    for (ssize_t i = 0; i < got; ++i) {
        const char c = block[i];
        if (c == '\n')
            count.line = Count::Line::Start;
        else if (count.line == Count::Line::Start && c != ' ' && c != '\r') {
            count.line = c == '#' ? Count::Line::Comment : Count::Line::Name;
            count.names += c == '#' ? 0 : 1;
        }
    }
    count.offset += got;
    if (got == 0) {
        ++count.stream;
        count.offset = -1;
    }
    return false;
}

int NameSource::pendingDescriptor() const
{
    const Stream* stream = nullptr;
    if (m_readingInput)
        stream = m_input.get();
    else if (m_nextArgument >= m_arguments.size() && m_nextFile < m_files.size())
        stream = m_files[m_nextFile].get();
    // A regular file is always ready: it is read on after the event loop's turn.
    return stream && !stream->regular ? stream->fd : -1;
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
            const Next made = nextMade(entry);
            if (made != Next::End)
                return made;
            m_exhausted = true;
            break;
        }

        switch (stream->readLine(entry)) {
        case Stream::Result::Pending:
        case Stream::Result::Again:
            return Next::Pending;
        case Stream::Result::Failed:
            m_error = stream->error;
            m_exhausted = true;
            return Next::Failed;
        case Stream::Result::End:
            if (m_readingInput)
                m_readingInput = false;
            else
                ++m_nextFile; // the stream stays open for the count ahead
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
