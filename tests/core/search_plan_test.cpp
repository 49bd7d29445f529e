// The faster ways of matching a search pattern: which patterns take them, and that every search
// text gives exactly the hits of a fresh pRegex per line.
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "regex/PcreTables.h"
#include "regex/pRegex.h"
#include "search/Search.h"
#include "search/SearchPlan.h"

namespace {

using hoardex::SearchPlan;
using Kind = SearchPlan::Kind;

// One row of the table: a pattern and the plan that planSearch must make of it. The rows often
// come in pairs that differ by a single character, so a change to the planner shows exactly which
// reading has moved.
struct PlanCase {
    // The lambda at the end of the table makes this the test's name, so GoogleTest needs it to be
    // unique among the rows and made of letters, digits and underscores alone.
    const char* label;
    // A C string, so a pattern given here ends at its first NUL. The pattern with a NUL inside has
    // a test of its own, which passes the length.
    const char* pattern;
    // Small differences decide the kind. "a[\s\S]*?b" is a Sequence, because any line with a and
    // then b is a hit. "a[\s\S]*+b" must stay a Regex, because the possessive gap takes the rest
    // of the line and gives nothing back for b. "a.*b" stays one too: "a\nb" has both letters in
    // order, yet the dot does not cross the line end.
    Kind kind;
    // Compared as whole vectors, so order and number count. One empty text, as for the empty
    // pattern, is not the same as no text at all. In a Regex row these are texts that a hit has to
    // contain: "abc?d" gives ab and d, since c may be absent. "ab|xaby|c" gives only c and ab,
    // because a line with xaby already has ab in it.
    std::vector<std::string> literals;
};

// The table registers this suite as Table/PlanTest. The plain TEST(PlanTest, ...) cases further
// down form a separate suite on testing::Test, which is why they can share the name.
class PlanTest : public testing::TestWithParam<PlanCase> {};

TEST_P(PlanTest, ReadsThePattern) {
    const SearchPlan plan = hoardex::planSearch(GetParam().pattern);
    EXPECT_EQ(plan.kind, GetParam().kind);
    EXPECT_EQ(plan.literals, GetParam().literals);
}

// Cyrillic as code page 1251 bytes: нерушимо, МИФРИЛ, Сила, Класс, меч, к силе, Флаги.
#define NERUSHIMO "\xED\xE5\xF0\xF3\xF8\xE8\xEC\xEE"
// As macros these join the literals beside them at compile time, so SILA "|" KLASS is one string.
// Each also closes its own literal, which ends the last hex escape. Without such a split a
// following letter from A to F would be read as part of the escape, which is why the lines below
// write "\xE0" "AC" in two pieces.
#define MIFRIL "\xCC\xC8\xD4\xD0\xC8\xCB"
// The first byte, D1, is a capital. One of the lines below holds the same word with F1, which is
// 0x20 higher, so "T: (" SILA "|" KLASS ") " hits that line only in the search without case.
#define SILA "\xD1\xE8\xEB\xE0"
#define KLASS "\xCA\xEB\xE0\xF1\xF1"
#define MECH "\xEC\xE5\xF7"
#define K_SILE "\xEA \xF1\xE8\xEB\xE5"
#define FLAGI "\xD4\xEB\xE0\xE3\xE8"

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, PlanTest,
    testing::Values(PlanCase{"Word", NERUSHIMO, Kind::Literal, {NERUSHIMO}},
                    PlanCase{"Empty", "", Kind::Literal, {""}},
                    PlanCase{"EscapedPunctuation", "a\\.b\\+c\\\\", Kind::Literal, {"a.b+c\\"}},
                    PlanCase{"Alternation", SILA "|" KLASS, Kind::AnyOf, {SILA, KLASS}},
                    PlanCase{"EmptyBranchMatchesAll", "a||b", Kind::Literal, {""}},
                    PlanCase{"BranchInsideAnother", "ab|xaby|c", Kind::AnyOf, {"c", "ab"}},
                    PlanCase{"DigitClass", "\\d " K_SILE, Kind::Bytes, {" " K_SILE}},
                    PlanCase{"AnythingBetween", MECH "[\\s\\S]*" K_SILE, Kind::Sequence, {MECH, K_SILE}},
                    PlanCase{"AnythingBetweenCapitals", FLAGI "[\\s\\S]*" MIFRIL, Kind::Sequence, {FLAGI, MIFRIL}},
                    PlanCase{"LazyGaps", "a[\\d\\D]*?b[\\W\\w]*c", Kind::Sequence, {"a", "b", "c"}},
                    PlanCase{"PossessiveGapIsNoGap", "a[\\s\\S]*+b", Kind::Regex, {"a", "b"}},
                    PlanCase{"GapOfOneOrMoreIsAStep", "a[\\s\\S]+b", Kind::Steps, {"a", "b"}},
                    PlanCase{"DotStopsAtLineEnds", "a.*b", Kind::Steps, {"a", "b"}},
                    PlanCase{"AnchoredGapIsAStep", "^a[\\s\\S]*b", Kind::Steps, {"a", "b"}},
                    PlanCase{"OptionalLetterIsAGap", "abc?d", Kind::Steps, {"ab", "d"}},
                    PlanCase{"BraceQuantifier", "xa{2}b", Kind::Bytes, {"xaab"}},
                    PlanCase{"BraceNotAQuantifier", "a{,2}b", Kind::Sequence, {"a{,2}b"}},
                    PlanCase{"LazyAndPossessive", "ab+?c*+d", Kind::Regex, {"a", "d"}},
                    PlanCase{"ClassWithBracket", "x[]a]y", Kind::Bytes, {"x"}},
                    PlanCase{"BytesAroundLongestLiteral", "a\\d{2}bc.", Kind::Bytes, {"bc"}},
                    PlanCase{"RangeQuantifierIsAGap", "xa{2,3}b", Kind::Steps, {"x", "b"}},
                    PlanCase{"Groups", "(?:ab)+c(d|e)f(?=g)h", Kind::Regex, {"ab", "c", "f", "h"}},
                    PlanCase{"GroupMayBeAbsent", "x(?:ab)?c(d)*e(f){0,2}g(h){2}", Kind::Regex, {"x", "c", "e", "g", "h"}},
                    PlanCase{"BranchesShareAText", "x(" SILA "|" SILA "y|Q" SILA ")+", Kind::Regex, {"x", SILA}},
                    PlanCase{"BranchesShareAPart", "(abcd|xbcy\\d)+", Kind::Regex, {"bc"}},
                    PlanCase{"BranchesShareNothing", "x(ab|\\d)+y", Kind::Regex, {"x", "y"}},
                    PlanCase{"TopLevelBranchesShare", "a\\dbc|bcd", Kind::Regex, {"bc"}},
                    PlanCase{"AfterBackReference", "R: (\\d\\d*)\\(in\\) \\1\\(", Kind::Steps, {"R: ", "(in) ", "("}},
                    PlanCase{"AcrossTheLine", "(\\d)\\d* " K_SILE "[\\s\\S]*\\1 x", Kind::Steps, {" " K_SILE, " x"}},
                    PlanCase{"OctalOrReference", "a\\12b", Kind::Regex, {"a", "b"}},
                    PlanCase{"NestedOptionStaysInside", "((?i)a)b", Kind::Regex, {"b"}},
                    PlanCase{"ConditionalInside", "x((?(1)a|b))", Kind::Regex, {"x"}},
                    PlanCase{"AtLineEnd", "\\d$", Kind::LineEnd, {}},
                    PlanCase{"LiteralAtLineEnd", "ab\\.$", Kind::LineEnd, {}},
                    PlanCase{"RowAtLineEnd", "(a|b)+x\\d{2}$", Kind::Regex, {"x"}},
                    PlanCase{"TopLevelAlternation", "a\\d|b", Kind::Regex, {}},
                    PlanCase{"OptionSetting", "(?i)abc", Kind::Regex, {}},
                    PlanCase{"ExtendedInGroup", "(a(?x)#)\n)bc", Kind::Regex, {}},
                    PlanCase{"Quoting", "\\Qa.b\\E", Kind::Regex, {}},
                    PlanCase{"ControlEscape", "a\\cbc", Kind::Regex, {}},
                    PlanCase{"BackReference", "(a)\\1", Kind::Steps, {"a"}},
                    PlanCase{"TwoGroupsRepeated", "(a) (b)\\1\\2", Kind::Regex, {"a", " ", "b"}},
                    PlanCase{"ReferenceBeforeGroup", "\\1(a)", Kind::Regex, {"a"}},
                    PlanCase{"NamedReference", "(?<n>a)\\k<n>", Kind::Regex, {}},
                    PlanCase{"PosixClass", "[[:digit:]]x", Kind::Regex, {}},
                    PlanCase{"Verb", "(*UTF8)abc", Kind::Regex, {}},
                    PlanCase{"TrailingBackslash", "ab\\", Kind::Regex, {}},
                    PlanCase{"TextThenBranches", "T: (" SILA "|" KLASS ") ", Kind::Steps, {"T: ", " "}},
                    PlanCase{"FromTheStart", "\\A" FLAGI " '\\w", Kind::Steps, {FLAGI " '"}},
                    PlanCase{"FromTheStartAlone", "^\\d", Kind::Steps, {}},
                    PlanCase{"WordEdges", "\\bAC\\B", Kind::Steps, {"AC"}},
                    PlanCase{"LookaheadOfBranches", "M : (?!" MECH "|ab)\\S", Kind::Steps, {"M : "}},
                    PlanCase{"LookbehindText", "(?<=" SILA " )\\d\\d", Kind::Steps, {SILA " "}},
                    PlanCase{"LookaheadText", "\\d(?=ab)", Kind::Steps, {"ab"}},
                    PlanCase{"NegativeLookbehindOfARow", "(?<!\\d )" K_SILE, Kind::Steps, {K_SILE}},
                    PlanCase{"LookbehindOfBranchesOnly", "(?<=a|b)\\d", Kind::Regex, {}},
                    PlanCase{"NestedGroupIsNoStep", "x((a|b)c)", Kind::Regex, {"x", "c"}},
                    PlanCase{"RepeatInLookahead", "a(?=b+)c", Kind::Regex, {"a", "c"}},
                    PlanCase{"StartAssertionIsNoStep", "\\Ga(b|c)", Kind::Regex, {"a"}},
                    PlanCase{"OneClass", "[0\\-9]", Kind::OneByte, {}},
                    PlanCase{"OneClassEscape", "\\d", Kind::OneByte, {}},
                    PlanCase{"OneClassRepeated", "\\d+", Kind::Regex, {}}),
    [](const testing::TestParamInfo<PlanCase>& p) { return p.param.label; });
