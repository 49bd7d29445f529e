// Adds that other programs, crashes and full disks cannot spoil: the lock between programs, an
// add killed at chosen points and finished by the next load, and two programs adding at once
// while the disk fills up.
#include <gtest/gtest.h>

#include "support/Cp1251Text.h"
#include "support/FaultyFile.h"
#include "support/FileBytes.h"
#include "support/LoadFile.h"
#include "support/ShortLockWait.h"
#include "support/TempFolder.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "db/ObjectAppender.h"
#include "db/ProcessStart.h"
#include "db/UnfinishedAdd.h"

using namespace hoardex;
using testfiles::readAll;
namespace fs = std::filesystem;

namespace {

std::string objectLine(const std::string& name) {
    return testtext::cp("Объект '") + name + testtext::cp("', Тип предмета: ОРУЖИЕ Вес: 1, Цена: 100") +
           std::string(120, 'x');
}

// The old file ends without a line end and in CR LF, so the add's bytes depend on what it found.
const std::string kOld = objectLine("old") + "\r\nnoise";
const std::string kFolded = objectLine("n1") + "\n" + objectLine("n2") + "\n" + objectLine("n3");
const std::string kAdded = "\r\n" + objectLine("n1") + "\r\n" + objectLine("n2") + "\r\n" + objectLine("n3") + "\r\n";

#ifndef _WIN32 // child processes by fork, killed by a signal; Windows has neither
// Runs `body` in a child process of its own; returns its wait status.
template <class Body> int inChild(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

bool killed(int status) {
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// A real file whose process dies, as in a crash or a power cut: `killAfter` bytes into a
// write, or right after a sync.
class CrashingFile : public SystemFile {
public:
    std::size_t killAfter = std::string::npos;
    bool killAfterSync = false;

    int write(const char* data, std::size_t count, std::size_t& written) override {
        if (count <= killAfter)
            return SystemFile::write(data, count, written);
        SystemFile::write(data, killAfter, written);
        std::raise(SIGKILL);
        return EIO;
    }
    int sync() override {
        const int error = SystemFile::sync();
        if (killAfterSync)
            std::raise(SIGKILL);
        return error;
    }
};

#endif

std::vector<std::string> namesIn(const ObjectStore& store) {
    std::vector<std::string> names;
    for (const char* name : {"old", "n1", "n2", "n3"})
        if (store.allObjects().contains(name))
            names.emplace_back(name);
    return names;
}

#ifndef _WIN32 // child processes by fork, killed by a signal; Windows has neither
// ---- the crash table ----

struct CrashCase {
    const char* name;
    bool inSideFile;   // killed while writing the side file, else while appending
    std::size_t after; // bytes of that write; npos: the whole append, killed after its sync
    bool completed;    // the next load shows the whole add, else none of it
};
void PrintTo(const CrashCase& row, std::ostream* out) {
    *out << row.name;
}

class CrashTable : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashTable, TheNextLoadShowsAllNewLinesWholeOrNone) {
    const CrashCase& c = GetParam();
    TempFolder dir;
    const fs::path db = dir.write("db.txt", kOld);
    const int status = inChild([&] {
        CrashingFile database;
        CrashingFile side;
        (c.inSideFile ? side : database).killAfter = c.after;
        database.killAfterSync = !c.inSideFile && c.after == std::string::npos;
        appendObjects(db, kFolded, {&database, &side});
    });
    ASSERT_TRUE(killed(status)) << "the child was to die in the add, status " << status;

    const Recovery recovery = finishUnfinishedAdd(db);
    ObjectStore store;
    ASSERT_TRUE(testfiles::loadFile(store, db).ok());
    if (c.completed) {
        EXPECT_EQ(recovery.objects, 3);
        EXPECT_TRUE(recovery.reason.empty()) << recovery.reason;
        EXPECT_EQ(readAll(db), kOld + kAdded); // whole, and not twice
        EXPECT_EQ(namesIn(store), (std::vector<std::string>{"old", "n1", "n2", "n3"}));
        EXPECT_EQ(store.allObjects().find("n3"), std::optional<std::string_view>(objectLine("n3")));
    } else {
        EXPECT_EQ(recovery.objects, 0);
        EXPECT_EQ(recovery.setAsideAs, fs::path(unfinishedAddPath(db).string() + ".broken"));
        EXPECT_TRUE(fs::exists(recovery.setAsideAs));
        EXPECT_EQ(readAll(db), kOld);
        EXPECT_EQ(namesIn(store), (std::vector<std::string>{"old"}));
    }
    EXPECT_FALSE(fs::exists(unfinishedAddPath(db)));
    EXPECT_FALSE(finishUnfinishedAdd(db).happened()) << "finished twice";
}

INSTANTIATE_TEST_SUITE_P(
    KillPoints, CrashTable,
    ::testing::Values(CrashCase{"side_file_empty", true, 0, false},
                      CrashCase{"side_file_cut_in_its_header", true, 30, false},
                      CrashCase{"side_file_cut_in_its_text", true, 200, false},
                      CrashCase{"append_not_begun", false, 0, true}, CrashCase{"append_after_one_byte", false, 1, true},
                      CrashCase{"append_in_the_first_line", false, 60, true},
                      CrashCase{"append_in_the_last_line", false, kAdded.size() - 20, true},
                      CrashCase{"append_one_byte_short", false, kAdded.size() - 1, true},
                      CrashCase{"append_synced_side_file_still_there", false, std::string::npos, true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CrashRecovery, TheNextAddFinishesTheEarlierOneFirst) {
    TempFolder dir;
    const fs::path db = dir.write("db.txt", kOld);
    ASSERT_TRUE(killed(inChild([&] {
        CrashingFile database;
        database.killAfter = 100;
        appendObjects(db, kFolded, {&database});
    })));
    const AppendResult result = appendObjects(db, objectLine("n4"));
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(result.recovered.objects, 3);
    EXPECT_EQ(readAll(db), kOld + kAdded + objectLine("n4") + "\r\n");
}

// Lines another program appended after the crash stay where they are; the add goes whole after them.
TEST(CrashRecovery, AnotherProgramsLinesAreKeptAndTheAddFollowsThem) {
    TempFolder dir;
    const fs::path db = dir.write("db.txt", kOld);
    ASSERT_TRUE(killed(inChild([&] {
        CrashingFile database;
        database.killAfter = 0;
        appendObjects(db, kFolded, {&database});
    })));
    std::ofstream(db, std::ios::binary | std::ios::app) << "other\r\n";

    EXPECT_EQ(finishUnfinishedAdd(db).objects, 3);
    EXPECT_EQ(readAll(db), kOld + "other\r\n" + kAdded.substr(2));
}

#endif

TEST(CrashRecovery, ASideFileThatFailsItsChecksumIsSetAside) {
    TempFolder dir;
    const fs::path db = dir.write("db.txt", kOld);
    std::string side = encodeUnfinishedAdd({kOld.size(), kFolded, {}, {}});
    side.back() ^= 1;
    testfiles::writeAll(unfinishedAddPath(db), side);
    testfiles::writeAll(unfinishedAddPath(db).string() + ".broken", "an earlier one");

    const Recovery recovery = finishUnfinishedAdd(db);
    EXPECT_EQ(recovery.objects, 0);
    EXPECT_EQ(recovery.setAsideAs, fs::path(unfinishedAddPath(db).string() + ".broken-2"));
    EXPECT_EQ(readAll(recovery.setAsideAs), side);
    EXPECT_EQ(readAll(db), kOld);
}

#ifndef _WIN32 // block counts, rlimits and child processes by fork
// ---- a reserve that fails ----

std::uint64_t blocksOf(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_blocks) : 0;
}

// A reserve that got half its disk space before the disk was full gives that half back, in an add and
// in the recovery of a crashed one; the file is as it was.
TEST(FailedReserve, GivesBackTheSpaceItGot) {
    const std::string big(1024 * 1024, 'x');
    for (const bool recovering : {false, true}) {
        SCOPED_TRACE(recovering ? "recovery" : "add");
        TempFolder dir;
        const fs::path db = dir.write("db.txt", kOld);
        if (recovering) {
            ASSERT_TRUE(killed(inChild([&] {
                CrashingFile database;
                database.killAfter = 0;
                appendObjects(db, big, {&database});
            })));
            fs::resize_file(db, fs::file_size(db)); // drops the disk space the crashed add had reserved
        }
        const std::uint64_t before = blocksOf(db);
        FaultyFile database;
        database.reserveError = ENOSPC;
        database.reservedBeforeError = 0.5;
        const AppendResult result = appendObjects(db, big, {&database});
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.reason.find("reserve: "), std::string::npos) << result.reason;
        EXPECT_EQ(blocksOf(db), before);
        EXPECT_EQ(readAll(db), kOld);
    }
}

// ---- a file size limit (ulimit -f) ----

// Runs `body` in a child started as a shell starts the program: SIGXFSZ at its default, the file
// size limit at `limit` bytes, then the program's own start-up. The child's text comes back.
template <class Body> std::string underFileSizeLimit(std::uint64_t limit, Body body, int& status) {
    int pipe[2];
    if (::pipe(pipe) != 0)
        std::abort();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe[0]);
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit fileSize{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
        prepareProcess();
        const std::string said = body();
        (void)!::write(pipe[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string said;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(pipe[0], buffer, sizeof buffer)) > 0)
        said.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    ::waitpid(pid, &status, 0);
    return said;
}

// An add past the limit is taken back whole; a crashed add whose rest passes the limit is kept
// for later, and the file stays as it was. Neither kills the program.
TEST(FileSizeLimit, AnAddPastItFailsAndARecoveryPastItWaits) {
    TempFolder dir;
    const fs::path db = dir.write("db.txt", kOld);
    int status = 0;
    const std::string added = underFileSizeLimit(
        kOld.size() + 100, [&] { return appendObjects(db, kFolded).reason; }, status);
    ASSERT_TRUE(WIFEXITED(status)) << "the add killed the program, status " << status;
    EXPECT_EQ(added.substr(0, 6), "write:") << added;
    EXPECT_EQ(readAll(db), kOld);
    EXPECT_FALSE(fs::exists(unfinishedAddPath(db)));

    ASSERT_TRUE(killed(inChild([&] {
        CrashingFile database;
        database.killAfter = 50;
        appendObjects(db, kFolded, {&database});
    })));
    const std::string cut = readAll(db);
    const std::string recovered = underFileSizeLimit(
        cut.size() + 100, [&] { return finishUnfinishedAdd(db).reason; }, status);
    ASSERT_TRUE(WIFEXITED(status)) << "the recovery killed the program, status " << status;
    EXPECT_EQ(recovered.substr(0, 6), "write:") << recovered;
    EXPECT_EQ(readAll(db), cut);
    EXPECT_TRUE(fs::exists(unfinishedAddPath(db)));

    EXPECT_EQ(finishUnfinishedAdd(db).objects, 3) << "finished once the limit is gone";
    EXPECT_EQ(readAll(db), kOld + kAdded);
}

// ---- a side file that belongs to another file ----

struct ForeignCase {
    const char* name;
    void (*change)(const fs::path& db); // what happens to the database between the crash and the load
};
void PrintTo(const ForeignCase& row, std::ostream* out) {
    *out << row.name;
}

class ForeignSideFile : public ::testing::TestWithParam<ForeignCase> {};

// The text of a crashed add goes only into the file it was meant for, as that file was: a side
// file that fits another is set aside and nothing is appended.
TEST_P(ForeignSideFile, IsSetAsideAndNothingIsAppended) {
    TempFolder dir;
    const fs::path db = dir.write("db.txt", kOld);
    ASSERT_TRUE(killed(inChild([&] {
        CrashingFile database;
        database.killAfter = 0;
        appendObjects(db, kFolded, {&database});
    })));
    GetParam().change(db);
    const std::string changed = readAll(db);

    const Recovery recovery = finishUnfinishedAdd(db);
    EXPECT_EQ(recovery.objects, 0);
    EXPECT_TRUE(recovery.foreign);
    EXPECT_EQ(recovery.setAsideAs, fs::path(unfinishedAddPath(db).string() + ".broken"));
    EXPECT_EQ(readAll(db), changed);
    EXPECT_FALSE(fs::exists(unfinishedAddPath(db)));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ForeignSideFile,
    ::testing::Values(
        // The same file written anew in place, longer than before.
        ForeignCase{"rewritten_in_place",
                    [](const fs::path& db) { testfiles::writeAll(db, objectLine("other") + "\n" + kOld); }},
        ForeignCase{"one_byte_changed_before_the_append_point",
                    [](const fs::path& db) {
                        std::string bytes = readAll(db);
                        bytes[bytes.size() - 3] ^= 1;
                        testfiles::writeAll(db, bytes);
                    }},
        ForeignCase{"shorter_than_before", [](const fs::path& db) { testfiles::writeAll(db, kOld.substr(0, 10)); }}),
    [](const auto& row) { return std::string(row.param.name); });

// An add killed in mid-write, then the file copied back over itself: the same bytes under a new file number. The
// checksum fits, so the add is finished, and its cut line with it.
TEST(CopiedBack, TheSameBytesUnderANewFileNumberAreFinished) {
    TempFolder dir;
    const fs::path db = dir.write("db.txt", kOld);
    ASSERT_TRUE(killed(inChild([&] {
        CrashingFile database;
        database.killAfter = 40;
        appendObjects(db, kFolded, {&database});
    })));
    const fs::path copy = db.string() + ".copy";
    fs::copy_file(db, copy);
    fs::rename(copy, db);

    const Recovery recovery = finishUnfinishedAdd(db);
    EXPECT_EQ(recovery.objects, 3);
    EXPECT_FALSE(recovery.foreign);
    EXPECT_EQ(readAll(db), kOld + kAdded);
    EXPECT_FALSE(fs::exists(unfinishedAddPath(db)));
}

// A side file that fits neither by identity nor by its checksum: the file is not cut, and the line the crash cut is
// no object of the load that sets the side file aside.
TEST(CopiedBack, WhereNothingFitsTheCutLineIsSkippedNotHeld) {
    TempFolder dir;
    const fs::path db = dir.write("db.txt", kOld);
    ASSERT_TRUE(killed(inChild([&] {
        CrashingFile database;
        database.killAfter = 40; // inside the line of «n1», after its name
        appendObjects(db, kFolded, {&database});
    })));
    std::string bytes = readAll(db);
    bytes[3] ^= 1; // a change before the append point
    testfiles::writeAll(db, bytes);

    const Recovery recovery = finishUnfinishedAdd(db);
    EXPECT_TRUE(recovery.foreign);
    EXPECT_TRUE(recovery.lastLineCut);
    EXPECT_EQ(readAll(db), bytes) << "the file is never cut short unasked";

    DatabaseLoader loader;
    ASSERT_TRUE(loader.compile().ok);
    ASSERT_TRUE(loader.open(db).ok);
    loader.skipUnendedLastLine(recovery.lastLineCut);
    ObjectStore store;
    const DatabaseLoader::ReadResult read = loader.read(store);
    ASSERT_TRUE(read.ok()) << read.reason;
    EXPECT_EQ(read.count, 0);
    EXPECT_TRUE(namesIn(store).empty()) << "the cut line of «n1» is held";

    // The side file stays as the mark of the cut line: an add, which would end that line, is refused until the
    // player removes it, and then the side file is set aside.
    EXPECT_TRUE(fs::exists(unfinishedAddPath(db)));
    const AppendResult refused = appendObjects(db, objectLine("n4"));
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.reason.find("cut short"), std::string::npos) << refused.reason;
    EXPECT_EQ(readAll(db), bytes);
    testfiles::writeAll(db, bytes.substr(0, bytes.rfind('\n') + 1));
    const Recovery after = finishUnfinishedAdd(db);
    EXPECT_FALSE(after.lastLineCut);
    EXPECT_FALSE(after.setAsideAs.empty());

    // A side file set aside over a file whose last line is whole leaves nothing to skip.
    TempFolder other;
    const fs::path whole = other.write("db.txt", objectLine("old") + "\n");
    testfiles::writeAll(unfinishedAddPath(whole), encodeUnfinishedAdd({5, kFolded, {}, 0}));
    EXPECT_FALSE(finishUnfinishedAdd(whole).lastLineCut);
}

// A side file of the first format, which records only the old size, is still finished where that
// fits, and set aside where the file is now shorter.
TEST(ForeignSideFile, TheFirstFormatIsFinishedWhereItsOldSizeFits) {
    for (const bool fits : {true, false}) {
        SCOPED_TRACE(fits ? "fits" : "shorter");
        TempFolder dir;
        const fs::path db = dir.write("db.txt", fits ? kOld : kOld.substr(0, 10));
        testfiles::writeAll(unfinishedAddPath(db), encodeUnfinishedAdd({kOld.size(), kFolded, {}, {}}));
        const Recovery recovery = finishUnfinishedAdd(db);
        EXPECT_EQ(recovery.objects, fits ? 3 : 0);
        EXPECT_EQ(recovery.foreign, !fits);
        EXPECT_EQ(readAll(db), fits ? kOld + kAdded : kOld.substr(0, 10));
        EXPECT_FALSE(fs::exists(unfinishedAddPath(db)));
    }
}

#endif

// A failed write never cuts what another program wrote in the meantime; the add is finished later.
class InterleavedFile : public SystemFile {
public:
    fs::path path;
    int write(const char* data, std::size_t count, std::size_t& written) override {
        SystemFile::write(data, std::min<std::size_t>(count, 5), written);
        std::ofstream(path, std::ios::binary | std::ios::app) << "other\n";
        return ENOSPC;
    }
};

TEST(CutBack, NeverTakesAnotherProgramsBytes) {
    TempFolder dir;
    const fs::path db = dir.write("db.txt", kOld);
    InterleavedFile database;
    database.path = db;
    const AppendResult result = appendObjects(db, kFolded, {&database});
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.reason.find("nothing was cut"), std::string::npos) << result.reason;
    const std::string left = kOld + kAdded.substr(0, 5) + "other\n";
    EXPECT_EQ(readAll(db), left);

