// What the system's file calls must give on every platform: paths with Cyrillic letters and spaces,
// a replace while another program has the file open, and on Windows two programs adding at once
// and the names that are no file (NUL, a folder).
#include <gtest/gtest.h>

#include "support/Cp1251Text.h"
#include "support/FileBytes.h"
#include "support/LoadFile.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <process.h>
#include <windows.h>
#endif

#include "db/FileReplace.h"
#include "db/ObjectAppender.h"
#include "db/PlatformFile.h"
#include "db/UnfinishedAdd.h"

using namespace hoardex;
using testfiles::readAll;
using testtext::cp;
using testtext::weaponLine;
namespace fs = std::filesystem;

namespace {

// A folder and a file name the narrow (ANSI) calls of Windows could not spell.
fs::path cyrillicFolder(const TempFolder& dir) {
    const fs::path folder = dir.path / fs::path(u8"Мои базы шмота");
    fs::create_directories(folder);
    return folder;
}

TEST(PlatformPaths, CyrillicNamesWithSpacesOpenAddAndReplace) {
    TempFolder dir;
    const fs::path db = cyrillicFolder(dir) / fs::path(u8"база шмота.txt");
    testfiles::writeAll(db, weaponLine("меч", "old") + "\r\n");

    const AppendResult added = appendObjects(db, weaponLine("щит", "new"));
    ASSERT_TRUE(added.ok) << added.reason;
    EXPECT_EQ(readAll(db), weaponLine("меч", "old") + "\r\n" + weaponLine("щит", "new") + "\r\n");
    EXPECT_FALSE(fs::exists(unfinishedAddPath(db)));

    ObjectStore store;
    ASSERT_TRUE(testfiles::loadFile(store, db).ok());
    EXPECT_EQ(store.allObjects().size(), 2u);

    const ReplaceResult replaced = replaceObjectLines(db, {{cp("меч"), weaponLine("меч", "new")}});
    ASSERT_TRUE(replaced.ok) << replaced.reason;
    EXPECT_EQ(readAll(db), weaponLine("меч", "new") + "\r\n" + weaponLine("щит", "new") + "\r\n");
    EXPECT_EQ(readAll(fs::path(db.native() + fs::path(".bak").native())),
              weaponLine("меч", "old") + "\r\n" + weaponLine("щит", "new") + "\r\n");
}

// Another program reading the file (a second Hoardex that loaded it) is in no one's way: the
// replace goes ahead, and the reader's open file is the old one, now the backup. A system that
// renames over no open file (Wine, Windows before 10 1809) refuses the replace instead, with the
// file as it was and nothing left beside it.
TEST(PlatformPaths, AReplaceWhileTheFileIsOpenElsewhereGoesAheadOrLeavesAllAsItWas) {
    TempFolder dir;
    const fs::path folder = cyrillicFolder(dir);
    const fs::path db = folder / fs::path(u8"база.txt");
    const std::string old = weaponLine("меч", "old") + "\n" + weaponLine("лук", "old") + "\n";
    testfiles::writeAll(db, old);
    int reader = -1;
    ASSERT_EQ(platform::openForRead(db, reader), 0);

    const ReplaceResult replaced = replaceObjectLines(db, {{cp("лук"), weaponLine("лук", "new")}});
    std::string seen(old.size() + 16, '\0');
    std::size_t got = 0;
    const int readError = platform::readAt(reader, 0, seen.data(), seen.size(), got);
    seen.resize(got);
    platform::closeFile(reader);
    EXPECT_EQ(readError, 0);
    EXPECT_EQ(seen, old);

#ifdef _WIN32
    if (!replaced.ok) {
        EXPECT_EQ(replaced.reason.rfind("rename: ", 0), 0u) << replaced.reason;
        EXPECT_EQ(readAll(db), old);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "a file left";
        return;
    }
#endif
    ASSERT_TRUE(replaced.ok) << replaced.reason;
    EXPECT_EQ(readAll(db), weaponLine("меч", "old") + "\n" + weaponLine("лук", "new") + "\n");
    // And the next add goes to the new file.
    ASSERT_TRUE(appendObjects(db, weaponLine("топор", "new")).ok);
    EXPECT_EQ(readAll(db),
              weaponLine("меч", "old") + "\n" + weaponLine("лук", "new") + "\n" + weaponLine("топор", "new") + "\n");
}

#ifdef _WIN32
TEST(PlatformNames, DevicesAndFoldersAreNoDatabase) {
    TempFolder dir;
    int fd = -1;
    EXPECT_EQ(platform::openForRead("NUL", fd), platform::kNotARegularFile);
    EXPECT_EQ(platform::openForAppend("NUL", fd), platform::kNotARegularFile);
    EXPECT_EQ(platform::openForRead(dir.path, fd), platform::kNotARegularFile);
    EXPECT_EQ(platform::openForAppend(dir.path, fd), EISDIR);
    EXPECT_EQ(fd, -1);
    const AppendResult added = appendObjects("NUL", weaponLine("меч", "new"));
    EXPECT_FALSE(added.ok);
    EXPECT_EQ(added.reason, "open: not a regular file (a device or a pipe), it would keep nothing");
}

// ---- two programs adding at once ----

constexpr int kAdds = 40;

std::string writerLine(wchar_t tag, int add, int k) {
    return weaponLine(std::string(1, static_cast<char>(tag)) + std::to_string(add) + "-" + std::to_string(k), "x");
}

// The child's half: run as this executable with the filter below and the database in the environment.
TEST(TwoProcesses, DISABLED_Child) {
    const wchar_t* db = _wgetenv(L"HOARDEX_CHILD_DB");
    const wchar_t* tag = _wgetenv(L"HOARDEX_CHILD_TAG");
    ASSERT_TRUE(db && tag);
    for (int i = 0; i < kAdds; ++i) {
        AppendResult result;
        // Each waits for the other's lock; a busy answer after the wait is tried again.
        for (int attempt = 0; attempt < 20 && !result.ok; ++attempt)
            result = appendObjects(db, writerLine(tag[0], i, 0) + "\n" + writerLine(tag[0], i, 1) + "\n" +
                                           writerLine(tag[0], i, 2));
        ASSERT_TRUE(result.ok) << result.reason;
    }
}

TEST(TwoProcesses, AddAtOnceAndNoLineIsLostOrInterleaved) {
    TempFolder dir;
    const fs::path db = cyrillicFolder(dir) / fs::path(u8"общая база.txt");
    const std::string header = weaponLine("old", "x") + "\r\n";
    testfiles::writeAll(db, header);

    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    ASSERT_EQ(_wputenv_s(L"HOARDEX_CHILD_DB", db.c_str()), 0);
    std::vector<intptr_t> children;
    for (const wchar_t* tag : {L"A", L"B"}) {
        ASSERT_EQ(_wputenv_s(L"HOARDEX_CHILD_TAG", tag), 0);
        const wchar_t* argv[] = {L"child", L"--gtest_also_run_disabled_tests",
                                 L"--gtest_filter=TwoProcesses.DISABLED_Child", nullptr};
        const intptr_t child = _wspawnv(_P_NOWAIT, self, argv);
        ASSERT_NE(child, -1);
        children.push_back(child);
    }
    for (const intptr_t child : children) {
        int status = -1;
        ASSERT_NE(_cwait(&status, child, 0), -1);
        EXPECT_EQ(status, 0) << "a child failed";
    }

    // Every add's three lines once, together and in order; each writer's adds in its order.
    const std::string all = readAll(db);
    ASSERT_EQ(all.substr(0, header.size()), header);
    std::vector<std::string> lines;
    for (std::size_t at = header.size(); at < all.size();) {
        const std::size_t end = all.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "a line without its line end";
        lines.push_back(all.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(2 * kAdds * 3));
    int next[2] = {0, 0};
    for (std::size_t i = 0; i < lines.size(); i += 3) {
        const bool a = lines[i].find(cp("Объект 'A")) == 0;
        const int w = a ? 0 : 1;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(lines[i + k], writerLine(a ? L'A' : L'B', next[w], k)) << "line " << i + k;
        ++next[w];
    }
    EXPECT_EQ(next[0], kAdds);
    EXPECT_EQ(next[1], kAdds);
}
#endif

} // namespace
