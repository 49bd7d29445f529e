// The search over a small store: escaping, hits and their order, narrowing, and failures.
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/Cp1251Text.h"

#include "db/LoreFormatter.h"
#include "search/Search.h"

namespace {

using testtext::cp;

// One row of the escaping table. Both texts are converted to code page 1251 before the comparison,
// so the rows can be written in UTF-8.
struct EscapeCase {
    const char* label;
    const char* text;     // UTF-8
    const char* expected; // UTF-8
};

class EscapeTest : public testing::TestWithParam<EscapeCase> {};

// The first ".", "-", "^" and "+" each get a backslash, and later ones keep their meaning in the
// pattern: "a.b.c" becomes "a\.b.c". Brackets are not looked at, so "[0-9]" becomes the set of
// "0", "-" and "9". A typed backslash is not taken into account either: "\." becomes "\\.", a
// literal backslash followed by any character.
TEST_P(EscapeTest, EscapesTheFirstOfEachOnly) {
    EXPECT_EQ(hoardex::escapeSearchText(cp(GetParam().text)), cp(GetParam().expected));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, EscapeTest,
                         testing::Values(EscapeCase{"FirstFullStop", "a.b.c", "a\\.b.c"},
                                         EscapeCase{"HyphenInClass", "[0-9]", "[0\\-9]"},
                                         EscapeCase{"LeadingCircumflex", "^Объект", "\\^Объект"},
                                         EscapeCase{"CircumflexInClass", "[^а]", "[\\^а]"},
                                         EscapeCase{"PlusSign", "+2 к", "\\+2 к"},
                                         EscapeCase{"AllFourTwice", "^-+.^-+.", "\\^\\-\\+\\.^-+."},
                                         EscapeCase{"BackslashesKept", "\\.\\+", "\\\\.\\\\+"},
                                         EscapeCase{"Nothing", "Сила|Класс", "Сила|Класс"},
                                         EscapeCase{"Empty", "", ""}),
                         [](const testing::TestParamInfo<EscapeCase>& p) { return p.param.label; });
// clang-format on

// A lore line in the game's form, code page 1251.
std::string loreLine(std::string_view name, std::string_view type, std::string_view rest) {
    // The name stands in quotes at the front of the line, so a search text can also hit an object
    // by its name.
    return cp("Объект '") + cp(name) + cp("', Тип предмета: ") + cp(type) + " " + cp(rest);
}

// A small store; names cover Latin, Ё, capital and small Cyrillic letters, so that key order is
// byte order and not any alphabet's.
class SearchStore : public testing::Test {
protected:
    // The objects are added out of key order, with "Alpha" last, so results that came in the order
    // of filing would fail the tests. The wording is chosen for case: "Сила" is in three lines,
    // "сила" in that of "амулет" alone, and "к силе" matches neither. "Вес" is in all six.
    void SetUp() override {
        add("Zweihander", "ОРУЖИЕ", "Флаги предмета : нерушимо Вес: 20 +2 к силе Требует : Сила 18");
        add("Ёлочный шар", "СВЕТ", "Флаги предмета : светится Вес: 1");
        add("Щит", "БРОНЯ", "Флаги предмета : нерушимо МИФРИЛ Вес: 9 Класс : воин");
        add("амулет", "АМУЛЕТ", "Флаги предмета : магический Аффекты : сила духа Вес: 1");
        add("меч", "ОРУЖИЕ", "Флаги предмета : ничего Вес: 7 +1 к силе Требует : Сила 12 Класс : воин");
        add("Alpha", "КОЛЬЦО", "Флаги предмета : ничего Вес: 1 Требует : Сила 5");
    }

    void add(std::string_view name, std::string_view type, std::string_view rest) {
        // The reference n is used after the second emplace_back. That holds because a deque leaves
        // its elements in place when it grows at the end; a vector could move them.
        const std::string& n = m_texts.emplace_back(cp(name));
        const std::string& l = m_texts.emplace_back(loreLine(name, type, rest));
        m_all.insert(n, l);
    }

    // Builds the set of earlier hits for a search within them, taking names and lines from the
    // store itself rather than making new texts. SetUp() must have run.
    hoardex::ObjectMap mapOf(const std::vector<std::string>& names) const {
        hoardex::ObjectMap map;
        for (const std::string& name : names)
            map.insert(*find(name), *m_all.find(*find(name)));
        return map;
    }

