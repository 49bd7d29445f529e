// Adding a few objects to a 500 MB database: the whole add under the lock (taking it, the tail,
// the reservation, the side file, the write, the syncs, giving back the reservation, letting go),
// without the reload. The file lies in the system's temporary folder, on a real disk.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "LoreGenerator.h"
#include "db/ObjectAppender.h"

namespace {

namespace fs = std::filesystem;

struct Database {
    fs::path dir = fs::temp_directory_path() / ("hoardex-bench-append-" + std::to_string(::getpid()));
    fs::path file = dir / "db.txt";
    std::string pasted; // three generated objects, as folded

    Database() {
        fs::create_directories(dir);
        const hoardex::bench::LoreGenerator generator({});
        const std::string block = generator.text(20000); // about 11 MB
        std::ofstream out(file, std::ios::binary);
        for (std::uint64_t written = 0; written < 500ull * 1000 * 1000; written += block.size())
            out << block;
        out.close();
        // Folded objects are lines with a line feed between them.
        for (const char c : generator.text(3, 1000000))
            if (c != '\r')
                pasted += c;
        while (!pasted.empty() && pasted.back() == '\n')
            pasted.pop_back();
    }
    ~Database() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

void BM_AddThreeObjectsTo500MB(benchmark::State& state) {
    static Database db;
    hoardex::appendObjects(db.file, db.pasted); // the first add reads the tail into the page cache
    for (auto _ : state) {
        const hoardex::AppendResult result = hoardex::appendObjects(db.file, db.pasted);
        if (!result.ok)
            state.SkipWithError(result.reason.c_str());
    }
    state.counters["file_MB"] = static_cast<double>(fs::file_size(db.file)) / 1e6;
}
BENCHMARK(BM_AddThreeObjectsTo500MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

} // namespace

BENCHMARK_MAIN();
