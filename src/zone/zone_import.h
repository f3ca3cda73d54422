// Reading a zone file into its delegated names: one thread inflates and cuts the text into
// chunks at line ends, two or three read the chunks at once, each guessing that its chunk
// needs nothing from the one before (true of every line of a registry's daily file), and
// the calling thread takes the chunks in order, reading again in sequence any chunk whose
// guess failed (a relative name before the chunk's own $ORIGIN, a blank owner, a group of
// parentheses across the cut). The names it keeps: owners of NS records with exactly one
// label under the zone's origin, the owner of its SOA record.
#pragma once

#include "zone/zone_index.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vellinor::zone {

struct ReadSettings {
    std::string zone;     // the origin, when the file has no SOA record ("com"); empty: the SOA's
    std::string date;     // YYYY-MM-DD; empty: from the SOA serial, else the file's date
    unsigned threads = 0; // readers of chunks; 0: by the processors
    std::size_t runBytes = 256u * 1024u * 1024u; // labels held in memory before a run file
};

// Why a zone file could not be opened, for a program that words it itself.
enum class OpenFault { None, Unreadable, NotRegularFile };

struct ReadOutcome {
    IndexInfo info; // zone, date, serial and count
    OpenFault openFault = OpenFault::None;
    std::string openWhy; // the system's words, when Unreadable
    std::uint64_t nsRecords = 0;
    std::uint64_t elsewhere = 0; // NS records of the apex or of names deeper down
    std::uint64_t skipped = 0;   // records that could not be read
    std::uint64_t includes = 0;  // $INCLUDE lines (not followed)
    std::uint64_t chunks = 0;
    std::uint64_t chunksReread = 0; // read again in sequence: their guess did not hold
    bool sorted = true;             // the file was in order: read once
};

// Reads file and hands its labels, sorted and each once, to take (on a thread of its own,
// before readZone returns); workFolder takes run files. When the file turns out not to be in
// order, restart is called (what take was given is to be forgotten) and the file is read
// again. False with words naming the file when it cannot be read, is damaged or truncated,
// or has no origin.
bool readZone(const std::string& file, const std::string& workFolder, const ReadSettings& settings,
              const std::function<bool(std::string_view)>& take,
              const std::function<bool()>& restart, ReadOutcome& outcome, std::string* error);

// The date of a serial of the form YYYYMMDDnn, or of one in seconds since 1970; empty when
// it is neither.
std::string dateOfSerial(std::uint64_t serial);
// Processors this process may run on.
unsigned usableProcessors();

} // namespace vellinor::zone
