// The pattern object: substitution, matching, option words, trace lines and failures.
#include "regex/pRegex.h"

#include <csignal>
#include <string>

#include <gtest/gtest.h>

namespace {

// One row of the substitution table. The subject is edited in place by the call, so the row holds
// the text both before and after it.
struct SubstCase {
    const char* name;
    std::string pattern;
    const char* replacement;
    const char* modifiers;
    std::string subject;
    std::string result;
    // What substitute() returns: the group references expanded over all matches, not the number of
    // replacements. "[$&]" over the three matches in "banana" gives 3, while replacing one "a" by
    // a plain "o" gives 0. A reference to a group that took no part still counts, so "[$1$2]" with
    // an unused first group gives 2.
    int count;
};

// clang-format off
const SubstCase kSubstCases[] = {
    {"EmptyMatchesEverywhere", "x*", "-", "g", "axb", "-a--b-", 0},
    {"EmptyMatchOnEmptySubject", "x*", "-", "g", "", "-", 0},
    {"EmptyMatchAfterLongerOne", "a*", "-", "g", "baaac", "-b--c-", 0},
    {"WholeMatchEveryTime", "a", "[$&]", "g", "banana", "b[a]n[a]n[a]", 3},
    {"FirstMatchOnly", "a", "o", "", "banana", "bonana", 0},
    {"GroupOne", "(b)", "<$1>", "g", "abcb", "a<b>c<b>", 2},
    {"AddFoldsLineEnds", "\r\n|\n\r|\n", " ", "g", "x\r\ny\n\rz\nw", "x y z w", 0},
    {"AddFoldsBlankLine", "\r\n|\n\r|\n", " ", "g", "a\r\n\r\nb", "a  b", 0},
    {"AddSplitsAtDashes", "---", "\n", "g", "a---b---c", "a\nb\nc", 0},
    {"NoMatchKeepsSubject", "q", "z", "g", "abc", "abc", 0},
    {"GroupThenText", "(a)", "$1x", "", "ab", "axb", 1},
    {"AllDigitsOfGroupNumber", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)", "$12|$10|$1", "", "abcdefghijkl", "l|j|a", 3},
    {"BackslashIsPlain", "(a)", "\\1", "", "ab", "\\1b", 0},
    {"GroupZero", "b+", "<$0>", "", "abbc", "a<bb>c", 1},
    {"DigitsAfterWholeMatchArePlain", "a", "$&1", "g", "banana", "ba1na1na1", 3},
    {"GroupBeyondPatternIsEmpty", "(a)", "[$12]", "", "ab", "[]b", 1},
    {"GroupBeyondHighestTakingPart", "(a)|(b)", "[$2]", "g", "ab", "[][b]", 2},
    {"GroupNotTakingPartIsEmpty", "(x)?(a)", "[$1$2]", "", "a", "[a]", 2},
    {"CaseSensitiveByDefault", "a", "-", "g", "AaA", "A-A", 0},
    {"CaselessLetter", "a", "-", "gi", "AaA", "---", 0},
    {"BytesAbove127", "\xC0\xE1", "$&$&", "g", "\xC0\xE1-\xE0\xC1", "\xC0\xE1\xC0\xE1-\xE0\xC1", 2},
};
// clang-format on

class Substitute : public testing::TestWithParam<std::tuple<SubstCase, bool>> {};

// Runs each row with the JIT off and on and expects the same text and count from both. The setting
// is made before the first substitute() call.
TEST_P(Substitute, GivesResultAndCount) {
    const auto& [c, jit] = GetParam();
    pRegex re(c.pattern);
    re.enableJit(jit);
    // The parameter is const and shared, and substitute() writes its result into the string it is
    // given, so the call needs its own copy.
    std::string subject = c.subject;
    EXPECT_EQ(re.substitute(subject, c.replacement, c.modifiers), c.count);
    EXPECT_EQ(subject, c.result);
    // A count of 0 is ambiguous: it can mean no match, a replacement without references, or an
    // error. Asking failed() rules out the error.
    EXPECT_FALSE(re.failed());
}

INSTANTIATE_TEST_SUITE_P(Cases, Substitute, testing::Combine(testing::ValuesIn(kSubstCases), testing::Bool()),
                         [](const auto& param) {
                             // Test names must be unique within the suite, and each row appears
                             // twice, so the JIT run gets a suffix.
                             return std::string(std::get<0>(param.param).name) +
                                    (std::get<1>(param.param) ? "_Jit" : "");
                         });

// The return value is the number of the highest group that took part, plus one for the whole
// match. On "a" the optional (b) is unused, which gives 2; on "ab" it is used, which gives 3. No
// match gives 0.
TEST(Match, ReturnsMatchCount) {
    pRegex re("(a)(b)?");
    EXPECT_EQ(re.match("a", ""), 2);
    EXPECT_EQ(re.match("c", ""), 0);
    EXPECT_EQ(re.match("ab", ""), 3);
    EXPECT_FALSE(re.failed());

    pRegex caseSensitive("a");
    // The order matters: empty modifiers keep the previous option word, so after a call with "i"
    // this one would match without case.
    EXPECT_EQ(caseSensitive.match("A", ""), 0);
    EXPECT_EQ(caseSensitive.match("A", "i"), 1);
}

TEST(Match, GlobalStillStartsAtTheBeginning) {
    pRegex re("a");
    // If "g" carried a position from one call to the next, the second call would start behind the
    // "a" and return 0.
    EXPECT_EQ(re.match("ab", "g"), 1);
    EXPECT_EQ(re.match("ab", "g"), 1);
}

// Empty modifiers keep the word; a different word compiles again, with its trace line.
TEST(Options, EmptyModifiersKeepTheWord) {
    pRegex re("a");
    std::string subject = "banana";
    re.substitute(subject, "o", "g");
    EXPECT_EQ(subject, "bonono");

    subject = "banana";
    testing::internal::CaptureStdout();
    re.substitute(subject, "o", "");
    EXPECT_EQ(subject, "bonono");
    // The subject is "bonono" by now and has no "a" left, so nothing is replaced. The call is here
    // to change the word from "g" to "gd", which forces a compile with tracing on.
    re.substitute(subject, "u", "gd");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "PREGEX compiling 'a'...\n");
    EXPECT_EQ(subject, "bonono");

