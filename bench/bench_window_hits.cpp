// The hits of a search through the real window offscreen, on a generated file of a million lines: from the search
// to its hits on screen, for the 950,051 hits of «Вес» (the pane and the tree drawn); and going back to the hits
// (Alt+Left) after one object was shown, the pane taking the hits' text again and the tree its marks, for the
// 271,482 hits of «Сила|Класс». Run them at one core and at four with taskset, as the figures in
// docs/PERFORMANCE.md are.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTreeView>
#include <chrono>

#include "WindowBench.h"
#include "app/model/CItemTreeModel.h"
#include "app/widgets/CLoreView.h"

namespace {

using hoardex::bench::loreFile;
using hoardex::bench::OpenPrompts;

void BM_SearchToHitsShown(benchmark::State& state) {
    OpenPrompts prompts;
    Profile profile{QStringLiteral("HoardexBench")};
    CHoardexDlg dialog{prompts, profile};
    dialog.show();
    QApplication::processEvents();
    prompts.file = loreFile(static_cast<std::uint64_t>(state.range(0)));
    dialog.OnFileOpen();
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("editSearch"));
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("tree"));
    auto* pane = dialog.findChild<CLoreView*>(QStringLiteral("editText"));
    for (auto _ : state) {
        // Another search in between, so that each timed one replaces a small result with the large one.
        field->setText(QStringLiteral("Сила 'меч"));
        dialog.OnSearch();
        QApplication::processEvents();
        field->setText(QStringLiteral("Вес"));
        const auto start = std::chrono::steady_clock::now();
        dialog.OnSearch();
        pane->viewport()->repaint();
        tree->viewport()->repaint();
        QApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["hits"] = static_cast<double>(dialog.found().size());
}
BENCHMARK(BM_SearchToHitsShown)->Arg(1'000'000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_BackToHits(benchmark::State& state) {
    OpenPrompts prompts;
    Profile profile{QStringLiteral("HoardexBench")};
    CHoardexDlg dialog{prompts, profile};
    dialog.show();
    QApplication::processEvents();
    prompts.file = loreFile(static_cast<std::uint64_t>(state.range(0)));
    dialog.OnFileOpen();
    dialog.findChild<QLineEdit*>(QStringLiteral("editSearch"))->setText(QStringLiteral("Сила|Класс"));
    dialog.OnSearch();
    QApplication::processEvents();
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("tree"));
    auto* model = dialog.findChild<CItemTreeModel*>(QStringLiteral("treeModel"));
    const QModelIndex object = model->index(0, 0, model->index(0, 0));
    for (auto _ : state) {
        dialog.OnTreeSelChanged(object); // one object in the pane: the hits are put aside
        QApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        dialog.OnBackToHits();
        tree->viewport()->repaint();
        QApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["hits"] = static_cast<double>(dialog.found().size());
}
BENCHMARK(BM_BackToHits)->Arg(1'000'000)->UseManualTime()->MinTime(3.0)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return hoardex::bench::runWindowBenchmarks(argc, argv);
}
