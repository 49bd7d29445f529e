// Study data and the JIT are for speed: each result is the one PCRE's interpreter gives without study data,
// including the patterns on which PCRE's own optimisations disagree with it; and a long match can be stopped.
#include "regex/pRegex.h"

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/WorkControl.h"
#include "search/Search.h"

namespace {

struct ExactCase {
    const char* name;
    std::string pattern;
    std::string subject;
    int interpreter; // what pcre_exec without study data or JIT returns
};

// clang-format off
const ExactCase kExactCases[] = {
    // The study's minimum length (3) ignores the ACCEPT, so a short subject would be ruled out.
    {"AcceptInsideOptionalGroup", "(?:(*ACCEPT))?abc", "ab", 1},
    // The study takes the length of \1 from the first branch of the branch reset (3 bytes).
    {"BackReferenceIntoBranchReset", "(?|(aaa)|(b))\\1", "bb", 2},
    // The JIT counts the group of a possessive repeat as set (2).
    {"PossessiveGroupRepeat", "(x)*+y", "x$0y", 1},
    // The JIT takes CR LF as two extended grapheme clusters.
    {"ExtendedGraphemeOverCrLf", "\\X{2}", "\r\n", -1},
};
// clang-format on

class Exact : public testing::TestWithParam<std::tuple<ExactCase, const char*, bool>> {};

TEST_P(Exact, MatchAndSubstituteGiveTheInterpretersResult) {
    const auto& [c, modifiers, jit] = GetParam();
    pRegex re(c.pattern);
    re.enableJit(jit);
    EXPECT_EQ(re.match(c.subject, modifiers), c.interpreter > 0 ? c.interpreter : 0);
    EXPECT_FALSE(re.failed());
    std::string subject = c.subject;
    re.substitute(subject, "<$&>", modifiers);
    EXPECT_EQ(subject != c.subject, c.interpreter > 0);
}

INSTANTIATE_TEST_SUITE_P(Classes, Exact,
                         testing::Combine(testing::ValuesIn(kExactCases), testing::Values("", "o"), testing::Bool()),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).name) +
                                    (std::get<1>(param.param)[0] ? "_Studied" : "") +
                                    (std::get<2>(param.param) ? "_Jit" : "");
                         });

TEST(Exact, EngineIsChosenFromThePatternText) {
    using E = pRegex::Engine;
    const std::pair<const char*, E> cases[] = {
        {"(*COMMIT)ABC", E::InterpreterOnly},
        {"a(*SKIP)b", E::InterpreterOnly},
        {"(?|(a)|(b))\\1", E::InterpreterOnly},
        {"\\X", E::NoJit},
        {"(x)*+y", E::NoJit},
        {"(?:ab)++", E::NoJit},
        {"(a){2,3}+", E::NoJit},
        {"(a) ?+", E::NoJit},
        {"(a)*", E::Any},
        {"a*+", E::Any},
        {"(a)+b+", E::Any},
    };
    for (const auto& [pattern, engine] : cases)
        EXPECT_EQ(pRegex::engineFor(pattern), engine) << pattern;
}

// «(?:Сила(*ACCEPT))?[\s\S]{5000}»: no line is 5000 bytes long, so the hits are the lines with «Сила».
TEST(Exact, SearchFindsWhatTheInterpreterFindsInTheExample) {
    std::ifstream in(HOARDEX_EXAMPLES "/items.txt", std::ios::binary);
    ASSERT_TRUE(in);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    hoardex::ObjectMap all;
    std::vector<std::string> names;
    names.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        all.insert(names.emplace_back(std::to_string(1000 + i)), lines[i]);
    const hoardex::SearchOutcome out = hoardex::countMatches("(?:\xD1\xE8\xEB\xE0(*ACCEPT))?[\\s\\S]{5000}", all);
    ASSERT_TRUE(out.ok()) << out.errorText;
    EXPECT_EQ(out.hits, 4);
}

// The search asks PCRE only near a literal, with the pattern held to that start; held, PCRE no longer looks
// for the «я» every match needs first, and runs into a small match limit where the line's own call does not.
TEST(Exact, SearchHeldToAStartFailsOnlyWhereTheInterpreterDoes) {
    pRegex::setLimits({.match = 1, .recursion = 3});
    hoardex::ObjectMap all;
    const std::string name = "abc";
    const std::string line = "abc def 123";
    all.insert(name, line);
    hoardex::SearchOptions caseless;
    caseless.caseless = true;
    const hoardex::SearchOutcome out = hoardex::countMatches("b(?|\xFF\xFF\xFF)", all, nullptr, caseless);
    pRegex::setLimits({});
    EXPECT_TRUE(out.ok()) << out.errorText;
    EXPECT_EQ(out.hits, 0);
}

// A match that runs for seconds (about 4e8 steps of the interpreter) before it matches at the end.
const char* const kSlowPattern = "(a|aa)*$";
const std::string kSlowSubject = std::string(40, 'a') + "b";

class Cancel : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { pRegex::setLimits({.match = 4'000'000'000ul}); }
    void TearDown() override { pRegex::setLimits({}); }
};

TEST_P(Cancel, StopEndsOneLongMatch) {
    std::stop_source source;
    const hoardex::WorkControl control{source.get_token(), {}};
    pRegex re(kSlowPattern);
    re.enableJit(GetParam());
    re.setWorkControl(&control);
    std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        source.request_stop();
    });
    std::string subject = kSlowSubject;
    EXPECT_EQ(re.substitute(subject, "x", "g"), 0);
    EXPECT_EQ(re.failure().kind, pRegexFailure::Cancelled);
    EXPECT_EQ(re.failure().code, PCRE_ERROR_CALLOUT);
    EXPECT_EQ(subject, kSlowSubject);
    EXPECT_EQ(re.match("ab", ""), 0) << "a stopped control stops every later call";
    EXPECT_EQ(re.failure().kind, pRegexFailure::Cancelled);
}

TEST_P(Cancel, PolledMatchesGiveTheSameResults) {
    pRegex::setLimits({.cancelSlice = 1}); // every match that takes a step is done again, polled
    std::stop_source source;
    const hoardex::WorkControl control{source.get_token(), {}};
    const std::pair<const char*, std::string> cases[] = {
        {"(a|b)*c", "ababc"}, {"(?:(*ACCEPT))?abc", "ab"}, {"(?C1)x(y)", "xy"}, {"(a+)+$", std::string(30, 'a') + "b"}};
    for (const auto& [pattern, subject] : cases) {
        pRegex plain(pattern);
        pRegex polled(pattern);
        plain.enableJit(GetParam());
        polled.enableJit(GetParam());
        polled.setWorkControl(&control);
        testing::internal::CaptureStderr();
        EXPECT_EQ(polled.match(subject, ""), plain.match(subject, "")) << pattern;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(polled.failure().code, plain.failure().code) << pattern;
    }
}

INSTANTIATE_TEST_SUITE_P(JitOrNot, Cancel, testing::Bool());

} // namespace