    EXPECT_EQ(finishUnfinishedAdd(db).objects, 3);
    EXPECT_EQ(readAll(db), left + objectLine("n1") + "\n" + objectLine("n2") + "\n" + objectLine("n3") + "\n");
}

// Without a side file (here a folder holds its name) the add still goes ahead, unprotected.
TEST(SideFile, WhereNoneCanBeMadeTheAddGoesAhead) {
    TempFolder dir;
    const fs::path db = dir.write("db.txt", kOld);
    fs::create_directory(unfinishedAddPath(db));
    const AppendResult result = appendObjects(db, kFolded);
    EXPECT_TRUE(result.ok) << result.reason;
    EXPECT_TRUE(result.unprotected);
    EXPECT_EQ(readAll(db), kOld + kAdded);
}

// ---- the lock ----

TEST(Lock, ASecondAddWaitsThenFailsAndChangesNothing) {
    TempFolder dir;
    const fs::path db = dir.write("db.txt", kOld);
    SystemFile holder;
    ASSERT_EQ(holder.open(db), 0);
    const testfiles::ShortLockWait wait(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    const AppendResult result = appendObjects(db, kFolded);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.busy);
    EXPECT_EQ(result.reason, "open: the file is busy, another program is adding to it");
    EXPECT_EQ(readAll(db), kOld);
    EXPECT_FALSE(fs::exists(unfinishedAddPath(db)));
}

