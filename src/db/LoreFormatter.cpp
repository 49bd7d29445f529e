#include "LoreFormatter.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hoardex {

// clang-format off
const std::string_view kLoreKeywordPattern =
    "(\xCD\xE0\xE2\xE5\xF0\xED\xEE\xE5|" // (Наверное|
    "\xD4\xEB\xE0\xE3\xE8|" // Флаги|
    "\xC0\xF4\xF4\xE5\xEA\xF2\xFB|" // Аффекты|
    "\xC2\xE5\xF1|" // Вес|
    "\xCA\xF2\xEE|" // Кто|
    "\xCD\xE0\xE8\xEC\xE5\xED\xFC\xF8\xE8\xE9|" // Наименьший|
    "\xC7\xE0\xEA\xEB\xE8\xED\xE0\xED\xE8.|" // Заклинани.|
    "\xD1\xEA\xEE\xEB\xFC\xEA\xEE|" // Сколько|
    "\xCF\xF0\xE8\xEC\xE5\xF7.*|" // Примеч.*|
    "\xDD\xF4\xF4\xE5\xEA\xF2\xFB?|" // Эффекты?|
    "\xD1\xC8\xCB\xC0|" // СИЛА|
    "\xCB\xCE\xC2\xCA\xCE\xD1\xD2\xDC|" // ЛОВКОСТЬ|
    "\xCC\xD3\xC4\xD0\xCE\xD1\xD2\xDC|" // МУДРОСТЬ|
    "\xC8\xCD\xD2\xC5\xCB\xCB\xC5\xCA\xD2|" // ИНТЕЛЛЕКТ|
    "\xD1\xD2\xCE\xC9\xCA\xCE\xD1\xD2\xDC|" // СТОЙКОСТЬ|
    "\xD2\xC5\xCB\xCE\xD1\xCB\xCE\xC6\xC5\xCD\xC8\xC5|" // ТЕЛОСЛОЖЕНИЕ|
    "HITROLL|" // HITROLL|
    "DAMROLL|" // DAMROLL|
    "\xD0\xC0\xC7\xD3\xCC|" // РАЗУМ|
    "\xC2\xCE\xC4\xC0|" // ВОДА|
    "\xC7\xC5\xCC\xCB\xDF|" // ЗЕМЛЯ|
    "\xC2\xCE\xC7\xC4\xD3\xD5|" // ВОЗДУХ|
    "\xCE\xC3\xCE\xCD\xDC|" // ОГОНЬ|
    "ADD_SLOT_.*|" // ADD_SLOT_.*|
    "((\\+|" // ((\+|
    "\\-)\\d+ \xEA )|" // \-)\d+ к )|
    "\xC2\xCE\xD1\xD2.*|" // ВОСТ.*|
    "\xC2\xD1\xC5\xC3\xCE.*|" // ВСЕГО.*|
    "\xD2\xF0\xE5\xE1\xF3\xE5\xF2|" // Требует|
    "\xD1\xE8\xEB\xE0|" // Сила|
    "\xCA\xEB\xE0\xF1\xF1)"; // Класс)
// clang-format on

const char* const kLoreTemplate = "\r\n$1";

// Объект не соответствует формату лоров.
const std::string_view kNotLoreNotice =
    "\xCE\xE1\xFA\xE5\xEA\xF2 \xED\xE5 \xF1\xEE\xEE\xF2\xE2\xE5\xF2\xF1\xF2\xE2\xF3\xE5\xF2 "
    "\xF4\xEE\xF0\xEC\xE0\xF2\xF3 \xEB\xEE\xF0\xEE\xE2.";

