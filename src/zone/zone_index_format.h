// The layout of a zone's index file, shared by its writer and its reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vellinor::zone::format {

constexpr char kMagic[8] = {'V', 'L', 'N', 'Z', 'I', 'D', 'X', '1'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHeaderBytes = 512;
constexpr std::size_t kBlockBytes = 64 * 1024;
constexpr std::size_t kBlockEntryBytes = 24;

struct Header {
    char magic[8];
    std::uint32_t version;
    std::uint32_t headerBytes;
    std::uint64_t count;
    std::uint64_t serial;
    std::uint64_t blockTableOffset;
    std::uint64_t blocks;
    std::uint64_t hashOffset;
    std::uint64_t hashCount;
    std::uint64_t namesBytes;
    char date[16];
    char zone[256];
    // A directory in front of the hashes: for each value of their top dirBits bits, where
    // its hashes begin (dirEntries u32), so that a lookup reads one bucket of about 16.
    std::uint64_t dirOffset;
    std::uint64_t dirBits;
};
static_assert(sizeof(Header) <= kHeaderBytes);

inline std::uint64_t load64(const unsigned char* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline std::uint32_t load32(const unsigned char* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace vellinor::zone::format
