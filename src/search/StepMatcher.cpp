#include "search/StepMatcher.h"

#include <algorithm>
#include <bit>
#include <map>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define HOARDEX_STEPS_SSE2 1
#endif

namespace hoardex {

using Kind = SearchPlan::Step::Kind;

StepMatcher::StepMatcher(const std::vector<SearchPlan::Step>& steps, const Context& context) {
    std::map<std::string, const Members*> known;
    const auto setOf = [&](const std::string& element) {
        auto [at, added] = known.try_emplace(element, nullptr);
        if (added)
            at->second = &m_sets.emplace_back(context.membersOf(element));
        return at->second;
    };
    m_word = setOf("\\w");
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t groupStart = kNone; // the repeated group's first step
    m_steps.reserve(steps.size());
    for (const SearchPlan::Step& step : steps) {
        Compiled& compiled = m_steps.emplace_back();
        compiled.kind = step.kind;
        for (const std::vector<std::string>& row : step.rows) {
            Row& sets = compiled.rows.emplace_back();
            for (const std::string& element : row)
                sets.push_back(setOf(element));
        }
        compiled.least = step.least;
        compiled.most = step.most;
        if (step.kind == Kind::Gap)
            compiled.anyByte = std::all_of(compiled.rows[0][0]->begin(), compiled.rows[0][0]->end(),
                                           [](bool member) { return member; });
        if (step.kind == Kind::GroupStart)
            groupStart = m_steps.size() - 1;
    }
    m_lowerCase = context.lowerCase;
    for (std::size_t k = 0; k < m_steps.size(); ++k) {
        if (m_steps[k].kind != Kind::Gap)
            continue;
        std::size_t next = k + 1;
        while (next < m_steps.size() &&
               (m_steps[next].kind == Kind::GroupStart || m_steps[next].kind == Kind::GroupEnd))
            ++next;
        if (next == m_steps.size() || (m_steps[next].kind != Kind::Text && m_steps[next].kind != Kind::Byte))
            continue;
        const Members& gap = *m_steps[k].rows[0][0];
        const Members& first = *m_steps[next].rows[0][0];
        bool apart = true;
        for (std::size_t b = 0; b < gap.size() && apart; ++b)
            apart = !(gap[b] && first[b]);
        m_steps[k].wholeRun = apart;
    }
    if (groupStart != kNone) {
        // A Byte and a Gap of the same set, or a Gap alone, then the group's end.
        std::size_t k = groupStart + 1;
        const Compiled* first = k < m_steps.size() && m_steps[k].kind == Kind::Byte ? &m_steps[k++] : nullptr;
        if (k + 1 < m_steps.size() && m_steps[k].kind == Kind::Gap && m_steps[k].wholeRun &&
            m_steps[k].most == SearchPlan::Step::kNoMost && m_steps[k + 1].kind == Kind::GroupEnd &&
            (!first || first->rows[0][0] == m_steps[k].rows[0][0])) {
            m_runSet = m_steps[k].rows[0][0];
            m_runLeast = m_steps[k].least + (first ? 1 : 0);
            m_groupEnd = k + 1;
            std::size_t ranges = 0;
            for (unsigned b = 0; b < 256 && ranges <= 4;) {
                if ((*m_runSet)[b]) {
                    ++b;
                    continue;
                }
                unsigned high = b;
                while (high + 1 < 256 && !(*m_runSet)[high + 1])
                    ++high;
                if (ranges < 4) {
                    m_outsideLow[ranges] = static_cast<unsigned char>(b);
                    m_outsideSpan[ranges] = static_cast<unsigned char>(high - b);
                }
                ++ranges;
                b = high + 1;
            }
            m_outsideRanges = ranges <= 4 ? ranges : 0;
        }
    }
    // A text next to a gap is looked for, not tried at every length the gap may take.
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const bool nextToGap =
            (k > 0 && steps[k - 1].kind == Kind::Gap) || (k + 1 < steps.size() && steps[k + 1].kind == Kind::Gap);
        if (!nextToGap)
            continue;
        Compiled& compiled = m_steps[k];
        if (steps[k].kind == Kind::Text) {
            compiled.finder.emplace(steps[k].text, context.counts, context.lowerCase, context.sample);
            compiled.longest = steps[k].text.size();
        } else if (steps[k].kind == Kind::OneOf && !steps[k].texts.empty() &&
                   steps[k].texts.size() <= TextSetFinder::kMostTexts) {
            std::vector<TextFinder> finders;
            for (const std::string& text : steps[k].texts) {
                finders.emplace_back(text, context.counts, context.lowerCase);
                compiled.longest = std::max(compiled.longest, text.size());
            }
            compiled.setFinder.emplace(std::move(finders), context.sample);
        }
    }
}

std::size_t StepMatcher::findTexts(const Compiled& step, std::string_view window) const {
    if (step.finder)
        return step.finder->find(window);
    std::size_t length = 0;
    return step.setFinder->find(window, length);
}

bool StepMatcher::forward(std::string_view line, std::size_t k, std::size_t at, const Marks& marksBefore) const {
    Marks marks = marksBefore;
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
            for (const Row& row : step.rows)
                if (rowAt(line, row, at) && forward(line, k + 1, at + row.size(), marks))
                    return true;
            return false;
        case Kind::Gap:
            return gapForward(line, k, at, marks);
        case Kind::GroupStart:
            marks.start = at;
            if (m_runSet) {
                const std::size_t end = runEnd(line, at);
                if (end - at < m_runLeast)
                    return false;
                marks.end = end;
                at = end;
                k = m_groupEnd;
            }
            break;
        case Kind::GroupEnd:
            marks.end = at;
            break;
        case Kind::BackRef:
            if (!sameAsGroup(line, at, marks))
                return false;
            at += marks.end - marks.start;
            break;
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
            if (at < length || !rowAt(line, step.rows[0], at - length))
                return false;
            at -= length;
            break;
        }
        case Kind::OneOf:
            for (const Row& row : step.rows)
                if (at >= row.size() && rowAt(line, row, at - row.size()) && backward(line, k, at - row.size()))
                    return true;
            return false;
        case Kind::Gap:
            return gapBackward(line, k, at);
        default:
            if (!holds(line, step, at))
                return false;
        }
    }
    return true;
}

