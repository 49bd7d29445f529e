// The loader's rules as a table: files in, the store printed as text out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/DatabaseLoader.h"
#include "db/ObjectStore.h"
#include "support/Cp1251Text.h"
#include "support/FileBytes.h"
#include "support/LoadFile.h"
#include "support/PrintStore.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;
using hoardex::DatabaseLoader;
using hoardex::ObjectStore;
using testfiles::loadFile;
using testtext::cp;
using testtext::printStore;
using testtext::readable;

namespace {

// Lines in the shape the game prints, so a row reads like a database.
std::string obj(const std::string& name, const std::string& type, const std::string& rest = "Вес: 1") {
    return cp("Объект '" + name + "', Тип предмета: " + type + " " + rest);
}

struct Row {
    const char* name;
    std::vector<std::string> files; // loaded one after another into one store
    std::vector<int> counts;        // the counter of each load
    std::string store;              // the dump, in UTF-8
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

std::vector<Row> rows() {
    const std::string sword = obj("меч", "ОРУЖИЕ");
    const std::string ring = obj("кольцо", "КОЛЬЦО", "Вес: 2");
    return {
        {"TwoObjectsTwoTypes",
         {sword + "\n" + ring + "\n"},
         {2},
         "[КОЛЬЦО]\n  кольцо = " + readable(ring) + "\n[ОРУЖИЕ]\n  меч = " + readable(sword) +
             "\nall:\n  кольцо = " + readable(ring) + "\n  меч = " + readable(sword) + "\n"},
        {"CrLfIsLf",
         {sword + "\r\n" + ring + "\r\n"},
         {2},
         "[КОЛЬЦО]\n  кольцо = " + readable(ring) + "\n[ОРУЖИЕ]\n  меч = " + readable(sword) +
             "\nall:\n  кольцо = " + readable(ring) + "\n  меч = " + readable(sword) + "\n"},
        {"LastLineWithoutLineEnd",
         {sword + "\n" + ring},
         {2},
         "[КОЛЬЦО]\n  кольцо = " + readable(ring) + "\n[ОРУЖИЕ]\n  меч = " + readable(sword) +
             "\nall:\n  кольцо = " + readable(ring) + "\n  меч = " + readable(sword) + "\n"},
        // Only a carriage return before a line feed is a line end; a lone one stays in the text.
        {"CarriageReturnAtEndOfFileStays",
         {sword + "\r"},
         {1},
         "[ОРУЖИЕ]\n  меч = " + readable(sword) + "\\r\nall:\n  меч = " + readable(sword) + "\\r\n"},
        {"CarriageReturnInsideLineStays",
         {obj("меч", "ОРУЖИЕ", "a\rb") + "\n"},
         {1},
         "[ОРУЖИЕ]\n  меч = " + readable(obj("меч", "ОРУЖИЕ", "a\rb")) +
             "\nall:\n  меч = " + readable(obj("меч", "ОРУЖИЕ", "a\rb")) + "\n"},
        {"EmptyFile", {""}, {0}, "all:\n"},
        {"OnlyLineEnds", {"\n\r\n\n\r\n"}, {0}, "all:\n"},
        {"EmptyLinesBetween",
         {"\n\n" + sword + "\r\n\r\n\n"},
         {1},
         "[ОРУЖИЕ]\n  меч = " + readable(sword) + "\nall:\n  меч = " + readable(sword) + "\n"},
        {"NameWithoutType", {cp("Объект 'меч', Вес: 1\n")}, {0}, "all:\n"},
        {"TypeWithoutName", {cp("Предмет 'меч', Тип предмета: ОРУЖИЕ Вес: 1\n")}, {0}, "all:\n"},
        {"EmptyName", {obj("", "ОРУЖИЕ") + "\n"}, {0}, "all:\n"},
        {"NameWithoutClosingApostrophe", {cp("Объект 'меч, Тип предмета: ОРУЖИЕ Вес: 1\n")}, {0}, "all:\n"},
        // The name is the shortest text up to the next apostrophe.
        {"NameEndsAtFirstApostrophe",
         {cp("Объект 'меч' и 'щит', Тип предмета: ОРУЖИЕ Вес\n")},
         {1},
         "[ОРУЖИЕ]\n  меч = " + readable(cp("Объект 'меч' и 'щит', Тип предмета: ОРУЖИЕ Вес")) +
             "\nall:\n  меч = " + readable(cp("Объект 'меч' и 'щит', Тип предмета: ОРУЖИЕ Вес")) + "\n"},
        {"TwoWordTypeGivesFirstWord",
         {obj("куртка", "ЛЕГКАЯ БРОНЯ,") + "\n"},
         {1},
         "[ЛЕГКАЯ]\n  куртка = " + readable(obj("куртка", "ЛЕГКАЯ БРОНЯ,")) +
             "\nall:\n  куртка = " + readable(obj("куртка", "ЛЕГКАЯ БРОНЯ,")) + "\n"},
        {"TypeWithCommaAndSpace",
         {obj("меч", "ОРУЖИЕ,") + "\n"},
         {1},
         "[ОРУЖИЕ]\n  меч = " + readable(obj("меч", "ОРУЖИЕ,")) + "\nall:\n  меч = " + readable(obj("меч", "ОРУЖИЕ,")) +
             "\n"},
        {"TypeInSmallLetters", {obj("меч", "оружие") + "\n"}, {0}, "all:\n"},
        {"TypeWithYo", {obj("елка", "ЁЛКА") + "\n" + obj("ель", "ЗЕЛЁНАЯ") + "\n"}, {0}, "all:\n"},
        {"TypeAtEndOfLine", {cp("Объект 'меч', Тип предмета: ОРУЖИЕ\n")}, {0}, "all:\n"},
        {"DuplicateNameSameType",
         {obj("меч", "ОРУЖИЕ", "первый") + "\n" + obj("меч", "ОРУЖИЕ", "второй") + "\n"},
         {2},
         "[ОРУЖИЕ]\n  меч = " + readable(obj("меч", "ОРУЖИЕ", "первый")) +
             "\nall:\n  меч = " + readable(obj("меч", "ОРУЖИЕ", "первый")) + "\n"},
        // Each type keeps the first line of its own; every object, the first line of all.
        {"SameNameTwoTypes",
         {obj("посох", "ОРУЖИЕ", "первый") + "\n" + obj("посох", "ПОСОХ", "второй") + "\n"},
         {2},
         "[ОРУЖИЕ]\n  посох = " + readable(obj("посох", "ОРУЖИЕ", "первый")) +
             "\n[ПОСОХ]\n  посох = " + readable(obj("посох", "ПОСОХ", "второй")) +
             "\nall:\n  посох = " + readable(obj("посох", "ОРУЖИЕ", "первый")) + "\n"},
        {"SecondLoadAdds",
         {sword + "\n", ring + "\n"},
         {1, 1},
         "[КОЛЬЦО]\n  кольцо = " + readable(ring) + "\n[ОРУЖИЕ]\n  меч = " + readable(sword) +
             "\nall:\n  кольцо = " + readable(ring) + "\n  меч = " + readable(sword) + "\n"},
        {"SecondLoadKeepsFirstLines",
         {sword + "\n", obj("меч", "ОРУЖИЕ", "иной") + "\n" + ring + "\n"},
         {1, 2},
         "[КОЛЬЦО]\n  кольцо = " + readable(ring) + "\n[ОРУЖИЕ]\n  меч = " + readable(sword) +
             "\nall:\n  кольцо = " + readable(ring) + "\n  меч = " + readable(sword) + "\n"},
        // A reload of the same file after an append: the counter counts the file, nothing doubles.
        {"ReloadAfterAppend",
         {sword + "\n", sword + "\n" + ring + "\n"},
         {1, 2},
         "[КОЛЬЦО]\n  кольцо = " + readable(ring) + "\n[ОРУЖИЕ]\n  меч = " + readable(sword) +
             "\nall:\n  кольцо = " + readable(ring) + "\n  меч = " + readable(sword) + "\n"},
        {"NulBytesAreBytes",
         {std::string("\0\0", 2) + cp("Объект 'a") + std::string("\0", 1) + cp("b', Тип предмета: ОРУЖИЕ ") +
          std::string("\0", 1) + "\n"},
         {1},
         "[ОРУЖИЕ]\n  a\\0b = \\0\\0" + readable(cp("Объект 'a")) + "\\0" + readable(cp("b', Тип предмета: ОРУЖИЕ ")) +
             "\\0\nall:\n  a\\0b = \\0\\0" + readable(cp("Объект 'a")) + "\\0" +
             readable(cp("b', Тип предмета: ОРУЖИЕ ")) + "\\0\n"},
        // Capitals sort before small letters and Ё before А; the map order is the byte order.
        {"ByteOrder",
         {obj("б", "ОРУЖИЕ") + "\n" + obj("Б", "ОРУЖИЕ") + "\n" + obj("Ё", "ОРУЖИЕ") + "\n" + obj("ab", "ОРУЖИЕ") +
          "\n" + obj("a", "ОРУЖИЕ") + "\n" + obj("x", "АРТЕФАКТ") + "\n"},
         {6},
         "[АРТЕФАКТ]\n  x = " + readable(obj("x", "АРТЕФАКТ")) + "\n[ОРУЖИЕ]\n  a = " + readable(obj("a", "ОРУЖИЕ")) +
             "\n  ab = " + readable(obj("ab", "ОРУЖИЕ")) + "\n  Ё = " + readable(obj("Ё", "ОРУЖИЕ")) +
             "\n  Б = " + readable(obj("Б", "ОРУЖИЕ")) + "\n  б = " + readable(obj("б", "ОРУЖИЕ")) +
             "\nall:\n  a = " + readable(obj("a", "ОРУЖИЕ")) + "\n  ab = " + readable(obj("ab", "ОРУЖИЕ")) +
             "\n  x = " + readable(obj("x", "АРТЕФАКТ")) + "\n  Ё = " + readable(obj("Ё", "ОРУЖИЕ")) +
             "\n  Б = " + readable(obj("Б", "ОРУЖИЕ")) + "\n  б = " + readable(obj("б", "ОРУЖИЕ")) + "\n"},
    };
}

class LoaderRules : public ::testing::TestWithParam<Row> {};

TEST_P(LoaderRules, StoreAfterLoads) {
    const Row& row = GetParam();
    TempFolder dir;
    ObjectStore store;
    ASSERT_EQ(row.files.size(), row.counts.size());
    for (std::size_t i = 0; i < row.files.size(); ++i) {
        const auto result = loadFile(store, dir.write("db" + std::to_string(i) + ".txt", row.files[i]));
        EXPECT_TRUE(result.ok()) << result.reason;
        EXPECT_EQ(result.count, row.counts[i]) << "load " << i;
    }
    EXPECT_EQ(printStore(store), row.store);
}

INSTANTIATE_TEST_SUITE_P(Table, LoaderRules, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& p) { return std::string(p.param.name); });

// A line far over 4095 bytes is one object, even where its tail looks like another object
// line, and a line longer than a read block is not split at the block's end either.
TEST(LoaderLongLines, LoadedWhole) {
    TempFolder dir;
    const std::string decoy = obj("двойник", "БРОНЯ");
    for (const std::size_t length : {std::size_t{4096}, std::size_t{10'000}, 3 * DatabaseLoader::kBlockSize + 7}) {
        SCOPED_TRACE(length);
        std::string line = obj("длинный", "ОРУЖИЕ", "");
        line.append(length / 2 - line.size(), 'x');
        line += decoy;
        line.append(length - line.size(), 'y');
        ObjectStore store;
        const auto result = loadFile(store, dir.write("long.txt", line + "\r\n" + obj("меч", "ОРУЖИЕ") + "\n"));
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.count, 2);
        EXPECT_EQ(store.allObjects().find(cp("длинный")), std::optional<std::string_view>(line));
        EXPECT_FALSE(store.allObjects().contains(cp("двойник")));
        EXPECT_EQ(store.byType().count(cp("БРОНЯ")), 0u);
        EXPECT_TRUE(store.allObjects().contains(cp("меч")));
    }
}

std::string numbered(int i) {
    std::string name = "n";
    name += std::to_string(i);
    return name;
}

// Lines of every length around the ends of the read blocks, a carriage return and its line
// feed split between two blocks included: every line comes out as written.
TEST(LoaderLongLines, BlockBoundaries) {
    TempFolder dir;
    std::string file;
    std::vector<std::string> lines;
    int n = 0;
    const auto add = [&](std::size_t fill, const char* end) {
        std::string line = obj(numbered(n++), "ОРУЖИЕ", std::string(fill, 'z'));
        lines.push_back(line);
        file += line + end;
    };
    while (file.size() < DatabaseLoader::kBlockSize - 3000)
        add(file.size() % 977, "\n");
    // Make the next line's CR the last byte of the first block.
    const std::size_t base = obj(numbered(n), "ОРУЖИЕ", "").size();
    add(DatabaseLoader::kBlockSize - 1 - file.size() - base, "\r\n");
    ASSERT_EQ(file[DatabaseLoader::kBlockSize - 1], '\r');
    while (file.size() < 3 * DatabaseLoader::kBlockSize)
        add(file.size() % 1409, n % 3 ? "\n" : "\r\n");
    add(5, ""); // and a last line without a line end

    ObjectStore store;
    const auto result = loadFile(store, dir.write("blocks.txt", file));
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(result.count, n);
    ASSERT_EQ(store.allObjects().size(), lines.size());
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(store.allObjects().find(numbered(i)), std::optional<std::string_view>(lines[i])) << i;
}

TEST(LoaderEncoding, Utf8FileYieldsNone) {
    const fs::path utf8File = fs::path(HOARDEX_FIXTURES) / "loader_utf8.txt";
    ObjectStore store;
    const auto result = loadFile(store, utf8File);
    ASSERT_TRUE(result.ok()) << result.reason;
    EXPECT_EQ(result.count, 0);
    EXPECT_TRUE(store.allObjects().empty());
    EXPECT_TRUE(store.byType().empty());

    // The same text in code page 1251 is a database of three objects: it is the encoding alone.
    const std::string text = testfiles::readAll(utf8File);
    ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    TempFolder dir;
    const auto converted = loadFile(store, dir.write("cp1251.txt", cp(text.substr(3))));
    EXPECT_EQ(converted.count, 3);
    EXPECT_EQ(store.byType().size(), 3u); // ОРУЖИЕ, ЛЕГКАЯ, НАПИТОК
}

} // namespace
