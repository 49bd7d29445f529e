// The window's side of loading: LoadDatabase through the real window (pauses answered at once) and
// FillTree alone, on generated files of 10k and 100k lines, offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeView>
#include <filesystem>
#include <map>
#include <unistd.h>

#include "LoreGenerator.h"
#include "app/CHoardexDlg.h"
#include "app/Profile.h"
#include "app/Prompts.h"

namespace {

namespace fs = std::filesystem;

class NoPrompts : public IPrompts {
public:
    void messageBox(QWidget*, const QString&, const QString&, Icon) override {}
    std::optional<QString> openFileName(QWidget*, const QString&, const QStringList&) override { return {}; }
    std::optional<QString> addObjectsText(QWidget*, const QString&) override { return {}; }
    void pause(int) override {}
};

QString loreFile(std::uint64_t lines) {
    static const fs::path dir = fs::temp_directory_path() / ("hoardex-bench-window-" + std::to_string(::getpid()));
    static std::map<std::uint64_t, QString> files;
    if (auto it = files.find(lines); it != files.end())
        return it->second;
    fs::create_directories(dir);
    const fs::path path = dir / ("lore-" + std::to_string(lines) + ".txt");
    hoardex::bench::LoreGenerator({}).write(path, lines);
    return files[lines] = QString::fromStdString(path.string());
}

struct Window {
    NoPrompts prompts;
    Profile profile{QStringLiteral("HoardexBench")};
    CHoardexDlg dialog{prompts, profile};
};

void BM_LoadDatabase(benchmark::State& state) {
    const QString file = loreFile(static_cast<std::uint64_t>(state.range(0)));
    for (auto _ : state) {
        Window w;
        benchmark::DoNotOptimize(w.dialog.LoadDatabase(file));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadDatabase)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_FillTree(benchmark::State& state) {
    Window w;
    w.dialog.LoadDatabase(loreFile(static_cast<std::uint64_t>(state.range(0))));
    for (auto _ : state)
        w.dialog.FillTree();
    state.counters["objects"] = static_cast<double>(w.dialog.store().allObjects().size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FillTree)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(fs::temp_directory_path() / ("hoardex-bench-window-" + std::to_string(::getpid())));
    return 0;
}
