// Matches a pattern read as a row of steps (SearchPlan::Kind::Steps) on one line, without PCRE.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "search/SearchPlan.h"
#include "search/TextFinder.h"

namespace hoardex {

class StepMatcher {
public:
    using Members = ByteSetFinder::Members;
    // What the matcher knows of the search beyond the steps.
    struct Context {
        // The bytes that an element (a pattern text matching one byte) matches on its own, as the
        // search's own pattern matches them; also asked for "\w", the word bytes of \b and \B.
        std::function<Members(const std::string&)> membersOf;
        // For the finders of the texts next to a gap: byte counts and some text of the store, and
        // the small-letter table without case (null with case).
        ByteCounts counts{};
        std::string_view sample{};
        const unsigned char* lowerCase = nullptr;
    };
    StepMatcher(const std::vector<SearchPlan::Step>& steps, const Context& context);

    // Whether the steps before step k end at `before` and the steps after it begin at `after`: step
    // k holds there, as where its text was found.
    bool around(std::string_view line, std::size_t k, std::size_t before, std::size_t after) const {
        return backward(line, k, before) && forward(line, k + 1, after, {});
    }
    // Whether one of the rows of step k, a OneOf, stands at `at` with the other steps around it.
    bool oneOfAt(std::string_view line, std::size_t k, std::size_t at) const {
        for (const Row& row : m_steps[k].rows)
            if (rowAt(line, row, at) && backward(line, k, at) && forward(line, k + 1, at + row.size(), {}))
                return true;
        return false;
    }
    // Whether all the steps hold from the line's start.
    bool fromStart(std::string_view line) const { return forward(line, 0, 0, {}); }

private:
    using Row = std::vector<const Members*>;
    // Where the repeated group began and ended in the line, once the matching has passed it.
    struct Marks {
        std::size_t start = 0;
        std::size_t end = 0;
    };
    struct Compiled {
        // A Text step or a OneOf of texts next to a gap: where its texts are, found in one pass.
        std::optional<TextSetFinder> setFinder{};
        std::size_t least = 0;
        std::size_t most = 0;
        std::size_t longest = 0; // the longest of those texts
        std::vector<Row> rows{};
        std::optional<TextFinder> finder{};
        SearchPlan::Step::Kind kind = SearchPlan::Step::Kind::Text;
        bool anyByte = false; // a gap of any byte at all
        // A gap the next step cannot begin inside: no byte the step begins with is one of the
        // gap's, so the gap takes all the bytes of its set that it meets or the match fails.
        bool wholeRun = false;
    };

    bool forward(std::string_view line, std::size_t k, std::size_t at, const Marks& marks) const;
    bool backward(std::string_view line, std::size_t k, std::size_t at) const;
    bool gapForward(std::string_view line, std::size_t k, std::size_t at, const Marks& marks) const;
    bool sameAsGroup(std::string_view line, std::size_t at, const Marks& marks) const;
    bool gapBackward(std::string_view line, std::size_t k, std::size_t at) const;
    bool holds(std::string_view line, const Compiled& step, std::size_t at) const;
    bool isWord(std::string_view line, std::size_t at) const { return at < line.size() && (*m_word)[byte(line, at)]; }
    static unsigned char byte(std::string_view line, std::size_t at) { return static_cast<unsigned char>(line[at]); }
    // Where in `window` the first text of step `k` begins, or npos.
    std::size_t findTexts(const Compiled& step, std::string_view window) const;

    static bool rowAt(std::string_view line, const Row& row, std::size_t at) {
        if (at > line.size() || row.size() > line.size() - at)
            return false;
        for (std::size_t k = 0; k < row.size(); ++k)
            if (!(*row[k])[byte(line, at + k)])
                return false;
        return true;
    }

    std::deque<Members> m_sets; // one per distinct element; the rows point into it
    std::vector<Compiled> m_steps;
    const Members* m_word = nullptr;
    const unsigned char* m_lowerCase = nullptr;
    // A group that is one run of bytes of a set («(\S\S*)», «(\d+)») and takes all of the run it
    // meets: it is measured in one pass, from its GroupStart to its GroupEnd, m_groupEnd.
    const Members* m_runSet = nullptr;
    std::size_t m_runLeast = 0;
    std::size_t m_groupEnd = 0;
    // The bytes outside that set as at most four ranges (low, high - low), for a run's end found
    // sixteen bytes at a time; m_outsideRanges 0: byte by byte.
    unsigned char m_outsideLow[4] = {};
    unsigned char m_outsideSpan[4] = {};
    std::size_t m_outsideRanges = 0;
    std::size_t runEnd(std::string_view line, std::size_t at) const;
};

} // namespace hoardex