namespace {

// The keyword pattern's alternatives, in its order, with what each takes after its letters.
// No alternative's letters begin another's, so at any position at most one of them matches, and
// the first match from the left is the one PCRE finds: a direct scan gives pRegex's very text.
struct Keyword {
    enum Tail {
        None,       // the letters alone
        AnyByte,    // "Заклинани.": one more byte, not a line feed
        RestOfLine, // ".*": everything up to a line feed or the end
        OptionalY,  // "Эффекты?": "ы" when it follows
    };
    std::string_view word;
    Tail tail;
};

// clang-format off
constexpr Keyword kKeywords[] = {
    {"\xCD\xE0\xE2\xE5\xF0\xED\xEE\xE5", Keyword::None},                 // Наверное
    {"\xD4\xEB\xE0\xE3\xE8", Keyword::None},                             // Флаги
    {"\xC0\xF4\xF4\xE5\xEA\xF2\xFB", Keyword::None},                     // Аффекты
    {"\xC2\xE5\xF1", Keyword::None},                                     // Вес
    {"\xCA\xF2\xEE", Keyword::None},                                     // Кто
    {"\xCD\xE0\xE8\xEC\xE5\xED\xFC\xF8\xE8\xE9", Keyword::None},         // Наименьший
    {"\xC7\xE0\xEA\xEB\xE8\xED\xE0\xED\xE8", Keyword::AnyByte},          // Заклинани.
    {"\xD1\xEA\xEE\xEB\xFC\xEA\xEE", Keyword::None},                     // Сколько
    {"\xCF\xF0\xE8\xEC\xE5\xF7", Keyword::RestOfLine},                   // Примеч.*
    {"\xDD\xF4\xF4\xE5\xEA\xF2", Keyword::OptionalY},                    // Эффекты?
    {"\xD1\xC8\xCB\xC0", Keyword::None},                                 // СИЛА
    {"\xCB\xCE\xC2\xCA\xCE\xD1\xD2\xDC", Keyword::None},                 // ЛОВКОСТЬ
    {"\xCC\xD3\xC4\xD0\xCE\xD1\xD2\xDC", Keyword::None},                 // МУДРОСТЬ
    {"\xC8\xCD\xD2\xC5\xCB\xCB\xC5\xCA\xD2", Keyword::None},             // ИНТЕЛЛЕКТ
    {"\xD1\xD2\xCE\xC9\xCA\xCE\xD1\xD2\xDC", Keyword::None},             // СТОЙКОСТЬ
    {"\xD2\xC5\xCB\xCE\xD1\xCB\xCE\xC6\xC5\xCD\xC8\xC5", Keyword::None}, // ТЕЛОСЛОЖЕНИЕ
    {"HITROLL", Keyword::None},
    {"DAMROLL", Keyword::None},
    {"\xD0\xC0\xC7\xD3\xCC", Keyword::None},                             // РАЗУМ
    {"\xC2\xCE\xC4\xC0", Keyword::None},                                 // ВОДА
    {"\xC7\xC5\xCC\xCB\xDF", Keyword::None},                             // ЗЕМЛЯ
    {"\xC2\xCE\xC7\xC4\xD3\xD5", Keyword::None},                         // ВОЗДУХ
    {"\xCE\xC3\xCE\xCD\xDC", Keyword::None},                             // ОГОНЬ
    {"ADD_SLOT_", Keyword::RestOfLine},
    // ((\+|\-)\d+ к ) is matched apart, at a sign.
    {"\xC2\xCE\xD1\xD2", Keyword::RestOfLine},                           // ВОСТ.*
    {"\xC2\xD1\xC5\xC3\xCE", Keyword::RestOfLine},                       // ВСЕГО.*
    {"\xD2\xF0\xE5\xE1\xF3\xE5\xF2", Keyword::None},                     // Требует
    {"\xD1\xE8\xEB\xE0", Keyword::None},                                 // Сила
    {"\xCA\xEB\xE0\xF1\xF1", Keyword::None},                             // Класс
};
// clang-format on

constexpr std::uint8_t kSign = 0xFF; // the count of '+' and '-': a signed bonus may begin there

// For each byte, the keywords that begin with it: a run of kKeywords numbers in the pattern's order.
struct FirstBytes {
    std::uint8_t count[256] = {};
    std::uint8_t from[256] = {};
    std::uint8_t order[std::size(kKeywords)] = {};
    constexpr FirstBytes() {
        std::size_t n = 0;
        for (int b = 0; b < 256; ++b) {
            from[b] = static_cast<std::uint8_t>(n);
            for (std::size_t k = 0; k < std::size(kKeywords); ++k)
                if (static_cast<unsigned char>(kKeywords[k].word[0]) == b)
                    order[n++] = static_cast<std::uint8_t>(k);
            count[b] = static_cast<std::uint8_t>(n - from[b]);
        }
        for (const Keyword& k : kKeywords)
            allowPair(k.word[0], k.word[1]);
        for (const char sign : {'+', '-'}) {
            count[static_cast<unsigned char>(sign)] = kSign;
            for (char digit = '0'; digit <= '9'; ++digit)
                allowPair(sign, digit);
        }
    }
    // Whether some keyword begins with these two bytes; every keyword has two at least.
    bool mayBegin(const char* p) const {
        const unsigned pair = static_cast<unsigned char>(p[0]) << 8 | static_cast<unsigned char>(p[1]);
        return pairs[pair >> 6] >> (pair & 63) & 1;
    }

private:
    constexpr void allowPair(char first, char second) {
        const unsigned pair = static_cast<unsigned char>(first) << 8 | static_cast<unsigned char>(second);
        pairs[pair >> 6] |= std::uint64_t{1} << (pair & 63);
    }
    std::uint64_t pairs[65536 / 64] = {};
};
// Built at compile time, so that no static initialisation order can reach it unmade.
constexpr FirstBytes kFirst;

// The length of the keyword match at p, or 0 when none begins there.
std::size_t keywordAt(const char* p, const char* end) {
    const auto first = static_cast<unsigned char>(*p);
    const std::size_t left = static_cast<std::size_t>(end - p);
    if (kFirst.count[first] == kSign) {
        // [+-]\d+ к  : digits are ASCII only; a shorter run of digits ends in a digit, not a space.
        std::size_t i = 1;
        while (i < left && p[i] >= '0' && p[i] <= '9')
            ++i;
        if (i == 1 || left - i < 3 || p[i] != ' ' || p[i + 1] != '\xEA' || p[i + 2] != ' ')
            return 0;
        return i + 3;
    }
    const std::uint8_t* k = kFirst.order + kFirst.from[first];
    for (const std::uint8_t* stop = k + kFirst.count[first]; k != stop; ++k) {
        const Keyword& kw = kKeywords[*k];
        const std::size_t n = kw.word.size();
        if (left < n || p[1] != kw.word[1] || std::memcmp(p + 2, kw.word.data() + 2, n - 2) != 0)
            continue;
        switch (kw.tail) {
        case Keyword::None:
            return n;
        case Keyword::AnyByte:
            if (left > n && p[n] != '\n')
                return n + 1;
            continue;
        case Keyword::RestOfLine: {
            const void* lf = std::memchr(p + n, '\n', left - n);
            return static_cast<std::size_t>((lf ? static_cast<const char*>(lf) : end) - p);
        }
        case Keyword::OptionalY:
            return left > n && p[n] == '\xFB' ? n + 1 : n; // ы
        }
    }
    return 0;
}

// The first byte from p on that may begin a keyword, or end. Most of a line is lower-case letters,
// digits and spaces; 16 bytes at a time are passed over when none of them is an upper-case
// Cyrillic letter (0xC0-0xDF) or one of "+-ADH".
const char* nextCandidate(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i upperLow = _mm_set1_epi8(static_cast<char>(0xBF));  // signed: 0xC0..0xDF is above this
    const __m128i upperHigh = _mm_set1_epi8(static_cast<char>(0xE0)); // and below this
    const __m128i plus = _mm_set1_epi8('+'), minus = _mm_set1_epi8('-');
    const __m128i a = _mm_set1_epi8('A'), d = _mm_set1_epi8('D'), h = _mm_set1_epi8('H');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, upperLow), _mm_cmplt_epi8(v, upperHigh));
        const __m128i ascii =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, plus), _mm_cmpeq_epi8(v, minus)),
                         _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, d)), _mm_cmpeq_epi8(v, h)));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(upper, ascii)));
        while (mask) {
            const char* q = p + __builtin_ctz(mask);
            if (kFirst.count[static_cast<unsigned char>(*q)] != 0)
                return q;
            mask &= mask - 1;
        }
        p += 16;
    }
