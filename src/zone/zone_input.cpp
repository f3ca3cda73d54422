// Reading a zone file and inflating it.
#include "zone/zone_input.h"

#include <isa-l/igzip_lib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vellinor::zone {

struct ZoneInput::Inflater {
    inflate_state state{};
    std::vector<unsigned char> in = std::vector<unsigned char>(1 << 20);
    bool fileEnded = false;
    bool memberDone = false;
};

ZoneInput::ZoneInput() = default;

ZoneInput::~ZoneInput()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ZoneInput::open(const std::string& path, std::string* error)
{
    m_path = path;
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0) {
        m_openWhy = std::strerror(errno);
        *error = "The zone file " + path + " cannot be read: " + m_openWhy + ".";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = "The zone file " + path + " is not a regular file.";
        return false;
    }
    m_modified = info.st_mtime;
    m_fileBytes = std::uint64_t(info.st_size);
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    unsigned char magic[2] = {};
    const ssize_t got = ::pread(m_fd, magic, 2, 0);
    m_gzipped = got == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
    if (m_gzipped) {
        m_inflater = std::make_unique<Inflater>();
        isal_inflate_init(&m_inflater->state);
        m_inflater->state.crc_flag = ISAL_GZIP;
    }
    return true;
}

long ZoneInput::fail(const std::string& what)
{
    m_error = "The zone file " + m_path + " " + what;
    return -1;
}

// More compressed bytes in, when all given before are used; false on a read error.
bool ZoneInput::fill()
{
    Inflater& z = *m_inflater;
    if (z.state.avail_in > 0 || z.fileEnded)
        return true;
    const ssize_t got = ::read(m_fd, z.in.data(), z.in.size());
    if (got < 0) {
        if (errno == EINTR)
            return fill();
        fail(std::string("cannot be read: ") + std::strerror(errno) + ".");
        return false;
    }
    z.fileEnded = got == 0;
    z.state.next_in = z.in.data();
    z.state.avail_in = std::uint32_t(got);
    return true;
}

long ZoneInput::read(char* to, std::size_t capacity)
{
    if (m_fd < 0 || m_ended)
        return 0;
    if (!m_gzipped) {
        for (;;) {
            const ssize_t got = ::read(m_fd, to, capacity);
            if (got >= 0) {
                m_ended = got == 0;
                return long(got);
            }
            if (errno != EINTR)
                return fail(std::string("cannot be read: ") + std::strerror(errno) + ".");
        }
    }
    Inflater& z = *m_inflater;
    for (;;) {
        if (!fill())
            return -1;
        if (z.memberDone) {
            // Another member follows, or the file ends here.
            if (z.state.avail_in == 0 && z.fileEnded) {
                m_ended = true;
                return 0;
            }
            isal_inflate_reset(&z.state);
            z.state.crc_flag = ISAL_GZIP;
            z.memberDone = false;
            continue;
        }
        if (z.state.avail_in == 0 && z.fileEnded)
            return fail("ends before its compressed data does (a truncated download?); nothing "
                        "was imported from it.");
        z.state.next_out = reinterpret_cast<unsigned char*>(to);
        z.state.avail_out = std::uint32_t(std::min<std::size_t>(capacity, 1u << 30));
        const int status = isal_inflate(&z.state);
        if (status < 0)
            return fail(status == ISAL_INCORRECT_CHECKSUM
                            ? "is damaged: its check value does not match its contents."
                            : "is damaged: it is not valid gzip data.");
        const std::size_t made = std::min<std::size_t>(capacity, 1u << 30) - z.state.avail_out;
        if (z.state.block_state == ISAL_BLOCK_FINISH)
            z.memberDone = true;
        if (made > 0)
            return long(made);
    }
}

} // namespace vellinor::zone
