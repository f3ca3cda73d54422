// A zone file's bytes, gzipped or not: gzip (one member or several, as pigz and CZDS write
// them) is inflated with ISA-L's igzip, the fastest inflater Debian ships that can stream
// (libdeflate wants the whole file in memory). A file that ends inside a member, or whose
// check value is wrong, is an error that names the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vellinor::zone {

class ZoneInput {
public:
    ZoneInput();
    ~ZoneInput();
    ZoneInput(const ZoneInput&) = delete;
    ZoneInput& operator=(const ZoneInput&) = delete;

    // False with words naming the file when it cannot be opened or read.
    bool open(const std::string& path, std::string* error);
    // The system's words when open failed on a file it could not read; empty when the
    // file is not a regular file.
    const std::string& openWhy() const { return m_openWhy; }
    bool gzipped() const { return m_gzipped; }
    // The file's modification time, seconds since 1970.
    std::int64_t modifiedSeconds() const { return m_modified; }
    std::uint64_t fileBytes() const { return m_fileBytes; }

    // Up to capacity bytes of text; 0 at the end. -1 on an error (see error()).
    long read(char* to, std::size_t capacity);
    const std::string& error() const { return m_error; }

private:
    bool fill();
    long fail(const std::string& what);

    struct Inflater;
    std::unique_ptr<Inflater> m_inflater;
    std::string m_path;
    std::string m_error;
    std::string m_openWhy;
    int m_fd = -1;
    bool m_gzipped = false;
    bool m_ended = false;
    std::int64_t m_modified = 0;
    std::uint64_t m_fileBytes = 0;
};

} // namespace vellinor::zone
