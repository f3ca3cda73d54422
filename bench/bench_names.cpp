// The name generator: names made per second for {a-z}{6} with each name passed through
// the name rules, beside the generator alone and a bare six-letter odometer (the floor:
// the least work that spells each name once).
#include "fetch/search_name.h"
#include "names/name_generator.h"
#include "names/pattern.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

using namespace vellinor;

names::Pattern sixLetters()
{
    return *names::Pattern::parse("{a-z}{6}");
}

void GeneratorWithRules(benchmark::State& state)
{
    names::NameGenerator generator(sixLetters());
    std::string_view name;
    std::int64_t refused = 0;
    for (auto _ : state) {
        if (!generator.next(name)) {
            generator = names::NameGenerator(sixLetters());
            generator.next(name);
        }
        const bool bad = madeNameProblem(name).has_value();
        refused += bad ? 1 : 0;
        benchmark::DoNotOptimize(name.data());
    }
    if (refused != 0)
        state.SkipWithError("a made name was refused");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(GeneratorWithRules);

void GeneratorAlone(benchmark::State& state)
{
    names::NameGenerator generator(sixLetters());
    std::string_view name;
    for (auto _ : state) {
        if (!generator.next(name)) {
            generator = names::NameGenerator(sixLetters());
            generator.next(name);
        }
        benchmark::DoNotOptimize(name.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(GeneratorAlone);

void BaselineOdometer(benchmark::State& state)
{
    std::array<char, 6> name;
    name.fill('a');
    for (auto _ : state) {
        for (std::size_t i = name.size(); i-- > 0;) {
            if (name[i] != 'z') {
                ++name[i];
                break;
            }
            name[i] = 'a';
        }
        benchmark::DoNotOptimize(name.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BaselineOdometer);

} // namespace

BENCHMARK_MAIN();
