#include "db/LineDiff.h"

#include <algorithm>
#include <cstdint>

namespace hoardex {

namespace {

// Lore texts are a few dozen lines of a few dozen words; past this many cells the table would cost more than
// the view is worth, and the items are simply paired in order.
constexpr std::size_t kMaxCells = 4u << 20;

enum class Step { Both, LeftOnly, RightOnly };

// The walk along a longest common subsequence of two sequences of n and m items, `same(i, j)` telling whether
// item i of the left equals item j of the right; empty when the table would be too large.
template <class Same> std::vector<Step> commonWalk(std::size_t n, std::size_t m, Same same, bool& tooLarge) {
    std::vector<Step> walk;
    tooLarge = (n + 1) * (m + 1) > kMaxCells;
    if (tooLarge)
        return walk;
    // common[i][j]: the longest common subsequence of left[i..] and right[j..].
    std::vector<std::uint32_t> common((n + 1) * (m + 1), 0);
    const auto at = [m](std::size_t i, std::size_t j) { return i * (m + 1) + j; };
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            common[at(i, j)] =
                same(i, j) ? common[at(i + 1, j + 1)] + 1 : std::max(common[at(i + 1, j)], common[at(i, j + 1)]);
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && same(i, j)) {
            walk.push_back(Step::Both);
            ++i;
            ++j;
        } else if (j == m || (i < n && common[at(i + 1, j)] >= common[at(i, j + 1)])) {
            walk.push_back(Step::LeftOnly);
            ++i;
        } else {
            walk.push_back(Step::RightOnly);
            ++j;
        }
    }
    return walk;
}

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
    bool tooLarge = false;
    const std::vector<Step> walk = commonWalk(
        n, m, [&](std::size_t i, std::size_t j) { return sameLore(left[i], right[j]); }, tooLarge);
    if (tooLarge) {
        for (std::size_t i = 0; i < std::max(n, m); ++i) {
            const int l = i < n ? static_cast<int>(i) : -1;
            const int r = i < m ? static_cast<int>(i) : -1;
            rows.push_back({l, r, l >= 0 && r >= 0 && sameLore(left[i], right[i])});
        }
        return rows;
    }
    std::vector<int> onlyLeft;
    std::vector<int> onlyRight;
    int i = 0;
    int j = 0;
    for (const Step step : walk) {
        if (step == Step::Both) {
            pairUp(rows, onlyLeft, onlyRight);
            rows.push_back({i++, j++, true});
        } else if (step == Step::LeftOnly) {
            onlyLeft.push_back(i++);
        } else {
            onlyRight.push_back(j++);
        }
    }
    pairUp(rows, onlyLeft, onlyRight);
    return rows;
}

WordDiff differingWords(std::string_view left, std::string_view right) {
    const std::vector<Word> leftWords = wordsOf(left);
    const std::vector<Word> rightWords = wordsOf(right);
    const auto text = [](std::string_view line, const Word& word) { return line.substr(word.start, word.size); };
    bool tooLarge = false;
    const std::vector<Step> walk = commonWalk(
        leftWords.size(), rightWords.size(),
        [&](std::size_t i, std::size_t j) { return text(left, leftWords[i]) == text(right, rightWords[j]); }, tooLarge);
    if (tooLarge)
        return {leftWords, rightWords};
    WordDiff diff;
    std::size_t i = 0;
    std::size_t j = 0;
    for (const Step step : walk) {
        if (step == Step::Both) {
            ++i;
            ++j;
        } else if (step == Step::LeftOnly) {
            diff.left.push_back(leftWords[i++]);
        } else {
            diff.right.push_back(rightWords[j++]);
        }
    }
    return diff;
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
