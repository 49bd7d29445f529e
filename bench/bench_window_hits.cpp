// Going back to a search's hits (Alt+Left) after one object was shown, through the real window offscreen: the
// pane takes the hits' text again and the tree its marks, on a generated file of a million lines, for the
// 271,482 hits of «Сила|Класс». Run it at one core with taskset, as the figures in docs/PERFORMANCE.md are.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTreeView>
#include <chrono>

#include "WindowBench.h"
#include "app/model/CItemTreeModel.h"

namespace {

using hoardex::bench::loreFile;
using hoardex::bench::OpenPrompts;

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