    subject = "banana";
    testing::internal::CaptureStdout();
    re.substitute(subject, "o", "");
    EXPECT_EQ(subject, "bonono") << "\"gd\" is kept too";
    subject = "banana";
    // The word changes from "gd" to "d", so this call compiles again. It accounts for the single
    // trace line expected below; the call before it, with "gd" still in force, must add none.
    re.substitute(subject, "u", "d");
    EXPECT_EQ(subject, "bunana") << "\"d\" drops \"g\"";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "PREGEX compiling 'a'...\n");
}

class Trace : public testing::TestWithParam<bool> {};

TEST_P(Trace, LinesUnderDebug) {
    pRegex re("(a)(n)");
    re.enableJit(GetParam());
    std::string subject = "banana";
    testing::internal::CaptureStdout();
    // "an" matches twice in "banana", and each match expands two references, hence 4. Swapping
    // each pair gives b + na + na + a, and the trace names the groups in the order of the
    // replacement text, not of the pattern.
    EXPECT_EQ(re.substitute(subject, "$2$1", "gdo"), 4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "PREGEX compiling '(a)(n)'...\n"
                                                      "PREGEX studying '(a)(n)'...\n"
                                                      "PREGEX appending substr #2...\n"
                                                      "PREGEX appending substr #1...\n"
                                                      "PREGEX appending substr #2...\n"
                                                      "PREGEX appending substr #1...\n");
    EXPECT_EQ(subject, "bnanaa");

    // Once studied, studied again at every compile, even without "o".
    testing::internal::CaptureStdout();
    // "d" differs from "gdo", so the pattern is compiled again. The result 3 is the whole match
    // plus two groups, and as match() builds no replacement there are no append lines.
    EXPECT_EQ(re.match("an", "d"), 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "PREGEX compiling '(a)(n)'...\n"
                                                      "PREGEX studying '(a)(n)'...\n");

    // A study that finds nothing leaves nothing to renew.
    pRegex empty("x*");
    empty.enableJit(GetParam());
    testing::internal::CaptureStdout();
    empty.match("", "do");
    empty.match("", "d");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "PREGEX compiling 'x*'...\n"
                                                      "PREGEX studying 'x*'...\n"
                                                      "PREGEX compiling 'x*'...\n");
}

INSTANTIATE_TEST_SUITE_P(JitOrNot, Trace, testing::Bool());

// A death test's expected text as an anchored POSIX extended expression.
std::string exactly(const std::string& text) {
    // A death test accepts its expression anywhere in the child's output, so without the anchors
    // extra text before or after the message would go unnoticed.
    std::string re = "^";
    for (char ch : text) {
        // Characters with a meaning in the expression get a backslash, so "${1}" is looked for as
        // "\$\{1\}".
        if (std::string("\\^$.|?*+()[]{}").find(ch) != std::string::npos)
            re += '\\';
        re += ch;
    }
    return re + "$";
}

using PatternDeathTest = testing::Test;

