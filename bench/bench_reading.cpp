// The page readers and the page buffer beside one-pass baselines over the same bytes.
// Every benchmark takes the page size in bytes and reports bytes per second, so a
// figure divided by its baseline's is a ratio that holds on a busy machine.
//
//   vellinor-bench [Google Benchmark options]
//   vellinor-bench --once NAME BYTES   runs NAME once over fresh pages of BYTES, for
//                                      instruction counts under callgrind (the work is
//                                      in runOnce(), page building outside it)
//   vellinor-bench --write-hostile KIND BYTES MAIN SUGGESTION
//                                      writes a hostile kind's two pages (KIND as
//                                      hostileName gives it, e.g. tiny-labels) to files
#include "hostile_pages.h"
#include "scrape/page_text.h"
#include "scrape/readers.h"
#include "storefront/storefront_pages.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace {

using namespace vellinor;

constexpr std::size_t kPiece = 1460; // one TCP segment's payload on Ethernet
constexpr std::string_view kLabel = "fastcars2009";
// Absent from every generated page; like the readers' markers it starts with "<".
constexpr std::string_view kAbsentNeedle = "<noframe";
constexpr int kAbsentByte = 0x01;

struct Pages {
    std::string main;
    std::string suggestion;
    std::size_t bytes() const { return main.size() + suggestion.size(); }
};

// Built once per size and kept: random interleaving comes back to a size many times.
const Pages& pages(std::size_t bytes)
{
    static std::map<std::size_t, std::unique_ptr<Pages>> cache;
    auto& slot = cache[bytes];
    if (!slot) {
        slot = std::make_unique<Pages>();
        slot->main = storefront::sizedMainResultPage(kLabel, storefront::Currency::EUR, bytes);
        slot->suggestion =
            storefront::sizedSuggestionPage(kLabel, storefront::Currency::EUR, bytes);
    }
    return *slot;
}

// Both pages read and every caption kept decoded for display: the window keeps
// kShownResults a tree, the command line every one.
std::size_t readForDisplay(std::string_view mainPage, std::string_view suggestionPage,
                           MainPageTrees& trees, ResultTree& smart, std::size_t keep = kKeepAll)
{
    trees = readMainPage(mainPage, keep, "EUR"); // the pages are written in euros
    smart = readSuggestionPage(suggestionPage, keep);
    std::size_t shown = 0;
    const auto show = [&shown](const ResultTree& tree) {
        std::string root = decodeWindows1252(tree.root);
        benchmark::DoNotOptimize(root.data());
        for (const std::string& child : tree.children) {
            std::string text = decodeWindows1252(child);
            benchmark::DoNotOptimize(text.data());
            ++shown;
        }
    };
    show(trees.common);
    show(trees.international);
    show(trees.premium);
    show(smart);
    return shown;
}

std::size_t findPass(std::string_view text)
{
    return text.find(kAbsentNeedle);
}

const void* memchrPass(std::string_view text)
{
    return std::memchr(text.data(), kAbsentByte, text.size());
}

// The page buffer as the fetch keeps it: one string for the program's life, emptied when
// a response begins, so after the first page it has the room a page needs.
void appendPieces(std::string& buffer, std::string_view page)
{
    buffer.clear();
    for (std::size_t at = 0; at < page.size(); at += kPiece)
        ByteArrayToText(buffer, page.substr(at, kPiece));
}

void appendWhole(std::string& buffer, std::string_view page)
{
    buffer.clear();
    ByteArrayToText(buffer, page);
}

void setBytes(benchmark::State& state, std::size_t perIteration)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(perIteration));
}

void readPages(benchmark::State& state, std::size_t keep)
{
    const Pages& p = pages(static_cast<std::size_t>(state.range(0)));
    MainPageTrees trees;
    ResultTree smart;
    std::size_t shown = 0;
    for (auto _ : state) {
        shown = readForDisplay(p.main, p.suggestion, trees, smart, keep);
        benchmark::DoNotOptimize(shown);
    }
    state.counters["captions"] = static_cast<double>(shown);
    state.counters["captions_per_KiB"] =
        static_cast<double>(shown) * 1024.0 / static_cast<double>(p.bytes());
    setBytes(state, p.bytes());
}

// Every caption, as the command line reads.
void ReadPages(benchmark::State& state)
{
    readPages(state, kKeepAll);
}

