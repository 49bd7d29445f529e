// The load as long work: small read blocks, a read that fails part-way, lines too long to take,
// progress, cancel and memory running out, each leaving the store as the rules say.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <stop_token>
#include <string>
#include <vector>

#include "db/DatabaseLoader.h"
#include "db/ObjectStore.h"
#include "support/AddressSpace.h"
#include "support/Cp1251Text.h"
#include "support/LoadFile.h"
#include "support/PrintStore.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;
using hoardex::DatabaseLoader;
using hoardex::ObjectStore;
using hoardex::WorkControl;
using Status = DatabaseLoader::ReadResult::Status;
using testfiles::loadFile;
using testtext::cp;
using testtext::printStore;

namespace {

std::string obj(const std::string& name, const std::string& type = "ОРУЖИЕ", std::size_t filler = 0) {
    return cp("Объект '" + name + "', Тип предмета: " + type + " Вес: 1 ") + std::string(filler, 'x');
}

// Lines of many lengths, CR LF and LF ends, empty lines and a last line without its end; names
// that come again with other lines and types, so that the first line of each must win.
std::string mixedFile() {
    std::string file;
    for (int i = 0; i < 400; ++i) {
        file += obj("n" + std::to_string(i % 37), i % 4 ? "ОРУЖИЕ" : "БРОНЯ", static_cast<std::size_t>(i * i % 1201));
        file += i % 3 ? "\r\n" : "\n";
        if (i % 7 == 0)
            file += "\n";
    }
    return file + obj("last");
}

// A first load reads a large file into one slab of the store; these seams give a small file one.
DatabaseLoader::Seams inOneSlab(std::size_t block = DatabaseLoader::kBlockSize) {
    DatabaseLoader::Seams seams;
    seams.blockSize = block;
    seams.slabFrom = 0;
    return seams;
}

// Blocks far smaller than a line make every line cross block edges and grow the buffer (or, in one
// slab, leave its start in place for the next step), and several threads match the lines; the store
// comes out as one thread with the usual block fills it.
TEST(LoaderBlocks, AnyBlockSizeAndThreadCountGiveTheSameStore) {
    TempFolder dir;
    const fs::path db = dir.write("db.txt", mixedFile());
    ObjectStore reference;
    DatabaseLoader::Seams oneThread;
    oneThread.threads = 1;
    ASSERT_EQ(loadFile(reference, db, oneThread).count, 401);
    for (const bool slab : {false, true}) {
        for (const unsigned threads : {1u, 4u}) {
            for (const std::size_t block : {1, 3, 7, 64, 500, 4096, 1 << 16}) {
                // Lines from 100 bytes on looked through before they are held, and read again whole.
                for (const std::size_t probe : {DatabaseLoader::kProbeFrom, std::size_t{100}}) {
                    SCOPED_TRACE(std::to_string(threads) + " threads, block " + std::to_string(block) +
                                 (slab ? ", one slab" : "") + ", looked through from " + std::to_string(probe));
                    ObjectStore store;
                    DatabaseLoader::Seams seams = slab ? inOneSlab(block) : DatabaseLoader::Seams{};
                    seams.blockSize = block;
                    seams.threads = threads;
                    seams.probeFrom = probe;
                    const auto result = loadFile(store, db, seams);
                    EXPECT_TRUE(result.ok()) << result.reason;
                    EXPECT_EQ(result.count, 401);
                    EXPECT_EQ(printStore(store), printStore(reference));
                }
            }
        }
    }
}

// Lines kept where a first load read them stay as they were through a second load (which copies
// what it keeps) and through adds of lines from elsewhere: nothing is written over the slab.
TEST(LoaderBlocks, LinesKeptInTheSlabStayThroughLaterLoadsAndAdds) {
    TempFolder dir;
    const fs::path db = dir.write("db.txt", mixedFile());
    const fs::path more = dir.write("more.txt", obj("more 1") + "\n" + obj("n5", "ЖЕЗЛ") + "\n");
    ObjectStore reference;
    ASSERT_TRUE(loadFile(reference, db).ok());
    ObjectStore store;
    ASSERT_TRUE(loadFile(store, db, inOneSlab(64)).ok());
    for (int i = 0; i < 50; ++i) {
        const std::string line = obj("added " + std::to_string(i), "ЖЕЗЛ", 300);
        ASSERT_TRUE(store.add(cp("added ") + std::to_string(i), cp("ЖЕЗЛ"), line));
        ASSERT_TRUE(reference.add(cp("added ") + std::to_string(i), cp("ЖЕЗЛ"), line));
    }
    ASSERT_TRUE(loadFile(store, more, inOneSlab()).ok());
    ASSERT_TRUE(loadFile(reference, more).ok());
    EXPECT_EQ(printStore(store), printStore(reference));
}

// A read that fails part-way fails the load with a reason; the whole lines before the failure
// stay, since loading only adds, and nothing after it is taken.
TEST(LoaderBlocks, ReadFailingPartWayKeepsTheLinesBefore) {
    TempFolder dir;
    const std::string first = obj("first") + "\n", second = obj("second") + "\n";
    const fs::path db = dir.write("db.txt", first + second + obj("third") + "\n");
    for (const std::size_t block : {5, 4096}) {
        for (const bool slab : {false, true}) {
            SCOPED_TRACE(std::to_string(block) + (slab ? ", one slab" : ""));
            ObjectStore store;
            DatabaseLoader::Seams seams = inOneSlab(block);
            seams.slabFrom = slab ? 0 : DatabaseLoader::kSlabFrom;
            seams.failReadAt = first.size() + second.size() - 1; // within the second line's end
            const auto result = loadFile(store, db, seams);
            EXPECT_EQ(result.status, Status::Failed);
            EXPECT_FALSE(result.reason.empty());
            EXPECT_TRUE(store.allObjects().contains("first"));
            EXPECT_FALSE(store.allObjects().contains("second"));
            EXPECT_FALSE(store.allObjects().contains("third"));
        }
    }
}

// A line longer than PCRE can take as a subject, or longer than the buffer can grow to, is
// skipped and counted; the lines around it load. The limits are made small through the seams.
TEST(LoaderSkipped, LinesTooLongToTakeAreCounted) {
    TempFolder dir;
    const std::string longLine = obj("long", "ОРУЖИЕ", 5000);
    const fs::path db = dir.write("db.txt", obj("before") + "\n" + longLine + "\r\n" + obj("after") + "\n" + longLine +
                                                "\n" + longLine);
    struct Case {
        const char* what;
        DatabaseLoader::Seams seams;
    };
    DatabaseLoader::Seams subject, subjectSmallBlocks, buffer, subjectInOneSlab = inOneSlab(300), probed,
                                                               probedInOneSlab = inOneSlab(64);
    for (DatabaseLoader::Seams* seams : {&probed, &probedInOneSlab}) {
        seams->subjectLimit = 1000;
        seams->probeFrom = 400;
        seams->blockSize = 64;
    }
    subject.subjectLimit = 1000;
    subjectSmallBlocks.subjectLimit = 1000;
    subjectSmallBlocks.blockSize = 300;
    buffer.blockSize = 256;
    buffer.bufferLimit = 2048;
    subjectInOneSlab.subjectLimit = 1000;
    for (const Case& c : {Case{"subject limit", subject}, Case{"subject limit, small blocks", subjectSmallBlocks},
                          Case{"buffer limit", buffer}, Case{"subject limit, one slab", subjectInOneSlab},
                          Case{"looked through", probed}, Case{"looked through, one slab", probedInOneSlab}}) {
        SCOPED_TRACE(c.what);
        ObjectStore store;
        const auto result = loadFile(store, db, c.seams);
        EXPECT_TRUE(result.ok()) << result.reason;
        EXPECT_EQ(result.count, 2);
        EXPECT_EQ(result.skipped, 3u);
        const std::string after = testtext::readable(obj("after")), before = testtext::readable(obj("before"));
        EXPECT_EQ(printStore(store), "[ОРУЖИЕ]\n  after = " + after + "\n  before = " + before +
                                         "\nall:\n  after = " + after + "\n  before = " + before + "\n");
    }
    // At the limit itself the line is taken.
    DatabaseLoader::Seams exact;
    exact.subjectLimit = longLine.size();
    exact.blockSize = 64;
    ObjectStore store;
    const auto result = loadFile(store, db, exact);
    EXPECT_EQ(result.skipped, 0u);
    EXPECT_EQ(result.count, 5);
    EXPECT_TRUE(store.allObjects().contains("long"));
}

#ifndef _WIN32 // a child process by fork, its peak from /proc
// The peak of the process's resident memory, from the system.
std::uint64_t peakResident() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
    return 0;
}

