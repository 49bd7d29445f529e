// Blocks out of a client's log: where each starts and ends, what is taken out of its lines, its
// limits, the quiet end, and the same blocks whether the bytes come at once or one by one.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture/LogReader.h"
#include "support/Cp1251Text.h"

namespace {

using hoardex::LogBlock;
using hoardex::LogReader;
using hoardex::TextEncoding;
using testtext::cp;

// The clock's epoch serves as the moment the bytes arrive. The reader takes its times from the
// caller, so these tests step through quiet spells by arithmetic and never sleep.
const LogReader::Clock::time_point kStart{};

// Test text written in UTF-8, in the bytes of the encoding a client would write.
std::string encoded(std::string_view utf8, TextEncoding encoding) {
    if (encoding == TextEncoding::Utf8)
        return std::string(utf8);
    // cp fails the test on a letter other than the Russian ones, so the KOI8-R table below needs
    // entries for those alone.
    const std::string cp1251 = cp(utf8);
    if (encoding == TextEncoding::Cp1251)
        return cp1251;
    // KOI8-R by the decoder's own table, read backwards.
    char koi8r[256] = {};
    // Each high byte is decoded by itself and entered under the code page 1251 byte it gives: 0xCD
    // decodes to «м», 0xEC, so koi8r[0xEC] becomes 0xCD. The table mirrors the decoder and so
    // cannot vouch for its letters; kKoi8Line in db_append_choices_test.cpp does that with bytes
    // written out.
    for (int b = 0x80; b < 0x100; ++b) {
        const std::string one(1, static_cast<char>(b));
        const std::string back = hoardex::toCp1251(one, TextEncoding::Koi8r).text;
        // Box drawing and other signs without a code page 1251 form decode to an empty text and
        // get no entry.
        if (back.size() == 1)
            koi8r[static_cast<unsigned char>(back[0])] = static_cast<char>(b);
    }
    std::string out;
    for (const char c : cp1251)
        out += static_cast<unsigned char>(c) < 0x80 ? c : koi8r[static_cast<unsigned char>(c)];
    return out;
}

// Keeps the text alone; offsets and the cut flag have tests of their own below.
std::vector<std::string> lines(const std::vector<LogBlock>& blocks) {
    std::vector<std::string> out;
    for (const LogBlock& block : blocks)
        out.push_back(block.line);
    return out;
}

struct ReaderCase {
    const char* name;
    const char* log; // UTF-8, written in each encoding
    // Also written in UTF-8, but compared in code page 1251 whatever encoding the log came in. An
    // empty list means that no block may be found.
    std::vector<const char*> blocks;
};

class LogReaderTest : public testing::TestWithParam<std::tuple<ReaderCase, TextEncoding>> {};

TEST_P(LogReaderTest, FindsTheBlocksWholeAndByteByByte) {
    const auto& [c, encoding] = GetParam();
    const std::string log = encoded(c.log, encoding);
    std::vector<std::string> expected;
    for (const char* block : c.blocks)
        expected.push_back(cp(block));

    LogReader whole(encoding, hoardex::defaultLogPatterns());
    // Stops here on a pattern error, since a pattern that does not compile matches nothing and
    // would make the block comparison below misleading.
    ASSERT_EQ(whole.patternError(), "");
    whole.feed(log, kStart);
    // Exactly the quiet limit after the feed, which is enough to end a block still open. Only
    // QuietEndsTheLast depends on it; in the other cases an empty line, a prompt or the next block
    // has ended the last one.
    whole.quiet(kStart + LogReader::kQuietEnd);
    EXPECT_EQ(lines(whole.take()), expected);

    LogReader bytes(encoding, hoardex::defaultLogPatterns());
    std::vector<LogBlock> found;
    // Feeding single bytes splits UTF-8 letters, CR LF pairs and escape sequences between calls,
    // so the reader has to carry each unfinished piece over to the next feed.
    for (const char byte : log) {
        bytes.feed(std::string_view(&byte, 1), kStart);
        // Taking after every byte also shows that a block is handed out once: a repeated one would
        // make the list longer than expected.
        for (LogBlock& block : bytes.take())
            found.push_back(std::move(block));
    }
    bytes.quiet(kStart + LogReader::kQuietEnd);
    for (LogBlock& block : bytes.take())
        found.push_back(std::move(block));
    EXPECT_EQ(lines(found), expected);
}

// clang-format off
const ReaderCase kCases[] = {
    {"EmptyLineEnds", "Вы узнали:\r\nОбъект 'меч', Тип предмета: ОРУЖИЕ\r\nВес: 1\r\n\r\nВы ушли на север.\r\n",
     {"Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1"}},
    {"PromptEnds", "Объект 'меч', Тип предмета: ОРУЖИЕ\nВес: 1\n123H 45M 678V 1000X Вых:СЮ> \nболтовня\n",
     {"Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1"}},
    {"NextBlockEnds", "Объект 'меч', Тип предмета: ОРУЖИЕ\nВес: 1\nОбъект 'щит', Тип предмета: БРОНЯ\nВес: 5\n\n",
     {"Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1", "Объект 'щит', Тип предмета: БРОНЯ Вес: 5"}},
    {"WhatStandsBeforeTheNameGoes", "55H 10M 80V > Объект 'меч', Тип предмета: ОРУЖИЕ\nВес: 1\n\n",
     {"Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1"}},
    {"ColourCodes", "\x1b[1;33mОбъект 'меч'\x1b[0m, Тип предмета: \x1b[31mОРУЖИЕ\x1b[0m\n\x1b]0;title\x07Вес: 1\n"
                    "\x1b[0m\n",
     {"Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1"}},
    {"TimeStamps", "[12:00:01] Объект 'меч', Тип предмета: ОРУЖИЕ\n12:00:01 Вес: 1\n[12:00:01.250] Цена: 5\n"
                   "[12:00:02] \n",
     {"Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1 Цена: 5"}},
    {"LfCrLineEnds", "Объект 'меч', Тип предмета: ОРУЖИЕ\n\rВес: 1\n\r\n\r", {"Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1"}},
    {"QuietEndsTheLast", "Объект 'меч', Тип предмета: ОРУЖИЕ\nВес: 1\n55H 10M 80V", {"Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1"}},
    {"NoBlockAtAll", "объект 'меч' лежит тут\nОбъект без кавычки\n\n", {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, LogReaderTest,
                         testing::Combine(testing::ValuesIn(kCases),
                                          testing::Values(TextEncoding::Utf8, TextEncoding::Koi8r,
                                                          TextEncoding::Cp1251)),
                         [](const auto& row) {
                             // Gives names such as EmptyLineEnds_Utf8; GoogleTest accepts only
                             // letters, digits and underscores here, and each name must be unique.
                             return std::string(std::get<0>(row.param).name) + "_" +
                                    (std::get<1>(row.param) == TextEncoding::Utf8    ? "Utf8"
                                     : std::get<1>(row.param) == TextEncoding::Koi8r ? "Koi8r"
                                                                                     : "Cp1251");
                         });

// The reader starts at offset 1000, as if earlier bytes of the log had been read before. Offsets
// count bytes of the log: «болтовня» and its line end take 9, so the block starts at 1009.
TEST(LogReader, OffsetsLeadBackToTheOldestOpenBlock) {
    const std::string first = cp("болтовня\nОбъект 'меч', Тип предмета: ОРУЖИЕ\n");
    const std::string rest = cp("Вес: 1\n\nещё\nОбъект 'щит', Тип");
    LogReader reader(TextEncoding::Cp1251, hoardex::defaultLogPatterns(), 1000);
    reader.feed(first, kStart);
    EXPECT_TRUE(reader.blockOpen());
    EXPECT_EQ(reader.resumePosition(), 1000 + cp("болтовня\n").size());
    reader.feed(rest, kStart);
    const std::vector<LogBlock> blocks = reader.take();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].start, 1000 + cp("болтовня\n").size());
    // The end lies behind the block's last line and before the empty line that closed it: 1000 +
    // 44 + 7 = 1051.
    EXPECT_EQ(blocks[0].end, 1000 + first.size() + cp("Вес: 1\n").size());
    // The second block is cut in mid-line: reading again starts at its line.
    EXPECT_EQ(reader.resumePosition(), 1000 + first.size() + cp("Вес: 1\n\nещё\n").size());
    // All bytes fed count here, the half line too: 1000 + 44 + 29 = 1073, while resuming goes back
    // to 1056.
    EXPECT_EQ(reader.position(), 1000 + first.size() + rest.size());
}

TEST(LogReader, QuietEndsAnOpenBlockAfterTwoSecondsWithoutItsUnfinishedLine) {
    LogReader reader(TextEncoding::Cp1251, hoardex::defaultLogPatterns());
    reader.feed(cp("Объект 'меч', Тип предмета: ОРУЖИЕ\nВес: 1\n"), kStart);
    reader.feed(cp("Цена"), kStart + std::chrono::milliseconds(500));
    // The last full line is 2400 ms old but the last bytes only 1900 ms, so the block stays open:
    // even an unfinished line restarts the quiet spell. At 2500 ms the two seconds are complete.
    reader.quiet(kStart + std::chrono::milliseconds(2400));
    EXPECT_TRUE(reader.take().empty());
    reader.quiet(kStart + std::chrono::milliseconds(2500));
    EXPECT_EQ(lines(reader.take()), std::vector<std::string>{cp("Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1")});
    // The rest of that line, and what follows, belong to no block.
    reader.feed(cp(": 5\nещё\n\n"), kStart + std::chrono::seconds(3));
    reader.quiet(kStart + std::chrono::seconds(9));
    EXPECT_TRUE(reader.take().empty());
}

TEST(LogReader, BlocksOverTheLimitsAreCutAndFlagged) {
    std::string manyLines = cp("Объект 'длинный', Тип предмета: ОРУЖИЕ\n");
    // The heading counts as a line, so a block at the limit keeps kMaxBlockLines - 1 of these.
    for (std::size_t i = 1; i < LogReader::kMaxBlockLines + 20; ++i)
        manyLines += "x\n";
    const std::string longLine =
        cp("Объект 'широкий', Тип предмета: ОРУЖИЕ\n") + std::string(LogReader::kMaxBlockBytes, 'y') + "\n" + "z\n";
    // The leading line end makes the empty line that closes the cut block before it; the short
    // block then shows that reading recovers after a cut.
    const std::string after = cp("\nОбъект 'меч', Тип предмета: ОРУЖИЕ\n\n");

    LogReader reader(TextEncoding::Cp1251, hoardex::defaultLogPatterns());
    reader.feed(manyLines + after + longLine + after, kStart);
    const std::vector<LogBlock> blocks = reader.take();
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_TRUE(blocks[0].cut);
    EXPECT_EQ(std::count(blocks[0].line.begin(), blocks[0].line.end(), 'x'), LogReader::kMaxBlockLines - 1);
    EXPECT_FALSE(blocks[1].cut);
    EXPECT_TRUE(blocks[2].cut);
    // The line that goes over the limit is shortened to fit, not dropped, and nothing after it is
    // added.
    EXPECT_EQ(blocks[2].line.size(), LogReader::kMaxBlockBytes);
    EXPECT_EQ(blocks[2].line.find('z'), std::string::npos);
    EXPECT_EQ(blocks[3].line, cp("Объект 'меч', Тип предмета: ОРУЖИЕ"));
}

TEST(LogReader, APatternThatDoesNotCompileIsReportedAndMatchesNothing) {
    // The first pattern finds prompts, the second time stamps. With the prompt pattern unusable,
    // the prompt line joins the block, which the empty line then ends.
    LogReader reader(TextEncoding::Cp1251, {"(", "[12"});
    EXPECT_NE(reader.patternError().find("prompt"), std::string::npos) << reader.patternError();
    reader.feed(cp("Объект 'меч', Тип предмета: ОРУЖИЕ\n55H 10M 80V>\n\n"), kStart);
    EXPECT_EQ(lines(reader.take()), std::vector<std::string>{cp("Объект 'меч', Тип предмета: ОРУЖИЕ 55H 10M 80V>")});
}

TEST(LogReader, TheSettingsPatternsReplaceTheDefaults) {
    // Patterns are matched against code page 1251 bytes, so one with Russian letters has to be
    // converted too. The default prompt is now ordinary text, and the new one ends the block
    // before «Вес: 2».
    LogReader reader(TextEncoding::Cp1251, {cp("^<\\d+ж"), "^#\\d+ "});
    reader.feed(cp("#1 Объект 'меч', Тип предмета: ОРУЖИЕ\n#2 Вес: 1\n123H 45M 678V>\n<55ж 10м>\nВес: 2\n\n"), kStart);
    EXPECT_EQ(lines(reader.take()),
              std::vector<std::string>{cp("Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1 123H 45M 678V>")});
}

} // namespace