    // The names in the test's UTF-8, mapped to the stored cp1251 text.
    const std::string* find(const std::string& utf8Name) const {
        // Names and lore lines lie in the same deque. A line starts with "Объект '", so it cannot
        // be mistaken for one of the names.
        for (const std::string& t : m_texts)
            if (t == cp(utf8Name))
                return &t;
        // A misspelt name marks the test as failed, but callers dereference the result, so they
        // still get a valid pointer, to the first text.
        ADD_FAILURE() << "no object " << utf8Name;
        return &m_texts.front();
    }

    // Keeps the order in which the map is walked, so comparing the result with a list checks the
    // order of the hits as well as their names.
    static std::vector<std::string> namesOf(const hoardex::ObjectMap& map) {
        std::vector<std::string> names;
        for (const hoardex::ObjectEntry& e : map)
            names.emplace_back(e.name);
        return names;
    }

    std::vector<std::string> cpNames(const std::vector<std::string>& utf8Names) const {
        std::vector<std::string> names;
        for (const std::string& n : utf8Names)
            names.push_back(cp(n));
        return names;
    }

    // Each hit is its formatted line followed by a blank line, the last one included; no hits give
    // an empty text. The lines come from the full store, so the expectation does not depend on
    // what the search returned.
    std::string expectedText(const std::vector<std::string>& utf8Names) const {
        std::string text;
        for (const std::string& n : utf8Names)
            text += hoardex::formatLore(std::string(*m_all.find(cp(n)))) + "\r\n\r\n";
        return text;
    }

    // Owns the names and lines that find() points into. Elements may be added at the end, but
    // removing one would leave such pointers dangling.
    std::deque<std::string> m_texts;
    hoardex::ObjectMap m_all;
};

// One search over the store of SearchStore, with the hits it must give.
struct SearchCase {
    const char* label;
    // The text is escaped before it is compiled. "^Объект" therefore finds nothing, although every
    // line begins with that word, while in "+2 к с+ил" the second plus still repeats the "с".
    const char* text; // UTF-8, as typed
    // When true, only the objects in found are searched: "Класс" within "Alpha", "Щит" and
    // "амулет" gives "Щит", although "меч" has the word too. When false, found has no influence.
    bool searchInFound;
    std::vector<std::string> found;    // m_found before the search
    std::vector<std::string> expected; // hits in the order they must come
};

// SearchStore is already a googletest fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class SearchTable : public SearchStore, public testing::WithParamInterface<SearchCase> {};

TEST_P(SearchTable, FindsTheHitsInKeyOrder) {
    const SearchCase& c = GetParam();
    const hoardex::ObjectMap found = mapOf(c.found);
    const hoardex::SearchOutcome out = hoardex::runSearch(cp(c.text), c.searchInFound, m_all, found);

    ASSERT_TRUE(out.ok()) << out.errorText;
    // Compares names and order at once; expected must be listed in key order.
    EXPECT_EQ(namesOf(out.found), cpNames(c.expected));
    EXPECT_EQ(out.hits, static_cast<int>(c.expected.size()));
    EXPECT_EQ(out.text, expectedText(c.expected));
}

// Keys sort by their bytes in code page 1251: A is 41, Z 5A, Ё A8, Щ D9, а E0 and м EC in
// hexadecimal. That puts Ё before Щ, and capital Cyrillic letters before small ones.
const std::vector<std::string> kAllInByteOrder = {"Alpha", "Zweihander", "Ёлочный шар", "Щит", "амулет", "меч"};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, SearchTable,
    testing::Values(
        SearchCase{"EmptyTextMatchesAll", "", false, {}, kAllInByteOrder},
        SearchCase{"CaseMatters", "сила", false, {}, {"амулет"}},
        SearchCase{"CapitalWord", "Сила", false, {}, {"Alpha", "Zweihander", "меч"}},
        SearchCase{"Alternation", "Сила|Класс", false, {}, {"Alpha", "Zweihander", "Щит", "меч"}},
        SearchCase{"EscapedPlus", "+2 к", false, {}, {"Zweihander"}},
        SearchCase{"SecondPlusStaysAQuantifier", "+2 к с+ил", false, {}, {"Zweihander"}},
        SearchCase{"CircumflexIsLiteral", "^Объект", false, {}, {}},
        SearchCase{"PatternSyntaxStays", "Требует : Сила 1[28]|МИФРИЛ", false, {}, {"Zweihander", "Щит", "меч"}},
        SearchCase{"OverAllIgnoresOldHits", "Сила", false, {"Щит"}, {"Alpha", "Zweihander", "меч"}},
        SearchCase{"WithinTheHits", "Класс", true, {"Alpha", "Щит", "амулет"}, {"Щит"}},
        SearchCase{"WithinNoHits", "", true, {}, {}},
        SearchCase{"WithinTheHitsNoneLeft", "МИФРИЛ", true, {"Alpha", "меч"}, {}},
        SearchCase{"NoHitsOverAll", "нет такого", false, {"Щит"}, {}}),
    [](const testing::TestParamInfo<SearchCase>& p) { return p.param.label; });
