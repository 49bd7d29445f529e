// Sort keys that put code page 1251 names in Russian dictionary order, from a table of the 256 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace hoardex {

// What one byte contributes to a sort key: up to three collation elements, each a primary weight (0: none, as for
// an accent, which only breaks ties) and a secondary weight (1 is the plain letter's, larger ones are accents).
struct ByteCollation {
    enum Kind : std::uint8_t {
        Elements, // `count` elements below; a byte with none is ignored (control characters, the soft hyphen)
        Digit,    // part of a number, which sorts by its value
        Unordered // takes part in a sequence the table does not model: the name needs the full collation
    };
    Kind kind;
    std::uint8_t count;
    std::array<std::uint8_t, 3> primary;
    std::array<std::uint8_t, 3> secondary;
};

// The table, made from the Russian collation of the system's collation library by tools/make_russian_order.cpp.
extern const std::array<ByteCollation, 256> kRussianByteCollation;
// The primary weight of a number; every number sorts there, by its value.
extern const std::uint8_t kRussianNumberPrimary;

// Appends the sort key of `name` to `key`. Comparing keys as unsigned bytes orders names as the Russian collation
// does with letter case ignored and numbers by their value: spaces and signs first, then numbers, then Cyrillic,
// then Latin letters; ё after е only where all else ties. Equal keys mean the collation ties the names (a caller breaks
// the tie). Returns false, leaving `key` as it was, for a name the table cannot order alone.
bool appendRussianSortKey(std::string_view name, std::string& key);

} // namespace hoardex
