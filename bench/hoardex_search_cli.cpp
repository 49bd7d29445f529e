// The program's own search from the command line, for comparing it with grep and ripgrep on one file.
//
//   hoardex_search_cli [--repeat N] [--full] [--caseless] FILE PATTERN...
//       loads FILE into the object store and prints the load time, then matches each PATTERN (a
//       search text in code page 1251 bytes) over all objects N times (5 unless told):
//         load SECONDS objects COUNT
//         search INDEX MEDIAN_SECONDS MIN_SECONDS HITS
//       --full also times the whole search with its formatted hits (the text the pane would show):
//         full INDEX MEDIAN_SECONDS MIN_SECONDS HITS TEXT_BYTES
//       --caseless searches without case. The search uses a thread for each core the process may run on.
//       --shape 2 reads FILE in the second game shape («Предмет "NAME", тип : TYPE»).
//       --texts LIST takes the search texts from the file LIST as well, one a line, after those named: a
//       Windows program's command line would spell code page 1251 bytes in the system's own code page.
//   hoardex_search_cli --pattern TEXT
//       prints the pattern the search makes of TEXT (its escapes put in), as bytes, with no line end
//   hoardex_search_cli --read-lines [--repeat N] FILE
//       reads FILE into a vector of lines, N times:  lines MEDIAN_SECONDS MIN_SECONDS COUNT KIND
//       for KIND getline (a stream and std::getline) and blocks (large reads split with memchr)
//   hoardex_search_cli --peak load|getline|blocks FILE
//       does that one thing once in this process and prints its peak resident memory:
//         peak_kib KIB
//
// Times are wall-clock seconds. Exit status 1 when the file cannot be loaded or a search fails.
#ifdef _WIN32
#include "base/WindowsApi.h"

#include <psapi.h> // after windows.h, whose types it uses
#else
#include <sys/resource.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "LineBaseline.h"
#include "db/DatabaseLoader.h"
#include "db/ObjectStore.h"
#include "search/Search.h"

namespace {

using hoardex::bench::blockLines;
using hoardex::bench::getlineLines;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Stats {
    double median = 0;
    double min = 0;
};
Stats statsOf(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    return {n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2, times.front()};
}

// What a user waits for before the tree can be filled: compile, open, read, maps in key order.
bool load(hoardex::ObjectStore& store, const char* path,
          const hoardex::GameShape& shape = hoardex::defaultGameShape()) {
    hoardex::DatabaseLoader loader(shape);
    const hoardex::DatabaseLoader::CompileResult compiled = loader.compile();
    if (!compiled.ok) {
        std::fprintf(stderr, "hoardex_search_cli: a loader pattern does not compile: %s\n", compiled.text.c_str());
        return false;
    }
    const hoardex::DatabaseLoader::OpenResult opened = loader.open(path);
    if (!opened.ok) {
        std::fprintf(stderr, "hoardex_search_cli: cannot open %s: %s\n", path, opened.reason.c_str());
        return false;
    }
    const auto result = loader.read(store);
    if (!result.ok()) {
        std::fprintf(stderr, "hoardex_search_cli: reading %s stopped: %s\n", path, result.reason.c_str());
        return false;
    }
    volatile std::size_t settled = 0;
    settled = settled + static_cast<std::size_t>(store.allObjects().begin() - store.allObjects().end());
    for (const auto& entry : store.byType())
        settled = settled + static_cast<std::size_t>(entry.second.begin() - entry.second.end());
    return true;
}

long peakKiB() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
#else
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#endif
}

int usage() {
    std::fprintf(stderr, "usage: hoardex_search_cli [--repeat N] [--full] [--caseless] [--shape 2] FILE PATTERN...\n"
                         "       hoardex_search_cli --pattern TEXT\n"
                         "       hoardex_search_cli --read-lines [--repeat N] FILE\n"
                         "       hoardex_search_cli --peak load|getline|blocks FILE\n");
    return 2;
}

