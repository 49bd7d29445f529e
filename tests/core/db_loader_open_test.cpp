// What the loader does with paths that are no database file, and with a read that fails.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>

#include "db/DatabaseLoader.h"
#include "db/ObjectStore.h"
#include "support/TempFolder.h"
#include "support/Watchdog.h"

namespace fs = std::filesystem;
using hoardex::DatabaseLoader;
using hoardex::ObjectStore;

namespace {

// "Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1" in code page 1251.
const std::string kSword = "\xCE\xE1\xFA\xE5\xEA\xF2 '\xEC\xE5\xF7', \xD2\xE8\xEF \xEF\xF0\xE5\xE4\xEC\xE5\xF2\xE0: "
                           "\xCE\xD0\xD3\xC6\xC8\xC5 \xC2\xE5\xF1: 1";

TEST(LoaderOpen, RefusesWhatIsNoRegularFile) {
    // A hang would be the fault here.
    const Watchdog watchdog(20);
    TempFolder scratch;
#ifndef _WIN32
    const fs::path fifo = scratch.path / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
#endif
    const struct {
        const char* what;
        fs::path path;
    } cases[] = {
        {"folder", scratch.path},
#ifdef _WIN32
        {"character device", "NUL"},
#else
        {"fifo without a writer", fifo},
        {"character device", "/dev/null"},
#endif
        {"missing file", scratch.path / "missing.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DatabaseLoader loader;
        ASSERT_TRUE(loader.compile().ok);
        const DatabaseLoader::OpenResult opened = loader.open(c.path);
        EXPECT_FALSE(opened.ok);
        EXPECT_FALSE(opened.reason.empty());
        // A refused open leaves nothing to read, and the store as it was.
        ObjectStore store;
        const auto result = loader.read(store);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.count, 0);
        EXPECT_TRUE(store.allObjects().empty());
    }
}

// A file that fails to read is a failed load with a reason, never a load of nothing.
TEST(LoaderOpen, ReadErrorFailsTheLoad) {
    // This process's memory file is a regular file whose first page is never mapped.
    const fs::path mem = "/proc/self/mem";
    DatabaseLoader loader;
    ASSERT_TRUE(loader.compile().ok);
    const DatabaseLoader::OpenResult opened = loader.open(mem);
    if (!opened.ok)
        GTEST_SKIP() << "no readable " << mem << ": " << opened.reason;
    ObjectStore store;
    const auto result = loader.read(store);
    EXPECT_EQ(result.status, DatabaseLoader::ReadResult::Status::Failed);
    EXPECT_FALSE(result.reason.empty());
    EXPECT_EQ(result.count, 0);
}

TEST(LoaderOpen, ReadNeedsOpenAndCompile) {
    TempFolder scratch;
    const fs::path db = scratch.write("db.txt", kSword + "\n");
    ObjectStore store;

    DatabaseLoader notOpened;
    ASSERT_TRUE(notOpened.compile().ok);
    EXPECT_FALSE(notOpened.read(store).ok());

    DatabaseLoader notCompiled;
    ASSERT_TRUE(notCompiled.open(db).ok);
    const auto refused = notCompiled.read(store);
    EXPECT_FALSE(refused.ok());
    EXPECT_FALSE(refused.reason.empty());
    EXPECT_TRUE(store.allObjects().empty());

    // One loader serves several loads; each read closes its file, so a second read has none.
    DatabaseLoader loader;
    ASSERT_TRUE(loader.compile().ok);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(loader.open(db).ok);
        const auto result = loader.read(store);
        EXPECT_TRUE(result.ok()) << result.reason;
        EXPECT_EQ(result.count, 1);
    }
    EXPECT_FALSE(loader.read(store).ok());
    EXPECT_EQ(store.allObjects().size(), 1u);
}

} // namespace
