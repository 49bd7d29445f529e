// The item tree with large files, through the real window offscreen (pauses answered at once): an open until the
// tree is shown and the window answers; FillTree alone; expanding the largest type (its names put in order through
// long work, laid out and painted); and the Russian order of that type's names alone, by the sort key table and by
// Qt's collator.
// Memory is measured in a fresh process, since a process's peak only grows:
//   bench_window_tree [benchmark flags]
//   bench_window_tree --open FILE   (opens FILE, expands its largest type, types a letter there; prints the
//                                   times and memory)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCollator>
#include <QElapsedTimer>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>

#include "WindowBench.h"
#include "app/model/CItemTreeModel.h"
#include "app/model/RussianOrder.h"
#include "app/text/Cp1251.h"
#include "app/window/CHoardexDlg.h"
#include "db/ObjectStore.h"

namespace {

using hoardex::bench::loreFile;
using hoardex::bench::OpenPrompts;

struct Window {
    OpenPrompts prompts;
    Profile profile{QStringLiteral("HoardexBench")};
    CHoardexDlg dialog{prompts, profile};
    QTreeView* tree = dialog.findChild<QTreeView*>(QStringLiteral("tree"));
    CItemTreeModel* model = dialog.findChild<CItemTreeModel*>(QStringLiteral("treeModel"));

    Window() {
        dialog.show();
        QApplication::processEvents();
    }
    // Opens the file as the Open command does, and returns once the tree is painted and the window has
    // nothing left to do.
    void open(const QString& file) {
        prompts.file = file;
        dialog.OnFileOpen();
        for (QElapsedTimer waited; model->rowCount() == 0 && waited.elapsed() < 600'000;)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        tree->viewport()->repaint();
        QApplication::processEvents();
    }
    // The root with the most names.
    QModelIndex largestType() const {
        QModelIndex largest;
        for (int i = 0; i < model->rowCount(); ++i)
            if (!largest.isValid() || model->rowCount(model->index(i, 0)) > model->rowCount(largest))
                largest = model->index(i, 0);
        return largest;
    }
    // Expands a root and paints what it shows, so its names are put in order. A large type opens once the long
    // work that orders it has ended.
    void expand(const QModelIndex& root) {
        tree->expand(root);
        for (QElapsedTimer waited; !tree->isExpanded(root) && waited.elapsed() < 600'000;)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        tree->viewport()->repaint();
        QApplication::processEvents();
    }
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A hundred thousand lines and a million, each timed by hand over several runs.
void timedSizes(benchmark::internal::Benchmark* b) {
    b->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);
}

void BM_OpenToTreeShown(benchmark::State& state) {
    const QString file = loreFile(static_cast<std::uint64_t>(state.range(0)));
    for (auto _ : state) {
        auto w = std::make_unique<Window>();
        const auto start = std::chrono::steady_clock::now();
        w->open(file);
        state.SetIterationTime(secondsSince(start));
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenToTreeShown)->Apply(timedSizes);

void BM_FillTree(benchmark::State& state) {
    Window w;
    w.open(loreFile(static_cast<std::uint64_t>(state.range(0))));
    for (auto _ : state)
        w.dialog.FillTree();
    state.counters["objects"] = static_cast<double>(w.dialog.store().allObjects().size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FillTree)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Each time from a fresh snapshot, so the names are put in order again.
void BM_ExpandLargestType(benchmark::State& state) {
    Window w;
    w.open(loreFile(static_cast<std::uint64_t>(state.range(0))));
    int names = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.dialog.FillTree();
        QApplication::processEvents();
        const QModelIndex root = w.largestType();
        names = w.model->rowCount(root);
        const auto start = std::chrono::steady_clock::now();
        w.expand(root);
        state.SetIterationTime(secondsSince(start));
        state.ResumeTiming();
    }
    state.counters["names"] = names;
}
BENCHMARK(BM_ExpandLargestType)->Apply(timedSizes);

// Marking the hits of a search, with the largest type open: every object a hit, or one in 600 (1,584 hits).
void BM_SetHits(benchmark::State& state) {
    Window w;
    w.open(loreFile(static_cast<std::uint64_t>(state.range(0))));
    w.expand(w.largestType());
    hoardex::ObjectMap hits;
    const auto all = w.dialog.store().allObjects().unordered();
    for (std::size_t i = 0; i < all.size(); i += static_cast<std::size_t>(state.range(1)))
        hits.insert(all[i].name, all[i].line);
    for (auto _ : state) {
        w.model->setHits(hits);
        w.tree->viewport()->repaint();
    }
    state.counters["hits"] = static_cast<double>(hits.size());
}
BENCHMARK(BM_SetHits)->Args({1'000'000, 1})->Args({1'000'000, 600})->Unit(benchmark::kMillisecond);

// The names of the largest type of a file, as the store holds them.
std::vector<std::string_view> largestTypeNames(const hoardex::ObjectStore& store) {
    const hoardex::ObjectMap* largest = nullptr;
    for (const auto& [type, objects] : store.byType())
        if (!largest || objects.size() > largest->size())
            largest = &objects;
    std::vector<std::string_view> names;
    for (const hoardex::ObjectEntry& entry : largest->unordered())
        names.push_back(entry.name);
    return names;
}

void BM_RussianOrder_table(benchmark::State& state) {
    Window w;
    w.open(loreFile(static_cast<std::uint64_t>(state.range(0))));
    const std::vector<std::string_view> names = largestTypeNames(w.dialog.store());
    for (auto _ : state)
        benchmark::DoNotOptimize(russianOrder(names.size(), [&](std::size_t i) { return names[i]; }).data());
    state.counters["names"] = static_cast<double>(names.size());
}
BENCHMARK(BM_RussianOrder_table)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The baseline: Qt's collator makes a key of each decoded name, and the keys are sorted.
void BM_RussianOrder_collator(benchmark::State& state) {
    Window w;
    w.open(loreFile(static_cast<std::uint64_t>(state.range(0))));
    const std::vector<std::string_view> names = largestTypeNames(w.dialog.store());
    for (auto _ : state) {
        const QCollator collator = russianCollator();
        std::vector<QCollatorSortKey> keys;
        keys.reserve(names.size());
        for (const std::string_view name : names)
            keys.push_back(collator.sortKey(cp1251::decode(name)));
        std::vector<std::uint32_t> order(names.size());
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            const int c = keys[a].compare(keys[b]);
            return c != 0 ? c < 0 : names[a] < names[b];
        });
        benchmark::DoNotOptimize(order.data());
    }
    state.counters["names"] = static_cast<double>(names.size());
}
BENCHMARK(BM_RussianOrder_collator)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// VmRSS and VmHWM of this process, in MB.
std::pair<double, double> memoryMB() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    double rss = -1, peak = -1;
    if (!status)
        return {rss, peak};
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmRSS:", 6) == 0)
            rss = static_cast<double>(std::strtol(line + 6, nullptr, 10)) * 1024 / 1e6;
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            peak = static_cast<double>(std::strtol(line + 6, nullptr, 10)) * 1024 / 1e6;
    }
    std::fclose(status);
    return {rss, peak};
}

