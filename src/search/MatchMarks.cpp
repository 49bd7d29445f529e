#include "search/MatchMarks.h"

#include <algorithm>

#include "db/LoreFormatter.h"
#include "regex/PcreTables.h"
#include "regex/pRegex.h"
#include "search/Search.h"

namespace hoardex {

namespace {

// Where the display text has a "\r\n" the line does not: inserted before a byte of the line, or standing in place
// of one of its spaces.
std::optional<std::vector<std::size_t>> breaksOf(std::string_view line, std::string_view display,
                                                 bool inPlaceOfSpaces) {
    std::vector<std::size_t> breaks;
    std::size_t j = 0;
    for (std::size_t k = 0; k < display.size();) {
        const bool displayBreaks = display[k] == '\r' && k + 1 < display.size() && display[k + 1] == '\n';
        // An object line holds no line feed of its own, so a "\r\n" that the line does not have
        // here is one the formatter put in.
        const bool lineHasIt = j + 1 < line.size() && line[j] == '\r' && line[j + 1] == '\n';
        if (displayBreaks && (inPlaceOfSpaces ? j < line.size() && line[j] == ' ' : !lineHasIt)) {
            breaks.push_back(j);
            j += inPlaceOfSpaces ? 1 : 0;
            k += 2;
            continue;
        }
        if (j >= line.size() || display[k] != line[j])
            return std::nullopt;
        ++j;
        ++k;
    }
    if (j != line.size())
        return std::nullopt;
    return breaks;
}

// Each range's ends moved by `perBreak` for each break before them; a break at a range's start stands before it
// where it was inserted, and in place of the range's first byte where it replaced a space.
std::vector<TextRange> movedRanges(std::span<const TextRange> lineRanges, std::span<const std::size_t> breaks,
                                   bool inPlaceOfSpaces) {
    const std::size_t perBreak = inPlaceOfSpaces ? 1 : 2;
    std::vector<TextRange> out;
    out.reserve(lineRanges.size());
    for (const TextRange& r : lineRanges) {
        const auto beforeStart = (inPlaceOfSpaces ? std::lower_bound(breaks.begin(), breaks.end(), r.from)
                                                  : std::upper_bound(breaks.begin(), breaks.end(), r.from)) -
                                 breaks.begin();
        const auto beforeEnd = std::lower_bound(breaks.begin(), breaks.end(), r.to) - breaks.begin();
        out.push_back({r.from + perBreak * static_cast<std::size_t>(beforeStart),
                       r.to + perBreak * static_cast<std::size_t>(beforeEnd)});
    }
    return out;
}

} // namespace

std::optional<std::vector<std::size_t>> insertedBreaks(std::string_view line, std::string_view display) {
    return breaksOf(line, display, false);
}

std::vector<TextRange> toDisplayRanges(std::span<const TextRange> lineRanges, std::span<const std::size_t> breaks) {
    return movedRanges(lineRanges, breaks, false);
}

std::optional<std::vector<std::size_t>> replacedSpaces(std::string_view line, std::string_view display) {
    return breaksOf(line, display, true);
}

std::vector<TextRange> toFieldRanges(std::span<const TextRange> lineRanges, std::span<const std::size_t> spaces) {
    return movedRanges(lineRanges, spaces, true);
}

MatchMarker::MatchMarker(std::string_view searchText, bool caseless, const GameShape& shape)
    : m_regex(std::make_unique<pRegex>(escapeSearchText(searchText))), m_modifiers(caseless ? "i" : ""),
      m_shape(&shape) {
    if (caseless)
        m_regex->setTables(cp1251Tables());
    m_regex->enableJit();
    m_control.hasDeadline = true;
    m_regex->setWorkControl(&m_control);
}

// Defined here because unique_ptr needs the complete pRegex to delete it.
MatchMarker::~MatchMarker() = default;

std::vector<TextRange> MatchMarker::lineMatches(std::string_view line) {
    m_control.deadline = std::chrono::steady_clock::now() + kLineTime;
    std::vector<TextRange> out;
    for (const auto& [from, to] : m_regex->matchRanges(line, m_modifiers))
        out.push_back({static_cast<std::size_t>(from), static_cast<std::size_t>(to)});
    return out;
}

std::vector<TextRange> MatchMarker::displayMarks(std::string_view line) {
    const std::vector<TextRange> matches = lineMatches(line);
    if (matches.empty())
        return {};
    std::string display;
    appendFormattedLore(line, display, *m_shape);
    if (m_shape->layout == GameShape::Layout::Fields) {
        const std::optional<std::vector<std::size_t>> spaces = replacedSpaces(line, display);
        return spaces ? toFieldRanges(matches, *spaces) : std::vector<TextRange>();
    }
    const std::optional<std::vector<std::size_t>> breaks = insertedBreaks(line, display);
    if (!breaks)
        return {};
    return toDisplayRanges(matches, *breaks);
}

} // namespace hoardex
