// Writing, mapping and reading a zone's index file.
#include "zone/zone_index.h"
#include "zone/zone_index_format.h"

#include <isa-l/igzip_lib.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace vellinor::zone {

using namespace format;

namespace {

std::uint64_t rotl(std::uint64_t x, int r)
{
    return (x << r) | (x >> (64 - r));
}

std::string envOr(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

std::uint64_t labelHash(std::string_view label) noexcept
{
    constexpr std::uint64_t k1 = 0x9E3779B185EBCA87ull;
    constexpr std::uint64_t k2 = 0xC2B2AE3D27D4EB4Full;
    std::uint64_t h = 0x27D4EB2F165667C5ull ^ (std::uint64_t(label.size()) * k1);
    const auto* p = reinterpret_cast<const unsigned char*>(label.data());
    std::size_t left = label.size();
    while (left >= 8) {
        h = rotl(h ^ (rotl(load64(p) * k2, 31) * k1), 27) * k1 + 0x85EBCA77C2B2AE63ull;
        p += 8;
        left -= 8;
    }
    if (left > 0) {
        std::uint64_t tail = 0;
        std::memcpy(&tail, p, left);
        h = rotl(h ^ (rotl(tail * k2, 31) * k1), 27) * k1 + 0x85EBCA77C2B2AE63ull;
    }
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

int compareLabels(std::string_view a, std::string_view b) noexcept
{
    const std::size_t n = std::min(a.size(), b.size());
    if (const int c = std::memcmp(a.data(), b.data(), n); c != 0)
        return c;
    if (a.size() == b.size())
        return 0;
    if (a.size() < b.size())
        return '.' < static_cast<unsigned char>(b[n]) ? -1 : 1;
    return static_cast<unsigned char>(a[n]) < '.' ? -1 : 1;
}

ZoneIndex::ZoneIndex() = default;

ZoneIndex::~ZoneIndex()
{
    if (m_map)
        ::munmap(const_cast<unsigned char*>(m_map), m_mapBytes);
}

bool readIndexInfo(const std::string& path, IndexInfo& info)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    Header header{};
    struct stat st {};
    const bool read =
        ::pread(fd, &header, sizeof header, 0) == ssize_t(sizeof header) && ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!read || std::memcmp(header.magic, kMagic, 8) != 0 || header.version != kVersion)
        return false;
    header.date[sizeof header.date - 1] = '\0';
    header.zone[sizeof header.zone - 1] = '\0';
    const std::uint64_t size = std::uint64_t(st.st_size);
    if (header.hashOffset % 8 != 0 || header.hashOffset > size ||
        (size - header.hashOffset) / 8 < header.hashCount || header.blockTableOffset > size ||
        (size - header.blockTableOffset) / kBlockEntryBytes < header.blocks)
        return false;
    if (header.dirBits > 32 ||
        (header.dirBits > 0 &&
         (header.dirOffset > size || (size - header.dirOffset) / 4 < (1ull << header.dirBits) + 1)))
        return false;
    info.zone = header.zone;
    info.directoryBytes = header.dirBits > 0 ? ((1ull << header.dirBits) + 1) * 4 : 0;
    info.date = header.date;
    info.serial = header.serial;
    info.count = header.count;
    info.hashBytes = header.hashCount * 8;
    info.namesBytes = header.namesBytes;
    info.path = path;
    return true;
}

bool ZoneIndex::open(const std::string& path, std::string* error)
{
    const auto refuse = [&](const std::string& why) {
        *error = "The zone index " + path + " " + why;
        return false;
    };
    if (!readIndexInfo(path, m_info))
        return refuse("is not a whole index; import its zone again.");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0)
            ::close(fd);
        return refuse(std::string("cannot be read: ") + std::strerror(errno) + ".");
    }
    m_mapBytes = std::size_t(st.st_size);
    void* map = ::mmap(nullptr, m_mapBytes, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return refuse(std::string("cannot be read: ") + std::strerror(errno) + ".");
    m_map = static_cast<const unsigned char*>(map);
    Header header{};
    std::memcpy(&header, m_map, sizeof header);
    m_hashes = reinterpret_cast<const std::uint64_t*>(m_map + header.hashOffset);
    m_hashCount = header.hashCount;
    m_blockTable = m_map + header.blockTableOffset;
    m_dirBits = unsigned(header.dirBits);
    m_directory = m_dirBits > 0 ? m_map + header.dirOffset : nullptr;
    m_blocks = header.blocks;
    return true;
}