TEST(Lock, AnAddWaitsForALockLetGoMeanwhile) {
    TempFolder dir;
    const fs::path db = dir.write("db.txt", kOld);
    SystemFile holder;
    ASSERT_EQ(holder.open(db), 0);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        holder.close();
    });
    const AppendResult result = appendObjects(db, kFolded);
    release.join();
    EXPECT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(readAll(db), kOld + kAdded);
}

// A load never reads half an add: it waits for the add, and gives up after the lock's wait.
TEST(Lock, ALoadWaitsForARunningAdd) {
    TempFolder dir;
    const fs::path db = dir.write("db.txt", kOld);
    SystemFile adding;
    ASSERT_EQ(adding.open(db), 0);
    ObjectStore store;
    {
        const testfiles::ShortLockWait wait(std::chrono::milliseconds(100));
        const auto start = std::chrono::steady_clock::now();
        const DatabaseLoader::ReadResult busy = testfiles::loadFile(store, db);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, std::chrono::milliseconds(100));
        EXPECT_LT(waited, hoardex::kLockWait) << "the load's wait is its own";
        EXPECT_FALSE(busy.ok());
        EXPECT_EQ(busy.reason, "the file is busy, another program is adding to it");
    }

    std::thread finish([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::size_t written = 0;
        adding.write(kAdded.data(), kAdded.size(), written);
        adding.close();
    });
    const DatabaseLoader::ReadResult waited = testfiles::loadFile(store, db);
    finish.join();
    EXPECT_TRUE(waited.ok()) << waited.reason;
    EXPECT_EQ(namesIn(store), (std::vector<std::string>{"old", "n1", "n2", "n3"}));
}

