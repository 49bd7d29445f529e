// Matches a pattern read as a row of steps (SearchPlan::Kind::Steps) on one line, without PCRE.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "search/SearchPlan.h"
#include "search/TextFinder.h"

namespace hoardex {

class StepMatcher {
public:
    using Members = ByteSetFinder::Members;
    // `membersOf`: the bytes that an element (a pattern text matching one byte) matches on its own, as
    // the search's own pattern matches them; also asked for "\w", the word bytes of \b and \B.
    StepMatcher(const std::vector<SearchPlan::Step>& steps,
                const std::function<Members(const std::string&)>& membersOf);

    // Whether the steps before step k end at `before` and the steps after it begin at `after`: step
    // k holds there, as where its text was found.
    bool around(std::string_view line, std::size_t k, std::size_t before, std::size_t after) const {
        return backward(line, k, before) && forward(line, k + 1, after);
    }
    // Whether all the steps hold from the line's start.
    bool fromStart(std::string_view line) const { return forward(line, 0, 0); }

private:
    using Row = std::vector<const Members*>;
    struct Compiled {
        SearchPlan::Step::Kind kind;
        std::vector<Row> rows;
    };

    bool forward(std::string_view line, std::size_t k, std::size_t at) const;
    bool backward(std::string_view line, std::size_t k, std::size_t at) const;
    bool holds(std::string_view line, const Compiled& step, std::size_t at) const;
    bool isWord(std::string_view line, std::size_t at) const { return at < line.size() && (*m_word)[byte(line, at)]; }
    static unsigned char byte(std::string_view line, std::size_t at) { return static_cast<unsigned char>(line[at]); }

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
};

} // namespace hoardex
