// Blocks out of a client's log: which lines are the identification's and which are passed over, where
// each block starts and ends, what is taken out of its lines, its limits, the quiet spell, the three
// forms of a log, and the same blocks whether the bytes come at once or one by one.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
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
    ASSERT_EQ(whole.patternError(), "");
    whole.feed(log, kStart);
    whole.finish();
    EXPECT_EQ(lines(whole.take()), expected);

    LogReader bytes(encoding, hoardex::defaultLogPatterns());
    std::vector<LogBlock> found;
    for (const char byte : log) {
        bytes.feed(std::string_view(&byte, 1), kStart);
        for (LogBlock& block : bytes.take())
            found.push_back(std::move(block));
    }
    bytes.finish();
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
    {"EndOfFileEndsTheLast", "Объект 'меч', Тип предмета: ОРУЖИЕ\nВес: 1\n55H 10M 80V", {"Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1"}},
    {"NoBlockAtAll", "объект 'меч' лежит тут\nОбъект без кавычки\n\n", {}},
    {"ChatBetweenFields", "Объект 'меч', Тип предмета: ОРУЖИЕ\nЯрополк дружинникам: 'кто в Киев?'\nВес: 1\n"
                          "Дружинник сказал : 'Проходи.'\n+2 к силе\n\n",
     {"Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1 +2 к силе"}},
    {"FightMessageInside", "Объект 'меч', Тип предмета: ОРУЖИЕ\nВес: 1\nВы ударили орка.\nОрк ранил вас\nЦена: 5\n\n",
     {"Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1 Цена: 5"}},
    {"StopsAfterItsHeader", "Объект 'меч', Тип предмета: ОРУЖИЕ\n123H 45M 678V> опознать щит\nВес: 1\n",
     {"Объект 'меч', Тип предмета: ОРУЖИЕ"}},
    {"IdentifyHeaderEnds", "Объект 'меч', Тип предмета: ОРУЖИЕ\nВес: 1\nВы узнали некоторую информацию:\nВес: 2\n"
                           "Объект 'щит', Тип предмета: БРОНЯ\nВес: 5\n\n",
     {"Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1", "Объект 'щит', Тип предмета: БРОНЯ Вес: 5"}},
    {"ListGoesOnOnItsNextLine", "Объект 'меч', Тип предмета: ОРУЖИЕ\nФлаги предмета : нерушимо светится\n"
                                "блестит горит\nВес: 1\nорк пришел\n\n",
     {"Объект 'меч', Тип предмета: ОРУЖИЕ Флаги предмета : нерушимо светится блестит горит Вес: 1"}},
    {"WrappedLongLineGoesOn", "Объект 'меч', Тип предмета: ОРУЖИЕ\nНаверное, вы сможете надеть это на палец, на шею, на "
                              "голову, на туловище, на ноги\nили на руки.\nЦена: 5\nВы ушли.\n\n",
     {"Объект 'меч', Тип предмета: ОРУЖИЕ Наверное, вы сможете надеть это на палец, на шею, на голову, на туловище, на "
      "ноги или на руки. Цена: 5"}},
    {"LoreWordWithYaShch", "Объект 'ящик', Тип предмета: КОНТЕЙНЕР\nПримечание: стоит в ящике\nВес: 9\n\n",
     {"Объект 'ящик', Тип предмета: КОНТЕЙНЕР Примечание: стоит в ящике Вес: 9"}},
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

TEST(LogReader, APromptWithoutItsLineEndEndsTheBlockAsSoonAsItMatches) {
    LogReader reader(TextEncoding::Cp1251, hoardex::defaultLogPatterns());
    reader.feed(cp("Объект 'меч', Тип предмета: ОРУЖИЕ\nВес: 1\n123H 45M"), kStart);
    EXPECT_TRUE(reader.take().empty());
    reader.feed(cp(" 678V Вых:СЮ> "), kStart);
    const std::vector<LogBlock> blocks = reader.take();
    EXPECT_EQ(lines(blocks), std::vector<std::string>{cp("Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1")});
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_FALSE(blocks[0].quiet);
    // The command typed after it, and its line end, change nothing.
    reader.feed(cp("опознать щит\n"), kStart);
    reader.finish();
    EXPECT_TRUE(reader.take().empty());
}

