// The marks of a search's matches, found on the object line and moved into its display text across
// the breaks that the formatter puts in front of keywords.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Cp1251Text.h"

#include "db/LoreFormatter.h"
#include "search/MatchMarks.h"

namespace {

using testtext::cp;

struct MarkCase {
    const char* label;
    const char* line;     // UTF-8
    const char* search;   // UTF-8, as typed
    const char* expected; // UTF-8: the display text with each mark in [ ]
};

// The display text with '[' and ']' around each range, so a row reads like what the user sees.
std::string bracketed(const std::string& display, const std::vector<hoardex::TextRange>& ranges) {
    std::string out;
    std::size_t at = 0;
    for (const hoardex::TextRange& r : ranges) {
        EXPECT_LE(at, r.from);
        EXPECT_LT(r.from, r.to);
        EXPECT_LE(r.to, display.size());
        out.append(display, at, r.from - at);
        out += '[';
        out.append(display, r.from, r.to - r.from);
        out += ']';
        at = r.to;
    }
    out.append(display, at, std::string::npos);
    return out;
}

class DisplayMarksTest : public testing::TestWithParam<MarkCase> {};

TEST_P(DisplayMarksTest, MarksStandOnTheMatchedDisplayText) {
    const MarkCase& c = GetParam();
    const std::string line = cp(c.line);
    hoardex::MatchMarker marker(cp(c.search));
    EXPECT_EQ(bracketed(hoardex::formatLore(line), marker.displayMarks(line)), cp(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DisplayMarksTest,
    testing::Values(MarkCase{"InsideOneDisplayLine", "Кольцо. Флаги: A Вес: 3, +2 к силе", "3,",
                             "Кольцо. \r\nФлаги: A \r\nВес: [3,] \r\n+2 к силе"},
                    MarkCase{"AtAKeywordTheBreakStaysBeforeTheMark", "Кольцо. Флаги: A Вес: 3", "Вес",
                             "Кольцо. \r\nФлаги: A \r\n[Вес]: 3"},
                    MarkCase{"BeforeAKeywordTheBreakStaysAfterTheMark", "Кольцо. Флаги: A Вес: 3", "A ",
                             "Кольцо. \r\nФлаги: [A ]\r\nВес: 3"},
                    MarkCase{"AcrossAKeywordBreak", "Кольцо. Флаги: A Вес: 3", "A Вес",
                             "Кольцо. \r\nФлаги: [A \r\nВес]: 3"},
                    MarkCase{"AcrossTwoBreaksWithTheEscapedPlus", "Флаги: A Вес: 3, +2 к силе", "A Вес: 3, +2",
                             "\r\nФлаги: [A \r\nВес: 3, \r\n+2] к силе"},
                    MarkCase{"ALineThatBeginsWithAKeyword", "Флаги: X", "Флаги", "\r\n[Флаги]: X"},
                    MarkCase{"EveryMatchLeftToRight", "Вес: 3, +2 к силе", "\\d", "\r\nВес: [3], \r\n+[2] к силе"},
                    MarkCase{"EmptyMatchesMarkNothing", "Вес: xx y", "x*", "\r\nВес: [xx] y"},
                    MarkCase{"ALoneCarriageReturnIsTheLinesOwn", "Вес: 1\rКто: 2", "1\rК", "\r\nВес: [1\r\r\nК]то: 2"},
                    MarkCase{"CaseCountsAsInTheSearch", "Вес: 1 Сила", "сила", "\r\nВес: 1 \r\nСила"},
                    MarkCase{"TheNoticeIsNeverMarked", "abc", "b", "Объект не соответствует формату лоров."},
                    MarkCase{"AMalformedPatternMarksNothing", "Вес: (1", "(1", "\r\nВес: (1"}),
    [](const testing::TestParamInfo<MarkCase>& row) { return std::string(row.param.label); });

// A display text that is not the line with breaks in it is refused, not mapped by guesswork.
TEST(InsertedBreaksTest, OnlyTheLineWithBreaksInItMaps) {
    EXPECT_EQ(hoardex::insertedBreaks("ab", "\r\na\r\nb"), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(hoardex::insertedBreaks("ab", "ab"), std::vector<std::size_t>{});
    EXPECT_EQ(hoardex::insertedBreaks("ab", "abc"), std::nullopt);
    EXPECT_EQ(hoardex::insertedBreaks("abc", "ab"), std::nullopt);
    EXPECT_EQ(hoardex::insertedBreaks("ab", "a\rb"), std::nullopt);
}

// The time a line's marks may take keeps a backtracking pattern from holding the window and costs an ordinary one
// nothing: every match of a long line is still marked.
TEST(MatchMarkerTime, EveryMatchOfAnOrdinaryPatternIsMarked) {
    const std::string line = std::string(4000, 'x') + "Weight: 3, " + std::string(4000, 'y') + "Weight: 4";
    hoardex::MatchMarker marker("[\\s\\S]*?Weight: \\d");
    EXPECT_EQ(marker.lineMatches(line), (std::vector<hoardex::TextRange>{{0, 4009}, {4009, 8020}}));
    const std::string letters = std::string(2000, 'a');
    EXPECT_EQ(hoardex::MatchMarker("a").lineMatches(letters).size(), 2000u);
}

} // namespace
