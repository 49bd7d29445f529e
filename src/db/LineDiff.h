// A side-by-side line diff of two short texts: the longest common subsequence of their lines, and of the words
// within a changed line.
#pragma once

#include <string_view>
#include <vector>

#include "db/SameLore.h"

namespace hoardex {

// One row of the side-by-side view: a line of each side, or of one side only (-1 for none).
struct DiffRow {
    int left = -1;
    int right = -1;
    bool same = false;
    bool operator==(const DiffRow&) const = default;
};

// The rows in order. Lines are the same when sameLore holds, so lines that differ only in spaces, tabs and line
// ends are common. Between two common lines, the lines only the left has and those only the right has stand side
// by side, pair by pair, so a changed line faces its new form.
std::vector<DiffRow> diffLines(const std::vector<std::string_view>& left, const std::vector<std::string_view>& right);

// The words of each of two lines that are not among their common words (wordsOf, offsets into each line).
struct WordDiff {
    std::vector<Word> left;
    std::vector<Word> right;
};
WordDiff differingWords(std::string_view left, std::string_view right);

// The lines of a text between its separators (an empty text is one empty line).
std::vector<std::string_view> splitLines(std::string_view text, std::string_view separator);

} // namespace hoardex