// clang-format on

TEST(PlanTest, BytesBeforeTheLiteralWhenFixed) {
    const struct {
        const char* pattern;
        Kind kind;
        int prefixWidth;
    } cases[] = {
        {"ab\\d", Kind::Bytes, 0},
        {"\\dab\\d", Kind::Bytes, 1},
        {"[xy]\\d.ab\\d", Kind::Bytes, 3},
        {"a\\d", Kind::Bytes, 0},
        {"a\\d{2}bc.", Kind::Bytes, 3},
        // A repeated group keeps these with PCRE, where the width before the literal is asked for.
        {"\\b(?<=x)^ab(?:\\d)+", Kind::Regex, 0},
        {"(?:\\d)+ab\\d", Kind::Regex, -1},
        {"(?:x)+ab\\d", Kind::Regex, -1},
        {"(?:x)?ab\\d", Kind::Regex, -1},
        {"\\Gab\\d", Kind::Regex, -1},
        {"ab\\d\\G", Kind::Regex, -1},
        {"\\d\\dab(?:b)+", Kind::Regex, 2},
        {"(?<=ab)(?:\\d)+", Kind::Regex, -2},
        {"(?<=a)(?:\\d)+", Kind::Regex, -1},
        {"(?<=a|b)\\d", Kind::Regex, -1},
        {"(?<=ab)(?:c)+", Kind::Regex, -2},
    };
    for (const auto& c : cases) {
        const SearchPlan plan = hoardex::planSearch(c.pattern);
        EXPECT_EQ(plan.kind, c.kind) << c.pattern;
        EXPECT_EQ(plan.prefixWidth, c.prefixWidth) << c.pattern;
    }
}