bool ZoneIndex::containsHash(std::uint64_t hash) const noexcept
{
    if (m_hashCount == 0)
        return false;
    if (m_directory) {
        const std::uint64_t bucket = hash >> (64 - m_dirBits);
        const std::uint64_t lo = load32(m_directory + bucket * 4);
        const std::uint64_t hi =
            std::min<std::uint64_t>(load32(m_directory + bucket * 4 + 4), m_hashCount);
        for (std::uint64_t i = lo; i < hi; ++i) {
            if (m_hashes[i] >= hash)
                return m_hashes[i] == hash;
        }
        return false;
    }
    // The hashes are uniform: the guess is within a few places of the answer.
    __extension__ using Wide = unsigned __int128;
    std::uint64_t guess = std::uint64_t(Wide(hash) * m_hashCount >> 64);
    std::uint64_t lo = guess;
    std::uint64_t hi = guess + 1;
    std::uint64_t step = 16;
    while (lo > 0 && m_hashes[lo] > hash) {
        lo = lo > step ? lo - step : 0;
        step *= 2;
    }
    step = 16;
    while (hi < m_hashCount && m_hashes[hi - 1] < hash) {
        hi = std::min(m_hashCount, hi + step);
        step *= 2;
    }
    const std::uint64_t* found = std::lower_bound(m_hashes + lo, m_hashes + hi, hash);
    return found != m_hashes + hi && *found == hash;
}

std::vector<bool> ZoneIndex::containsMany(const std::vector<std::uint64_t>& hashes) const
{
    std::vector<std::pair<std::uint64_t, std::uint32_t>> order(hashes.size());
    for (std::size_t i = 0; i < hashes.size(); ++i)
        order[i] = {hashes[i], std::uint32_t(i)};
    std::sort(order.begin(), order.end());
    std::vector<bool> held(hashes.size(), false);
    for (const auto& [hash, at] : order)
        held[at] = containsHash(hash);
    return held;
}

ZoneIndex::Cursor::Cursor(const ZoneIndex& index)
    : m_index(index)
{
}

bool ZoneIndex::Cursor::loadBlock()
{
    if (m_block >= m_index.m_blocks)
        return false;
    const unsigned char* entry = m_index.m_blockTable + m_block * kBlockEntryBytes;
    ++m_block;
    const std::uint64_t offset = load64(entry);
    const std::uint32_t packed = load32(entry + 8);
    const std::uint32_t raw = load32(entry + 12);
    const bool stored = load32(entry + 20) != 0;
    if (offset > m_index.m_mapBytes || packed > m_index.m_mapBytes - offset || raw > kBlockBytes) {
        m_damaged = true;
        return false;
    }
    m_raw.resize(raw);
    m_at = 0;
    if (stored) {
        if (packed != raw) {
            m_damaged = true;
            return false;
        }
        std::memcpy(m_raw.data(), m_index.m_map + offset, raw);
        return true;
    }
    inflate_state state;
    isal_inflate_init(&state);
    state.next_in = const_cast<unsigned char*>(m_index.m_map + offset);
    state.avail_in = packed;
    state.next_out = reinterpret_cast<unsigned char*>(m_raw.data());
    state.avail_out = raw;
    if (isal_inflate_stateless(&state) != ISAL_DECOMP_OK || state.avail_out != 0) {
        m_damaged = true;
        return false;
    }
    return true;
}

bool ZoneIndex::Cursor::next(std::string& label)
{
    while (m_at >= m_raw.size()) {
        if (!loadBlock())
            return false;
        label.clear();
    }
    const auto byte = [this] { return static_cast<unsigned char>(m_raw[m_at++]); };
    std::size_t shared = 0;
    std::size_t suffix = 0;
    const unsigned char head = byte();
    if (head == 0xFF) {
        if (m_at + 2 > m_raw.size()) {
            m_damaged = true;
            return false;
        }
        shared = byte();
        suffix = byte();
    } else {
        shared = head >> 4;
        suffix = head & 15;
    }
    if (shared > label.size() || suffix > m_raw.size() - m_at) {
        m_damaged = true;
        return false;
    }
    label.resize(shared);
    label.append(m_raw, m_at, suffix);
    m_at += suffix;
    return true;
}

std::string zonesFolder()
{
    std::string base = envOr("XDG_DATA_HOME");
    if (base.empty() || base[0] != '/') {
        const std::string home = envOr("HOME");
        base = home + "/.local/share";
    }
    return base + "/Vellinor/zones";
}

std::string zoneFolderName(const std::string& zone)
{
    if (zone == ".")
        return "root";
    if (zone.empty() || zone.size() > 253 || zone.front() == '.' || zone == "root")
        return {};
    for (const char c : zone)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_'))
            return {};
    if (zone.find("..") != std::string::npos)
        return {};
    return zone;
}

} // namespace vellinor::zone