// The gap, step k, begins at `at`: whether it can end somewhere the steps after it hold from. It
// takes from `least` to `most` bytes of its set; where a step with texts follows, only where one
// of them begins is tried.
bool StepMatcher::gapForward(std::string_view line, std::size_t k, std::size_t at, const Marks& marks) const {
    if (at > line.size())
        return false;
    const Compiled& gap = m_steps[k];
    const Members& set = *gap.rows[0][0];
    const std::size_t room = std::min(gap.most, line.size() - std::min(at, line.size()));
    std::size_t run = room;
    if (!gap.anyByte)
        for (run = 0; run < room && set[byte(line, at + run)];)
            ++run;
    if (run < gap.least)
        return false;
    // Shorter, the gap would leave the next step a byte of its set, which that step cannot begin
    // with; longer than `most`, the step meets such a byte at `most`.
    if (gap.wholeRun)
        return forward(line, k + 1, at + run, marks);
    const Compiled* next = k + 1 < m_steps.size() ? &m_steps[k + 1] : nullptr;
    if (next && (next->finder || next->setFinder)) {
        // Texts that begin from at + least to at + run.
        const std::size_t end = std::min(line.size(), at + run + next->longest);
        for (std::size_t from = at + gap.least; from <= at + run;) {
            const std::size_t found = findTexts(*next, line.substr(from, end - from));
            if (found == TextFinder::npos || from + found > at + run)
                return false;
            if (forward(line, k + 1, from + found, marks))
                return true;
            from += found + 1;
        }
        return false;
    }
    for (std::size_t length = gap.least; length <= run; ++length)
        if (forward(line, k + 1, at + length, marks))
            return true;
    return false;
}

// Where the run of the group's set that begins at `at` ends. Words are a few bytes long, and a
// loop byte by byte would be mispredicted at nearly every end.
std::size_t StepMatcher::runEnd(std::string_view line, std::size_t at) const {
#ifdef HOARDEX_STEPS_SSE2
    if (m_outsideRanges != 0) {
        const std::size_t ranges = m_outsideRanges;
        for (; at + 16 <= line.size(); at += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + at));
            __m128i outside = _mm_setzero_si128();
            for (std::size_t r = 0; r < ranges; ++r) {
                // b - low, as an unsigned byte, is at most the span exactly for b in the range.
                const __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>(m_outsideLow[r])));
                const __m128i span = _mm_set1_epi8(static_cast<char>(m_outsideSpan[r]));
                outside = _mm_or_si128(outside, _mm_cmpeq_epi8(_mm_min_epu8(offset, span), offset));
            }
            if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(outside)))
                return at + static_cast<std::size_t>(std::countr_zero(mask));
        }
    }
#endif
    while (at < line.size() && (*m_runSet)[byte(line, at)])
        ++at;
    return at;
}

// Whether the bytes the group took follow at `at`; without case, as PCRE compares them, by the
// code page's small letters.
bool StepMatcher::sameAsGroup(std::string_view line, std::size_t at, const Marks& marks) const {
    const std::size_t length = marks.end - marks.start;
    if (at > line.size() || length > line.size() - at)
        return false;
    const std::string_view taken = line.substr(marks.start, length);
    const std::string_view again = line.substr(at, length);
    // Most tries differ in their first byte: no call for those.
    if (!m_lowerCase)
        return length == 0 || (taken[0] == again[0] && taken == again);
    for (std::size_t i = 0; i < length; ++i)
        if (m_lowerCase[byte(taken, i)] != m_lowerCase[byte(again, i)])
            return false;
    return true;
}

// The gap, step k, ends at `at`: whether it can begin where the steps before it end.
bool StepMatcher::gapBackward(std::string_view line, std::size_t k, std::size_t at) const {
    const Compiled& gap = m_steps[k];
    const Members& set = *gap.rows[0][0];
    const std::size_t room = std::min(gap.most, at);
    std::size_t run = room;
    if (!gap.anyByte)
        for (run = 0; run < room && set[byte(line, at - run - 1)];)
            ++run;
    if (run < gap.least)
        return false;
    const Compiled* before = k > 0 ? &m_steps[k - 1] : nullptr;
    if (before && (before->finder || before->setFinder)) {
        // Texts that end from at - run to at - least: they begin from at - run - longest on.
        const std::size_t first = at - run;
        const std::size_t last = at - gap.least;
        const std::size_t windowFrom = first - std::min(first, before->longest);
        for (std::size_t from = windowFrom; from < last;) {
            const std::size_t found = findTexts(*before, line.substr(from, last - from));
            if (found == TextFinder::npos)
                return false;
            // Each row of the step that ends in the gap's reach is tried where it stands.
            const std::size_t start = from + found;
            for (const Row& row : before->rows) {
                const std::size_t ends = start + row.size();
                if (ends >= first && ends <= last && rowAt(line, row, start) && backward(line, k - 1, start))
                    return true;
            }
            from = start + 1;
        }
        return false;
    }
    for (std::size_t length = gap.least; length <= run; ++length)
        if (backward(line, k, at - length))
            return true;
    return false;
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
