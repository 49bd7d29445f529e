// What a work control costs pRegex: matches of ordinary and costly patterns over generated lore lines with and
// without one, and how soon a match returns once its stop is requested.
#include <benchmark/benchmark.h>

#include <chrono>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "LoreGenerator.h"
#include "base/WorkControl.h"
#include "regex/pRegex.h"
#include "search/MatchMarks.h"

namespace {

const std::vector<std::string>& loreLines() {
    static const std::vector<std::string> lines = [] {
        const hoardex::bench::LoreGenerator generator({});
        std::vector<std::string> out(2000);
        for (std::size_t i = 0; i < out.size(); ++i)
            generator.appendLine(i, out[i]);
        return out;
    }();
    return lines;
}

// clang-format off
const char* const kPatterns[] = {
    "\\d \xEA \xF1\xE8\xEB\xE5",                      // \d к силе
    "(\xD1\xE8\xEB\xE0|\xCA\xEB\xE0\xF1\xF1).*\\d", // (Сила|Класс).*\d
    ".*.*[#~]",                                      // a quadratic backtrack at every position
};
// clang-format on

// Arguments: the pattern, JIT or not, with a control or not.
void BM_MatchLines(benchmark::State& state) {
    std::stop_source source;
    const hoardex::WorkControl control{source.get_token(), {}};
    pRegex re(kPatterns[state.range(0)]);
    re.enableJit(state.range(1) != 0);
    if (state.range(2))
        re.setWorkControl(&control);
    const auto& lines = loreLines();
    for (auto _ : state) {
        int hits = 0;
        for (const std::string& line : lines)
            hits += re.match(line, "") > 0;
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_MatchLines)->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// Milliseconds from the stop to the return of a match that would run for seconds: «a{0,60}a{0,60}a{0,60}#» on
// 4,096 «a», about 3 s in the interpreter without a stop.
void BM_StopToReturn(benchmark::State& state) {
    const std::string subject(4096, 'a');
    for (auto _ : state) {
        std::stop_source source;
        const hoardex::WorkControl control{source.get_token(), {}};
        pRegex re("a{0,60}a{0,60}a{0,60}#");
        re.enableJit(state.range(0) != 0);
        re.setWorkControl(&control);
        std::chrono::steady_clock::time_point stoppedAt;
        std::jthread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            stoppedAt = std::chrono::steady_clock::now();
            source.request_stop();
        });
        re.match(subject, "");
        const auto returned = std::chrono::steady_clock::now();
        stopper.join();
        if (re.failure().kind != pRegexFailure::Cancelled)
            state.SkipWithError("the match was not stopped");
        state.SetIterationTime(std::chrono::duration<double>(returned - stoppedAt).count());
    }
}
BENCHMARK(BM_StopToReturn)->Arg(0)->Arg(1)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
// Marking the matches of a pattern that backtracks for seconds on one 4 KB line, as the pane does while it draws
// that hit: the marks give up at their time for a line (without it: seconds, the window frozen).
void BM_MarkBacktrackingLine(benchmark::State& state) {
    const std::string line(4096, 'a');
    hoardex::MatchMarker marker("a{0,60}a{0,60}a{0,60}#");
    for (auto _ : state)
        benchmark::DoNotOptimize(marker.lineMatches(line).size());
}
BENCHMARK(BM_MarkBacktrackingLine)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