// clang-format on

TEST_F(SearchStore, TwoNarrowingsInARow) {
    // Every line gives a weight, so the first search hits the whole store and the later ones have
    // something to narrow.
    hoardex::SearchOutcome first = hoardex::runSearch(cp("Вес"), false, m_all, {});
    ASSERT_TRUE(first.ok());
    ASSERT_EQ(first.hits, 6);

    // The user checks the box: the search runs within the six hits.
    const hoardex::SearchOutcome second = hoardex::runSearch(cp("Сила"), true, m_all, first.found);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(namesOf(second.found), cpNames({"Alpha", "Zweihander", "меч"}));

    // Checked once more: within those three only.
    const hoardex::SearchOutcome third = hoardex::runSearch(cp("Класс"), true, m_all, second.found);
    ASSERT_TRUE(third.ok());
    // "Щит" has the word as well, but the second search dropped it, so finding it here would mean
    // the search had gone back to the full store.
    EXPECT_EQ(namesOf(third.found), cpNames({"меч"}));

    // Left clear, the next search runs over all objects again.
    const hoardex::SearchOutcome fourth = hoardex::runSearch(cp("Класс"), false, m_all, third.found);
    ASSERT_TRUE(fourth.ok());
    // The single hit of the third search is passed in, yet "Щит" is back: with the flag clear,
    // earlier hits do not limit the search.
    EXPECT_EQ(namesOf(fourth.found), cpNames({"Щит", "меч"}));
}

TEST_F(SearchStore, CountMatchesAgreesWithTheSearch) {
    // Patterns of different kinds: empty, alternatives, a digit class, a gap of any length and a
    // plain word. On this store they hit 6, 4, 2, 1 and 2 objects, so a count stuck at one value
    // would show.
    for (const char* text : {"", "Сила|Класс", "\\d к силе", "Флаги[\\s\\S]*МИФРИЛ", "нерушимо"}) {
        const hoardex::SearchOutcome full = hoardex::runSearch(cp(text), false, m_all, {});
        const hoardex::SearchOutcome count = hoardex::countMatches(cp(text), m_all);
        ASSERT_TRUE(count.ok()) << text;
        EXPECT_EQ(count.hits, full.hits) << text;
        // Counting gives the number of hits without the formatted text.
        EXPECT_TRUE(count.text.empty());
    }
}

struct CompileFailureCase {
    const char* label;
    const char* text;
    // Escaping adds no character to any of these texts, so the offset is also the place in the
    // text as typed. Three errors show at the end, offset 4; "*a" fails at 0, where there is
    // nothing to repeat.
    int offset; // in the escaped pattern
};

class CompileFailure : public SearchStore, public testing::WithParamInterface<CompileFailureCase> {};