TEST(LogReader, AQuietSpellShowsTheBlockAndLeavesItOpenForLinesThatComeLate) {
    LogReader reader(TextEncoding::Cp1251, hoardex::defaultLogPatterns(), 100);
    reader.feed(cp("Объект 'меч', Тип предмета: ОРУЖИЕ\nВес: 1\n"), kStart);
    reader.feed(cp("Цена"), kStart + std::chrono::milliseconds(500));
    reader.quiet(kStart + std::chrono::milliseconds(2400));
    EXPECT_TRUE(reader.take().empty());
    reader.quiet(kStart + std::chrono::milliseconds(2500));
    std::vector<LogBlock> shown = reader.take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].quiet);
    EXPECT_EQ(shown[0].line, cp("Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1"));
    reader.quiet(kStart + std::chrono::seconds(5)); // shown once until more comes
    EXPECT_TRUE(reader.take().empty());
    EXPECT_TRUE(reader.blockOpen());
    EXPECT_EQ(reader.resumePosition(), 100u);
    // A client that writes in batches: the rest comes minutes later and completes it.
    reader.feed(cp(": 5\nРента: 1\n\n"), kStart + std::chrono::minutes(2));
    const std::vector<LogBlock> whole = reader.take();
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_FALSE(whole[0].quiet);
    EXPECT_EQ(whole[0].start, shown[0].start);
    EXPECT_EQ(whole[0].line, cp("Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1 Цена: 5 Рента: 1"));
}

TEST(LogReader, LinesPassedOverAreKeptWithTheBlockAndLeftOutOfIt) {
    LogReader reader(TextEncoding::Cp1251, hoardex::defaultLogPatterns(), 0);
    const std::string log = cp("Объект 'меч', Тип предмета: ОРУЖИЕ\nЯрополк: 'привет'\nНовое поле: 5\nВес: 1\n\n");
    reader.feed(log, kStart);
    const std::vector<LogBlock> blocks = reader.take();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].passed, (std::vector<std::string>{cp("Ярополк: 'привет'"), cp("Новое поле: 5")}));
    EXPECT_EQ(blocks[0].lines, (std::vector<std::uint64_t>{0, log.find(cp("Вес"))}));
}

TEST(LogReader, BytesThatCannotBeReadFlagTheBlockAndNulNeverStays) {
    struct Case {
        const char* name;
        std::string log;
        TextEncoding encoding;
        std::size_t dropped, nul;
        std::string line;
    };
    const std::string header = cp("Объект 'меч', Тип предмета: ОРУЖИЕ");
    const Case cases[] = {
        {"Nul", header + "\n" + cp("Вес:") + std::string(1, '\0') + cp(" 1\n\n"), TextEncoding::Cp1251, 0, 1,
         header + cp(" Вес: 1")},
        {"BrokenUtf8InTheName", "\xD0\x9E\xD0\xB1\xD1\x8A\xD0\xB5\xD0\xBA\xD1\x82 '\xD0\xBC\xD0'\n\n",
         TextEncoding::Utf8, 1, 0, cp("Объект 'м'")},
        // Before the object start the bytes are no part of it (telnet's GA after a prompt).
        {"BeforeTheStartIsNotCounted", "55H 10M 80V>\xFF\xF9\xD0\x9E\xD0\xB1\xD1\x8A\xD0\xB5\xD0\xBA\xD1\x82 'x', \n\n",
         TextEncoding::Utf8, 0, 0, "\xCE\xE1\xFA\xE5\xEA\xF2 'x', "},
    };
    for (const Case& c : cases) {
        LogReader reader(c.encoding, hoardex::defaultLogPatterns());
        reader.feed(c.log, kStart);
        const std::vector<LogBlock> blocks = reader.take();
        ASSERT_EQ(blocks.size(), 1u) << c.name;
        EXPECT_EQ(blocks[0].dropped, c.dropped) << c.name;
        EXPECT_EQ(blocks[0].nul, c.nul) << c.name;
        EXPECT_EQ(blocks[0].flagged(), c.dropped + c.nul != 0) << c.name;
        EXPECT_EQ(blocks[0].line, c.line) << c.name;
    }
}