// As the window reads: at most kShownResults captions a tree, the rest counted.
void ReadPagesWindow(benchmark::State& state)
{
    readPages(state, kShownResults);
}

void BaselineFind(benchmark::State& state)
{
    const Pages& p = pages(static_cast<std::size_t>(state.range(0)));
    if (findPass(p.main) != std::string_view::npos ||
        findPass(p.suggestion) != std::string_view::npos) {
        state.SkipWithError("the baseline's needle is on the page");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(findPass(p.main));
        benchmark::DoNotOptimize(findPass(p.suggestion));
    }
    setBytes(state, p.bytes());
}

void BaselineMemchr(benchmark::State& state)
{
    const Pages& p = pages(static_cast<std::size_t>(state.range(0)));
    if (memchrPass(p.main) || memchrPass(p.suggestion)) {
        state.SkipWithError("the baseline's byte is on the page");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(memchrPass(p.main));
        benchmark::DoNotOptimize(memchrPass(p.suggestion));
    }
    setBytes(state, p.bytes());
}

void AppendPieces(benchmark::State& state)
{
    const Pages& p = pages(static_cast<std::size_t>(state.range(0)));
    std::string buffer;
    appendPieces(buffer, p.main); // the first page of the program's life sized the buffer
    for (auto _ : state) {
        appendPieces(buffer, p.main);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    if (buffer != p.main)
        state.SkipWithError("the buffer does not hold the page");
    setBytes(state, p.main.size());
}

void AppendWhole(benchmark::State& state)
{
    const Pages& p = pages(static_cast<std::size_t>(state.range(0)));
    std::string buffer;
    appendWhole(buffer, p.main);
    for (auto _ : state) {
        appendWhole(buffer, p.main);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    if (buffer != p.main)
        state.SkipWithError("the buffer does not hold the page");
    setBytes(state, p.main.size());
}

// The first page of the program's life: the buffer grows as the pieces come.
void AppendPiecesFirstPage(benchmark::State& state)
{
    const Pages& p = pages(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string buffer;
        appendPieces(buffer, p.main);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, p.main.size());
}

void AppendWholeFirstPage(benchmark::State& state)
{
    const Pages& p = pages(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string buffer;
        appendWhole(buffer, p.main);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, p.main.size());
}

// Hostile pages as the window reads them, beside ReadPagesWindow.
void ReadHostile(benchmark::State& state, bench::Hostile kind)
{
    const bench::HostilePages p =
        bench::hostilePages(kind, static_cast<std::size_t>(state.range(0)), kShownResults);
    MainPageTrees trees;
    ResultTree smart;
    for (auto _ : state)
        benchmark::DoNotOptimize(readForDisplay(p.main, p.suggestion, trees, smart, kShownResults));
    // Checked once, outside the timing: comparing every caption would be timed as
    // reading, and would weigh most on the small pages, whose results are all kept.
    if (!(trees == p.expectedMain && smart == p.expectedSuggestion))
        state.SkipWithError("the readers gave other trees than the page holds");
    setBytes(state, p.main.size() + p.suggestion.size());
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (const std::int64_t kib : {64, 1024, 16384})
        b->Arg(kib * 1024);
    b->Unit(benchmark::kMicrosecond);
    // Beside the median: the least disturbed repetition, for machines shared with others.
    b->ComputeStatistics("min", [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
    });
}

BENCHMARK(ReadPages)->Apply(sizes);
BENCHMARK(ReadPagesWindow)->Apply(sizes);
BENCHMARK(BaselineFind)->Apply(sizes);
BENCHMARK(BaselineMemchr)->Apply(sizes);
BENCHMARK(AppendPieces)->Apply(sizes);
BENCHMARK(AppendWhole)->Apply(sizes);
BENCHMARK(AppendPiecesFirstPage)->Apply(sizes);
BENCHMARK(AppendWholeFirstPage)->Apply(sizes);
BENCHMARK_CAPTURE(ReadHostile, unclosed_labels, bench::Hostile::UnclosedLabels)->Apply(sizes);
BENCHMARK_CAPTURE(ReadHostile, less_than_flood, bench::Hostile::LessThanFlood)->Apply(sizes);
BENCHMARK_CAPTURE(ReadHostile, nested_labels, bench::Hostile::NestedLabels)->Apply(sizes);
BENCHMARK_CAPTURE(ReadHostile, cut_markers, bench::Hostile::CutMarkers)->Apply(sizes);
BENCHMARK_CAPTURE(ReadHostile, stray_labels, bench::Hostile::StrayLabels)->Apply(sizes);
BENCHMARK_CAPTURE(ReadHostile, tiny_labels, bench::Hostile::TinyLabels)->Apply(sizes);

// --- one run for instruction counts ---

struct OnceInput {
    Pages pages;
    std::string buffer;
};

// The measured work of one run; callgrind counts inside this function only.
__attribute__((noinline)) void runOnce(std::string_view name, OnceInput& in)
{
    if (name == "ReadPages" || name == "ReadPagesWindow" || name.starts_with("ReadHostile/")) {
        MainPageTrees trees;
        ResultTree smart;
        const std::size_t keep = name == "ReadPages" ? kKeepAll : kShownResults;
        benchmark::DoNotOptimize(
            readForDisplay(in.pages.main, in.pages.suggestion, trees, smart, keep));
    } else if (name == "BaselineFind") {
        benchmark::DoNotOptimize(findPass(in.pages.main));
        benchmark::DoNotOptimize(findPass(in.pages.suggestion));
    } else if (name == "BaselineMemchr") {
        benchmark::DoNotOptimize(memchrPass(in.pages.main));
        benchmark::DoNotOptimize(memchrPass(in.pages.suggestion));
    } else if (name == "AppendPieces") {
        appendPieces(in.buffer, in.pages.main);
    } else if (name == "AppendWhole") {
        appendWhole(in.buffer, in.pages.main);
    }
    benchmark::ClobberMemory();
}

int once(const char* name, const char* bytesText)
{
    const std::string_view n(name);
    const std::size_t bytes = std::strtoull(bytesText, nullptr, 10);
    OnceInput in;
    if (n.starts_with("ReadHostile/")) {
        // ReadHostile/KIND, KIND as hostileName gives it.
        if (const auto kind = bench::hostileKind(n.substr(12))) {
            bench::HostilePages p = bench::hostilePages(*kind, bytes);
            in.pages.main = std::move(p.main);
            in.pages.suggestion = std::move(p.suggestion);
        }
    } else if (n == "ReadPages" || n == "ReadPagesWindow" || n == "BaselineFind" ||
               n == "BaselineMemchr" || n == "AppendPieces" || n == "AppendWhole") {
        in.pages.main = storefront::sizedMainResultPage(kLabel, storefront::Currency::EUR, bytes);
        in.pages.suggestion =
            storefront::sizedSuggestionPage(kLabel, storefront::Currency::EUR, bytes);
    }
    if (in.pages.main.empty()) {
        std::fprintf(stderr, "vellinor-bench: --once takes ReadPages, ReadPagesWindow, "
                             "ReadHostile/KIND, BaselineFind, BaselineMemchr, AppendPieces or "
                             "AppendWhole\n");
        return 2;
    }
    appendWhole(in.buffer, in.pages.main); // a buffer that has held a page, as the fetch's has
    runOnce(n, in);
    std::printf("%s %zu bytes done\n", name, in.pages.bytes());
    return 0;
}

int writeHostile(const char* kindName, const char* bytesText, const char* mainFile,
                 const char* suggestionFile)
{
    const auto kind = bench::hostileKind(kindName);
    if (!kind) {
        std::fprintf(stderr, "vellinor-bench: no hostile kind %s\n", kindName);
        return 2;
    }
    const bench::HostilePages p = bench::hostilePages(*kind, std::strtoull(bytesText, nullptr, 10));
    for (const auto& [file, page] :
         {std::pair{mainFile, &p.main}, std::pair{suggestionFile, &p.suggestion}}) {
        std::FILE* out = std::fopen(file, "wb");
        const bool written = out && std::fwrite(page->data(), 1, page->size(), out) == page->size();
        if (!out || std::fclose(out) != 0 || !written) {
            std::fprintf(stderr, "vellinor-bench: cannot write %s\n", file);
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--once") == 0)
        return once(argv[2], argv[3]);
    if (argc == 6 && std::strcmp(argv[1], "--write-hostile") == 0)
        return writeHostile(argv[2], argv[3], argv[4], argv[5]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