int openOnce(const char* file) {
    const double fileMB = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
    Window w;
    const auto [idleRss, idlePeak] = memoryMB();
    auto start = std::chrono::steady_clock::now();
    w.open(QString::fromLocal8Bit(file));
    const double openSeconds = secondsSince(start);
    const auto [rss, peak] = memoryMB();
    const QModelIndex root = w.largestType();
    const int names = w.model->rowCount(root);
    start = std::chrono::steady_clock::now();
    w.expand(root);
    const double expandSeconds = secondsSince(start);
    const auto [rssExpanded, peakExpanded] = memoryMB();
    // Typing a name's start walks the shown rows: the first letter of the type's last name is far down.
    const QString letter = w.model->index(names - 1, 0, root).data().toString().left(1);
    w.tree->setCurrentIndex(root);
    start = std::chrono::steady_clock::now();
    w.tree->keyboardSearch(letter);
    const double searchSeconds = secondsSince(start);
    std::printf("file %.0f MB, %zu objects\n", fileMB, w.dialog.store().allObjects().size());
    std::printf("open until the tree is shown: %.3f s\n", openSeconds);
    std::printf("memory after the open: %.0f MB (%.2fx the file), peak %.0f MB (%.2fx); window alone %.0f MB\n", rss,
                rss / fileMB, peak, peak / fileMB, idleRss);
    std::printf("expanding the largest type (%d names): %.3f s; memory then %.0f MB, peak %.0f MB (%.2fx)\n", names,
                expandSeconds, rssExpanded, peakExpanded, peakExpanded / fileMB);
    std::printf("typing «%s» there: %.3f s, to «%s», row %d\n", letter.toUtf8().constData(), searchSeconds,
                w.tree->currentIndex().data().toString().toUtf8().constData(), w.tree->currentIndex().row());
    (void)idlePeak;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--open") != 0)
        return hoardex::bench::runWindowBenchmarks(argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return openOnce(argv[2]);
}