TEST(PlanTest, StepsOfAPattern) {
    using Step = SearchPlan::Step;
    using S = Step::Kind;
    const struct {
        const char* pattern;
        std::vector<Step> steps;
    } cases[] = {
        {"T: (ab|\\d|) ",
         {{S::Text, {{"T", ":", " "}}, "T: "}, {S::OneOf, {{"a", "b"}, {"\\d"}, {}}}, {S::Text, {{" "}}, " "}}},
        {"(?:a\\.)[xy]{2}(?<!\\d |q)$",
         {{S::Text, {{"a", "\\."}}, "a."},
          {S::Byte, {{"[xy]"}}},
          {S::Byte, {{"[xy]"}}},
          {S::NotBehind, {{"\\d", " "}, {"q"}}},
          {S::End}}},
        {"'[^']*?(?:ab|c)\\d{1,3}x?",
         {{S::Text, {{"'"}}, "'"},
          {S::Gap, {{"[^']"}}, {}, {}, 0, Step::kNoMost},
          {S::OneOf, {{"a", "b"}, {"c"}}, {}, {"ab", "c"}},
          {S::Gap, {{"\\d"}}, {}, {}, 1, 3},
          {S::Gap, {{"x"}}, {}, {}, 0, 1}}},
        {"\\A\\b(?=ab)\\B\\z\\Z^",
         {{S::Start},
          {S::WordEdge},
          {S::Ahead, {{"a", "b"}}, "ab"},
          {S::NotWordEdge},
          {S::EndOnly},
          {S::End},
          {S::Start}}},
        {" (\\S\\S*) \\1 ",
         {{S::Text, {{" "}}, " "},
          {S::GroupStart},
          {S::Byte, {{"\\S"}}},
          {S::Gap, {{"\\S"}}, {}, {}, 0, Step::kNoMost},
          {S::GroupEnd},
          {S::Text, {{" "}}, " "},
          {S::BackRef},
          {S::Text, {{" "}}, " "}}},
    };
    for (const auto& c : cases) {
        const SearchPlan plan = hoardex::planSearch(c.pattern);
        EXPECT_EQ(plan.kind, Kind::Steps) << c.pattern;
        EXPECT_TRUE(plan.steps == c.steps) << c.pattern;
    }
}