// The search is given an earlier hit and told to stay within it. When the pattern does not
// compile, that hit must not come back as a result.
TEST_P(CompileFailure, ReportsPcreAndNothingElse) {
    const hoardex::ObjectMap found = mapOf({"Щит"});
    const hoardex::SearchOutcome out = hoardex::runSearch(GetParam().text, true, m_all, found);
    EXPECT_EQ(out.status, hoardex::SearchOutcome::Status::CompileFailed);
    EXPECT_FALSE(out.errorText.empty());
    EXPECT_EQ(out.errorOffset, GetParam().offset);
    EXPECT_EQ(out.hits, 0);
    EXPECT_TRUE(out.found.empty());
    EXPECT_TRUE(out.text.empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, CompileFailure,
                         testing::Values(CompileFailureCase{"UnbalancedParenthesis", "(abc", 4},
                                         CompileFailureCase{"TrailingBackslash", "abc\\", 4},
                                         CompileFailureCase{"NothingToRepeat", "*a", 0},
                                         CompileFailureCase{"OpenClass", "[abc", 4}),
                         [](const testing::TestParamInfo<CompileFailureCase>& p) { return p.param.label; });
// clang-format on

struct MatchFailureCase {
    const char* label;
    // Repeats are written {1,} because escaping would turn the first "+" into a literal plus sign.
    std::string pattern; // as typed: none of the characters that the search escapes
    std::string hitLine; // an ordinary hit
    // The 40 letters can be split among the repeats in 2^39 ways, and the final "b" makes each one
    // fail. In the long line no digit follows the "c", so the repeated group runs over some 100 KB
    // before it has to back off.
    std::string line;    // drives PCRE into one of its limits
};

class MatchFailure : public testing::TestWithParam<MatchFailureCase> {};

TEST_P(MatchFailure, ReportsTheFailingObjectNeverAPartialResult) {
    // One object before the bad one matches, so a cut-short result would have a hit to show.
    std::deque<std::string> texts;
    // The names set the order: "a early" matches first, then "b pathological" fails.
    hoardex::ObjectMap all;
    all.insert(texts.emplace_back("a early"), texts.emplace_back(GetParam().hitLine));
    all.insert(texts.emplace_back("b pathological"), texts.emplace_back(GetParam().line));
    all.insert(texts.emplace_back("c late"), texts.emplace_back("c"));

    const hoardex::SearchOutcome out = hoardex::runSearch(GetParam().pattern, false, all, {});
    EXPECT_EQ(out.status, hoardex::SearchOutcome::Status::MatchFailed);
    EXPECT_NE(out.matchCode, 0);
    // In PCRE -1 means no match, and errors lie below it. Which limit is hit may differ between
    // the rows, so no exact code is expected.
    EXPECT_LT(out.matchCode, -1) << "PCRE's code for the failure, not 'no match'";
    EXPECT_EQ(out.failedName, "b pathological");
    // "a early" did match, yet a failed search reports no hits, text or objects, so its result
    // cannot be taken for a complete one.
    EXPECT_EQ(out.hits, 0);
    EXPECT_TRUE(out.text.empty());
    EXPECT_TRUE(out.found.empty());

    // Counting has to fail on the same line, not return the hits it had until then.
    const hoardex::SearchOutcome counted = hoardex::countMatches(GetParam().pattern, all);
    EXPECT_EQ(counted.status, hoardex::SearchOutcome::Status::MatchFailed);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, MatchFailure,
                         testing::Values(MatchFailureCase{"NestedQuantifiers", "(a{1,}){1,}$", "aaa", std::string(40, 'a') + "b"},
                                         MatchFailureCase{"DeepAlternation", "(\\S|\\s)*c\\d", "c1",
                                                          std::string("c").append(100 * 1024, 'x')}),
                         [](const testing::TestParamInfo<MatchFailureCase>& p) { return p.param.label; });
// clang-format on

TEST(MatchFailureOrder, NamesTheFirstFailingObjectInKeyOrder) {
    // Filed out of key order, so that a search reading the store as it lies meets "z" first.
    const std::string bad = std::string(40, 'a') + "b";
    // Names are kept here for as long as the map is in use; the deque is declared first and so is
    // destroyed after it.
    std::deque<std::string> texts;
    hoardex::ObjectMap all;
    all.insert(texts.emplace_back("z bad"), bad);
    all.insert(texts.emplace_back("m good"), "aaa");
    all.insert(texts.emplace_back("c bad"), bad);
    all.insert(texts.emplace_back("a good"), "aaa");

    const hoardex::SearchOutcome out = hoardex::runSearch("(a{1,}){1,}$", false, all, {});
    EXPECT_EQ(out.status, hoardex::SearchOutcome::Status::MatchFailed);
    // In key order the objects are "a good", "c bad", "m good" and "z bad". Both bad lines fail,
    // and the one to report is the first by name, whichever was filed or searched first.
    EXPECT_EQ(out.failedName, "c bad");
}

} // namespace
