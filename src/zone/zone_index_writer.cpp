// Writing a zone's index file: the names front-coded and deflated in blocks, then their
// hashes sorted behind a bucket directory.
#include "zone/zone_index.h"
#include "zone/zone_index_format.h"

#include <isa-l/igzip_lib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace vellinor::zone {

using namespace format;

void sortHashes(std::vector<std::uint64_t>& hashes, unsigned threads)
{
    // In place by the top byte (an American flag sort), then each bucket on its own.
    std::size_t counts[256] = {};
    for (const std::uint64_t h : hashes)
        ++counts[h >> 56];
    std::size_t starts[257];
    starts[0] = 0;
    for (int b = 0; b < 256; ++b)
        starts[b + 1] = starts[b] + counts[b];
    std::size_t next[256];
    std::copy(starts, starts + 256, next);
    for (int b = 0; b < 256; ++b) {
        while (next[b] < starts[b + 1]) {
            std::uint64_t v = hashes[next[b]];
            int home = int(v >> 56);
            while (home != b) {
                std::swap(v, hashes[next[home]++]);
                home = int(v >> 56);
            }
            hashes[next[b]++] = v;
        }
    }
    threads = std::max(1u, threads);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (unsigned b = t; b < 256; b += threads)
                std::sort(hashes.begin() + std::ptrdiff_t(starts[b]),
                          hashes.begin() + std::ptrdiff_t(starts[b + 1]));
        });
    for (std::thread& w : workers)
        w.join();
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
}

IndexWriter::IndexWriter() = default;

IndexWriter::~IndexWriter()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink((m_path + ".part").c_str());
    }
}

bool IndexWriter::open(const std::string& path, std::string* error)
{
    m_path = path;
    const std::string part = path + ".part";
    m_fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        *error = "The index " + part + " cannot be written: " + std::strerror(errno) + ".";
        return false;
    }
    std::string zeros(kHeaderBytes, '\0');
    m_levelBuffer.resize(ISAL_DEF_LVL1_DEFAULT);
    m_packed.resize(kBlockBytes * 2 + 1024);
    if (!writeAll(zeros.data(), zeros.size())) {
        *error = m_error;
        return false;
    }
    return true;
}

bool IndexWriter::writeAll(const void* data, std::size_t size)
{
    const auto* p = static_cast<const char*>(data);
    while (size > 0 && !m_failed) {
        const ssize_t put = ::write(m_fd, p, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            m_failed = true;
            m_error = "The index " + m_path +
                      ".part cannot be written: " + std::strerror(put < 0 ? errno : ENOSPC) + ".";
            break;
        }
        p += put;
        size -= std::size_t(put);
        m_offset += std::uint64_t(put);
    }
    return !m_failed;
}

bool IndexWriter::add(std::string_view label)
{
    if (m_block.size() + label.size() + 3 > kBlockBytes && !flushBlock())
        return false;
    std::size_t shared = 0;
    if (m_blockCount > 0) {
        const std::size_t n = std::min({m_previous.size(), label.size(), std::size_t(255)});
        while (shared < n && m_previous[shared] == label[shared])
            ++shared;
    }
    const std::size_t suffix = label.size() - shared;
    if (shared < 15 && suffix < 16) {
        m_block.push_back(char((shared << 4) | suffix));
    } else {
        m_block.push_back(char(0xFF));
        m_block.push_back(char(shared));
        m_block.push_back(char(suffix));
    }
    m_block.append(label.substr(shared));
    m_previous.assign(label);
    ++m_blockCount;
    ++m_count;
    if (!m_namesOnly)
        m_hashes.push_back(labelHash(label));
    return true;
}

