// Screening candidates against a zone's index, in process and warm: each candidate
// ("label.zone", one a line) hashed, then all looked up at once in the order of their hashes.
// Prints the median of 5 passes in seconds and how many the index holds.
//   vellinor-zone-screen-bench INDEX CANDIDATES
#include "zone/zone_index.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s INDEX CANDIDATES\n", argv[0]);
        return 2;
    }
    vellinor::zone::ZoneIndex index;
    std::string error;
    if (!index.open(argv[1], &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::vector<std::string> candidates;
    std::ifstream in(argv[2]);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '.')
            line.pop_back();
        candidates.push_back(std::move(line));
    }
    std::vector<double> times;
    std::size_t held = 0;
    for (int pass = 0; pass < 6; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        held = 0;
        std::vector<std::uint64_t> hashes;
        hashes.reserve(candidates.size());
        for (const std::string& c : candidates) {
            const std::size_t dot = c.find('.');
            hashes.push_back(vellinor::zone::labelHash(
                std::string_view(c.data(), dot == std::string::npos ? c.size() : dot)));
        }
        for (const bool h : index.containsMany(hashes))
            held += h ? 1 : 0;
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (pass > 0) // the first pass warms the pages
            times.push_back(s);
    }
    std::sort(times.begin(), times.end());
    std::printf("%.6f %zu %zu\n", times[times.size() / 2], held, candidates.size());
    return 0;
}