// A search whose back reference's group comes before the text it starts from has PCRE match.
TEST(PlanTest, BackReferenceLeftToPcreKeepsItsLiterals) {
    const SearchPlan plan = hoardex::planForPcre("R: (\\d\\d*)\\(in\\) \\1\\(");
    EXPECT_EQ(plan.kind, Kind::Regex);
    EXPECT_EQ(plan.literals, (std::vector<std::string>{"R: ", "(in) ", "("}));
}

TEST(PlanTest, PatternWithNulIsLeftToPcre) {
    // The length 3 is given because a view made from the bare literal would end at the NUL and
    // plan the pattern "a" instead.
    const SearchPlan plan = hoardex::planSearch(std::string_view("a\0b", 3));
    EXPECT_EQ(plan.kind, Kind::Regex);
    EXPECT_TRUE(plan.literals.empty());
}

// Lines that tell the readings of the patterns below apart.
// clang-format off
const std::vector<std::string> kLines = {
    "", "ab", "abc", "aab", "aabb", "abd", "abcd", "abccd", "a.b", "axb", "a.b+c\\", "a\\.b", "a+b", "a-b", "^ab",
    "x^ab", "[x]", "]b", "a]b", "a}b", "a{b", "x{", "a{,2}b", "xaab", "xab", "a|b", "ABC", "xAbCx", "a\x02" "c",
    "abbbd", "aaa", "x]y", "xay", "ba", "bab", "acb", "cba", "+ab", "+a b", "cefh", "cdfgh", "cdfh", "1 " K_SILE,
    "x " K_SILE, MECH " " K_SILE, K_SILE " " MECH, FLAGI " : " NERUSHIMO " " MIFRIL, MIFRIL " " FLAGI, SILA " 5",
    KLASS " :", "0-9", "5", "a\nb", "tab\there", "ab ab ab ab ab ab1", "xab1", "1ab", "12ab", "yab9", "ab5ab", "AB1",
    "aB ab Ab AB ab aB 7", "ab5\n", "x1\n", "'ab' x", "'xAbx'", "'x' ab '", " ab ab ", " ab aB ", "'ab x ab'", "'Ab x aB'", "ab11", "a1212", "abb", "ab33 ab", "xaab", "xaaaab", "b7 xb7", "ab ba", "ab  12", "cd x ba b", "ab12ab", "aXXa", "ab.", "ab.\n", "ax12", "bx99", "abcd", "xbcy1xbcy2", "7x " K_SILE " y 7 x",
    "7x " K_SILE " y 8 x", "12 " K_SILE " 1 x", "R: 12(in) 12(", "R: 12(in) 13(", "R: 1(in) 1", "\na", "a\x0a",
    "T: " SILA " ", "T: " KLASS "x", "T: \xF1\xE8\xEB\xE0 ", "T: ab", "T: ", SILA " ", FLAGI " 'x", "x" FLAGI " 'y",
    "AC", "ACb", "xAC", " AC ", "\xE0" "AC", "AC\xE0", "M : " MECH "x", "M : ab", "M : Q", "M : ", "M :  ", "M : Qx",
    SILA " 12", SILA " 1", "x" SILA " 123", "5 " K_SILE, K_SILE, "za", "bz", "ab\n", "xcy", "xaby", "abab\n",
    "x ab\tab ", " ab ab\t", " ab  ab ", " ab abc ", " abc ab ", " ab ab", " ab ab\n", " \xA8\xEB \xB8\xEB ",
    " " MECH " \xCC\xC5\xD7 ", "x  y  z", "x y  z", "xyz", "x y z", "xab12 ab12", "xab1 ab12", "xab ab", " ab ab ab",
    "a xy xy", "b xy xz", " a! a! ", " abcdefghijklmnopq! abcdefghijklmnopq! ", "xabab", "xabcabc", "xabcdabcd", "'ab' ab", "'' x", "'a' A", "a\x08" "0",
};
// clang-format on