// A line too long to keep is skipped without being held: loading a file with a line of 192 MB, past the limit (made
// 128 MB here), takes at most the 64 MB it looks through at before it knows, plus the step buffers, the same with
// the file read into one slab and without. In a child, where the peak starts afresh and the address space is
// bounded, so that holding the line ends in a failed allocation instead of in the machine's memory.
TEST(LoaderSkipped, ALineTooLongToKeepIsNotHeld) {
    TempFolder dir;
    const fs::path db = dir.path / "db.txt";
    {
        std::ofstream out(db, std::ios::binary);
        out << obj("before") << "\n" << obj("long");
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 192; ++i)
            out << block;
        out << "\n" << obj("after") << "\n";
    }
    for (const bool slab : {true, false}) {
        SCOPED_TRACE(slab ? "one slab" : "step buffers");
        const pid_t pid = ::fork();
        if (pid == 0) {
            const rlimit limit{512ull << 20, RLIM_INFINITY};
            rlimit was{};
            ::getrlimit(RLIMIT_AS, &was);
            std::ifstream maps("/proc/self/statm");
            std::uint64_t pages = 0;
            maps >> pages;
            const rlimit bound{pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + limit.rlim_cur,
                               RLIM_INFINITY};
            if (::setrlimit(RLIMIT_AS, &bound) != 0)
                ::_exit(3);
            DatabaseLoader::Seams seams;
            seams.subjectLimit = 128u << 20;
            seams.threads = 2; // the shared pool's threads are not in a forked child
            seams.slabFrom = slab ? 0 : UINT64_MAX;
            const std::uint64_t before = peakResident();
            ObjectStore store;
            const auto result = loadFile(store, db, seams);
            const std::uint64_t grew = peakResident() - before;
            std::fprintf(stderr, "peak grew by %llu MB\n", static_cast<unsigned long long>(grew >> 20));
            const bool loaded = result.ok() && result.count == 2 && result.skipped == 1 &&
                                store.allObjects().contains("before") && store.allObjects().contains("after");
            // AddressSanitizer keeps freed blocks in its quarantine, so there the peak says nothing of what is held.
            ::_exit(!loaded ? 2 : grew > (64u << 20) + (40u << 20) && !underAddressSanitizer() ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the peak grew past 64 MB and the buffers; 2: the load went wrong";
    }
}
#endif

std::string manyLines(int count) {
    std::string file;
    for (int i = 0; i < count; ++i)
        file += obj("many " + std::to_string(i), i % 2 ? "ОРУЖИЕ" : "СВИТОК", 100) + "\n";
    return file;
}

// Progress counts bytes of the file; a stop asked for during the load cancels it, and memory
// running out (here in the progress callback, as a queued signal can) fails it; either way the
// store is as before the load, lines of earlier loads included.
TEST(LoaderWork, ProgressCancelAndOutOfMemory) {
    TempFolder dir;
    const fs::path earlier = dir.write("earlier.txt", obj("many 1", "ЖЕЗЛ") + "\n" + obj("kept") + "\n");
    const std::string bytes = manyLines(20000);
    const fs::path db = dir.write("db.txt", bytes);
    DatabaseLoader::Seams seams;
    seams.blockSize = 4096;
    seams.progressEvery = std::chrono::milliseconds(0);

    {
        ObjectStore store;
        std::uint64_t lastDone = 0, calls = 0;
        bool ordered = true;
        WorkControl work;
        work.progress = [&](std::uint64_t done, std::uint64_t total) {
            ordered = ordered && done >= lastDone && total == bytes.size();
            lastDone = done;
            ++calls;
        };
        const auto result = loadFile(store, db, seams, &work);
        EXPECT_TRUE(result.ok());
        EXPECT_TRUE(ordered);
        EXPECT_GE(calls, 1u);
        EXPECT_EQ(lastDone, bytes.size());
    }

    for (const Status expected : {Status::Cancelled, Status::OutOfMemory}) {
        for (const bool slab : {false, true}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(expected)) + (slab ? ", one slab" : ""));
            seams.slabFrom = slab ? 0 : DatabaseLoader::kSlabFrom;
            ObjectStore store;
            if (!slab) {
                ASSERT_TRUE(loadFile(store, earlier).ok());
            }
            const std::string before = printStore(store);
            std::stop_source stop;
            WorkControl work;
            work.stop = stop.get_token();
            work.progress = [&](std::uint64_t done, std::uint64_t) {
                if (done < bytes.size() / 2)
                    return;
                if (expected == Status::OutOfMemory)
                    throw std::bad_alloc();
                stop.request_stop();
            };
            const auto result = loadFile(store, db, seams, &work);
            EXPECT_EQ(result.status, expected);
            EXPECT_EQ(result.count, 0);
            EXPECT_EQ(printStore(store), before);
            if (!slab) {
                EXPECT_EQ(store.sourceOf("kept"), earlier);
            }
            EXPECT_TRUE(loadFile(store, db, seams).ok()); // and the store takes the file whole afterwards
            EXPECT_EQ(store.allObjects().size(), slab ? 20000u : 20001u);
        }
    }
}