int peak(const char* what, const char* path) {
    std::size_t held = 0;
    if (std::strcmp(what, "load") == 0) {
        auto store = std::make_unique<hoardex::ObjectStore>();
        if (!load(*store, path))
            return 1;
        held = store->allObjects().size();
        std::printf("peak_kib %ld objects %zu\n", peakKiB(), held);
        return 0;
    }
    if (std::strcmp(what, "getline") == 0)
        held = getlineLines(path).size();
    else if (std::strcmp(what, "blocks") == 0)
        held = blockLines(path).size();
    else
        return usage();
    std::printf("peak_kib %ld lines %zu\n", peakKiB(), held);
    return 0;
}

int readLines(const char* path, int repeat) {
    for (const char* kind : {"getline", "blocks"}) {
        std::vector<double> times;
        std::size_t count = 0;
        for (int i = 0; i < repeat; ++i) {
            const auto start = Clock::now();
            auto lines = std::strcmp(kind, "getline") == 0 ? getlineLines(path) : blockLines(path);
            times.push_back(secondsSince(start));
            count = lines.size();
        }
        const Stats s = statsOf(times);
        std::printf("lines %.6f %.6f %zu %s\n", s.median, s.min, count, kind);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int repeat = 5;
    bool full = false;
    bool lines = false;
    int i = 1;
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0)
        return peak(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "--pattern") == 0) {
        const std::string pattern = hoardex::escapeSearchText(argv[2]);
        std::fwrite(pattern.data(), 1, pattern.size(), stdout);
        return 0;
    }
    hoardex::SearchOptions options;
    std::vector<std::string> listed;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = std::atoi(argv[++i]);
            if (repeat < 1)
                return usage();
        } else if (std::strcmp(argv[i], "--full") == 0) {
            full = true;
        } else if (std::strcmp(argv[i], "--caseless") == 0) {
            options.caseless = true;
        } else if (std::strcmp(argv[i], "--shape") == 0 && i + 1 < argc && std::strcmp(argv[i + 1], "2") == 0) {
            options.shape = &hoardex::gameShape(hoardex::GameShapeId::Second);
            ++i;
        } else if (std::strcmp(argv[i], "--read-lines") == 0) {
            lines = true;
        } else if (std::strcmp(argv[i], "--texts") == 0 && i + 1 < argc) {
            listed = getlineLines(argv[++i]);
        } else {
            return usage();
        }
    }
    if (i >= argc)
        return usage();
    const char* path = argv[i++];
    if (lines)
        return i == argc ? readLines(path, repeat) : usage();

    auto store = std::make_unique<hoardex::ObjectStore>();
    const auto start = Clock::now();
    if (!load(*store, path, options.shape ? *options.shape : hoardex::defaultGameShape()))
        return 1;
    std::printf("load %.6f objects %zu\n", secondsSince(start), store->allObjects().size());
    std::fflush(stdout);

    std::vector<std::string> texts(argv + i, argv + argc);
    texts.insert(texts.end(), listed.begin(), listed.end());
    const hoardex::ObjectMap noHits;
    for (int index = 0; index < static_cast<int>(texts.size()); ++index) {
        const std::string& text = texts[static_cast<std::size_t>(index)];
        std::vector<double> times;
        int hits = 0;
        for (int r = 0; r < repeat; ++r) {
            const auto t0 = Clock::now();
            const hoardex::SearchOutcome out = hoardex::countMatches(text, store->allObjects(), nullptr, options);
            times.push_back(secondsSince(t0));
            if (!out.ok()) {
                std::fprintf(stderr, "hoardex_search_cli: search %d failed: %s\n", index, out.errorText.c_str());
                return 1;
            }
            hits = out.hits;
        }
        Stats s = statsOf(times);
        std::printf("search %d %.6f %.6f %d\n", index, s.median, s.min, hits);
        std::fflush(stdout);
        if (!full)
            continue;
        times.clear();
        std::size_t textBytes = 0;
        for (int r = 0; r < repeat; ++r) {
            const auto t0 = Clock::now();
            hoardex::SearchOutcome out = hoardex::runSearch(text, false, store->allObjects(), noHits, nullptr, options);
            times.push_back(secondsSince(t0));
            if (!out.ok())
                return 1;
            hits = out.hits;
            textBytes = out.text.size();
        }
        s = statsOf(times);
        std::printf("full %d %.6f %.6f %d %zu\n", index, s.median, s.min, hits, textBytes);
        std::fflush(stdout);
    }
    return 0;
}
