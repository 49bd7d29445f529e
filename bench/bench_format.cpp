// The lore formatter per line, on generated object lines of about 560 and about 400 bytes, and
// over a batch of 100,000 lines of about 400 bytes. Beside it the steps on the way: a fresh
// keyword pattern per call, one compile, one compile with the JIT (all through pRegex::substitute).
//
//   bench_format [benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "LoreGenerator.h"
#include "db/LoreFormatter.h"
#include "regex/pRegex.h"

namespace {

using hoardex::bench::LoreGenerator;
using hoardex::bench::LoreOptions;

// Object lines only: a noise line is no lore text and would only measure the notice.
const std::vector<std::string>& linesOf(std::size_t count, std::size_t averageLength) {
    static std::map<std::pair<std::size_t, std::size_t>, std::vector<std::string>> cache;
    auto& lines = cache[{count, averageLength}];
    if (!lines.empty())
        return lines;
    LoreOptions options;
    options.noise = false;
    options.averageLength = averageLength;
    const LoreGenerator generator(options);
    lines.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        generator.appendLine(i, lines[i]);
    return lines;
}

std::size_t bytesOf(const std::vector<std::string>& lines) {
    std::size_t bytes = 0;
    for (const auto& l : lines)
        bytes += l.size();
    return bytes;
}

void setCounters(benchmark::State& state, const std::vector<std::string>& lines, std::size_t perIteration) {
    const double processed = static_cast<double>(state.iterations()) * static_cast<double>(perIteration);
    state.counters["lines_per_s"] = benchmark::Counter(processed, benchmark::Counter::kIsRate);
    state.counters["avg_bytes"] = static_cast<double>(bytesOf(lines)) / static_cast<double>(lines.size());
    state.SetBytesProcessed(
        static_cast<std::int64_t>(static_cast<double>(bytesOf(lines)) / static_cast<double>(lines.size()) * processed));
}

enum class Way { Formatter, FreshPerCall, CompileOnce, CompileOnceJit };

std::string viaRegex(pRegex& keywords, std::string line) {
    if (keywords.substitute(line, hoardex::kLoreTemplate, "g") == 0)
        return std::string(hoardex::kNotLoreNotice);
    return line;
}

// One call per iteration, walking round a pool of distinct lines so that no line stays in cache.
void BM_FormatLine(benchmark::State& state, Way way, std::size_t averageLength) {
    const auto& lines = linesOf(4096, averageLength);
    pRegex once{std::string(hoardex::kLoreKeywordPattern)};
    once.enableJit(way == Way::CompileOnceJit);
    std::size_t i = 0;
    std::size_t out = 0;
    for (auto _ : state) {
        const std::string& line = lines[i++ & 4095];
        std::string text;
        switch (way) {
        case Way::Formatter:
            text = hoardex::formatLore(line);
            break;
        case Way::FreshPerCall: {
            pRegex fresh{std::string(hoardex::kLoreKeywordPattern)};
            text = viaRegex(fresh, line);
            break;
        }
        case Way::CompileOnce:
        case Way::CompileOnceJit:
            text = viaRegex(once, line);
            break;
        }
        out += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    benchmark::DoNotOptimize(out);
    setCounters(state, lines, 1);
}

// What a search with many hits does: every line formatted, one after another.
void BM_FormatBatch(benchmark::State& state) {
    const auto& lines = linesOf(static_cast<std::size_t>(state.range(0)), 400);
    for (auto _ : state) {
        std::size_t out = 0;
        for (const std::string& line : lines) {
            const std::string text = hoardex::formatLore(line);
            out += text.size();
        }
        benchmark::DoNotOptimize(out);
    }
    setCounters(state, lines, lines.size());
}

// The same into one growing text, the way the search builds its result.
void BM_FormatBatchAppend(benchmark::State& state) {
    const auto& lines = linesOf(static_cast<std::size_t>(state.range(0)), 400);
    std::string text;
    for (auto _ : state) {
        text.clear();
        for (const std::string& line : lines) {
            hoardex::appendFormattedLore(line, text);
            text += "\r\n\r\n";
        }
        benchmark::DoNotOptimize(text.data());
    }
    setCounters(state, lines, lines.size());
    state.counters["text_MB"] = static_cast<double>(text.size()) / 1e6;
}

// The formatter must give what pRegex::substitute gives; a benchmark of a wrong result is worthless.
bool sameAsRegex() {
    pRegex keywords{std::string(hoardex::kLoreKeywordPattern)};
    for (std::size_t length : {560u, 400u})
        for (const std::string& line : linesOf(4096, length))
            if (hoardex::formatLore(line) != viaRegex(keywords, line))
                return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!sameAsRegex()) {
        std::fprintf(stderr, "bench_format: the formatter differs from pRegex::substitute\n");
        return 1;
    }
    const struct {
        const char* name;
        Way way;
    } ways[] = {{"Formatter", Way::Formatter},
                {"Step_FreshPerCall", Way::FreshPerCall},
                {"Step_CompileOnce", Way::CompileOnce},
                {"Step_CompileOnceJit", Way::CompileOnceJit}};
    for (const auto& w : ways)
        for (std::size_t length : {560u, 400u})
            benchmark::RegisterBenchmark(
                (std::string("BM_FormatLine/") + w.name + "/" + std::to_string(length) + "B").c_str(), BM_FormatLine,
                w.way, length);
    benchmark::RegisterBenchmark("BM_FormatBatch/400B", BM_FormatBatch)->Arg(100'000)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FormatBatchAppend/400B", BM_FormatBatchAppend)
        ->Arg(100'000)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
