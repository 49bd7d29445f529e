// Where the text pane draws its text and caret, shared by its drawing and its mouse and caret code.
#pragma once

#include <QString>
#include <cstddef>
#include <vector>

namespace loreview {
constexpr int kMargin = 2; // left and right of the text, like the edit control's
constexpr int kTopMargin = 1;
constexpr int kCaretWidth = 1;
// Where each line of `text` starts: 0, and after each line feed.
std::vector<int> lineStartsOf(const QString& text);
// Where line `line` of `text` ends, before its line feed and a carriage return in front of it.
int lineEndOf(const QString& text, const std::vector<int>& starts, std::size_t line);
} // namespace loreview