#ifndef _WIN32 // child processes by fork, pipes, rlimits and loop mounts; the Windows build has its own test of two
               // adding
// A classic fcntl lock would vanish when its process closes any descriptor of the file, as the
// loader does with its own; this one holds.
TEST(Lock, HoldsWhileItsProcessOpensAndClosesTheFileAgain) {
    TempFolder dir;
    const fs::path db = dir.write("db.txt", kOld);
    // The holder's own load gives up on its lock, and so does the add here: neither need wait long.
    const testfiles::ShortLockWait wait(std::chrono::milliseconds(100));
    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        SystemFile file;
        file.open(db);
        ::close(::open(db.c_str(), O_RDONLY));
        ObjectStore store;
        testfiles::loadFile(store, db);
        char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(done[0], &byte, 1);
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    const AppendResult result = appendObjects(db, kFolded);
    (void)!::write(done[1], &byte, 1);
    ::waitpid(holder, nullptr, 0);
    for (const int fd : {ready[0], ready[1], done[0], done[1]})
        ::close(fd);
    EXPECT_TRUE(result.busy) << result.reason;
    EXPECT_EQ(readAll(db), kOld);
}

// ---- two programs adding at once while the disk fills up ----

std::string writerLine(char tag, int add, int k) {
    return objectLine(std::string(1, tag) + std::to_string(add) + "-" + std::to_string(k));
}