TEST(LogReader, HtmlLogsLoseTheirTagsAndKeepWhatIsNotAnEntity) {
    LogReader reader(TextEncoding::Cp1251, hoardex::defaultLogPatterns(), 0, hoardex::LogForm::Html);
    reader.feed(cp("<html><body>\n<span class=\"c\">Объект 'меч &amp; щит', Тип предмета: ОРУЖИЕ</span><br>\n"
                   "</span>\n<b>Вес:</b> 1 & 2 &#1040;&#x411; &bogus;<br>Цена: 5<br>\n"
                   "123H 45M 678V&gt; <br>\n"),
                kStart);
    EXPECT_EQ(lines(reader.take()),
              std::vector<std::string>{cp("Объект 'меч & щит', Тип предмета: ОРУЖИЕ Вес: 1 & 2 АБ &bogus; Цена: 5")});
}

TEST(LogReader, AByteOrderMarkIsNoPartOfTheFirstLine) {
    LogReader reader(TextEncoding::Utf8, hoardex::defaultLogPatterns());
    reader.feed("\xEF\xBB\xBF" + std::string("Объект 'меч', Тип предмета: ОРУЖИЕ\r\nВес: 1\r\n\r\n"), kStart);
    EXPECT_EQ(lines(reader.take()), std::vector<std::string>{cp("Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1")});
    EXPECT_EQ(hoardex::encodingOfBom(std::string("\xEF\xBB\xBF") + "abc"), TextEncoding::Utf8);
}

TEST(LogReader, TheSecondGamesIdentificationWithItsIndentedBonuses) {
    const hoardex::CaptureShape& shape = hoardex::secondCaptureShape();
    LogReader reader(TextEncoding::Cp1251, hoardex::defaultLogPatterns(shape), 0, hoardex::LogForm::Text, shape);
    reader.feed(cp("113H 96M 1499o Зауч:0 37L 7G Вых:СЮ> опознать сапоги\nВы узнали следующее:\n"
                   "Предмет \"сапоги\", тип : БРОНЯ\nМожно обуть.\nЯрополк: 'эй'\nВес: 36, Цена: 75000\n"
                   "Имеет экстрафлаги: магический,благословлен,\n!рассыпется,плавает\nДополнительные свойства :\n"
                   "   сила улучшает на 2\n   успех.колдовства ухудшает на 5\n113H 96M 1499o Зауч:0 37L 7G Вых:СЮ> "),
                kStart);
    EXPECT_EQ(lines(reader.take()),
              std::vector<std::string>{cp("Предмет \"сапоги\", тип : БРОНЯ Можно обуть. Вес: 36, Цена: 75000 Имеет "
                                          "экстрафлаги: магический,благословлен, !рассыпется,плавает Дополнительные "
                                          "свойства :    сила улучшает на 2    успех.колдовства ухудшает на 5")});
}