// Another program cuts the file short, writes it over, puts another file under its name, or adds
// to it at every read, while the load reads it: the read is taken back and made once more, so the
// store holds the file as it is now, never a cut line or lines of two versions; a file that
// changes again is not loaded at all, and the store is as before.
TEST(LoaderWork, FileChangedWhileItIsRead) {
    TempFolder dir;
    const std::string bytes = manyLines(20000);
    const std::string cut = bytes.substr(0, bytes.size() / 3 + 17); // ends within a line
    std::string rewritten = bytes;                                  // the same size, other names
    for (std::size_t at = 0; (at = rewritten.find("many ", at)) != std::string::npos;)
        rewritten.replace(at, 5, "mane ");
    const std::string other = manyLines(300);
    const auto addTo = [](const fs::path& file, const std::string& text) {
        std::ofstream f(file, std::ios::binary | std::ios::app);
        ASSERT_TRUE(f.write(text.data(), static_cast<std::streamsize>(text.size())));
    };
    const fs::path earlier = dir.write("earlier.txt", obj("kept") + "\n");
    const auto writeOver = [](const fs::path& file, const std::string& text) {
        std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
        ASSERT_TRUE(f.write(text.data(), static_cast<std::streamsize>(text.size())));
    };
    const struct {
        const char* label;
        std::function<void(const fs::path&)> change;
        int times;       // how many reads the change comes in
        std::string now; // the file as the load should hold it; empty: not loaded
    } cases[] = {
        {"cut short", [&](const fs::path& f) { fs::resize_file(f, cut.size()); }, 1, cut},
        {"written over", [&](const fs::path& f) { writeOver(f, rewritten); }, 1, rewritten},
#ifndef _WIN32 // Windows (and Wine) renames over no file that is open
        {"another file under its name", [&](const fs::path& f) { fs::rename(dir.write("new.txt", other), f); }, 1,
         other},
#endif
        {"added to at every read", [&](const fs::path& f) { addTo(f, obj("more") + "\n"); }, 1000, ""},
    };
    for (const auto& c : cases) {
        // Into a store that holds a line already, or as a first load into one slab.
        for (const bool slab : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (slab ? ", one slab" : ""));
            DatabaseLoader::Seams seams = inOneSlab(4096);
            seams.slabFrom = slab ? 0 : DatabaseLoader::kSlabFrom;
            seams.progressEvery = std::chrono::milliseconds(0);
            const fs::path db = dir.write("db.txt", bytes);
            // Written an hour ago, so that a write now gives another time even to a coarse clock.
            fs::last_write_time(db, fs::last_write_time(db) - std::chrono::hours(1));
            ObjectStore store;
            if (!slab) {
                ASSERT_TRUE(loadFile(store, earlier).ok());
            }
            const std::string before = printStore(store);
            int changes = 0;
            std::uint64_t last = 0;
            bool changedThisRead = false;
            WorkControl work;
            work.progress = [&](std::uint64_t done, std::uint64_t total) {
                if (done < last)
                    changedThisRead = false; // the read began again
                last = done;
                if (!changedThisRead && changes < c.times && done >= total / 4) {
                    c.change(db);
                    ++changes;
                    changedThisRead = true;
                }
            };
            const auto result = loadFile(store, db, seams, &work);
            if (c.now.empty()) {
                EXPECT_EQ(result.status, Status::Changed);
                EXPECT_EQ(changes, 2);
                EXPECT_EQ(result.count, 0);
                EXPECT_TRUE(printStore(store) == before) << "the store is not as before the load";
                continue;
            }
            ASSERT_EQ(result.status, Status::Read);
            EXPECT_EQ(changes, 1);
            ObjectStore expected;
            if (!slab) {
                ASSERT_TRUE(loadFile(expected, earlier).ok());
            }
            const auto reference = loadFile(expected, dir.write("expected.txt", c.now));
            EXPECT_EQ(result.count, reference.count);
            EXPECT_TRUE(printStore(store) == printStore(expected)) << "the store does not hold the file as it is now";
        }
    }
}