// clang-format off
const std::vector<std::string> kSearchTexts = {
    "", "ab", "a.b", "a.b.c", "+", "a+b", "a-b", "[0-9]", "[^a]", "^ab", "x^ab", "abc?d", "xa{2}b", "a{,2}b",
    "ab+?c*+d", "x[]a]y", "(?:ab)c(d|e)f(?=g)h", "a\\d|b", "(?i)abc", "\\Qa.b\\E", "a\\cbc", "(a)\\1", "[[:digit:]]",
    "(*UTF8)ab", "ab|xaby|c", "a||b", "a]b", "a}b", "a{b", "x{", "\\.\\+", "a\\|b", "\\bab\\b", "ab$", "a\\Kb",
    "(?<=a)b", "a(?!b)", "a\\nb", "\\t", "\\d " K_SILE, MECH "[\\s\\S]*" K_SILE, FLAGI "[\\s\\S]*" MIFRIL,
    SILA "|" KLASS, NERUSHIMO, "(?|(a)|(b))c", "a[\\s\\S]*?b", "b[\\s\\S]*a", "a[\\d\\D]*b[\\w\\W]*c",
    "+a[\\s\\S]*+b", "[\\s\\S]*ab", "a[\\s\\S]+b", "a.*b", "(?>a+)b", "a(?#x)b", "(a(?x)#)\n)bc", "x\\]", "\\x41BC",
    "ab\\d", "\\dab", "[xy]ab\\d", "(?<=x)ab", "\\Aab", "\\Gab", "ab\\b", "\\bab", "a(?=b)b\\d", "\\d\\dab",
    "ab \\d", "a\\d{2}", "x.a.b", "(?<=ab)\\d", "(?<=ab)[\\s\\S]*1", "(?<=a)b\\d", "(?<=xa)b", "(?<=b a)b", "(?<=ab)", "\\d{2}ab\\s", "\\d", "\\w", "[ab]", "[^ab]", "\\S", "\\s", "[\\x00-\\x20]",
    "\\d$", "ab.$", "\\.$", ".$", "[ab]{2}$", "b$", "A$", "\\n$", "(a|b)x\\d{2}$", "x\\d$", "(?<=x)\\d$", "\\bab$",
    "R: (\\d\\d*)\\(in\\) \\1\\(", "(\\d)\\d* " K_SILE "[\\s\\S]*\\1 x", "(abcd|xbcy\\d)+", "a\\dbc|bcd", "(?:ab)?c",
    "x(ab|\\d)y", "((?i)a)b", "(a|ab)(c|bcd)(d*)", "a\\12b", "(b)\\1a", "(a)|b\\1", "(?:a(?=b)|x)b", "a{0}b", "(ab){0}c",
    "T: (" SILA "|" KLASS ") ", "T: (" SILA "|" KLASS ")", "\\A" FLAGI " '\\w", "^ab", "^\\d", "\\bAC\\b", "\\bAC\\B",
    "AC\\b", "M : (?!" MECH "|ab)\\S", "M : (?=ab|Q)", "(?<=" SILA " )\\d\\d", "(?<!\\d )" K_SILE, "(?<=a|xa)b",
    "(?<!a)b", "a(?=b)\\w{2}", "ab\\Z", "ab\\z", "(ab|a)\\z", "b(?<=ab)c", "(?=ab)a", "(?!)a", "(?=)ab", "(a|)b",
    "^(ab|x)", "[ab](c|d)\\d", "x(ab|c)y", "z(a|b)", "(a|b)z", "a(b|)\\b", "(?:ab|a)(?:ba|b)\\n", "\\d(?=ab)", "a\nb", "\nb", "a|\nb",
    // Gaps: bounded and not, of classes and of any byte, next to texts, groups of texts and other steps.
    "a[\\s\\S]{0,3}b", "a[\\s\\S]{2,}b", "a\\d*b", "x\\d{1,2}[\\s\\S]*?ab", "(?:ab|xa)[\\s\\S]*b", "(?:ab|a)[^b]*b\\b",
    "'[^']*(?:ab|A)[^']*'", "ab[^x]*(?:cd|ba)[^b]*b", "[ab]+x", "a[\\s\\S]*", "[^a]*b", "\\bab\\s*\\d", "ab?\\d",
    "(ab|b)[\\s\\S]*(a|xa)", "(?<=ab)[^ ]+ ab", "(?<=a)b*\\d", "x.{0,2}b", "(?:ab|x)\\d+$", "^[^ ]*ab", "a\\s+?b",
    "T: (" SILA "|" KLASS ")[\\s\\S]{0,5}", "[\\s\\S]{3}ab", "a[\\s\\S]{0,2}a[\\s\\S]{0,2}a", "(?:ab|ba)[ab]{0,2}(?:ab|ba)",
    // Back references: matched again by the steps after a text before the group, else by PCRE.
    " (\\S\\S*) \\1 ", "'(\\S\\S*) [^']*\\1'", "a(b|\\d\\d)\\1", "x(a*)\\1b", "ab(.)\\1 ab", "'(\\w)[^']*\\1'",
    "x( *)y\\1z", "^(\\S+) \\1", "x(ab\\d*) \\1", " (\\S+) \\1 \\1", "(a|b) (\\S+) \\2", "(a)\\10", "x(\\S{1,3})\\1",
    " (\\S\\S*) \\1$", "'([^']*)' \\1",
};
// clang-format on

