// Text files in UTF-8, KOI8-R or code page 1251: telling which one a file is, and turning it
// into the code page 1251 bytes of a database.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hoardex {

enum class TextEncoding { Utf8, Koi8r, Cp1251 };

// "UTF-8", "KOI8-R", "Windows-1251".
const char* encodingName(TextEncoding encoding);

// Valid UTF-8 with a byte over 127 is UTF-8; otherwise KOI8-R or code page 1251, whichever reads
// as Russian letters of the more usual kind. Plain ASCII counts as code page 1251.
TextEncoding detectEncoding(std::string_view bytes);

struct Converted {
    std::string text;              // in code page 1251
    std::size_t unconvertible = 0; // characters code page 1251 lacks (or broken UTF-8), each left out
    char32_t firstUnconvertible = 0;
};
Converted toCp1251(std::string_view bytes, TextEncoding from);

// Code page 1251 bytes as UTF-8; every byte has its character, so nothing is lost.
std::string cp1251ToUtf8(std::string_view bytes);

} // namespace hoardex
