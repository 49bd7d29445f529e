// The value filter over generated lore lines: three conditions, and a type condition with two numeric ones,
// on 100k and 1M object lines.
//
//   bench_filter [benchmark flags]
#include <benchmark/benchmark.h>

#include <deque>
#include <map>
#include <memory>
#include <string>

#include "LoreGenerator.h"
#include "db/ObjectStore.h"
#include "filter/ValueFilter.h"

namespace {

using hoardex::bench::LoreGenerator;
using hoardex::bench::toCp1251;

// A deque leaves its elements in place when it grows at the end, so views into earlier lines stay
// valid. `text` is declared first and so outlives `map` on destruction.
struct Lines {
    std::deque<std::string> text;
    hoardex::ObjectMap map;
};

// The object lines of a generated file, filed by name as the loader would (names are all distinct).
const Lines& linesOf(std::uint64_t count) {
    // Kept for the whole run: the benchmarks share each size, and the library may call one
    // function several times while it settles on an iteration count.
    static std::map<std::uint64_t, std::unique_ptr<Lines>> made;
    auto& slot = made[count];
    if (slot)
        return *slot;
    slot = std::make_unique<Lines>();
    hoardex::bench::LoreOptions options;
    options.durability = true;
    const LoreGenerator generator(options);
    const std::string prefix = toCp1251("Объект '");
    std::string line;
    // Counts entries in the map, not indexes tried, so skipped lines are made up for and `i` can
    // run past `count`.
    for (std::uint64_t i = 0; slot->map.size() < count; ++i) {
        line.clear();
        if (!generator.appendLine(i, line))
            continue;
        const std::size_t at = line.find(prefix);
        const std::size_t end = at == std::string::npos ? at : line.find('\'', at + prefix.size());
        if (end == std::string::npos)
            continue;
        const std::string& kept = slot->text.emplace_back(line);
        // The name is what stands between the quotes: for "Объект 'меч'" the prefix is 8 bytes and
        // the closing quote is at 11, giving 3 bytes from 8. The view is into the stored copy
        // because `line` is cleared on the next round.
        slot->map.insert(std::string_view(kept).substr(at + prefix.size(), end - at - prefix.size()), kept);
    }
    return *slot;
}

void run(benchmark::State& state, const char* conditions) {
    // Lines and conditions are prepared before the loop, so neither is timed; the conditions are
    // converted to the code page of the lines.
    const Lines& lines = linesOf(static_cast<std::uint64_t>(state.range(0)));
    const hoardex::ConditionsParse parsed = hoardex::parseConditions(toCp1251(conditions));
    if (!parsed.ok) {
        state.SkipWithError("conditions do not parse");
        return;
    }
    int hits = 0;
    for (auto _ : state) {
        const hoardex::FilterOutcome outcome = hoardex::runValueFilter(parsed.conditions, lines.map);
        hits = outcome.hits;
        benchmark::DoNotOptimize(outcome.ranked.data());
    }
    state.counters["hits"] = hits;
    state.counters["lines"] = static_cast<double>(lines.map.size());
}

void BM_ThreeNumbers(benchmark::State& state) {
    run(state, "к силе >= 2, Вес <= 5, Рента > 10");
}
void BM_TypeAndTwoNumbers(benchmark::State& state) {
    run(state, "тип = КОЛЬЦО, к силе >= 1, Вес <= 5");
}
void BM_WornWeapons(benchmark::State& state) {
    run(state, "тип = ОРУЖИЕ, Прочность < 20, среднее >= 10");
}
BENCHMARK(BM_ThreeNumbers)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAndTwoNumbers)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WornWeapons)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
