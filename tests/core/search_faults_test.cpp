// Search patterns whose cost grows with the line: PCRE counts its match limit afresh at every
// start position, in the interpreter and in the JIT alike, so a pattern that stays just under the
// limit at each position costs the line's length times the limit. The search must still end.
#include <gtest/gtest.h>

#include <pcre.h>

#include <deque>
#include <string>

#include "db/ObjectStore.h"
#include "search/Search.h"
#include "support/Watchdog.h"

namespace {

// 4^11 ways for the group to match nothing, at every position of the line: some 4 million steps
// each, under PCRE's own limit of 10 million, and about 15 ms per position even under the JIT. The
// limit per position shrinks with the line, so the first position already fails and the search ends.
// Both patterns reach PCRE: the second's literal "z" is in every line, so no prefilter settles it.
TEST(FaultsSearch, PatternUnderTheLimitAtEachPositionFailsAndEnds) {
    std::deque<std::string> texts;
    hoardex::ObjectMap all;
    for (int i = 0; i < 20; ++i)
        all.insert(texts.emplace_back("n" + std::to_string(i)), texts.emplace_back(std::string(4000, 'z')));
    for (const char* pattern : {"(|||){11}$", "(|||){11}z$"}) {
        SCOPED_TRACE(pattern);
        // A hang is the fault here.
        const Watchdog watchdog(60);
        const hoardex::SearchOutcome out = hoardex::runSearch(pattern, false, all, {});
        EXPECT_EQ(out.status, hoardex::SearchOutcome::Status::MatchFailed);
        EXPECT_EQ(out.matchCode, PCRE_ERROR_MATCHLIMIT);
        EXPECT_EQ(out.failedName, "n0");
        EXPECT_TRUE(out.found.empty() && out.text.empty() && out.hits == 0);
    }
}

} // namespace