bool IndexWriter::flushBlock()
{
    if (m_blockCount == 0)
        return true;
    isal_zstream s;
    isal_deflate_stateless_init(&s);
    s.next_in = reinterpret_cast<unsigned char*>(m_block.data());
    s.avail_in = std::uint32_t(m_block.size());
    s.next_out = m_packed.data();
    s.avail_out = std::uint32_t(m_packed.size());
    s.end_of_stream = 1;
    s.flush = NO_FLUSH;
    s.level = 1;
    s.level_buf = m_levelBuffer.data();
    s.level_buf_size = std::uint32_t(m_levelBuffer.size());
    const bool packed =
        !m_namesOnly && isal_deflate_stateless(&s) == COMP_OK && s.total_out < m_block.size();
    Block block{m_offset, packed ? s.total_out : std::uint32_t(m_block.size()),
                std::uint32_t(m_block.size()), m_blockCount, packed ? 0u : 1u};
    m_blocks.push_back(block);
    const bool ok =
        packed ? writeAll(m_packed.data(), s.total_out) : writeAll(m_block.data(), m_block.size());
    m_block.clear();
    m_blockCount = 0;
    return ok;
}

bool IndexWriter::finish(const IndexInfo& about, std::string* error)
{
    flushBlock();
    Header header{};
    std::memcpy(header.magic, kMagic, 8);
    header.version = kVersion;
    header.headerBytes = kHeaderBytes;
    header.count = m_count;
    header.serial = about.serial;
    header.blockTableOffset = m_offset;
    header.blocks = m_blocks.size();
    std::string table;
    for (const Block& b : m_blocks) {
        char entry[kBlockEntryBytes];
        std::memcpy(entry, &b.offset, 8);
        std::memcpy(entry + 8, &b.packed, 4);
        std::memcpy(entry + 12, &b.raw, 4);
        std::memcpy(entry + 16, &b.count, 4);
        std::memcpy(entry + 20, &b.stored, 4);
        table.append(entry, sizeof entry);
    }
    writeAll(table.data(), table.size());
    header.namesBytes = m_offset - kHeaderBytes;
    const std::string pad((8 - m_offset % 8) % 8, '\0');
    writeAll(pad.data(), pad.size());
    sortHashes(m_hashes, std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
    header.hashOffset = m_offset;
    header.hashCount = m_hashes.size();
    writeAll(m_hashes.data(), m_hashes.size() * 8);
    std::uint64_t bits = 0;
    while (bits < 32 && (std::uint64_t(16) << (bits + 1)) <= m_hashes.size())
        ++bits;
    header.dirOffset = m_offset;
    header.dirBits = bits;
    if (bits > 0) {
        std::vector<std::uint32_t> directory((std::size_t(1) << bits) + 1);
        std::size_t at = 0;
        for (std::size_t bucket = 0; bucket < (std::size_t(1) << bits); ++bucket) {
            while (at < m_hashes.size() && (m_hashes[at] >> (64 - bits)) < bucket)
                ++at;
            directory[bucket] = std::uint32_t(at);
        }
        directory.back() = std::uint32_t(m_hashes.size());
        writeAll(directory.data(), directory.size() * 4);
    }
    std::vector<std::uint64_t>().swap(m_hashes);
    std::snprintf(header.date, sizeof header.date, "%s", about.date.c_str());
    std::snprintf(header.zone, sizeof header.zone, "%s", about.zone.c_str());
    if (!m_failed && ::pwrite(m_fd, &header, sizeof header, 0) != ssize_t(sizeof header)) {
        m_failed = true;
        m_error = "The index " + m_path + ".part cannot be written: " + std::strerror(errno) + ".";
    }
    if (!m_failed && ::fsync(m_fd) != 0) {
        m_failed = true;
        m_error = "The index " + m_path + ".part cannot be written: " + std::strerror(errno) + ".";
    }
    if (m_failed) {
        *error = m_error;
        return false;
    }
    ::close(m_fd);
    m_fd = -1;
    if (::rename((m_path + ".part").c_str(), m_path.c_str()) != 0) {
        *error = "The index " + m_path + " cannot be written: " + std::strerror(errno) + ".";
        ::unlink((m_path + ".part").c_str());
        return false;
    }
    return true;
}

} // namespace vellinor::zone