// Each search over stores of the same lines: each line a string of its own, and all of them one
// after another in one buffer, as a loaded file holds them, right after each other or with a line
// end between them. There a text may be looked for across the lines, and must not be found where
// it runs from one line into the next.
TEST(PlanEquivalence, HitsAreThoseOfAFreshPatternPerLine) {
    std::deque<std::string> names;
    // Counting from 100 gives every name three digits, so the order of the names as text is the
    // order of kLines. Bare numbers would put 10 before 2. This holds for up to 900 lines.
    for (std::size_t i = 0; i < kLines.size(); ++i)
        names.emplace_back("line " + std::to_string(100 + i));
    hoardex::ObjectMap apart;
    for (std::size_t i = 0; i < kLines.size(); ++i)
        apart.insert(names[i], kLines[i]);
    // A deque does not move its elements when it grows at the end. The string for one line end,
    // and the views cut from it, therefore stay valid while the strings for the next ones are
    // added.
    std::deque<std::string> buffers;
    std::deque<hoardex::ObjectMap> adjoining;
    // Without a line end, the lines "ab" and "abc" stand as "ababc", where "b[\s\S]*a" fits across
    // the border though neither line has a b before an a. With "\n", the neighbours "ba" and "bab"
    // form "a\nb", which is itself one of the search texts.
    for (const std::string_view lineEnd : {"", "\n", "\r\n"}) {
        std::string& joined = buffers.emplace_back();
        // Positions are kept here instead of views, because appending to joined may move its
        // bytes. The views are cut in the second loop, once the string has its final size.
        std::vector<std::size_t> starts;
        for (const std::string& line : kLines) {
            // Taken before the line is appended, so it is the line's first byte. For the lines "",
            // "ab" and "abc" the starts are 0, 0 and 2 with no line end, 0, 1 and 4 with "\n", and
            // 0, 2 and 6 with "\r\n".
            starts.push_back(joined.size());
            joined += line;
            joined += lineEnd;
        }
        hoardex::ObjectMap& store = adjoining.emplace_back();
        for (std::size_t i = 0; i < kLines.size(); ++i)
            store.insert(names[i], std::string_view(joined).substr(starts[i], kLines[i].size()));
    }
    // Pointers to the stores, the one with separate strings first. Its address is what later tells
    // the trace message which layout was searched.
    std::vector<const hoardex::ObjectMap*> stores{&apart};
    for (const hoardex::ObjectMap& store : adjoining)
        stores.push_back(&store);

    for (const hoardex::ObjectMap* store : stores)
        for (const bool caseless : {false, true})
            for (const std::string& text : kSearchTexts) {
                SCOPED_TRACE(store == &apart ? "lines apart" : "lines adjoining");
                SCOPED_TRACE(caseless ? "without case" : "with case");
                // No worker pool is passed here; the equality of outcomes across thread counts is
                // a matter for the tests of the search as long work.
                const hoardex::SearchOptions options{caseless, nullptr};
                // The reference: a fresh pattern object per line, without the JIT, stopping at a failure.
                const std::string pattern = hoardex::escapeSearchText(text);
                std::vector<std::string> expected;
                // Stays None when every line could be matched. Otherwise it decides below which
                // status the search has to report.
                pRegexFailure::Kind failure = pRegexFailure::None;
                std::string failedName;
                for (const hoardex::ObjectEntry& e : *store) {
                    // Made anew for each line, so nothing kept from an earlier match can influence
                    // the next one. A pattern that does not compile therefore fails at the very
                    // first entry.
                    pRegex fresh(pattern);
                    // PCRE's built-in tables know upper and lower case for ASCII letters only.
                    // Without these tables the reference would miss the Cyrillic hits of a search
                    // without case.
                    if (caseless)
                        fresh.setTables(hoardex::cp1251Tables());
                    if (fresh.match(e.line, caseless ? "i" : "") > 0)
                        expected.emplace_back(e.name);
                    // The loop ends at the first failing entry, so failedName is the first one in
                    // the store's own order. The hits gathered up to then are not compared, since
                    // a failed search is judged by its status alone, or by status and name.
                    if (fresh.failed()) {
                        failure = fresh.failure().kind;
                        failedName = e.name;
                        break;
                    }
                }

                const hoardex::SearchOutcome out = hoardex::runSearch(text, false, *store, {}, nullptr, options);
                if (failure == pRegexFailure::Compile) {
                    EXPECT_EQ(out.status, hoardex::SearchOutcome::Status::CompileFailed) << text;
                } else if (failure == pRegexFailure::Match) {
                    EXPECT_EQ(out.status, hoardex::SearchOutcome::Status::MatchFailed) << text;
                    // The name has to be that of the first failing line in the reference, so a
                    // faster way of matching may neither skip that line nor report a later one.
                    EXPECT_EQ(out.failedName, failedName) << text;
                } else {
                    // An ASSERT leaves the whole test, so the remaining search texts and stores
                    // are not tried after it, whereas the EXPECTs around it let the loops go on.
                    ASSERT_TRUE(out.ok()) << text << ": " << out.errorText;
                    std::vector<std::string> actual;
                    for (const hoardex::ObjectEntry& e : out.found)
                        actual.emplace_back(e.name);
                    // Compares the names as sequences, so the hits must also come in the order in
                    // which the store is walked.
                    EXPECT_EQ(actual, expected) << "search text: " << text;
                }
                // Counting has its own entry point and must agree with the full search. This
                // stands after the branches, so it is checked for searches that failed as well.
                const hoardex::SearchOutcome counted = hoardex::countMatches(text, *store, nullptr, options);
                EXPECT_EQ(counted.status, out.status) << text;
                EXPECT_EQ(counted.hits, out.hits) << text;
            }
}

} // namespace
