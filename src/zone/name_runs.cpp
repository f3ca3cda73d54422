// Sorting and merging the runs of labels.
#include "zone/name_runs.h"

#include "zone/zone_index.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <queue>

namespace vellinor::zone {

namespace {

std::atomic<unsigned> g_runNumber{0};

struct RunReader {
    std::FILE* file = nullptr;
    std::string label;
    bool next()
    {
        const int length = std::fgetc(file);
        if (length == EOF)
            return false;
        label.resize(std::size_t(length));
        return length == 0 || std::fread(label.data(), 1, label.size(), file) == label.size();
    }
    ~RunReader()
    {
        if (file)
            std::fclose(file);
    }
};

} // namespace

NameRuns::NameRuns(std::string folder, std::size_t budget)
    : m_folder(std::move(folder))
    , m_budget(budget)
{
}

NameRuns::~NameRuns()
{
    for (const std::string& f : m_runFiles)
        ::unlink(f.c_str());
}

bool NameRuns::add(std::string_view label)
{
    if (!m_offsets.empty()) {
        const int order = compareLabels(label, m_last);
        if (order == 0)
            return true;
        m_sorted = m_sorted && order > 0;
    }
    m_last.assign(label);
    m_offsets.push_back(std::uint32_t(m_arena.size()));
    m_arena.push_back(char(label.size()));
    m_arena.append(label);
    if (m_arena.size() >= m_budget)
        return spill();
    return true;
}

void NameRuns::sortRun()
{
    if (m_sorted)
        return;
    const char* base = m_arena.data();
    const auto view = [base](std::uint32_t at) {
        return std::string_view(base + at + 1, static_cast<unsigned char>(base[at]));
    };
    std::sort(m_offsets.begin(), m_offsets.end(), [&](std::uint32_t a, std::uint32_t b) {
        return compareLabels(view(a), view(b)) < 0;
    });
    m_sorted = true;
}

bool NameRuns::spill()
{
    sortRun();
    const std::string path =
        m_folder + "/.run-" + std::to_string(::getpid()) + "-" + std::to_string(g_runNumber++);
    std::FILE* file = std::fopen(path.c_str(), "wbe");
    if (!file) {
        m_error =
            "A work file in " + m_folder + " cannot be written: " + std::strerror(errno) + ".";
        return false;
    }
    m_runFiles.push_back(path);
    std::string_view previous;
    bool first = true;
    bool ok = true;
    for (const std::uint32_t at : m_offsets) {
        const std::string_view label(m_arena.data() + at + 1,
                                     static_cast<unsigned char>(m_arena[at]));
        if (!first && label == previous)
            continue;
        ok = ok && std::fwrite(m_arena.data() + at, 1, label.size() + 1, file) == label.size() + 1;
        previous = label;
        first = false;
    }
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        m_error = "A work file in " + m_folder + " cannot be written (is the disk full?).";
        return false;
    }
    m_arena.clear();
    m_offsets.clear();
    m_sorted = true;
    return true;
}

bool NameRuns::drain(const std::function<bool(std::string_view)>& take)
{
    if (m_runFiles.empty()) {
        sortRun();
        std::string_view previous;
        bool first = true;
        for (const std::uint32_t at : m_offsets) {
            const std::string_view label(m_arena.data() + at + 1,
                                         static_cast<unsigned char>(m_arena[at]));
            if (!first && label == previous)
                continue;
            if (!take(label))
                return false;
            previous = label;
            first = false;
        }
        return true;
    }
    if (!m_offsets.empty() && !spill())
        return false;
    std::string().swap(m_arena);
    std::vector<std::uint32_t>().swap(m_offsets);
    std::vector<std::unique_ptr<RunReader>> readers;
    const auto later = [&readers](std::size_t a, std::size_t b) {
        return compareLabels(readers[a]->label, readers[b]->label) > 0;
    };
    std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> heap(later);
    for (const std::string& path : m_runFiles) {
        auto reader = std::make_unique<RunReader>();
        reader->file = std::fopen(path.c_str(), "rbe");
        if (!reader->file) {
            m_error =
                "A work file in " + m_folder + " cannot be read: " + std::strerror(errno) + ".";
            return false;
        }
        readers.push_back(std::move(reader));
        if (readers.back()->next())
            heap.push(readers.size() - 1);
    }
    std::string previous;
    bool first = true;
    while (!heap.empty()) {
        const std::size_t top = heap.top();
        heap.pop();
        RunReader& reader = *readers[top];
        if (first || reader.label != previous) {
            if (!take(reader.label))
                return false;
            previous = reader.label;
            first = false;
        }
        if (reader.next())
            heap.push(top);
    }
    return true;
}

} // namespace vellinor::zone
