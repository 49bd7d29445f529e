/*
 * Answers questions about the case, class and Unicode value of a code page 1251 byte by table
 * lookup. A constexpr constructor fills three 256-byte tables from the A-Z run, the block
 * 0xC0-0xDF and kOtherPairs, so nothing has to be set up before the first call. The case and class
 * functions only read those tables, while the Unicode conversion uses kHighHalf alone.
 */
#include "base/CodePage.h"

#include <array>
#include <cstddef>

namespace hoardex {

namespace {

// Bytes 0x80-0xFF as Unicode.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// The letter pairs outside A-Z and А-Я (which pair at a distance of 32): capital, small.
constexpr unsigned char kOtherPairs[][2] = {
    {0x80, 0x90}, // Ђ ђ
    {0x81, 0x83}, // Ѓ ѓ
    {0x8A, 0x9A}, // Љ љ
    {0x8C, 0x9C}, // Њ њ
    {0x8D, 0x9D}, // Ќ ќ
    {0x8E, 0x9E}, // Ћ ћ
    {0x8F, 0x9F}, // Џ џ
    {0xA1, 0xA2}, // Ў ў
    {0xA3, 0xBC}, // Ј ј
    {0xA5, 0xB4}, // Ґ ґ
    {0xA8, 0xB8}, // Ё ё
    {0xAA, 0xBA}, // Є є
    {0xAF, 0xBF}, // Ї ї
    {0xB2, 0xB3}, // І і
    {0xBD, 0xBE}, // Ѕ ѕ
};
// A small letter whose capital the code page does not hold.
constexpr unsigned char kMicroSign = 0xB5; // µ

// One bit per class, so that a letter of either case is a single mask test. A byte carries at most
// one of them, and 0 means it belongs in no word.
enum Class : unsigned char { kUpper = 1, kLower = 2, kDigit = 4, kUnderscore = 8 };

struct Letters {
    std::array<unsigned char, 256> lower{};
    std::array<unsigned char, 256> other{};
    std::array<unsigned char, 256> classes{};

    constexpr Letters() {
        // Each byte first maps to itself, because pair() writes only the entries that differ; run
        // later, this loop would erase the pairs.
        for (std::size_t b = 0; b < 256; ++b) {
            lower[b] = static_cast<unsigned char>(b);
            other[b] = static_cast<unsigned char>(b);
        }
        for (unsigned char b = 'A'; b <= 'Z'; ++b)
            pair(b, static_cast<unsigned char>(b + 32));
        // 0xC0 pairs with 0xE0, and so on up to 0xDF with 0xFF.
        for (unsigned b = 0xC0; b < 0xE0; ++b)
            pair(static_cast<unsigned char>(b), static_cast<unsigned char>(b + 32));
        for (const auto& p : kOtherPairs)
            pair(p[0], p[1]);
        // Without pair(), both case tables leave µ as itself although it counts as small.
        classes[kMicroSign] = kLower;
        for (unsigned char b = '0'; b <= '9'; ++b)
            classes[b] = kDigit;
        classes['_'] = kUnderscore;
    }
    // For 0xA8 and 0xB8, lower[0xA8] and other[0xA8] become 0xB8 and other[0xB8] becomes 0xA8;
    // lower[0xB8] keeps the 0xB8 from the first loop.
    constexpr void pair(unsigned char upper, unsigned char small) {
        lower[upper] = small;
        other[upper] = small;
        other[small] = upper;
        classes[upper] = kUpper;
        classes[small] = kLower;
    }
};

constexpr Letters kLetters;

} // namespace

char16_t cp1251ToUnicode(unsigned char byte) {
    // Byte 0xA8 reads entry 0x28 (40), which is U+0401.
    return byte < 0x80 ? char16_t{byte} : kHighHalf[byte - 0x80u];
}

// The pointer stays valid for the whole run, since kLetters has static storage.
const unsigned char* cp1251LowerCase() {
    return kLetters.lower.data();
}

const unsigned char* cp1251OtherCase() {
    return kLetters.other.data();
}

bool cp1251IsUpper(unsigned char byte) {
    return kLetters.classes[byte] == kUpper;
}

bool cp1251IsLower(unsigned char byte) {
    return kLetters.classes[byte] == kLower;
}

bool cp1251IsLetter(unsigned char byte) {
    return (kLetters.classes[byte] & (kUpper | kLower)) != 0;
}

bool cp1251IsWordByte(unsigned char byte) {
    return kLetters.classes[byte] != 0;
}

} // namespace hoardex
