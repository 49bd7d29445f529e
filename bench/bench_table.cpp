// The values table over generated lore lines: filling it (types, values of three labels, the names' Russian
// order) and sorting it by a column, on 100k hits; the labels the hits hold most, the bins of a chart and the CSV.
//
//   bench_table [benchmark flags]
#include <benchmark/benchmark.h>

#include "db/WorkerPool.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "LoreGenerator.h"
#include "filter/FrequentLabels.h"
#include "filter/ValueBins.h"
#include "filter/ValueCsv.h"
#include "filter/ValueTable.h"

namespace {

using hoardex::bench::toCp1251;

struct Hits {
    std::deque<std::string> lines;
    std::vector<hoardex::ObjectEntry> entries;
};

const Hits& hitsOf(std::size_t count) {
    static std::map<std::size_t, Hits> made;
    Hits& hits = made[count];
    if (!hits.entries.empty())
        return hits;
    hoardex::bench::LoreOptions options;
    options.durability = true;
    const hoardex::bench::LoreGenerator generator(options);
    const std::string prefix = toCp1251("Объект '");
    std::string line;
    for (std::uint64_t i = 0; hits.entries.size() < count; ++i) {
        line.clear();
        if (!generator.appendLine(i, line))
            continue;
        const std::size_t at = line.find(prefix);
        const std::size_t end = at == std::string::npos ? at : line.find('\'', at + prefix.size());
        if (end == std::string::npos)
            continue;
        const std::string& kept = hits.lines.emplace_back(line);
        hits.entries.push_back({std::string_view(kept).substr(at + prefix.size(), end - at - prefix.size()), kept});
    }
    return hits;
}

std::vector<hoardex::TableLabel> labels() {
    return hoardex::parseLabels(toCp1251("к силе, Вес, Прочность")).labels;
}

// What the window does when the table opens and a header is clicked.
void BM_FillAndSort(benchmark::State& state) {
    const Hits& hits = hitsOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const hoardex::ValueTableOutcome made = hoardex::makeValueTable(hits.entries, labels());
        const std::vector<std::uint32_t> order = hoardex::treeOrder(made.table);
        const std::vector<std::uint32_t> sorted =
            hoardex::sortRows(made.table, order, hoardex::kFirstLabelColumn + 1, false);
        benchmark::DoNotOptimize(sorted.data());
    }
    state.counters["hits"] = static_cast<double>(hits.entries.size());
}

void BM_Fill(benchmark::State& state) {
    const Hits& hits = hitsOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(hoardex::makeValueTable(hits.entries, labels()).table.values.size());
}

void BM_Sort(benchmark::State& state) {
    const Hits& hits = hitsOf(static_cast<std::size_t>(state.range(0)));
    const hoardex::ValueTable table = hoardex::makeValueTable(hits.entries, labels()).table;
    const std::vector<std::uint32_t> order = hoardex::treeOrder(table);
    const std::size_t column = static_cast<std::size_t>(state.range(1));
    for (auto _ : state) {
        const std::vector<std::uint32_t> sorted = hoardex::sortRows(table, order, column, true);
        benchmark::DoNotOptimize(sorted.data());
    }
}

void BM_FrequentLabels(benchmark::State& state) {
    const Hits& hits = hitsOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(hoardex::frequentLabels(hits.entries, 15)->data());
}

// What a fill does besides reading the values: the first order; and the chart's bins of one label, which a change
// of the chart's label makes again.
void BM_TreeOrder(benchmark::State& state) {
    const Hits& hits = hitsOf(static_cast<std::size_t>(state.range(0)));
    const hoardex::ValueTable table = hoardex::makeValueTable(hits.entries, labels()).table;
    for (auto _ : state)
        benchmark::DoNotOptimize(hoardex::treeOrder(table).data());
}

// The part of a fill that sees no stop: the names' Russian order.
void BM_NameOrder(benchmark::State& state) {
    const Hits& hits = hitsOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(hoardex::russianNameOrder(
                                     hits.entries.size(), [&](std::size_t i) { return hits.entries[i].name; }, {},
                                     &hoardex::WorkerPool::shared())
                                     .data());
}

void BM_Bins(benchmark::State& state) {
    const Hits& hits = hitsOf(static_cast<std::size_t>(state.range(0)));
    const hoardex::ValueTable table = hoardex::makeValueTable(hits.entries, labels()).table;
    for (auto _ : state)
        benchmark::DoNotOptimize(hoardex::binValues(table, 1, 24).bins.data());
}

void BM_BinsAndCsv(benchmark::State& state) {
    const Hits& hits = hitsOf(static_cast<std::size_t>(state.range(0)));
    const hoardex::ValueTable table = hoardex::makeValueTable(hits.entries, labels()).table;
    const std::vector<std::uint32_t> order = hoardex::treeOrder(table);
    for (auto _ : state) {
        benchmark::DoNotOptimize(hoardex::binValues(table, 1, 24).bins.data());
        benchmark::DoNotOptimize(hoardex::valueTableCsv(table, order, hoardex::CsvSeparator::Semicolon).data());
    }
}

BENCHMARK(BM_FillAndSort)->Arg(100000)->Unit(benchmark::kMillisecond);
// A million hits: a search that finds nearly every line of a large file.
BENCHMARK(BM_Fill)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameOrder)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeOrder)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bins)->Arg(1000000)->Unit(benchmark::kMillisecond);
// Columns: the name, the type, a label.
BENCHMARK(BM_Sort)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({100000, 3})
    ->Args({1000000, 0})
    ->Args({1000000, 3})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrequentLabels)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinsAndCsv)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
