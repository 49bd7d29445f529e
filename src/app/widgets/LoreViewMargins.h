// Where the text pane draws its text and caret, shared by its drawing and its mouse and caret code.
#pragma once

namespace loreview {
constexpr int kMargin = 2; // left and right of the text, like the edit control's
constexpr int kTopMargin = 1;
constexpr int kCaretWidth = 1;
} // namespace loreview
