// Test text is written in UTF-8 and turned into the code page 1251 bytes the logic works on.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace testtext {

// ASCII, А..я, Ё and ё are all the tests use; anything else fails the test that asked.
inline std::string cp(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        const unsigned code = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
        i += 2;
        if (code >= 0x410 && code <= 0x44F)
            out += static_cast<char>(0xC0 + (code - 0x410));
        else if (code == 0x401)
            out += '\xA8';
        else if (code == 0x451)
            out += '\xB8';
        else
            ADD_FAILURE() << "no code page 1251 byte for U+" << std::hex << code;
    }
    return out;
}

} // namespace testtext