// Adds three objects `adds` times and reports each outcome as '1' or '0' on `report`.
void addMany(const fs::path& db, char tag, int adds, int report) {
    for (int i = 0; i < adds; ++i) {
        const AppendResult result =
            appendObjects(db, writerLine(tag, i, 0) + "\n" + writerLine(tag, i, 1) + "\n" + writerLine(tag, i, 2));
        const char outcome = result.ok ? '1' : '0';
        (void)!::write(report, &outcome, 1);
    }
}

struct Outcomes {
    std::string a, b;
};

// Two child processes add at once; `limitB` runs in the second before it starts.
Outcomes addAtOnce(const fs::path& db, int adds, void (*limitB)()) {
    int pipes[2][2];
    pid_t pids[2];
    for (int w = 0; w < 2; ++w) {
        if (::pipe(pipes[w]) != 0)
            std::abort();
        pids[w] = ::fork();
        if (pids[w] == 0) {
            if (w == 1 && limitB)
                limitB();
            addMany(db, w == 0 ? 'A' : 'B', adds, pipes[w][1]);
            ::_exit(0);
        }
        ::close(pipes[w][1]);
    }
    Outcomes outcomes;
    for (int w = 0; w < 2; ++w) {
        char buffer[256];
        ssize_t n;
        while ((n = ::read(pipes[w][0], buffer, sizeof buffer)) > 0)
            (w == 0 ? outcomes.a : outcomes.b).append(buffer, static_cast<std::size_t>(n));
        ::close(pipes[w][0]);
        ::waitpid(pids[w], nullptr, 0);
    }
    return outcomes;
}

