// Code page 1251 byte strings written as readable Russian: "Предмет"_cp is the word's bytes in that code page,
// converted while compiling.
#pragma once

#include <cstddef>
#include <string_view>

namespace hoardex {

template <std::size_t N> struct Cp1251Literal {
    char bytes[N] = {}; // NOLINT(*-avoid-c-arrays): a literal operator's template argument
    std::size_t size = 0;

    // Takes ASCII and the Cyrillic letters of code page 1251 (А-я, Ё, ё); anything else does not compile.
    consteval Cp1251Literal(const char (&utf8)[N]) { // NOLINT(*-explicit-*): converts the literal
        for (std::size_t i = 0; i + 1 < N;) {
            const auto b = static_cast<unsigned char>(utf8[i]);
            if (b < 0x80) {
                bytes[size++] = static_cast<char>(b);
                ++i;
                continue;
            }
            if ((b & 0xE0) != 0xC0 || i + 2 >= N)
                throw "not a Cyrillic letter of code page 1251";
            const unsigned code = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            if (code >= 0x410 && code <= 0x44F)
                bytes[size++] = static_cast<char>(code - 0x410 + 0xC0);
            else if (code == 0x401)
                bytes[size++] = static_cast<char>(0xA8);
            else if (code == 0x451)
                bytes[size++] = static_cast<char>(0xB8);
            else
                throw "not a Cyrillic letter of code page 1251";
            i += 2;
        }
    }
};

template <Cp1251Literal L> constexpr std::string_view operator""_cp() {
    return {L.bytes, L.size};
}

} // namespace hoardex
