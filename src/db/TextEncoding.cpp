#include "db/TextEncoding.h"

#include "base/CodePage.h"

#include <array>
#include <cstdint>

namespace hoardex {

namespace {

// Bytes 0x80-0xFF of KOI8-R as Unicode.
constexpr std::array<char16_t, 128> kKoi8r = {
    0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524, 0x252C, 0x2534, 0x253C, 0x2580, 0x2584,
    0x2588, 0x258C, 0x2590, 0x2591, 0x2592, 0x2593, 0x2320, 0x25A0, 0x2219, 0x221A, 0x2248, 0x2264, 0x2265,
    0x00A0, 0x2321, 0x00B0, 0x00B2, 0x00B7, 0x00F7, 0x2550, 0x2551, 0x2552, 0x0451, 0x2553, 0x2554, 0x2555,
    0x2556, 0x2557, 0x2558, 0x2559, 0x255A, 0x255B, 0x255C, 0x255D, 0x255E, 0x255F, 0x2560, 0x2561, 0x0401,
    0x2562, 0x2563, 0x2564, 0x2565, 0x2566, 0x2567, 0x2568, 0x2569, 0x256A, 0x256B, 0x256C, 0x00A9, 0x044E,
    0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433, 0x0445, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C,
    0x043D, 0x043E, 0x043F, 0x044F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0436, 0x0432, 0x044C, 0x044B, 0x0437,
    0x0448, 0x044D, 0x0449, 0x0447, 0x044A, 0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413,
    0x0425, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x042F, 0x0420, 0x0421, 0x0422,
    0x0423, 0x0416, 0x0412, 0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A,
};
// How often each letter а..я stands in Russian text, in tenths of a percent.
constexpr std::array<int, 32> kLetterWeight = {80, 16, 45, 17, 30, 85, 9, 16, 73, 12, 35, 44, 32, 67, 110, 28,
                                               47, 55, 63, 26, 3,  10, 5, 14, 7,  4,  1,  19, 17, 3,  6,   20};

// The letter а..я (0..31) a character is, either case; -1 for anything else.
int letterOf(char32_t c) {
    if (c >= 0x410 && c <= 0x44F)
        return static_cast<int>((c - 0x410) % 32);
    return -1;
}

// Decodes one UTF-8 character at `at`; false for a broken, overlong or out-of-range sequence.
bool nextUtf8(std::string_view bytes, std::size_t& at, char32_t& c) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        c = lead;
        ++at;
        return true;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1Fu;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0Fu;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        c = lead & 0x07u;
        least = 0x10000;
    } else {
        return false;
    }
    if (bytes.size() - at < length)
        return false;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return false;
        c = (c << 6) | (byte(at + i) & 0x3Fu);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return false;
    at += length;
    return true;
}

char32_t fromSingleByte(unsigned char byte, TextEncoding from) {
    if (from == TextEncoding::Koi8r && byte >= 0x80)
        return kKoi8r[byte - 0x80];
    return cp1251ToUnicode(byte);
}

// The code page 1251 byte of a character; 0 when the code page lacks it (NUL is written as itself).
unsigned char cp1251Byte(char32_t c) {
    if (c < 0x80)
        return static_cast<unsigned char>(c);
    if (c >= 0x410 && c <= 0x44F)
        return static_cast<unsigned char>(c - 0x410 + 0xC0);
    for (unsigned b = 0x80; b < 0x100; ++b)
        if (cp1251ToUnicode(static_cast<unsigned char>(b)) == c)
            return static_cast<unsigned char>(b);
    return 0;
}

} // namespace

const char* encodingName(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return "UTF-8";
    case TextEncoding::Koi8r:
        return "KOI8-R";
    case TextEncoding::Cp1251:
        break;
    }
    return "Windows-1251";
}

TextEncoding detectEncoding(std::string_view bytes) {
    bool high = false;
    bool valid = true;
    for (std::size_t at = 0; at < bytes.size() && valid;) {
        high = high || static_cast<unsigned char>(bytes[at]) >= 0x80;
        char32_t c = 0;
        valid = nextUtf8(bytes, at, c);
    }
    if (valid && high)
        return TextEncoding::Utf8;
    long koi8r = 0;
    long cp1251 = 0;
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x80)
            continue;
        if (const int letter = letterOf(fromSingleByte(byte, TextEncoding::Koi8r)); letter >= 0)
            koi8r += kLetterWeight[static_cast<std::size_t>(letter)];
        if (const int letter = letterOf(fromSingleByte(byte, TextEncoding::Cp1251)); letter >= 0)
            cp1251 += kLetterWeight[static_cast<std::size_t>(letter)];
    }
    return koi8r > cp1251 ? TextEncoding::Koi8r : TextEncoding::Cp1251;
}

Converted toCp1251(std::string_view bytes, TextEncoding from) {
    Converted out;
    out.text.reserve(bytes.size());
    const auto put = [&](char32_t c) {
        const unsigned char byte = cp1251Byte(c);
        if (byte == 0 && c != 0) {
            if (out.unconvertible++ == 0)
                out.firstUnconvertible = c;
            return;
        }
        out.text += static_cast<char>(byte);
    };
    if (from == TextEncoding::Cp1251) {
        out.text = std::string(bytes);
        return out;
    }
    if (from == TextEncoding::Koi8r) {
        for (const char ch : bytes)
            put(fromSingleByte(static_cast<unsigned char>(ch), from));
        return out;
    }
    std::size_t at = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0; // a byte-order mark is no text
    while (at < bytes.size()) {
        char32_t c = 0;
        if (nextUtf8(bytes, at, c)) {
            put(c);
        } else {
            put(0xFFFD);
            ++at;
        }
    }
    return out;
}

std::string cp1251ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char b : bytes) {
        const char32_t c = fromSingleByte(static_cast<unsigned char>(b), TextEncoding::Cp1251);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace hoardex
