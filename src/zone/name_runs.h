// The labels of a zone gathered into sorted, repeat-free order within a bounded memory: a
// run fills up to its byte budget and, when input was not in order already, is sorted; a
// full run goes to a file beside the index, and the runs are merged at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vellinor::zone {

class NameRuns {
public:
    // Run files are written in folder; budget is the bytes of one run in memory.
    NameRuns(std::string folder, std::size_t budget);
    ~NameRuns();
    NameRuns(const NameRuns&) = delete;
    NameRuns& operator=(const NameRuns&) = delete;

    bool add(std::string_view label);
    // Each label once, in compareLabels order; false when a run file failed (see error()),
    // or take returned false.
    bool drain(const std::function<bool(std::string_view)>& take);
    const std::string& error() const { return m_error; }

private:
    void sortRun();
    bool spill();

    std::string m_folder;
    std::size_t m_budget;
    std::string m_arena;
    std::vector<std::uint32_t> m_offsets;
    std::string m_last;
    bool m_sorted = true;
    std::vector<std::string> m_runFiles;
    std::string m_error;
};

} // namespace vellinor::zone
