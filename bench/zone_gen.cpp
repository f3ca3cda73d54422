// A registry's daily zone file, made up: labels of realistic lengths and letters (syllables,
// some digits and hyphens, about 1% xn-- labels), 2 or 3 NS records a name, DS records and
// glue under some, comments, $ORIGIN and $TTL at the top and an SOA in parentheses. Writes
// two days of one zone (the second with about 0.5% of the names dropped and as many new)
// and a file of candidates, half of them in the first day's zone.
//   vellinor-zone-gen NAMES ZONE DAY1.txt DAY2.txt CANDIDATES.txt [CANDIDATE_COUNT]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const kSyllables[] = {
    "ka",   "lo",   "mi",  "ne",   "ra",  "to",   "vi",  "zen",  "shop",  "web",  "net", "pro",
    "tech", "best", "my",  "go",   "get", "the",  "app", "data", "cloud", "home", "art", "eco",
    "max",  "bit",  "one", "star", "sun", "blue", "win", "pay",  "box",   "hub",  "lab", "co",
    "in",   "on",   "er",  "an",   "is",  "al",   "el",  "or",   "ia",    "ly",   "str", "ch",
    "qu",   "x",    "y",   "z",    "b",   "d",    "f",   "g",    "h",     "j",    "k",   "l",
    "m",    "n",    "p",   "r",    "s",   "t",    "v",   "w"};
constexpr int kSyllableCount = sizeof kSyllables / sizeof kSyllables[0];

std::string makeLabel(std::mt19937_64& rng)
{
    std::string label;
    const unsigned kind = unsigned(rng() % 1000);
    if (kind < 10) {
        label = "xn--";
        const int n = 4 + int(rng() % 12);
        for (int i = 0; i < n; ++i)
            label.push_back("abcdefghijklmnopqrstuvwxyz0123456789"[rng() % 36]);
        label += "-" + std::string(1, "abcdefghijklmnopqrstuvwxyz"[rng() % 26]) +
                 std::string(1, "abcdefghijklmnopqrstuvwxyz0123456789"[rng() % 36]) +
                 std::string(1, "abcdefghijklmnopqrstuvwxyz"[rng() % 26]);
        return label;
    }
    // Lengths peak at 8 to 12, with a tail to about 30.
    const int target = 3 + int(rng() % 6) + int(rng() % 6) + int(rng() % 8) + int(rng() % 4);
    while (int(label.size()) < target) {
        label += kSyllables[rng() % kSyllableCount];
        const unsigned extra = unsigned(rng() % 100);
        if (extra < 4 && label.size() + 1 < std::size_t(target))
            label.push_back('-');
        else if (extra < 10)
            label.push_back(char('0' + rng() % 10));
    }
    if (label.back() == '-')
        label.pop_back();
    if (label.size() > 63)
        label.resize(63);
    return label;
}

// Text order of the zone file: the label followed by a dot.
bool textOrder(const std::string& a, const std::string& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    const int c = std::memcmp(a.data(), b.data(), n);
    if (c != 0)
        return c < 0;
    if (a.size() == b.size())
        return false;
    return a.size() < b.size() ? '.' < static_cast<unsigned char>(b[n])
                               : static_cast<unsigned char>(a[n]) < '.';
}

void sortLabels(std::vector<std::string>& labels)
{
    // By first byte into buckets, the buckets sorted on several threads.
    std::vector<std::vector<std::string>> buckets(256);
    for (std::string& l : labels)
        buckets[static_cast<unsigned char>(l[0])].push_back(std::move(l));
    labels.clear();
    std::vector<std::thread> workers;
    const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (unsigned b = t; b < 256; b += threads) {
                std::sort(buckets[b].begin(), buckets[b].end(), textOrder);
                buckets[b].erase(std::unique(buckets[b].begin(), buckets[b].end()),
                                 buckets[b].end());
            }
        });
    for (std::thread& w : workers)
        w.join();
    for (auto& b : buckets)
        for (std::string& l : b)
            labels.push_back(std::move(l));
}

