// Loading a database: the loader into the store against reading the same file into a vector of
// lines (with getline, and with block reads), on generated lore files of 10k, 100k and 1M lines;
// and a reload after 1% more lines were appended. The BM_FreshProcess cases run each read in a
// child process of its own, as a user's start does: its time, its peak memory (a process's peak
// only grows) and what it holds after the read. The load uses the cores this process may run on
// (taskset sets them). BM_FreshProcess_LongLine does the same for a file with a line too long to keep.
//
//   bench_load [benchmark flags]
//   bench_load --child load|getline|none FILE   (the child: prints peak KiB, resident KiB, ms)
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

// Everything a user waits for before the tree can be filled: compile, open, read. Nothing of the
// load reads a map's key order: the tree orders a type's names when it is first shown.
DatabaseLoader::ReadResult loadInto(ObjectStore& store, const fs::path& path) {
    DatabaseLoader loader;
    const DatabaseLoader::CompileResult compiled = loader.compile();
    const DatabaseLoader::OpenResult opened = compiled.ok ? loader.open(path) : DatabaseLoader::OpenResult{};
    if (!opened.ok) {
        DatabaseLoader::ReadResult failed;
        failed.reason = compiled.ok ? opened.reason : compiled.text;
        return failed;
    }
    return loader.read(store);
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

void BM_Load(benchmark::State& state) {
    const LoreFile& f = loreFile(static_cast<std::uint64_t>(state.range(0)));
    warmUp("load", state.range(0), [&] {
        ObjectStore store;
        loadInto(store, f.path);
    });
    for (auto _ : state) {
        auto store = std::make_unique<ObjectStore>();
        const auto result = loadInto(*store, f.path);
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

struct ChildRun {
    long peakKiB = -1;
    long rssKiB = -1;
    double ms = -1;
};

// Runs this program again as a child that does one kind of read and reports on it.
ChildRun runChild(const char* what, const fs::path& file) {
    ChildRun run;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string child = "--child", kind = what, path = file.string();
    char* argv[] = {self.data(), child.data(), kind.data(), path.data(), nullptr};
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
        return run;
    if (std::sscanf(out.c_str(), "%ld %ld %lf", &run.peakKiB, &run.rssKiB, &run.ms) != 3)
        return {};
    return run;
}

// Each iteration is one fresh process; the time is the read inside it, the memory its own.
void freshProcessBenchmark(benchmark::State& state, const char* what) {
    const LoreFile& f = loreFile(static_cast<std::uint64_t>(state.range(0)));
    ChildRun last;
    long idle = 0;
    for (auto _ : state) {
        last = runChild(what, f.path);
        if (last.ms < 0) {
            state.SkipWithError("the measuring child failed");
            return;
        }
        state.SetIterationTime(last.ms / 1000);
    }
    idle = runChild("none", f.path).peakKiB;
    const auto perFile = [&](long kib) { return static_cast<double>(kib) * 1024 / static_cast<double>(f.bytes); };
    state.counters["file_MB"] = static_cast<double>(f.bytes) / 1e6;
    state.counters["peak_MB"] = static_cast<double>(last.peakKiB) * 1024 / 1e6;
    state.counters["rss_MB"] = static_cast<double>(last.rssKiB) * 1024 / 1e6;
    state.counters["idle_MB"] = static_cast<double>(idle) * 1024 / 1e6;
    state.counters["peak_per_file"] = perFile(last.peakKiB);
    state.counters["rss_per_file"] = perFile(last.rssKiB);
}
void BM_FreshProcess_Load(benchmark::State& state) {
    freshProcessBenchmark(state, "load");
}

// The lore of 100k lines, and the same with one line of 2 GiB + 1 byte after it, too long to keep (PCRE takes
// at most 2 GiB - 1): its peak should be the first's, plus the 64 MB looked through before the line is known to
// be too long, and it holds no more after the load.
const LoreFile& withLongLine(bool longLine) {
    static std::map<bool, LoreFile> made;
    if (auto it = made.find(longLine); it != made.end())
        return it->second;
    const LoreFile& lore = loreFile(100'000);
    LoreFile f = lore;
    f.path = scratch().dir / (longLine ? "lore-long-line.txt" : "lore-short-lines.txt");
    fs::copy_file(lore.path, f.path, fs::copy_options::overwrite_existing);
    std::FILE* out = std::fopen(f.path.c_str(), "ab");
    // «Объект 'длинная', Тип предмета: ОРУЖИЕ » in code page 1251, and a short line after it.
    const std::string start = "\xCE\xE1\xFA\xE5\xEA\xF2 '\xE4\xEB\xE8\xED\xED\xE0\xFF', "
                              "\xD2\xE8\xEF \xEF\xF0\xE5\xE4\xEC\xE5\xF2\xE0: \xCE\xD0\xD3\xC6\xC8\xC5 ";
    std::uint64_t bytes = 0;
    if (out && longLine) {
        std::fwrite(start.data(), 1, start.size(), out);
        const std::string block(1 << 20, 'x');
        for (std::uint64_t left = (2ull << 30) + 1 - start.size(); left > 0;) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
            std::fwrite(block.data(), 1, n, out);
            left -= n;
        }
        std::fputc('\n', out);
        bytes = 2ull << 30 | 2;
    }
    if (!out || std::fclose(out) != 0) {
        std::perror("bench_load: cannot write the long line");
        std::exit(1);
    }
    f.bytes += bytes;
    return made.emplace(longLine, f).first->second;
}

void BM_FreshProcess_LongLine(benchmark::State& state) {
    const LoreFile& f = withLongLine(state.range(0) != 0);
    ChildRun last;
    for (auto _ : state) {
        last = runChild("load", f.path);
        if (last.ms < 0) {
            state.SkipWithError("the measuring child failed");
            return;
        }
        state.SetIterationTime(last.ms / 1000);
    }
    state.counters["file_MB"] = static_cast<double>(f.bytes) / 1e6;
    state.counters["peak_MB"] = static_cast<double>(last.peakKiB) * 1024 / 1e6;
    state.counters["rss_MB"] = static_cast<double>(last.rssKiB) * 1024 / 1e6;
}
void BM_FreshProcess_getline(benchmark::State& state) {
    freshProcessBenchmark(state, "getline");
}

// VmHWM and VmRSS, not getrusage: this program image alone, whatever the spawning process had
// resident before the exec.
bool memoryKiB(long& peak, long& resident) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return false;
    char line[256];
    peak = resident = -1;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            peak = std::strtol(line + 6, nullptr, 10);
        else if (std::strncmp(line, "VmRSS:", 6) == 0)
            resident = std::strtol(line + 6, nullptr, 10);
    }
    std::fclose(status);
    return peak >= 0 && resident >= 0;
}

int childMain(const char* what, const char* file) {
    std::size_t held = 0;
    // Held until the figures are taken, as the window holds its store.
    std::unique_ptr<ObjectStore> store;
    std::vector<std::string> lines;
    const auto start = std::chrono::steady_clock::now();
    if (std::strcmp(what, "load") == 0) {
        store = std::make_unique<ObjectStore>();
        if (!loadInto(*store, file).ok())
            return 1;
        held = store->allObjects().size();
    } else if (std::strcmp(what, "getline") == 0) {
        lines = getlineLines(file);
        held = lines.size();
    } else if (std::strcmp(what, "none") != 0) {
        return 2;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(held);
    long peak = 0, resident = 0;
    if (!memoryKiB(peak, resident))
        return 3;
    std::printf("%ld %ld %.3f\n", peak, resident, ms);
    std::fflush(stdout);
    // The store and the lines go with the process: freeing them is no part of a start.
    std::_Exit(0);
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
}
// Nine fresh processes a case, each timed by the child itself; the median stands against the
// host's moments of slow fresh memory.
void freshSizes(benchmark::internal::Benchmark* b) {
    b->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseManualTime();
    b->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true);
}
// Several runs of the largest size too, not one.
void timedSizes(benchmark::internal::Benchmark* b) {
    sizes(b->MinTime(3.0));
}

} // namespace

BENCHMARK(BM_VectorOfLines_getline)->Apply(timedSizes);
BENCHMARK(BM_VectorOfLines_blocks)->Apply(timedSizes);
BENCHMARK(BM_Load)->Apply(timedSizes);
BENCHMARK(BM_ReloadAfterAppend)->Apply(timedSizes);
BENCHMARK(BM_FreshProcess_getline)->Apply(freshSizes);
BENCHMARK(BM_FreshProcess_Load)->Apply(freshSizes);
BENCHMARK(BM_FreshProcess_LongLine)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return childMain(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
