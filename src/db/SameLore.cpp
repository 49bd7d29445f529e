#include "db/SameLore.h"

#include "base/Blanks.h"

namespace hoardex {

namespace {

// The next word of `text` from `pos` on: where it starts and ends, or an empty view at the end.
std::string_view nextWord(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && isBlankOrLineEnd(text[pos]))
        ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && !isBlankOrLineEnd(text[pos]))
        ++pos;
    return text.substr(start, pos - start);
}

} // namespace

std::string readableLore(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    std::size_t pos = 0;
    for (std::string_view word = nextWord(line, pos); !word.empty(); word = nextWord(line, pos)) {
        if (!out.empty())
            out += ' ';
        out += word;
    }
    return out;
}

bool sameLore(std::string_view a, std::string_view b) {
    // Word by word, without making either readable copy.
    std::size_t i = 0;
    std::size_t j = 0;
    for (;;) {
        const std::string_view left = nextWord(a, i);
        const std::string_view right = nextWord(b, j);
        if (left != right)
            return false;
        if (left.empty())
            return true;
    }
}

std::string_view fromObjectStart(std::string_view text, std::string_view objectStart) {
    const std::size_t at = objectStart.empty() ? std::string_view::npos : text.find(objectStart);
    return at == std::string_view::npos ? text : text.substr(at);
}

bool sameObjectText(std::string_view a, std::string_view b, std::string_view objectStart) {
    return sameLore(fromObjectStart(a, objectStart), fromObjectStart(b, objectStart));
}

std::vector<Word> wordsOf(std::string_view text) {
    std::vector<Word> words;
    std::size_t pos = 0;
    for (std::string_view word = nextWord(text, pos); !word.empty(); word = nextWord(text, pos))
        words.push_back({static_cast<std::size_t>(word.data() - text.data()), word.size()});
    return words;
}

} // namespace hoardex
