#include "regex/PcreTables.h"

#include "base/CodePage.h"

#include <array>
#include <clocale>
#include <cstddef>
#include <cstring>

#include <locale.h>

#include <pcre.h>

#if defined(_WIN32)
#include <string>
#endif

namespace hoardex {

namespace {

// Where pcre_maketables() puts each part of its tables (PCRE 8's own layout): lower case, flip
// case, the class bitmaps of 32 bytes each, and the byte types.
constexpr std::size_t kLowerCase = 0;
constexpr std::size_t kFlipCase = 256;
constexpr std::size_t kClassBits = 512;
constexpr std::size_t kByteTypes = 832;
constexpr std::size_t kTablesLength = 1088;
// Offsets of the bitmaps within kClassBits.
constexpr std::size_t kBitsUpper = 96;
constexpr std::size_t kBitsLower = 128;
constexpr std::size_t kBitsWord = 160;
constexpr std::size_t kBitsGraph = 192;
constexpr std::size_t kBitsPrint = 224;
constexpr std::size_t kBitsPunct = 256;
// Bits of a byte's type.
constexpr unsigned char kTypeLetter = 0x02;
constexpr unsigned char kTypeWord = 0x10;

// Bytes above 127 that are no printing character: the one unassigned byte, and the soft hyphen.
constexpr unsigned char kUnassigned = 0x98;
constexpr unsigned char kSoftHyphen = 0xAD;
constexpr unsigned char kNoBreakSpace = 0xA0;

// pcre_maketables() reads the ctype functions of the current locale: made in the C locale on
// this thread alone, whatever locale the program runs in.
const unsigned char* cLocaleTables() {
#if defined(_WIN32)
    const int before = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = current ? current : "C";
    std::setlocale(LC_CTYPE, "C");
    const unsigned char* tables = pcre_maketables();
    std::setlocale(LC_CTYPE, saved.c_str());
    _configthreadlocale(before);
    return tables;
#else
    const locale_t c = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    const locale_t before = c ? uselocale(c) : static_cast<locale_t>(0);
    const unsigned char* tables = pcre_maketables();
    if (c) {
        uselocale(before);
        freelocale(c);
    }
    return tables;
#endif
}

void setBit(std::array<unsigned char, kTablesLength>& t, std::size_t bitmap, unsigned char byte) {
    t[kClassBits + bitmap + byte / 8] |= static_cast<unsigned char>(1u << (byte % 8));
}

std::array<unsigned char, kTablesLength> makeTables() {
    std::array<unsigned char, kTablesLength> t{};
    const unsigned char* c = cLocaleTables();
    if (c) {
        std::memcpy(t.data(), c, kTablesLength);
        pcre_free(const_cast<unsigned char*>(c));
    }
    // The C locale gives nothing above 127: those bytes take the code page's case and letters.
    for (std::size_t bitmap = 0; bitmap < 320; bitmap += 32)
        for (std::size_t i = 16; i < 32; ++i)
            t[kClassBits + bitmap + i] = 0;
    for (unsigned b = 128; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        t[kLowerCase + b] = cp1251LowerCase()[b];
        t[kFlipCase + b] = cp1251OtherCase()[b];
        t[kByteTypes + b] = 0;
        if (cp1251IsUpper(byte))
            setBit(t, kBitsUpper, byte);
        if (cp1251IsLower(byte))
            setBit(t, kBitsLower, byte);
        if (cp1251IsLetter(byte)) {
            setBit(t, kBitsWord, byte);
            t[kByteTypes + b] = kTypeLetter | kTypeWord;
        }
    }

    // Every other byte above 127 is a printing character, punctuation or a symbol, but for three.
    for (unsigned b = 128; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        if (byte == kUnassigned || byte == kSoftHyphen)
            continue;
        setBit(t, kBitsPrint, byte);
        if (byte == kNoBreakSpace)
            continue;
        setBit(t, kBitsGraph, byte);
        if (!(t[kByteTypes + byte] & kTypeLetter))
            setBit(t, kBitsPunct, byte);
    }
    return t;
}

const std::array<unsigned char, kTablesLength>& tables() {
    static const std::array<unsigned char, kTablesLength> t = makeTables();
    return t;
}

} // namespace

const unsigned char* cp1251Tables() {
    return tables().data();
}

} // namespace hoardex