// Googletest runs suites whose name ends in DeathTest before the others, so the suffix has to
// stay.
TEST_F(PatternDeathTest, CallingCodeErrorsAbortWithTheirLine) {
#ifdef _WIN32
    const auto aborts = testing::ExitedWithCode(3); // what abort() leaves on Windows
#else
    // Googletest offers KilledBySignal on POSIX systems only, so the expected end of the process
    // is chosen per platform.
    const auto aborts = testing::KilledBySignal(SIGABRT);
#endif
    // Each statement below runs in a child process, so nothing it does to this string reaches the
    // next check.
    std::string subject = "abc";
    EXPECT_EXIT(pRegex("a").match("a", "e"), aborts, exactly("pRegex /e : excercise for the reader.\n"));
    // Modifiers are case-sensitive: "g" and "i" are accepted elsewhere, their capitals are not.
    EXPECT_EXIT(pRegex("a").match("a", "G"), aborts, exactly("illegal pattern modifier: 'G'\n"));
    EXPECT_EXIT(pRegex("a").match("a", "I"), aborts, exactly("illegal pattern modifier: 'I'\n"));
    EXPECT_EXIT(pRegex("a").substitute(subject, "x", "gx!"), aborts, exactly("illegal pattern modifier: '!'\n"));
    // In each of these a "$" is followed by neither a digit nor "&". The message quotes the whole
    // replacement text, not just the bad part.
    for (const char* bad : {"$", "$$", "${1}", "a$b"})
        EXPECT_EXIT(pRegex("(a)").substitute(subject, bad, "g"), aborts,
                    exactly(std::string("badly formed replacement pattern: ") + bad + "\n"))
            << bad;
}

TEST(Failure, MalformedPatternIsReportedAndFindsNothing) {
    pRegex re("(ab");
    testing::internal::CaptureStderr();
    // The closing parenthesis is missed at the end of the text, so the offset equals the pattern's
    // length, 3.
    EXPECT_FALSE(re.prepare(""));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "compilation of pRegex((ab) failed at: 3 because missing )\n");
    ASSERT_TRUE(re.failed());
    EXPECT_EQ(re.failure().kind, pRegexFailure::Compile);
    EXPECT_EQ(re.failure().text, "missing )");
    EXPECT_EQ(re.failure().offset, 3);

    // The subject equals the pattern's text, so a search that fell back to plain text would find
    // it.
    std::string subject = "(ab";
    // The capture keeps repeated error messages out of the test log; their text is not checked
    // here.
    testing::internal::CaptureStderr();
    EXPECT_EQ(re.match(subject, ""), 0);
    EXPECT_EQ(re.substitute(subject, "x", "g"), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(subject, "(ab");
    EXPECT_EQ(re.failure().kind, pRegexFailure::Compile);
}

class MatchFailure : public testing::TestWithParam<bool> {};

TEST_P(MatchFailure, MatchLimitLeavesSubjectAndIsReported) {
    // Anchored at the end rather than ending in a letter, so no required-byte scan rules it out early.
    pRegex re("(a+)+$");
    re.enableJit(GetParam());
    // A run of 40 letters can be split among the repeats in 2^39 ways, and the "b" makes "$" fail
    // for each of them, so the match limit is reached long before the search could finish.
    std::string subject = std::string(40, 'a') + "b";
    const std::string before = subject;

    testing::internal::CaptureStderr();
    EXPECT_EQ(re.substitute(subject, "x", "g"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "pcre_exec error = -8\n");
    EXPECT_EQ(subject, before);
    ASSERT_TRUE(re.failed());
    EXPECT_EQ(re.failure().kind, pRegexFailure::Match);
    EXPECT_EQ(re.failure().code, PCRE_ERROR_MATCHLIMIT);
    EXPECT_EQ(re.failure().text, "PCRE_ERROR_MATCHLIMIT");

    testing::internal::CaptureStderr();
    EXPECT_EQ(re.match(subject, ""), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(re.failure().code, PCRE_ERROR_MATCHLIMIT);

    // The same object now gets a subject that matches, giving the whole match plus one group. The
    // earlier error must be gone.
    EXPECT_EQ(re.match("aaa", ""), 2);
    EXPECT_FALSE(re.failed()) << "each call starts clean";
}

// The match itself succeeds, but pcre_exec returns 0 when its vector cannot hold all groups.
// match() returns 0 for this as for no match, so failure() is what tells them apart.
TEST_P(MatchFailure, TooManyGroupsForTheVector) {
    std::string pattern;
    for (int i = 0; i < 100; ++i)
        pattern += "(a)";
    pRegex re(pattern);
    re.enableJit(GetParam());
    testing::internal::CaptureStderr();
    EXPECT_EQ(re.match(std::string(100, 'a'), ""), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "pcre_exec error = 0\n");
    EXPECT_EQ(re.failure().kind, pRegexFailure::Match);
    EXPECT_EQ(re.failure().code, 0);
}

INSTANTIATE_TEST_SUITE_P(JitOrNot, MatchFailure, testing::Bool());

// The match spans the whole subject, so both references copy about 10000 bytes; a small fixed
// buffer for a group would cut them short.
TEST(GroupReference, LongGroupIsAppendedWhole) {
    const std::string group(10000, 'q');
    std::string subject = "<" + group + ">";
    pRegex re("<(q+)>");
    EXPECT_EQ(re.substitute(subject, "[$1|$&]", ""), 2);
    EXPECT_EQ(subject, "[" + group + "|<" + group + ">]");
}

} // namespace
