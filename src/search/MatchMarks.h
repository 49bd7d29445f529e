// Where a search pattern's matches stand in the display text of a hit, for marking them on screen.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/WorkControl.h"
#include "db/GameShape.h"

class pRegex;

namespace hoardex {

// [from, to) in some text.
struct TextRange {
    std::size_t from = 0;
    std::size_t to = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// The offsets of the object line before which its display text has a line break that the formatter
// put in, ascending. Nothing when the display text is not the line with breaks in it, as the notice
// shown for a line without keywords is not.
std::optional<std::vector<std::size_t>> insertedBreaks(std::string_view line, std::string_view display);

// Ranges of the object line moved into its display text: each start and end shifts by the breaks
// before it. A break at a range's start stands before the range, one at its end after it, and one
// inside it is covered, so a match that runs over a keyword's break is marked on both display lines.
std::vector<TextRange> toDisplayRanges(std::span<const TextRange> lineRanges, std::span<const std::size_t> breaks);

// The same for a view laid out by fields, whose every break stands in place of a space of the line: the offsets of
// those spaces, and the ranges moved by one for each before them.
std::optional<std::vector<std::size_t>> replacedSpaces(std::string_view line, std::string_view display);
std::vector<TextRange> toFieldRanges(std::span<const TextRange> lineRanges, std::span<const std::size_t> spaces);

// The matches of one search text, found again in a hit when the hit is drawn. The text is taken as
// the search takes it (the first '.', '+', '-' and '^' escaped, the same options), so what is marked
// is what made the line a hit.
class MatchMarker {
public:
    // caseless: as the search's option of that name; `shape`: how the hits' display texts are laid out.
    explicit MatchMarker(std::string_view searchText, bool caseless = false,
                         const GameShape& shape = defaultGameShape());
    ~MatchMarker();
    MatchMarker(const MatchMarker&) = delete;
    MatchMarker& operator=(const MatchMarker&) = delete;

    // Every non-empty match in the object line, left to right, not overlapping.
    std::vector<TextRange> lineMatches(std::string_view line);
    // The same matches as ranges of the line's display text (formatLore's); none where that text
    // is the notice. A pattern that fails on the line marks what was found before the failure.
    std::vector<TextRange> displayMarks(std::string_view line);

    // How long finding one line's matches may take: marks are found while the pane is drawn, on the window's
    // thread, so a pattern that backtracks for seconds leaves its hit marked only as far as it got.
    static constexpr std::chrono::milliseconds kLineTime{15};

private:
    WorkControl m_control;
    std::unique_ptr<pRegex> m_regex;
    const char* m_modifiers;
    const GameShape* m_shape;
};

} // namespace hoardex
