// The search over a loaded store of generated lore lines: matching alone and the whole result with
// the formatted hits, for the search texts a user types, on 10k, 100k and 1M lines. Beside them
// the steps on the way: a fresh pattern object per line (the plain reading), one compile per
// search, and one compile with the JIT, all three without the search's fast paths. The same
// counts without case (BM_CountMatchesCaseless), against PCRE with the code page's tables.
//
//   bench_search [benchmark flags]
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LoreGenerator.h"
#include "db/DatabaseLoader.h"
#include "db/ObjectStore.h"
#include "regex/PcreTables.h"
#include "regex/pRegex.h"
#include "search/Search.h"

namespace {

namespace fs = std::filesystem;
using hoardex::ObjectStore;
using hoardex::bench::LoreGenerator;
using hoardex::bench::LoreOptions;
using hoardex::bench::toCp1251;

struct SearchText {
    const char* label; // ASCII, for the benchmark's name
    const char* utf8;  // as the user types it
};
// None of them holds a character that the search escapes, so each is also the pattern.
const SearchText kTexts[] = {
    {"nerushimo", "нерушимо"},
    {"MIFRIL", "МИФРИЛ"},
    {"Sila|Klass", "Сила|Класс"},
    {"\\d k sile", "\\d к силе"},
    {"mech[\\s\\S]*k sile", "меч[\\s\\S]*к силе"},
    {"Flagi[\\s\\S]*MIFRIL", "Флаги[\\s\\S]*МИФРИЛ"},
};

// One loaded store per size and line length, made once: a generated file through the real loader.
const ObjectStore& storeOf(std::uint64_t lines, std::size_t averageLength) {
    static std::map<std::pair<std::uint64_t, std::size_t>, std::unique_ptr<ObjectStore>> stores;
    auto& slot = stores[{lines, averageLength}];
    if (slot)
        return *slot;
    LoreOptions options;
    options.averageLength = averageLength;
    const fs::path path = fs::temp_directory_path() / ("hoardex-bench-search-" + std::to_string(::getpid()) + "-" +
                                                       std::to_string(lines) + "-" + std::to_string(averageLength));
    slot = std::make_unique<ObjectStore>();
    hoardex::DatabaseLoader loader;
    if (!LoreGenerator(options).write(path, lines) || !loader.compile().ok || !loader.open(path).ok ||
        !loader.read(*slot).ok()) {
        std::fprintf(stderr, "bench_search: cannot make the store of %llu lines\n",
                     static_cast<unsigned long long>(lines));
        std::exit(1);
    }
    fs::remove(path);
    benchmark::DoNotOptimize(slot->allObjects().begin()); // key order settled before timing
    return *slot;
}

void setCounters(benchmark::State& state, const hoardex::ObjectMap& source, int hits) {
    std::size_t bytes = 0;
    for (const hoardex::ObjectEntry& e : source)
        bytes += e.line.size();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["hits"] = hits;
    state.counters["lines"] = static_cast<double>(source.size());
}

// The reference count: one JIT-compiled pattern, PCRE on every line.
int referenceHits(const std::string& pattern, const hoardex::ObjectMap& source, bool caseless) {
    pRegex regex(pattern);
    regex.enableJit();
    if (caseless)
        regex.setTables(hoardex::cp1251Tables());
    int hits = 0;
    for (const hoardex::ObjectEntry& e : source)
        hits += regex.match(e.line, caseless ? "i" : "") > 0;
    return hits;
}

void BM_CountMatches(benchmark::State& state, const SearchText& t, std::size_t averageLength, bool caseless) {
    const auto& all = storeOf(static_cast<std::uint64_t>(state.range(0)), averageLength).allObjects();
    const std::string text = toCp1251(t.utf8);
    const hoardex::SearchOptions options{caseless, nullptr};
    int hits = 0;
    for (auto _ : state) {
        const hoardex::SearchOutcome out = hoardex::countMatches(text, all, nullptr, options);
        hits = out.hits;
        benchmark::DoNotOptimize(hits);
    }
    if (hits != referenceHits(hoardex::escapeSearchText(text), all, caseless))
        state.SkipWithError("the hits differ from PCRE's on every line");
    setCounters(state, all, hits);
}

void BM_Search(benchmark::State& state, const SearchText& t, std::size_t averageLength) {
    const auto& all = storeOf(static_cast<std::uint64_t>(state.range(0)), averageLength).allObjects();
    const hoardex::ObjectMap noHits;
    const std::string text = toCp1251(t.utf8);
    int hits = 0;
    std::size_t textBytes = 0;
    for (auto _ : state) {
        hoardex::SearchOutcome out = hoardex::runSearch(text, false, all, noHits);
        hits = out.hits;
        textBytes = out.text.size();
        benchmark::DoNotOptimize(out.text.data());
        state.PauseTiming();
        out = {};
        state.ResumeTiming();
    }
    setCounters(state, all, hits);
    state.counters["text_MB"] = static_cast<double>(textBytes) / 1e6;
}

enum class Step { FreshPerLine, CompileOnce, CompileOnceJit };

// The steps without the fast paths, counting hits only.
void BM_MatchStep(benchmark::State& state, const SearchText& t, Step step) {
    const auto& all = storeOf(static_cast<std::uint64_t>(state.range(0)), 560).allObjects();
    const std::string pattern = hoardex::escapeSearchText(toCp1251(t.utf8));
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        if (step == Step::FreshPerLine) {
            for (const hoardex::ObjectEntry& e : all) {
                pRegex fresh(pattern);
                hits += fresh.match(e.line, "") > 0;
            }
        } else {
            pRegex regex(pattern);
            regex.enableJit(step == Step::CompileOnceJit);
            for (const hoardex::ObjectEntry& e : all)
                hits += regex.match(e.line, "") > 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    setCounters(state, all, hits);
}

void registerAll() {
    const auto sizes = [](benchmark::internal::Benchmark* b) {
        b->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    for (const SearchText& t : kTexts)
        benchmark::RegisterBenchmark((std::string("BM_CountMatches/") + t.label).c_str(), BM_CountMatches, t, 560,
                                     false)
            ->Apply(sizes);
    for (const SearchText& t : kTexts)
        benchmark::RegisterBenchmark((std::string("BM_CountMatchesCaseless/") + t.label).c_str(), BM_CountMatches, t,
                                     560, true)
            ->Arg(1'000'000)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    for (const SearchText& t : kTexts)
        benchmark::RegisterBenchmark((std::string("BM_Search/") + t.label).c_str(), BM_Search, t, 560)->Apply(sizes);
    // Lines of about 400 bytes: a literal word and an alternation over 100k lines.
    for (const SearchText& t : {kTexts[0], kTexts[2]}) {
        benchmark::RegisterBenchmark((std::string("BM_CountMatches_400B/") + t.label).c_str(), BM_CountMatches, t, 400,
                                     false)
            ->Arg(100'000)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("BM_Search_400B/") + t.label).c_str(), BM_Search, t, 400)
            ->Arg(100'000)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    const struct {
        const char* name;
        Step step;
        std::int64_t lines;
    } steps[] = {{"BM_Step_FreshPerLine/", Step::FreshPerLine, 10'000},
                 {"BM_Step_CompileOnce/", Step::CompileOnce, 100'000},
                 {"BM_Step_CompileOnceJit/", Step::CompileOnceJit, 100'000}};
    for (const auto& s : steps)
        for (const SearchText& t : kTexts)
            benchmark::RegisterBenchmark((std::string(s.name) + t.label).c_str(), BM_MatchStep, t, s.step)
                ->Arg(s.lines)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
}

} // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
