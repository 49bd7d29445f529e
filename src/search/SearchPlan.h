// How a search pattern can be matched faster than by running PCRE on every line, with the same hits.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hoardex {

struct SearchPlan {
    enum class Kind {
        Literal,  // the pattern is one literal text: a line is a hit when it contains literals[0]
        AnyOf,    // the pattern is an alternation of literal texts: a hit contains one of literals
        Sequence, // literal texts with runs of any bytes between them («Флаги[\s\S]*МИФРИЛ»):
                  // a hit holds the literals in this order, none overlapping the one before
        Regex,    // PCRE decides; every match holds literals in this order, so a line that does
                  // not cannot match
    };
    Kind kind = Kind::Regex;
    std::vector<std::string> literals;
};

// Reads the pattern as PCRE would under option word 0 and answers conservatively: whatever it
// does not fully understand becomes Regex with no required texts, so the hits never change.
SearchPlan planSearch(std::string_view pattern);

} // namespace hoardex
