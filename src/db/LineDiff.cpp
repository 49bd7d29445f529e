#include "db/LineDiff.h"

#include <algorithm>
#include <cstdint>

namespace hoardex {

namespace {

// Lore texts are a few dozen lines; past this many cells the table would cost more than the
// view is worth, and the lines are simply paired in order.
constexpr std::size_t kMaxCells = 4u << 20;

void pairUp(std::vector<DiffRow>& rows, std::vector<int>& onlyLeft, std::vector<int>& onlyRight) {
    const std::size_t n = std::max(onlyLeft.size(), onlyRight.size());
    for (std::size_t i = 0; i < n; ++i)
        rows.push_back({i < onlyLeft.size() ? onlyLeft[i] : -1, i < onlyRight.size() ? onlyRight[i] : -1, false});
    onlyLeft.clear();
    onlyRight.clear();
}

} // namespace

std::vector<DiffRow> diffLines(const std::vector<std::string_view>& left, const std::vector<std::string_view>& right) {
    const std::size_t n = left.size();
    const std::size_t m = right.size();
    std::vector<DiffRow> rows;
    std::vector<int> onlyLeft;
    std::vector<int> onlyRight;
    if ((n + 1) * (m + 1) > kMaxCells) {
        for (std::size_t i = 0; i < std::max(n, m); ++i) {
            const int l = i < n ? static_cast<int>(i) : -1;
            const int r = i < m ? static_cast<int>(i) : -1;
            rows.push_back({l, r, l >= 0 && r >= 0 && left[i] == right[i]});
        }
        return rows;
    }
    // common[i][j]: the longest common subsequence of left[i..] and right[j..].
    std::vector<std::uint32_t> common((n + 1) * (m + 1), 0);
    const auto at = [m](std::size_t i, std::size_t j) { return i * (m + 1) + j; };
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            common[at(i, j)] = left[i] == right[j] ? common[at(i + 1, j + 1)] + 1
                                                   : std::max(common[at(i + 1, j)], common[at(i, j + 1)]);
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && left[i] == right[j]) {
            pairUp(rows, onlyLeft, onlyRight);
            rows.push_back({static_cast<int>(i++), static_cast<int>(j++), true});
        } else if (j == m || (i < n && common[at(i + 1, j)] >= common[at(i, j + 1)])) {
            onlyLeft.push_back(static_cast<int>(i++));
        } else {
            onlyRight.push_back(static_cast<int>(j++));
        }
    }
    pairUp(rows, onlyLeft, onlyRight);
    return rows;
}

std::vector<std::string_view> splitLines(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + separator.size();
    }
}

} // namespace hoardex
