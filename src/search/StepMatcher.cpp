/*
 * Checks a line against a row of steps by walking outward from a known place: backward() takes the
 * steps before it from right to left, forward() those after it from left to right. Both carry a
 * byte offset that only Text, Byte and OneOf move; other kinds are tested in place by holds(). The
 * constructor first turns each element into a byte set, so matching is table lookups.
 */
#include "search/StepMatcher.h"

#include <map>

namespace hoardex {

using Kind = SearchPlan::Step::Kind;

StepMatcher::StepMatcher(const std::vector<SearchPlan::Step>& steps,
                         const std::function<Members(const std::string&)>& membersOf) {
    std::map<std::string, const Members*> known;
    const auto setOf = [&](const std::string& element) {
        auto [at, added] = known.try_emplace(element, nullptr);
        // A repeated element reuses its first set. The pointers stay good as more sets are added
        // because a deque's emplace_back does not move existing elements.
        if (added)
            at->second = &m_sets.emplace_back(membersOf(element));
        return at->second;
    };
    m_word = setOf("\\w");
    m_steps.reserve(steps.size());
    for (const SearchPlan::Step& step : steps) {
        Compiled& compiled = m_steps.emplace_back(Compiled{step.kind, {}});
        for (const std::vector<std::string>& row : step.rows) {
            Row& sets = compiled.rows.emplace_back();
            for (const std::string& element : row)
                sets.push_back(setOf(element));
        }
    }
}

bool StepMatcher::forward(std::string_view line, std::size_t k, std::size_t at) const {
    for (; k < m_steps.size(); ++k) {
        const Compiled& step = m_steps[k];
        switch (step.kind) {
        case Kind::Text:
        case Kind::Byte:
            if (!rowAt(line, step.rows[0], at))
                return false;
            at += step.rows[0].size();
            break;
        case Kind::OneOf:
            // The first row that fits may still fail later, so the rest of the steps is tried for
            // each. With rows a and ab, then c, on "abc": a leads to offset 1, where c fails; ab
            // leads to 2 and matches.
            for (const Row& row : step.rows)
                if (rowAt(line, row, at) && forward(line, k + 1, at + row.size()))
                    return true;
            return false;
        default:
            if (!holds(line, step, at))
                return false;
        }
    }
    return true;
}

bool StepMatcher::backward(std::string_view line, std::size_t k, std::size_t at) const {
    while (k > 0) {
        const Compiled& step = m_steps[--k];
        switch (step.kind) {
        case Kind::Text:
        case Kind::Byte: {
            const std::size_t length = step.rows[0].size();
            // The length test comes first, since at - length is unsigned and would wrap.
            if (at < length || !rowAt(line, step.rows[0], at - length))
                return false;
            at -= length;
            break;
        }
        case Kind::OneOf:
            // k is already lowered, so the recursion goes on with the steps before this one.
            for (const Row& row : step.rows)
                if (at >= row.size() && rowAt(line, row, at - row.size()) && backward(line, k, at - row.size()))
                    return true;
            return false;
        default:
            if (!holds(line, step, at))
                return false;
        }
    }
    return true;
}

bool StepMatcher::holds(std::string_view line, const Compiled& step, std::size_t at) const {
    const auto ahead = [&] {
        for (const Row& row : step.rows)
            if (rowAt(line, row, at))
                return true;
        return false;
    };
    const auto behind = [&] {
        for (const Row& row : step.rows)
            if (at >= row.size() && rowAt(line, row, at - row.size()))
                return true;
        return false;
    };
    switch (step.kind) {
    case Kind::Ahead:
        return ahead();
    case Kind::NotAhead:
        return !ahead();
    case Kind::Behind:
        return behind();
    case Kind::NotBehind:
        return !behind();
    case Kind::WordEdge:
    case Kind::NotWordEdge: {
        // Outside the line counts as no word: in "AC" offsets 0 and 2 are edges, 1 is not.
        const bool edge = (at > 0 && isWord(line, at - 1)) != isWord(line, at);
        return edge == (step.kind == Kind::WordEdge);
    }
    case Kind::Start:
        return at == 0;
    case Kind::End:
        // For "ab\n" this holds at 2 and at 3.
        return at == line.size() || (at + 1 == line.size() && line[at] == '\n');
    case Kind::EndOnly:
        return at == line.size();
    default:
        return false;
    }
}

} // namespace hoardex
