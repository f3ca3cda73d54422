// The names of a batch, read one at a time as the searches need them: from the
// arguments, standard input ("-") and name files, so that memory does not grow with the
// length of the list. Nothing blocks, neither opening nor reading: a stream without a
// whole line ready says so, and the caller waits for its descriptor on the event loop;
// a long read gives the event loop its turn between blocks.
#pragma once

#include "names/name_generator.h"

#include <cstdint>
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
        bool domain = false;  // a whole domain (a domain hack), not a name for extensions
    };

    enum class Next {
        Name,    // the entry was filled
        Pending, // no whole line yet: wait until pendingDescriptor() is readable, or, when
                 // it is -1, ask again once the event loop has had its turn
        End,     // no more names
        Failed,  // a file could not be read on: error() says why; no more names
    };

    // Names from the arguments ("-" reads standard input there), then from each file.
    // Files are opened at once, without waiting for a writer: the first that cannot be
    // opened, or is no file of names (a directory, a device), gives nothing, with the
    // words in *problem.
    static std::unique_ptr<NameSource> open(std::vector<std::string> arguments,
                                            const std::vector<std::string>& files,
                                            std::string* problem, int inputDescriptor = 0);
    ~NameSource();

    // After the names of the arguments and files: those the patterns make, in order, then
    // the domains of hacks. A made name that the name rules refuse is left out and counted;
    // forRegistry: the rules of names only asked of the registries.
    void addMade(std::vector<names::Pattern> patterns, std::vector<std::string> hackDomains,
                 bool forRegistry = false);
    // Made names left out so far, and the rules' words on the first of them.
    std::uint64_t madeLeftOut() const { return m_leftOut; }
    const std::string& leftOutReason() const { return m_leftOutReason; }

    // The next name; blank lines and lines beginning with # are skipped.
    Next next(Entry& entry);
    int pendingDescriptor() const;

    // Why reading stopped, after Next::Failed.
    const std::string& error() const { return m_error; }

    // Names handed out so far, and whether that is all of them.
    std::size_t given() const { return m_given; }
    bool exhausted() const { return m_exhausted; }
    // The number of names, when every source can be counted ahead: arguments, and name
    // files and standard input that are regular files (counted on a pass of their own,
    // a block at a time: countAhead() until it returns true). Nothing while a pipe or a
    // terminal is among the sources, or before the count has ended.
    std::optional<std::size_t> knownTotal() const;
    // Counts on by one block; true once the count has ended or cannot be made.
    bool countAhead();

private:
    struct Stream;
    NameSource() = default;
    Next nextMade(Entry& entry);

    std::vector<std::string> m_arguments;
    std::size_t m_nextArgument = 0;
    std::size_t m_argumentNames = 0; // arguments other than "-"
    bool m_inputNamed = false;       // "-" is among the arguments
    std::vector<std::unique_ptr<Stream>> m_files;
    std::size_t m_nextFile = 0;
    std::unique_ptr<Stream> m_input;
    bool m_readingInput = false;
    std::size_t m_given = 0;
    bool m_exhausted = false;
    std::string m_error;
    std::vector<names::NameGenerator> m_generators;
    std::size_t m_nextGenerator = 0;
    std::vector<std::string> m_hackDomains;
    std::size_t m_nextHack = 0;
    std::uint64_t m_madeTotal = 0; // what the patterns and hacks make, before the rules
    std::uint64_t m_leftOut = 0;
    bool m_madeForRegistry = false;
    std::string m_leftOutReason;
    // The count ahead: names counted so far, the source and offset it has reached.
    struct Count;
    std::unique_ptr<Count> m_count;
};

} // namespace vellinor
