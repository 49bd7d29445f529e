// What running long work on a worker thread costs: the search and the load through the real window, with
// their steps on the worker (as the program runs them) and inline on the window's thread, offscreen.
#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <algorithm>
#include <memory>
#include <vector>

#include "WindowBench.h"
#include "app/LongWork.h"

namespace {

using hoardex::bench::loreFile;
using hoardex::bench::Window;

constexpr std::uint64_t kLines = 100000;

// Other programs on the machine only ever add time: the least of the repetitions is the one to compare.
double least(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

// Arg 0: 1 = on the worker, 0 = inline.
void BM_WindowSearch(benchmark::State& state, const char* pattern) {
    LongWork::setStepsInline(state.range(0) == 0);
    Window w;
    w.dialog.LoadDatabase(loreFile(kLines));
    w.dialog.findChild<QLineEdit*>(QStringLiteral("editSearch"))->setText(QString::fromUtf8(pattern));
    for (auto _ : state)
        w.dialog.OnSearch();
    state.counters["hits"] = static_cast<double>(w.dialog.found().size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kLines));
    LongWork::setStepsInline(false);
}
BENCHMARK_CAPTURE(BM_WindowSearch, many_hits, "Сила")
    ->Arg(0)
    ->Arg(1)
    ->ComputeStatistics("min", least)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WindowSearch, few_hits, "Объект 'а")
    ->Arg(0)
    ->Arg(1)
    ->ComputeStatistics("min", least)
    ->Unit(benchmark::kMillisecond);

void BM_WindowLoad(benchmark::State& state) {
    LongWork::setStepsInline(state.range(0) == 0);
    const QString file = loreFile(kLines);
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<Window>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(w->dialog.LoadDatabase(file));
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kLines));
    LongWork::setStepsInline(false);
}
BENCHMARK(BM_WindowLoad)->Arg(0)->Arg(1)->ComputeStatistics("min", least)->Unit(benchmark::kMillisecond);

// The fixed cost of one piece of work with one empty step: the thread, the wait and the input filter.
void BM_EmptyStep(benchmark::State& state) {
    Window w;
    for (auto _ : state) {
        LongWork work(&w.dialog, QStringLiteral("bench"));
        benchmark::DoNotOptimize(work.run([](const hoardex::WorkControl&) { return 0; }));
    }
}
BENCHMARK(BM_EmptyStep)->ComputeStatistics("min", least)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return hoardex::bench::runWindowBenchmarks(argc, argv);
}
