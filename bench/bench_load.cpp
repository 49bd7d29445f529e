// Loading a database: the loader into the store against reading the same file into a vector of
// lines (with getline, and with block reads), on generated lore files of 10k, 100k and 1M lines;
// and a reload after 1% more lines were appended. Peak memory is measured in a child process of
// its own for each case, since a process's peak only grows.
//
//   bench_load [benchmark flags]
//   bench_load --peak load|getline|none FILE   (the child: prints its peak RSS in KiB)
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "LineBaseline.h"
#include "LoreGenerator.h"
#include "db/DatabaseLoader.h"
#include "db/ObjectStore.h"

extern char** environ;

namespace {

using hoardex::bench::blockLines;
using hoardex::bench::getlineLines;

namespace fs = std::filesystem;
using hoardex::DatabaseLoader;
using hoardex::ObjectStore;
using hoardex::bench::LoreGenerator;

struct LoreFile {
    fs::path path;
    std::uint64_t bytes = 0;
    std::uint64_t objectLines = 0;
};

// Generated files live in a folder of this process and go with it.
struct Scratch {
    fs::path dir = fs::temp_directory_path() / ("hoardex-bench-" + std::to_string(::getpid()));
    std::map<std::uint64_t, LoreFile> files;
    Scratch() { fs::create_directories(dir); }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};
Scratch& scratch() {
    static Scratch s;
    return s;
}

const LoreFile& loreFile(std::uint64_t lines) {
    auto& files = scratch().files;
    if (auto it = files.find(lines); it != files.end())
        return it->second;
    LoreFile f;
    f.path = scratch().dir / ("lore-" + std::to_string(lines) + ".txt");
    LoreGenerator::Summary summary;
    if (!LoreGenerator(hoardex::bench::LoreOptions{}).write(f.path, lines, &summary)) {
        std::perror("bench_load: cannot write the lore file");
        std::exit(1);
    }
    f.bytes = summary.bytes;
    f.objectLines = summary.objectLines;
    return files.emplace(lines, f).first->second;
}

// Everything a user waits for before the tree can be filled: compile, open, read, and the
// maps brought into key order (unless `ordered` is false, to show the read alone).
DatabaseLoader::ReadResult loadInto(ObjectStore& store, const fs::path& path, bool ordered = true) {
    DatabaseLoader loader;
    const DatabaseLoader::CompileResult compiled = loader.compile();
    const DatabaseLoader::OpenResult opened = compiled.ok ? loader.open(path) : DatabaseLoader::OpenResult{};
    if (!opened.ok) {
        DatabaseLoader::ReadResult failed;
        failed.reason = compiled.ok ? opened.reason : compiled.text;
        return failed;
    }
    auto result = loader.read(store);
    if (ordered) {
        benchmark::DoNotOptimize(store.allObjects().begin());
        for (const auto& [type, objects] : store.byType())
            benchmark::DoNotOptimize(objects.begin());
    }
    return result;
}

// One untimed run of a case before it is measured. On the virtual machine measured, memory the
// process touches for the first time costs far more than memory it touched before (the host
// backs the guest's pages lazily), whatever the code does; a real machine does not pay this.
template <class Run> void warmUp(const char* name, std::int64_t size, Run run) {
    static std::set<std::pair<std::string, std::int64_t>> done;
    if (done.emplace(name, size).second)
        run();
}

void setFileCounters(benchmark::State& state, const LoreFile& f) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
    state.counters["file_MB"] = static_cast<double>(f.bytes) / 1e6;
}

void loadBenchmark(benchmark::State& state, bool ordered) {
    const LoreFile& f = loreFile(static_cast<std::uint64_t>(state.range(0)));
    warmUp("load", state.range(0), [&] {
        ObjectStore store;
        loadInto(store, f.path, ordered);
    });
    for (auto _ : state) {
        auto store = std::make_unique<ObjectStore>();
        const auto result = loadInto(*store, f.path, ordered);
        state.PauseTiming();
        if (!result.ok() || static_cast<std::uint64_t>(result.count) != f.objectLines ||
            store->allObjects().size() != f.objectLines) {
            state.SkipWithError("the load did not keep every generated object line");
            break;
        }
        store.reset();
        state.ResumeTiming();
    }
    setFileCounters(state, f);
}
void BM_Load(benchmark::State& state) {
    loadBenchmark(state, true);
}
// The same without bringing the maps into key order, which the first iteration does.
void BM_LoadUnordered(benchmark::State& state) {
    loadBenchmark(state, false);
}

