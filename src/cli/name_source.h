// The names of a batch, read one at a time as the searches need them: from the
// arguments, standard input ("-") and name files, so that memory does not grow with the
// length of the list. Reading never blocks: a stream without a whole line ready says so,
// and the caller waits for its descriptor on the event loop.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellinor {

class NameSource {
public:
    static constexpr std::size_t kLongestLine = 1024;

    struct Entry {
        std::string name;     // as given, valid UTF-8, without the line ending
        bool tooLong = false; // the line passed kLongestLine bytes; name holds its start
    };

    enum class Next {
        Name,    // the entry was filled
        Pending, // no whole line yet: wait until pendingDescriptor() is readable
        End,     // no more names
    };

    // Names from the arguments ("-" reads standard input there), then from each file.
    // Files are opened at once: the first that cannot be returns its name in *unreadable.
    static std::unique_ptr<NameSource> open(std::vector<std::string> arguments,
                                            const std::vector<std::string>& files,
                                            std::string* unreadable, int inputDescriptor = 0);
    ~NameSource();

    // The next name; blank lines and lines beginning with # are skipped.
    Next next(Entry& entry);
    int pendingDescriptor() const;

    // Names handed out so far, and whether that is all of them.
    std::size_t given() const { return m_given; }
    bool exhausted() const { return m_exhausted; }
    // The number of names before any is read, when no stream is among the sources.
    std::optional<std::size_t> knownTotal() const;

private:
    struct Stream;
    NameSource() = default;

    std::vector<std::string> m_arguments;
    std::size_t m_nextArgument = 0;
    std::vector<std::unique_ptr<Stream>> m_files;
    std::size_t m_nextFile = 0;
    std::unique_ptr<Stream> m_input;
    bool m_readingInput = false;
    std::size_t m_given = 0;
    bool m_exhausted = false;
};

} // namespace vellinor