#endif
    while (p != end && kFirst.count[static_cast<unsigned char>(*p)] == 0)
        ++p;
    return p;
}

// Appends the display text of a line with at least one keyword; false, with `out` untouched,
// for a line without any.
bool appendBroken(std::string_view line, std::string& out) {
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    const char* copied = begin; // how far the line has gone into `out`
    bool any = false;
    for (const char* p = begin; (p = nextCandidate(p, end)) != end;) {
        const std::size_t length = end - p >= 2 && kFirst.mayBegin(p) ? keywordAt(p, end) : 0;
        if (length == 0) {
            ++p;
            continue;
        }
        if (!any) {
            any = true;
            out.reserve(out.size() + line.size() + line.size() / 16 + 16);
        }
        // The keyword itself goes out with the next stretch.
        out.append(copied, p);
        out.append("\r\n", 2);
        copied = p;
        p += length;
    }
    if (any)
        out.append(copied, end);
    return any;
}

// pcre_exec takes a length that fits an int; pRegex leaves a longer line as it is.
bool tooLongForPcre(std::string_view line) {
    return line.size() > static_cast<std::size_t>(INT_MAX);
}

} // namespace

std::string formatLore(std::string line) {
    if (tooLongForPcre(line))
        return line;
    std::string text;
    if (!appendBroken(line, text))
        return std::string(kNotLoreNotice);
    return text;
}

void appendFormattedLore(std::string_view line, std::string& out) {
    if (tooLongForPcre(line))
        out.append(line);
    else if (!appendBroken(line, out))
        out.append(kNotLoreNotice);
}

} // namespace hoardex
