// The names of a batch, read one at a time as the searches need them: from the
// arguments, standard input ("-") and name files, so that memory does not grow with the
// length of the list.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellinor {

class NameSource {
public:
    static constexpr std::size_t kLongestLine = 1024;

    struct Entry {
        std::string name;  // as given, valid UTF-8, without the line ending
        bool tooLong = false; // the line passed kLongestLine bytes; name holds its start
    };

    // Names from the arguments ("-" reads standard input there), then from each file.
    // Files are opened at once: the first that cannot be returns its name in *unreadable.
    static std::unique_ptr<NameSource> open(std::vector<std::string> arguments,
                                            const std::vector<std::string>& files,
                                            std::string* unreadable, std::FILE* input = stdin);
    ~NameSource();

    // The next name; blank lines and lines beginning with # are skipped. Nothing at the end.
    std::optional<Entry> next();
    // Names handed out so far, and whether that is all of them.
    std::size_t given() const { return m_given; }
    bool exhausted() const { return m_exhausted; }
    // The number of names before any is read, when no stream is among the sources.
    std::optional<std::size_t> knownTotal() const;

private:
    NameSource() = default;
    std::optional<Entry> readLine(std::FILE* stream);

    std::vector<std::string> m_arguments;
    std::size_t m_nextArgument = 0;
    std::vector<std::FILE*> m_files;
    std::size_t m_nextFile = 0;
    std::FILE* m_input = nullptr;
    bool m_readingInput = false;
    std::size_t m_given = 0;
    bool m_exhausted = false;
};

} // namespace vellinor