void writeZone(const char* path, const std::string& zone, const std::vector<std::string>& labels,
               std::uint64_t serial, std::uint64_t seed)
{
    std::FILE* out = std::fopen(path, "wb");
    if (!out) {
        std::perror(path);
        std::exit(1);
    }
    std::setvbuf(out, nullptr, _IOFBF, 1 << 22);
    std::fprintf(out,
                 "; %s zone, made up for measuring\n$ORIGIN %s.\n$TTL 86400\n"
                 "@\t900\tIN\tSOA\ta.nic.%s. hostmaster.nic.%s. (\n\t%llu ; serial\n"
                 "\t1800 900 604800 86400 )\n",
                 zone.c_str(), zone.c_str(), zone.c_str(), zone.c_str(),
                 static_cast<unsigned long long>(serial));
    for (int i = 0; i < 4; ++i)
        std::fprintf(out, "%s.\t172800\tin\tns\t%c.nic.%s.\n", zone.c_str(), 'a' + i, zone.c_str());
    std::mt19937_64 rng(seed);
    const char* const hosts[] = {"ns1.dnsprovider.net.",         "ns2.dnsprovider.net.",
                                 "dns1.registrar-servers.com.",  "dns2.registrar-servers.com.",
                                 "ns-cloud-a1.example-dns.org.", "ns-cloud-a2.example-dns.org."};
    std::string line;
    std::string buffer;
    buffer.reserve(1 << 22);
    std::size_t n = 0;
    for (const std::string& label : labels) {
        const std::string owner = label + "." + zone + ".";
        const unsigned r = unsigned(rng());
        const int nsCount = 2 + int(r % 3 == 0);
        const bool ownHosts = r % 50 == 1;
        for (int k = 0; k < nsCount; ++k) {
            buffer += owner;
            buffer += "\t172800\tin\tns\t";
            if (ownHosts)
                buffer += "ns" + std::to_string(k + 1) + "." + owner;
            else
                buffer += hosts[(r / 7 + unsigned(k)) % 6];
            buffer += '\n';
        }
        if (r % 20 == 3)
            buffer += owner + "\t86400\tin\tds\t12345 13 2 " + std::to_string(r) + "ab0cd1ef\n";
        if (ownHosts) {
            for (int k = 0; k < nsCount; ++k)
                buffer += "ns" + std::to_string(k + 1) + "." + owner + "\t172800\tin\ta\t192.0.2." +
                          std::to_string(k + 1) + "\n";
        }
        if (++n % 250000 == 0)
            buffer += "; " + std::to_string(n) + " names so far\n";
        if (buffer.size() > (1 << 22) - 4096) {
            std::fwrite(buffer.data(), 1, buffer.size(), out);
            buffer.clear();
        }
    }
    std::fwrite(buffer.data(), 1, buffer.size(), out);
    if (std::fclose(out) != 0) {
        std::perror(path);
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s NAMES ZONE DAY1 DAY2 CANDIDATES [COUNT]\n", argv[0]);
        return 2;
    }
    const std::size_t names = std::strtoull(argv[1], nullptr, 10);
    const std::string zone = argv[2];
    const std::size_t candidateCount = argc > 6 ? std::strtoull(argv[6], nullptr, 10) : 1000000;
    std::mt19937_64 rng(20261219);
    std::vector<std::string> labels;
    labels.reserve(names + names / 50);
    while (labels.size() < names + names / 100)
        labels.push_back(makeLabel(rng));
    sortLabels(labels);
    if (labels.size() > names)
        labels.resize(names);
    // Day two: about 0.5% dropped, as many new ones.
    std::vector<std::string> day2;
    day2.reserve(labels.size() + labels.size() / 100);
    for (const std::string& l : labels)
        if (rng() % 200 != 0)
            day2.push_back(l);
    for (std::size_t i = 0; i < labels.size() / 200; ++i)
        day2.push_back(makeLabel(rng) + "2");
    sortLabels(day2);
    writeZone(argv[3], zone, labels, 2026121800, 1);
    writeZone(argv[4], zone, day2, 2026121900, 2);
    // Candidates: half from the zone, half made (almost all of them free).
    std::vector<std::string> candidates;
    candidates.reserve(candidateCount);
    for (std::size_t i = 0; i < candidateCount / 2; ++i)
        candidates.push_back(labels[rng() % labels.size()]);
    while (candidates.size() < candidateCount)
        candidates.push_back(makeLabel(rng) + "q" + std::to_string(rng() % 1000));
    std::shuffle(candidates.begin(), candidates.end(), rng);
    std::FILE* out = std::fopen(argv[5], "wb");
    if (!out)
        return 1;
    for (const std::string& c : candidates)
        std::fprintf(out, "%s.%s\n", c.c_str(), zone.c_str());
    return std::fclose(out) == 0 ? 0 : 1;
}
