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

// The words of a text, in order: the runs of bytes between spaces, tabs and line ends.
struct Word {
    std::size_t start = 0;
    std::size_t size = 0;
    bool operator==(const Word&) const = default;
};
std::vector<Word> wordsOf(std::string_view text);

} // namespace hoardex
