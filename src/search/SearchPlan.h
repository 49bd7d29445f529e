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
        OneByte,  // the pattern is one class of bytes («\d», «[0-9]»), no literals: a line is a hit
                  // when one of its bytes is a one-byte match of the pattern
        LineEnd,  // the pattern is a row of one-byte elements and '$' («\d$»): a hit ends in a byte
                  // matching each element in turn, or is left to PCRE when it ends in a line feed
        Bytes,    // the pattern is a row of one-byte elements (literal bytes, classes, {n} repeats of
                  // them) with a literal among them («Вес: \d,»): a hit holds, prefixWidth bytes
                  // before an occurrence of literals[0], a byte matching each element in turn
        Steps,    // the pattern is a row of steps (below) with no repeats but of one byte and no
                  // alternation but of fixed rows inside a group or lookaround («Тип: (МЕЧ|ЩИТ) »,
        // «\AОбъект 'к», «\bAC\b», «'[^']*(?:меч|щит)», «Цена: [\s\S]{0,8}Рента», « (\S\S*) \1 »):
        // a hit holds the steps in turn around an occurrence of one of their texts, or of one
        // of the texts of a group, or from the line's start when the first step is \A or ^.
        // At most one group is repeated by back references, each after the group's end.
    };
    // One step of a Steps plan. A row is one pattern text per byte it matches: a literal byte, an
    // escaped one or a class, each matching one byte whatever its neighbours.
    struct Step {
        enum class Kind {
            Text,        // rows[0], a row of literal bytes, which are `text`
            Byte,        // rows[0], one element
            OneOf,       // one of the rows, each of them its own length
            Ahead,       // one of the rows follows here; nothing is taken
            NotAhead,    // none of the rows follows here
            Behind,      // one of the rows ends here
            NotBehind,   // none of the rows ends here
            WordEdge,    // \b: a word byte on one side only, the line's ends counting as no word
            NotWordEdge, // \B
            Start,       // \A or ^: the line's start
            End,         // $ or \Z: the line's end, or before a line feed that ends it
            EndOnly,     // \z: the line's end
            Gap,         // rows[0][0], one element, from `least` to `most` times (greedy or lazy)
            GroupStart,  // the group that a back reference repeats begins here; nothing is taken
            GroupEnd,    // and ends here: its steps are Text, Byte and Gap steps only
            BackRef,     // the bytes the group took, again (without case: by the small-letter table)
        };
        Kind kind = Kind::Text;
        std::vector<std::vector<std::string>> rows{};
        // Text, and a lookahead or lookbehind of one row of literal bytes: those bytes, which a
        // hit holds where the step stands; empty otherwise.
        std::string text{};
        // OneOf whose rows are all literal bytes, none empty: each row's bytes; empty otherwise.
        std::vector<std::string> texts{};
        std::size_t least = 0;
        std::size_t most = 0; // kNoMost: no bound
        static constexpr std::size_t kNoMost = static_cast<std::size_t>(-1);
        friend bool operator==(const Step&, const Step&) = default;
    };
    Kind kind = Kind::Regex;
    std::vector<std::string> literals;
    // Regex and Bytes: when every match holds exactly this many bytes before its literals[0], and the
    // pattern means the same from any start offset, a match can only begin that far before an
    // occurrence of literals[0]; -1 otherwise. Below -1: literals[0] is a lookbehind's text that
    // ends where every match begins, -prefixWidth bytes after the start of an occurrence.
    int prefixWidth = -1;
    // Bytes and LineEnd: the pattern text of each element, one per byte of a match, repeats
    // written out. Regex: when not empty, the pattern ends in these and '$', and a line that does
    // not end in a line feed can match only when its last bytes match them.
    std::vector<std::string> elements{};
    std::vector<Step> steps{};
};

// Reads the pattern as PCRE would under option word 0 and answers conservatively: whatever it
// does not fully understand becomes Regex with no required texts, so the hits never change.
SearchPlan planSearch(std::string_view pattern);
// The plan of the same pattern left to PCRE, Kind::Regex with its literals: for a search that
// cannot use the Steps plan that planSearch gave.
SearchPlan planForPcre(std::string_view pattern);

} // namespace hoardex