// Every line is whole and someone's; every confirmed add is there, its lines together; no
// failed add left a byte.
void expectNoLineLostOrInterleaved(const std::string& file, const std::string& header, const Outcomes& outcomes,
                                   int adds) {
    ASSERT_EQ(file.substr(0, header.size()), header);
    std::map<std::string, std::size_t> position;
    std::size_t at = header.size();
    std::size_t index = 0;
    while (at < file.size()) {
        const std::size_t end = file.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "the file ends in a cut line";
        ASSERT_TRUE(position.emplace(file.substr(at, end - at), index++).second) << "a line twice";
        at = end + 1;
    }
    std::size_t confirmed = 0;
    for (const auto& [tag, outcome] : {std::pair{'A', outcomes.a}, std::pair{'B', outcomes.b}}) {
        ASSERT_EQ(outcome.size(), static_cast<std::size_t>(adds));
        for (int i = 0; i < adds; ++i) {
            const auto first = position.find(writerLine(tag, i, 0));
            if (outcome[static_cast<std::size_t>(i)] == '1') {
                ASSERT_NE(first, position.end()) << "confirmed add lost: " << tag << i;
                EXPECT_EQ(position[writerLine(tag, i, 1)], first->second + 1);
                EXPECT_EQ(position[writerLine(tag, i, 2)], first->second + 2);
                ++confirmed;
            } else {
                EXPECT_EQ(first, position.end()) << "failed add left its line: " << tag << i;
                EXPECT_FALSE(position.contains(writerLine(tag, i, 2)));
            }
        }
    }
    EXPECT_EQ(position.size(), 3 * confirmed) << "lines nobody confirmed";
}