// Logs as each client writes them: its form, encoding, line ends, header and separator lines, where it puts
// the command; read whole and in small pieces with quiet spells between them, each ends as it should.
class ClientLogTest : public testing::TestWithParam<const char*> {};

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST_P(ClientLogTest, EveryIdentificationIsExactlyItsOwnLines) {
    const std::filesystem::path path = std::filesystem::path(HOARDEX_FIXTURES) / "logs" / GetParam();
    const std::string log = fileBytes(path);
    ASSERT_FALSE(log.empty()) << path;
    std::vector<std::string> expected;
    std::istringstream lines_(fileBytes(path.string() + ".expected"));
    for (std::string line; std::getline(lines_, line);)
        expected.push_back(hoardex::toCp1251(line, TextEncoding::Utf8).text);
    const bool second = !expected.empty() && expected[0].starts_with(hoardex::secondCaptureShape().objectStart);
    const hoardex::CaptureShape& shape = second ? hoardex::secondCaptureShape() : hoardex::firstCaptureShape();
    const TextEncoding encoding = hoardex::encodingOfBom(log).value_or(hoardex::detectEncoding(log));
    const hoardex::LogForm form = hoardex::detectLogForm(log);

    for (const std::size_t piece : {log.size(), std::size_t{7}, std::size_t{1}}) {
        LogReader reader(encoding, hoardex::defaultLogPatterns(shape), 0, form, shape);
        std::vector<std::string> found;
        LogReader::Clock::time_point now = kStart;
        for (std::size_t at = 0; at < log.size(); at += piece) {
            reader.feed(std::string_view(log).substr(at, piece), now);
            now += std::chrono::seconds(3);
            reader.quiet(now);
            for (const LogBlock& block : reader.take())
                if (!block.quiet)
                    found.push_back(block.line);
        }
        reader.finish();
        for (const LogBlock& block : reader.take())
            found.push_back(block.line);
        EXPECT_EQ(found, expected) << GetParam() << " in pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Clients, ClientLogTest,
                         testing::Values("mudlet.txt", "mudlet.html", "tintin.log", "tortilla.html", "tortilla.txt",
                                         "mushclient.txt", "jmc.log", "zmud.txt"),
                         [](const auto& row) {
                             std::string name = row.param;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

TEST(LogReader, BlocksOverTheLimitsAreCutAndFlagged) {
    std::string manyLines = cp("Объект 'длинный', Тип предмета: ОРУЖИЕ\n");
    for (std::size_t i = 1; i < LogReader::kMaxBlockLines + 20; ++i)
        manyLines += cp("Вес: x\n");
    const std::string longLine = cp("Объект 'широкий', Тип предмета: ОРУЖИЕ\n") + cp("Вес: ") +
                                 std::string(LogReader::kMaxBlockBytes, 'y') + "\n" + cp("Вес: z\n");
    const std::string after = cp("\nОбъект 'меч', Тип предмета: ОРУЖИЕ\n\n");

    LogReader reader(TextEncoding::Cp1251, hoardex::defaultLogPatterns());
    reader.feed(manyLines + after + longLine + after, kStart);
    const std::vector<LogBlock> blocks = reader.take();
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_TRUE(blocks[0].cut);
    EXPECT_EQ(std::count(blocks[0].line.begin(), blocks[0].line.end(), 'x'), LogReader::kMaxBlockLines - 1);
    EXPECT_FALSE(blocks[1].cut);
    EXPECT_TRUE(blocks[2].cut);
    EXPECT_EQ(blocks[2].line.size(), LogReader::kMaxBlockBytes);
    EXPECT_EQ(blocks[2].line.find('z'), std::string::npos);
    EXPECT_EQ(blocks[3].line, cp("Объект 'меч', Тип предмета: ОРУЖИЕ"));
}

TEST(LogReader, APatternThatDoesNotCompileIsReportedAndMatchesNothing) {
    LogReader reader(TextEncoding::Cp1251, {"(", "[12"});
    EXPECT_NE(reader.patternError().find("prompt"), std::string::npos) << reader.patternError();
    reader.feed(cp("Объект 'меч', Тип предмета: ОРУЖИЕ\n55H 10M 80V>\nВес: 1\n\n"), kStart);
    EXPECT_EQ(lines(reader.take()), std::vector<std::string>{cp("Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1")});
}

TEST(LogReader, TheSettingsPatternsReplaceTheDefaults) {
    LogReader reader(TextEncoding::Cp1251, {cp("^<\\d+ж"), "^#\\d+ "});
    reader.feed(cp("#1 Объект 'меч', Тип предмета: ОРУЖИЕ\n#2 Вес: 1\n123H 45M 678V>\n<55ж 10м>\nВес: 2\n\n"), kStart);
    EXPECT_EQ(lines(reader.take()), std::vector<std::string>{cp("Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1")});
}

} // namespace