#ifndef _WIN32 // an address-space limit (setrlimit) on a child process (fork)
#if defined(__SANITIZE_ADDRESS__)
#define HOARDEX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOARDEX_ASAN 1
#endif
#endif

// The real thing: a child process whose address space is too small for the file. The load
// comes back as data (out of memory), the store as it was, and the process lives on.
TEST(LoaderWork, OutOfMemoryUnderAnAddressSpaceLimitComesBackAsData) {
#ifdef HOARDEX_ASAN
    GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
#else
    TempFolder dir;
    const fs::path earlier = dir.write("earlier.txt", obj("kept") + "\n");
    const fs::path db = dir.write("db.txt", manyLines(300000)); // about 45 MB of object lines
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ObjectStore store;
        DatabaseLoader loader;
        if (!loader.compile().ok || !loader.open(earlier).ok || !loader.read(store).ok())
            ::_exit(10);
        const std::size_t heldBefore = store.allObjects().size();
        // Slab for what the process holds now and a little more, not for the file's lines.
        rlimit limit{};
        std::FILE* status = std::fopen("/proc/self/status", "r");
        char line[256];
        long vmKiB = 0;
        while (status && std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "VmSize:", 7) == 0)
                vmKiB = std::strtol(line + 7, nullptr, 10);
        if (status)
            std::fclose(status);
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(vmKiB + 24 * 1024) * 1024;
        if (vmKiB == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(11);
        if (!loader.open(db).ok)
            ::_exit(12);
        const auto result = loader.read(store);
        if (result.status != Status::OutOfMemory)
            ::_exit(13);
        if (store.allObjects().size() != heldBefore || !store.allObjects().contains("kept"))
            ::_exit(14);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended with signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: setup, 11: limit, 12: open, 13: not out of memory, 14: store changed";
#endif
}

#endif

} // namespace
