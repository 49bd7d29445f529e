// When two lore texts are the same text: equal as a player reads them, whatever spaces and line breaks stand
// between their words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hoardex {

// The lore as a player reads it: spaces, tabs and line ends (CR, LF) set aside at both ends, and every run of them
// inside made one space. «Тот же текст» means equal in this form; what is stored keeps its own bytes.
std::string readableLore(std::string_view text);
// readableLore(a) == readableLore(b), without making either copy.
bool sameLore(std::string_view a, std::string_view b);

// «Объект '», where the first game's object text starts.
inline constexpr std::string_view kFirstObjectStart = "\xCE\xE1\xFA\xE5\xEA\xF2 '";
// The text from the object start on: an identify header before it («Вы узнали некоторую информацию:»,
// which most pasted texts begin with and a log's capture leaves out) is set aside. The whole text when
// it holds no object start.
std::string_view fromObjectStart(std::string_view text, std::string_view objectStart = kFirstObjectStart);
// One rule for «тот же текст» wherever two object texts meet (the add, its known names, the capture,
// the comparison): sameLore of both from their object start on. The stored bytes stay as they are.
bool sameObjectText(std::string_view a, std::string_view b, std::string_view objectStart = kFirstObjectStart);

// The words of a text, in order: the runs of bytes between spaces, tabs and line ends.
struct Word {
    std::size_t start = 0;
    std::size_t size = 0;
    bool operator==(const Word&) const = default;
};
std::vector<Word> wordsOf(std::string_view text);

} // namespace hoardex
