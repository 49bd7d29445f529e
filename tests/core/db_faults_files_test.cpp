// Database files that are no proper database: bytes that are not text, a very large file, a
// line of a megabyte, and a file in use that is no regular file. Each goes through the loader,
// the formatter, the search and the append as the program runs them.
#include <gtest/gtest.h>

#include "support/FileBytes.h"
#include "support/LoadFile.h"
#include "support/TempFolder.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "db/DatabaseLoader.h"
#include "db/LoreFormatter.h"
#include "db/ObjectAppender.h"
#include "db/ObjectStore.h"
#include "db/PlatformFile.h"
#include "search/Search.h"

namespace fs = std::filesystem;
using namespace hoardex;
using namespace std::string_literals;
using testfiles::loadFile;
using testfiles::readAll;

namespace {

// "Объект '", "', Тип предмета: ОРУЖИЕ " and " Вес: 1, Класс : воин" in code page 1251.
const std::string kObject = "\xCE\xE1\xFA\xE5\xEA\xF2 '";
const std::string kWeapon = "', \xD2\xE8\xEF \xEF\xF0\xE5\xE4\xEC\xE5\xF2\xE0: \xCE\xD0\xD3\xC6\xC8\xC5 ";
const std::string kRest = " \xC2\xE5\xF1: 1, \xCA\xEB\xE0\xF1\xF1 : \xE2\xEE\xE8\xED";

std::string objectLine(const std::string& name, const std::string& middle = "") {
    return kObject + name + kWeapon + middle + kRest;
}

std::string randomBytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// ---- files that are not text ----

struct NotText {
    const char* name;
    std::string file;
    std::vector<std::string> objects; // names, each of the line objectLine(name) in the file
};
void PrintTo(const NotText& row, std::ostream* out) {
    *out << row.name;
}

class FaultsNotText : public ::testing::TestWithParam<NotText> {};

// Bytes of no meaning load as nothing and hide nothing: the object lines among them load, each whole.
TEST_P(FaultsNotText, LoadsTheObjectLinesAmongThemAndNothingElse) {
    const NotText& c = GetParam();
    TempFolder dir;
    ObjectStore store;
    const auto result = loadFile(store, dir.write("db.txt", c.file));
    ASSERT_TRUE(result.ok()) << result.reason;
    EXPECT_EQ(result.count, static_cast<int>(c.objects.size()));
    ASSERT_EQ(store.allObjects().size(), c.objects.size());
    for (const std::string& name : c.objects)
        EXPECT_EQ(store.allObjects().find(name), std::optional<std::string_view>(objectLine(name))) << name;
}

std::string randomAroundObjects() {
    std::string file;
    for (int i = 0; i < 8; ++i)
        file += randomBytes(256 * 1024, static_cast<unsigned>(i)) + "\n" + objectLine("n" + std::to_string(i)) + "\n";
    return file;
}

INSTANTIATE_TEST_SUITE_P(Files, FaultsNotText,
                         ::testing::Values(NotText{"random_bytes", randomBytes(4 * 1024 * 1024, 7), {}},
                                           NotText{"random_bytes_around_object_lines",
                                                   randomAroundObjects(),
                                                   {"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7"}},
                                           NotText{"nul_bytes", std::string(1024 * 1024, '\0'), {}},
                                           NotText{"nul_bytes_then_an_object_line_without_line_end",
                                                   std::string(100000, '\0') + "\n" + objectLine("x"),
                                                   {"x"}}),
                         [](const auto& row) { return std::string(row.param.name); });

// A NUL byte is one more byte of the line: nothing stops at it, not the name, the display text or the search.
TEST(FaultsNulInALine, IsKeptEverywhere) {
    TempFolder dir;
    const std::string name = "a\0b"s;
    const std::string line = objectLine(name, "\0\xD1\xE8\xEB\xE0 +1 \xEA \0 end"s); // "Сила +1 к"
    ObjectStore store;
    ASSERT_TRUE(loadFile(store, dir.write("db.txt", line + "\r\n")).ok());
    ASSERT_EQ(store.allObjects().find(name), std::optional<std::string_view>(line));

    // Breaks before "Сила", "+1 к ", "Вес" and "Класс", the last two after the NULs.
    const std::string shown = formatLore(line);
    EXPECT_EQ(shown.size(), line.size() + 4 * 2);
    EXPECT_NE(shown.find("\r\n\xCA\xEB\xE0\xF1\xF1"), std::string::npos);

    const SearchOutcome byEnd = runSearch(" end", false, store.allObjects(), {});
    ASSERT_TRUE(byEnd.ok());
    EXPECT_EQ(byEnd.hits, 1);
    EXPECT_EQ(byEnd.text, shown + "\r\n\r\n");
    const SearchOutcome byRegex = runSearch("b'[\\s\\S]*end", false, store.allObjects(), {});
    ASSERT_TRUE(byRegex.ok());
    EXPECT_EQ(byRegex.hits, 1);
}

// ---- size ----

// 200 MB of object lines of 2 KB, every thousandth line no object: all of them load, in one go.
TEST(FaultsLargeFile, TwoHundredMegabytesLoadWhole) {
    TempFolder dir;
    const fs::path db = dir.path / "large.txt";
    constexpr std::size_t kTarget = 200u * 1024 * 1024;
    const std::string filler(1900, 'x');
    int objects = 0;
    std::size_t bytes = 0;
    {
        std::ofstream out(db, std::ios::binary);
        std::string block;
        int n = 0;
        while (bytes < kTarget) {
            block.clear();
            for (int i = 0; i < 4096; ++i, ++n) {
                if (n % 1000 == 999) {
                    block += filler + "\r\n";
                } else {
                    block += objectLine(std::to_string(n), filler) + "\r\n";
                    ++objects;
                }
            }
            out << block;
            bytes += block.size();
        }
    }
    ObjectStore store;
    const auto result = loadFile(store, db);
    ASSERT_TRUE(result.ok()) << result.reason;
    EXPECT_EQ(result.count, objects);
    EXPECT_EQ(store.allObjects().size(), static_cast<std::size_t>(objects));
    EXPECT_EQ(store.allObjects().find("0"), std::optional<std::string_view>(objectLine("0", filler)));
    EXPECT_FALSE(store.allObjects().contains("999"));
}

// ---- a line of a megabyte ----

// Pasted onto a file whose last line is itself a megabyte long and has no line end: the add
// writes it whole after that line, the reload takes it whole, and it shows and is found whole.
TEST(FaultsLongLine, AMegabyteLineGoesThroughTheAddTheViewAndTheSearch) {
    TempFolder dir;
    const std::string old = objectLine("old", std::string(1 << 20, 'o'));
    const fs::path db = dir.write("db.txt", "L1\r\n" + old);

    // A lore text of a megabyte, pasted with its line breaks: "Сила +1 к " and "abc" over and over.
    std::string pasted = kObject + "long" + kWeapon;
    const std::string piece = "\xD1\xE8\xEB\xE0 +1 \xEA abc\r\n";
    const std::size_t pieces = (1 << 20) / piece.size();
    for (std::size_t i = 0; i < pieces; ++i)
        pasted += piece;
    pasted += "last";
    const std::string folded = foldObjects(pasted);
    ASSERT_EQ(folded.find('\n'), std::string::npos);
    ASSERT_EQ(folded.size(), pasted.size() - pieces);

    ObjectStore store;
    ASSERT_TRUE(loadFile(store, db).ok());
    const AppendResult appended = appendObjects(db, folded);
    ASSERT_TRUE(appended.ok) << appended.reason;
    EXPECT_EQ(readAll(db), "L1\r\n" + old + "\r\n" + folded + "\r\n");
    const auto reloaded = loadFile(store, db);
    ASSERT_TRUE(reloaded.ok());
    EXPECT_EQ(reloaded.count, 2);
    ASSERT_EQ(store.allObjects().find("long"), std::optional<std::string_view>(folded));
    ASSERT_EQ(store.allObjects().find("old"), std::optional<std::string_view>(old));

    // Two breaks per piece, "Сила" and "+1 к ".
    const std::string shown = formatLore(folded);
    EXPECT_EQ(shown.size(), folded.size() + pieces * 2 * 2);

    const SearchOutcome byEnd = runSearch("abc last$", false, store.allObjects(), {});
    ASSERT_TRUE(byEnd.ok()) << byEnd.errorText;
    ASSERT_EQ(byEnd.hits, 1);
    EXPECT_EQ(byEnd.found.find("long"), std::optional<std::string_view>(folded));
    EXPECT_EQ(byEnd.text, shown + "\r\n\r\n");
}

// ---- a file in use that is no regular file ----

#ifndef _WIN32 // FIFOs and /dev/null; the Windows build tries NUL and a folder in its own test

// The Open command records even a file it could not load as the file in use. Text added to a
// device or a FIFO would be gone without a word; the add refuses it, and the text stays with the user.
TEST(FaultsFileInUse, DeviceOrFifoIsRefusedAndTakesNothing) {
    TempFolder dir;
    const fs::path fifo = dir.path / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A reader that is there all along, so that whatever the add sends could be read back.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    for (const fs::path& target : {fs::path("/dev/null"), fifo}) {
        SCOPED_TRACE(target);
        const AppendResult result = appendObjects(target, objectLine("new"));
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.reason.empty());
    }
    char byte = 0;
    EXPECT_LE(::read(reader, &byte, 1), 0) << "text went into the FIFO";
    ::close(reader);
}

// The loader and the add open files through one wrapper: only a regular file is taken, by
// either open, and neither blocks on a FIFO without a writer.
TEST(FaultsFileInUse, OnlyARegularFileOpens) {
    TempFolder dir;
    const fs::path fifo = dir.path / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path regular = dir.write("db.txt", "L1\n");
    struct Case {
        fs::path path;
        int read, append; // what each open gives
    };
    for (const Case& c : {Case{regular, 0, 0}, Case{dir.path, platform::kNotARegularFile, EISDIR},
                          Case{"/dev/null", platform::kNotARegularFile, platform::kNotARegularFile},
                          Case{fifo, platform::kNotARegularFile, platform::kNotARegularFile}}) {
        SCOPED_TRACE(c.path);
        int fd = -1;
        EXPECT_EQ(platform::openForRead(c.path, fd), c.read);
        EXPECT_EQ(fd >= 0, c.read == 0);
        if (fd >= 0)
            platform::closeFile(fd);
        EXPECT_EQ(platform::openForAppend(c.path, fd), c.append);
        if (fd >= 0)
            platform::closeFile(fd);
    }
}

#endif

} // namespace