// A reload of the same file after 1% more lines were appended: most names are held already.
void BM_ReloadAfterAppend(benchmark::State& state) {
    const auto lines = static_cast<std::uint64_t>(state.range(0));
    const LoreFile& before = loreFile(lines);
    const LoreFile& after = loreFile(lines + lines / 100);
    warmUp("load", state.range(0), [&] {
        ObjectStore store;
        loadInto(store, before.path);
    });
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<ObjectStore>();
        loadInto(*store, before.path);
        state.ResumeTiming();
        const auto result = loadInto(*store, after.path);
        state.PauseTiming();
        if (!result.ok() || static_cast<std::uint64_t>(result.count) != after.objectLines ||
            store->allObjects().size() != after.objectLines) {
            state.SkipWithError("the reload did not end with every object once");
            break;
        }
        store.reset();
        state.ResumeTiming();
    }
    setFileCounters(state, after);
}

void BM_VectorOfLines_getline(benchmark::State& state) {
    const LoreFile& f = loreFile(static_cast<std::uint64_t>(state.range(0)));
    warmUp("getline", state.range(0), [&] { benchmark::DoNotOptimize(getlineLines(f.path).size()); });
    for (auto _ : state) {
        auto lines = getlineLines(f.path);
        benchmark::DoNotOptimize(lines.data());
        state.PauseTiming();
        lines = {};
        state.ResumeTiming();
    }
    setFileCounters(state, f);
}

void BM_VectorOfLines_blocks(benchmark::State& state) {
    const LoreFile& f = loreFile(static_cast<std::uint64_t>(state.range(0)));
    warmUp("blocks", state.range(0), [&] { benchmark::DoNotOptimize(blockLines(f.path).size()); });
    for (auto _ : state) {
        auto lines = blockLines(f.path);
        benchmark::DoNotOptimize(lines.data());
        state.PauseTiming();
        lines = {};
        state.ResumeTiming();
    }
    setFileCounters(state, f);
}

// Runs this program again as a child that does one kind of read and reports its peak RSS.
long childPeakKiB(const char* what, const fs::path& file) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string peak = "--peak", kind = what, path = file.string();
    char* argv[] = {self.data(), peak.data(), kind.data(), path.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string out;
    char buf[64];
    for (ssize_t n; rc == 0 && (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    if (rc != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::strtol(out.c_str(), nullptr, 10);
}

void peakBenchmark(benchmark::State& state, const char* what) {
    const LoreFile& f = loreFile(static_cast<std::uint64_t>(state.range(0)));
    long kib = 0, idle = 0;
    for (auto _ : state) {
        kib = childPeakKiB(what, f.path);
        idle = childPeakKiB("none", f.path);
    }
    if (kib < 0 || idle < 0) {
        state.SkipWithError("the measuring child failed");
        return;
    }
    state.counters["file_MB"] = static_cast<double>(f.bytes) / 1e6;
    state.counters["peak_MB"] = static_cast<double>(kib) * 1024 / 1e6;
    state.counters["idle_MB"] = static_cast<double>(idle) * 1024 / 1e6;
    state.counters["peak_per_file"] = static_cast<double>(kib) * 1024 / static_cast<double>(f.bytes);
}
void BM_PeakRss_Load(benchmark::State& state) {
    peakBenchmark(state, "load");
}
void BM_PeakRss_VectorOfLines(benchmark::State& state) {
    peakBenchmark(state, "getline");
}

int peakChild(const char* what, const char* file) {
    std::size_t held = 0;
    if (std::strcmp(what, "load") == 0) {
        ObjectStore store;
        const auto result = loadInto(store, file);
        if (!result.ok())
            return 1;
        held = store.allObjects().size();
    } else if (std::strcmp(what, "getline") == 0) {
        held = getlineLines(file).size();
    } else if (std::strcmp(what, "none") != 0) {
        return 2;
    }
    benchmark::DoNotOptimize(held);
    // VmHWM, not getrusage: the peak of this program image alone, whatever the spawning
    // process had resident before the exec.
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 3;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kib = std::strtol(line + 6, nullptr, 10);
    std::fclose(status);
    std::printf("%ld\n", kib);
    return kib < 0 ? 4 : 0;
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
}
// Several runs of the largest size too, not one.
void timedSizes(benchmark::internal::Benchmark* b) {
    sizes(b->MinTime(3.0));
}

} // namespace

BENCHMARK(BM_VectorOfLines_getline)->Apply(timedSizes);
BENCHMARK(BM_VectorOfLines_blocks)->Apply(timedSizes);
BENCHMARK(BM_Load)->Apply(timedSizes);
BENCHMARK(BM_LoadUnordered)->Apply(timedSizes);
BENCHMARK(BM_ReloadAfterAppend)->Apply(timedSizes);
BENCHMARK(BM_PeakRss_VectorOfLines)->Apply(sizes)->Iterations(1);
BENCHMARK(BM_PeakRss_Load)->Apply(sizes)->Iterations(1);

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0)
        return peakChild(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