// A file size limit gives the second writer a real short write and then EFBIG, mid-add.
TEST(TwoWriters, OneHitsTheFileSizeLimit) {
    TempFolder dir;
    const std::string header = objectLine("old") + "\n";
    const fs::path db = dir.write("db.txt", header);
    constexpr int kAdds = 30;
    const Outcomes outcomes = addAtOnce(db, kAdds, [] {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{12 * 1024, 12 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        prepareProcess();
    });
    EXPECT_NE(outcomes.b.find('0'), std::string::npos) << "the limited writer never failed";
    EXPECT_EQ(outcomes.a, std::string(kAdds, '1'));
    expectNoLineLostOrInterleaved(readAll(db), header, outcomes, kAdds);
    EXPECT_FALSE(fs::exists(unfinishedAddPath(db)));
}

// A small ext4 disk, mounted in a mount namespace of its own, for the test `test`: this program
// runs that test again inside it, with HOARDEX_FULL_DISK naming the mount. "-m 0": root would
// otherwise write on into the blocks kept for it. False, after a skip, where it cannot mount.
bool onSmallDisk(const char* test) {
    TempFolder dir;
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const std::string script = "command -v mkfs.ext4 >/dev/null && command -v unshare >/dev/null || exit 77; cd '" +
                               dir.path.string() +
                               "' && truncate -s 2M disk.img && mkfs.ext4 -q -m 0 disk.img >/dev/null 2>&1 " +
                               "&& mkdir disk && unshare -m sh -c 'mount -o loop disk.img disk 2>/dev/null || exit 77; "
                               "HOARDEX_FULL_DISK=disk \"" +
                               self.string() + "\" --gtest_filter=" + test +
                               " >inner.log 2>&1; rc=$?; umount disk; exit $rc' "
                               "|| exit $?";
    const int status = std::system(script.c_str());
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 77 || code == 127)
        return false;
    EXPECT_EQ(code, 0) << readAll(dir.path / "inner.log");
    return true;
}

