// The index of one zone on one date: the delegated names (each label under the zone's
// origin) as a sorted array of 64-bit hashes, for "is it there?", and beside it the sorted
// labels themselves, front-coded in blocks of 64 KiB that are each deflated, for the drops.
// A false "registered" needs two labels of one hash: with n names in the index, a free
// candidate meets one with probability n / 2^64 (about one in 10^11 at 160 million).
// Files are written under a .part name and renamed when complete.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vellinor::zone {

// The hash of a label (wire bytes, lower case), as stored; never changes within a format.
std::uint64_t labelHash(std::string_view label) noexcept;

// The order of the names: bytes, with the end of a label sorting as a dot would, so that a
// zone file sorted as text ("ab-c.com." before "ab.com.") is in order already.
int compareLabels(std::string_view a, std::string_view b) noexcept;

struct IndexInfo {
    std::string zone; // "com", "co.uk"; "." for the root
    std::string date; // YYYY-MM-DD
    std::uint64_t serial = 0;
    std::uint64_t count = 0;     // names
    std::uint64_t hashBytes = 0; // the exact array
    std::uint64_t namesBytes = 0;
    std::uint64_t directoryBytes = 0; // in front of the hashes: where each bucket begins
    std::string path;
};

class IndexWriter {
public:
    IndexWriter();
    ~IndexWriter();
    IndexWriter(const IndexWriter&) = delete;
    IndexWriter& operator=(const IndexWriter&) = delete;

    // Writes to path + ".part"; finish() renames it to path. A writer dropped before
    // finish() removes its part file.
    bool open(const std::string& path, std::string* error);
    // A work index read only for its names (the drops of two files): no hashes, and the
    // blocks kept as they are rather than deflated.
    void setNamesOnly(bool namesOnly) { m_namesOnly = namesOnly; }
    // Labels in compareLabels order, each once.
    bool add(std::string_view label);
    bool finish(const IndexInfo& about, std::string* error);
    std::uint64_t count() const { return m_count; }

private:
    bool flushBlock();
    bool writeAll(const void* data, std::size_t size);

    std::string m_path;
    int m_fd = -1;
    std::uint64_t m_offset = 0;
    std::uint64_t m_count = 0;
    std::string m_block;
    std::uint32_t m_blockCount = 0;
    std::string m_previous;
    std::vector<unsigned char> m_packed;
    std::vector<unsigned char> m_levelBuffer;
    struct Block {
        std::uint64_t offset;
        std::uint32_t packed;
        std::uint32_t raw;
        std::uint32_t count;
        std::uint32_t stored; // 1: kept as it is (it did not shrink)
    };
    std::vector<Block> m_blocks;
    std::vector<std::uint64_t> m_hashes;
    bool m_failed = false;
    bool m_namesOnly = false;
    std::string m_error;
};

// Sorts hashes in place (radix on the top byte, then the buckets on several threads) and
// drops repeats.
void sortHashes(std::vector<std::uint64_t>& hashes, unsigned threads);

class ZoneIndex {
public:
    ZoneIndex();
    ~ZoneIndex();
    ZoneIndex(const ZoneIndex&) = delete;
    ZoneIndex& operator=(const ZoneIndex&) = delete;

    // Maps the file; false with words naming it when it is not a whole index.
    bool open(const std::string& path, std::string* error);
    const IndexInfo& info() const { return m_info; }
    bool contains(std::string_view label) const noexcept { return containsHash(labelHash(label)); }
    bool containsHash(std::uint64_t hash) const noexcept;
    // For many at once: looked up in the order of their hashes, so that the reads of the
    // index go forward through it. One answer per hash, in the order given.
    std::vector<bool> containsMany(const std::vector<std::uint64_t>& hashes) const;

    // The labels in order, block by block.
    class Cursor {
    public:
        explicit Cursor(const ZoneIndex& index);
        // False at the end, or when a block is damaged (see damaged()).
        bool next(std::string& label);
        bool damaged() const { return m_damaged; }

    private:
        bool loadBlock();
        const ZoneIndex& m_index;
        std::size_t m_block = 0;
        std::string m_raw;
        std::size_t m_at = 0;
        bool m_damaged = false;
    };

private:
    friend class Cursor;
    IndexInfo m_info;
    const unsigned char* m_map = nullptr;
    std::size_t m_mapBytes = 0;
    const std::uint64_t* m_hashes = nullptr;
    std::uint64_t m_hashCount = 0;
    const unsigned char* m_blockTable = nullptr;
    const unsigned char* m_directory = nullptr;
    unsigned m_dirBits = 0;
    std::uint64_t m_blocks = 0;
};

// The data folder: $XDG_DATA_HOME/Vellinor/zones, else ~/.local/share/Vellinor/zones.
std::string zonesFolder();
// The folder name of a zone ("root" for the root zone); empty when the zone's name has
// bytes a folder name should not.
std::string zoneFolderName(const std::string& zone);
// The indexes held under folder, by zone, newest date first.
std::vector<IndexInfo> heldIndexes(const std::string& folder);
// The header of one index file; false when it is not one.
bool readIndexInfo(const std::string& path, IndexInfo& info);

} // namespace vellinor::zone
