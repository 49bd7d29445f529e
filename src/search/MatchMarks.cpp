#include "search/MatchMarks.h"

#include <algorithm>

#include "db/LoreFormatter.h"
#include "regex/PcreTables.h"
#include "regex/pRegex.h"
#include "search/Search.h"

namespace hoardex {

std::optional<std::vector<std::size_t>> insertedBreaks(std::string_view line, std::string_view display) {
    std::vector<std::size_t> breaks;
    std::size_t j = 0;
    for (std::size_t k = 0; k < display.size();) {
        // An object line holds no line feed of its own, so a "\r\n" that the line does not have
        // here is one the formatter put in.
        const bool lineHasIt = j + 1 < line.size() && line[j] == '\r' && line[j + 1] == '\n';
        if (!lineHasIt && display[k] == '\r' && k + 1 < display.size() && display[k + 1] == '\n') {
            breaks.push_back(j);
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

std::vector<TextRange> toDisplayRanges(std::span<const TextRange> lineRanges, std::span<const std::size_t> breaks) {
    std::vector<TextRange> out;
    out.reserve(lineRanges.size());
    for (const TextRange& r : lineRanges) {
        const auto atOrBeforeStart = std::upper_bound(breaks.begin(), breaks.end(), r.from) - breaks.begin();
        const auto beforeEnd = std::lower_bound(breaks.begin(), breaks.end(), r.to) - breaks.begin();
        out.push_back(
            {r.from + 2 * static_cast<std::size_t>(atOrBeforeStart), r.to + 2 * static_cast<std::size_t>(beforeEnd)});
    }
    return out;
}

std::optional<std::vector<std::size_t>> replacedSpaces(std::string_view line, std::string_view display) {
    std::vector<std::size_t> spaces;
    std::size_t j = 0;
    for (std::size_t k = 0; k < display.size();) {
        if (j < line.size() && line[j] == ' ' && display[k] == '\r' && k + 1 < display.size() &&
            display[k + 1] == '\n') {
            spaces.push_back(j);
            ++j;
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
    return spaces;
}

std::vector<TextRange> toFieldRanges(std::span<const TextRange> lineRanges, std::span<const std::size_t> spaces) {
    std::vector<TextRange> out;
    out.reserve(lineRanges.size());
    for (const TextRange& r : lineRanges) {
        const auto beforeStart = std::lower_bound(spaces.begin(), spaces.end(), r.from) - spaces.begin();
        const auto beforeEnd = std::lower_bound(spaces.begin(), spaces.end(), r.to) - spaces.begin();
        out.push_back({r.from + static_cast<std::size_t>(beforeStart), r.to + static_cast<std::size_t>(beforeEnd)});
    }
    return out;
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
