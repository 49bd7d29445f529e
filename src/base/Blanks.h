// The blanks of the database's text, in one place. Space and tab are the blanks inside a line (the value
// conditions, the labels and numbers of a lore text); a line end (CR, LF) is one only where text runs across lines
// (the words of two lore texts compared, a log's line with the CR before its LF). The no-break space (0xA0 in code
// page 1251) is a blank for none of them.
#pragma once

#include <cstddef>
#include <string_view>

namespace hoardex {

constexpr bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A blank or a line end: what separates words across lines.
constexpr bool isBlankOrLineEnd(char c) {
    return isBlank(c) || c == '\r' || c == '\n';
}

// Where the first byte that is no blank stands in `s`; npos when there is none.
constexpr std::size_t firstNonBlank(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!isBlank(s[i]))
            return i;
    return std::string_view::npos;
}

// `s` without the blanks at its ends.
constexpr std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace hoardex