std::uint64_t freeBytes(const fs::path& disk) {
    struct statvfs room {};
    if (::statvfs(disk.c_str(), &room) != 0)
        return 0;
    return static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize;
}

// Fills the disk of `mounted` up to about `left` bytes.
void fillUpTo(const fs::path& mounted, std::uint64_t left) {
    const std::uint64_t free = freeBytes(mounted);
    ASSERT_GT(free, left + 40u * 1024);
    testfiles::writeAll(mounted / "filler", std::string(free - left, 'f'));
}

#define SKIP_WITHOUT_SMALL_DISK(test)                                                                                  \
    do {                                                                                                               \
        if (::geteuid() != 0)                                                                                          \
            GTEST_SKIP() << "mounting a disk image needs root";                                                        \
        if (!onSmallDisk(test))                                                                                        \
            GTEST_SKIP() << "no loop mount here (unshare -m, mount -o loop)";                                          \
        return;                                                                                                        \
    } while (false)

// Filled up to a few blocks while both write.
TEST(TwoWriters, BothRunIntoAFullDisk) {
    const char* mounted = std::getenv("HOARDEX_FULL_DISK");
    if (!mounted)
        SKIP_WITHOUT_SMALL_DISK("TwoWriters.BothRunIntoAFullDisk");
    const fs::path db = fs::path(mounted) / "db.txt";
    const std::string header = objectLine("old") + "\n";
    testfiles::writeAll(db, header);
    fillUpTo(mounted, 24 * 1024);
    constexpr int kAdds = 30;
    const Outcomes outcomes = addAtOnce(db, kAdds, nullptr);
    EXPECT_NE((outcomes.a + outcomes.b).find('0'), std::string::npos) << "the disk never filled";
    expectNoLineLostOrInterleaved(readAll(db), header, outcomes, kAdds);
}

// An add larger than the disk space left fails in its reserve, which may have got part of it:
// that part is given back, so the next small add still has space for its side file.
TEST(FullDisk, AFailedReserveGivesBackWhatItGot) {
    const char* mounted = std::getenv("HOARDEX_FULL_DISK");
    if (!mounted)
        SKIP_WITHOUT_SMALL_DISK("FullDisk.AFailedReserveGivesBackWhatItGot");
    const fs::path db = fs::path(mounted) / "db.txt";
    testfiles::writeAll(db, kOld);
    fillUpTo(mounted, 64 * 1024);
    const std::uint64_t before = freeBytes(mounted);
    const AppendResult big = appendObjects(db, std::string(256 * 1024, 'x'));
    EXPECT_FALSE(big.ok);
    EXPECT_EQ(big.reason.substr(0, 8), "reserve:") << big.reason;
    EXPECT_EQ(freeBytes(mounted), before);
    const AppendResult small = appendObjects(db, kFolded);
    EXPECT_TRUE(small.ok) << small.reason;
    EXPECT_FALSE(small.unprotected);
}

#endif

} // namespace
