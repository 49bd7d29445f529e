/*
 * Walks UTF-8 text one letter at a time and appends one code page 1251 byte for each, raising a
 * GoogleTest failure for what it cannot map.
 */
#include "support/Cp1251Text.h"

#include <gtest/gtest.h>

namespace testtext {

std::string cp(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // A longer sequence, a stray continuation byte or a cut-off pair ends the conversion here,
        // while a well-formed letter with no mapping is reported below and skipped.
        if ((b & 0xE0u) != 0xC0u || i + 1 >= utf8.size()) {
            ADD_FAILURE() << "not a two-byte UTF-8 letter at byte " << i;
            return out;
        }
        // For D0 96 this is 0x10 << 6 | 0x16 = 0x416, which becomes byte 0xC6.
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

std::string weaponLine(const std::string& name, const std::string& rest) {
    return cp("Объект '" + name + "', Тип предмета: ОРУЖИЕ " + rest);
}

} // namespace testtext
