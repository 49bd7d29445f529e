#include "search/TextFinder.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define HOARDEX_FINDER_SSE2 1
#endif
// Where the compiler can build one function for AVX2 and the processor says at run time whether
// it has it, 32 positions are tested at a time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define HOARDEX_FINDER_AVX2 1
#endif

namespace hoardex {

namespace {

// How a candidate is compared with the needle: byte for byte, or through the small-letter table.
struct Exact {
    bool equal(const char* at, const char* needle, std::size_t n) const { return std::memcmp(at, needle, n) == 0; }
};
struct Folded {
    const unsigned char* lower;
    bool equal(const char* at, const char* needle, std::size_t n) const {
        for (std::size_t i = 0; i < n; ++i)
            if (static_cast<char>(lower[static_cast<unsigned char>(at[i])]) != needle[i])
                return false;
        return true;
    }
};

// The candidates in one block of positions: where both test bytes fit, the needle is compared.
template <typename Compare>
std::size_t checkBlock(std::uint32_t mask, const char* h, std::size_t at, const char* needle, std::size_t n,
                       const Compare& compare) {
    while (mask) {
        const auto bit = static_cast<std::size_t>(std::countr_zero(mask));
        if (compare.equal(h + at + bit, needle, n))
            return at + bit;
        mask &= mask - 1;
    }
    return TextFinder::npos;
}

// What the block loop needs to know of the needle.
struct Probe {
    const char* needle;
    std::size_t n;
    std::size_t first; // offsets of the two test bytes
    std::size_t second;
    const char* firstForms; // two forms of each (the same byte twice when exact)
    const char* secondForms;
};

// The lanes of one vector width: the forms of the two test bytes set in every lane, and the mask
// of the positions in a block where both fit. Two forms cost one more compare and an or each.
#ifdef HOARDEX_FINDER_SSE2
template <bool TwoForms> struct Sse2Lanes {
    static constexpr std::size_t kWidth = 16;
    __m128i first[2];
    __m128i second[2];
    explicit Sse2Lanes(const Probe& p)
        : first{_mm_set1_epi8(p.firstForms[0]), _mm_set1_epi8(p.firstForms[1])}, second{
                                                                                     _mm_set1_epi8(p.secondForms[0]),
                                                                                     _mm_set1_epi8(p.secondForms[1])} {}
    static __m128i fits(__m128i bytes, const __m128i* forms) {
        const __m128i one = _mm_cmpeq_epi8(bytes, forms[0]);
        if constexpr (TwoForms)
            return _mm_or_si128(one, _mm_cmpeq_epi8(bytes, forms[1]));
        else
            return one;
    }
    std::uint32_t candidates(const char* atFirst, const char* atSecond) const {
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(atFirst));
        const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(atSecond));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_and_si128(fits(b1, first), fits(b2, second))));
    }
};
#endif

#ifdef HOARDEX_FINDER_AVX2
const bool kHaveAvx2 = __builtin_cpu_supports("avx2");
bool haveAvx2() {
    return kHaveAvx2;
}
#else
bool haveAvx2() {
    return false;
}
#endif
#ifdef HOARDEX_FINDER_AVX2

template <bool TwoForms> struct Avx2Lanes {
    static constexpr std::size_t kWidth = 32;
    __m256i first[2];
    __m256i second[2];
    __attribute__((target("avx2"))) explicit Avx2Lanes(const Probe& p)
        : first{_mm256_set1_epi8(p.firstForms[0]), _mm256_set1_epi8(p.firstForms[1])},
          second{_mm256_set1_epi8(p.secondForms[0]), _mm256_set1_epi8(p.secondForms[1])} {}
    __attribute__((target("avx2"))) static __m256i fits(__m256i bytes, const __m256i* forms) {
        const __m256i one = _mm256_cmpeq_epi8(bytes, forms[0]);
        if constexpr (TwoForms)
            return _mm256_or_si256(one, _mm256_cmpeq_epi8(bytes, forms[1]));
        else
            return one;
    }
    __attribute__((target("avx2"))) std::uint32_t candidates(const char* atFirst, const char* atSecond) const {
        const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(atFirst));
        const __m256i b2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(atSecond));
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(fits(b1, first), fits(b2, second))));
    }
};
#endif

// Every load stays inside the haystack: a block at `at` reads up to at + width - 1 +
// max(first, second), which is below starts + n - 1, the haystack's size, when at + width <= starts.
// A last block that would run over is moved back to end at `starts`, and the positions it shares
// with the block before are masked out. Needs starts >= Lanes::kWidth.
template <class Lanes, class Compare>
inline std::size_t findInBlocks(const char* h, std::size_t starts, const Probe& p, const Compare& compare) {
    constexpr std::size_t width = Lanes::kWidth;
    const Lanes lanes(p);
    std::size_t at = 0;
    for (; at + width <= starts; at += width)
        if (const std::uint32_t mask = lanes.candidates(h + at + p.first, h + at + p.second))
            if (const std::size_t found = checkBlock(mask, h, at, p.needle, p.n, compare); found != TextFinder::npos)
                return found;
    if (at == starts)
        return TextFinder::npos;
    const std::size_t last = starts - width;
    const std::uint32_t mask = lanes.candidates(h + last + p.first, h + last + p.second);
    return checkBlock(mask & (~std::uint32_t{0} << (at - last)), h, last, p.needle, p.n, compare);
}

#ifdef HOARDEX_FINDER_AVX2
// Flattened, so that the loop and the lanes are compiled for AVX2 inside these functions.
__attribute__((target("avx2"), flatten)) std::size_t findAvx2(const char* h, std::size_t starts, const Probe& p) {
    return findInBlocks<Avx2Lanes<false>>(h, starts, p, Exact{});
}
__attribute__((target("avx2"), flatten)) std::size_t findAvx2Folded(const char* h, std::size_t starts, const Probe& p,
                                                                    const unsigned char* lower) {
    return findInBlocks<Avx2Lanes<true>>(h, starts, p, Folded{lower});
}
#endif

// Positions one at a time, for a haystack shorter than a block.
template <class Compare>
std::size_t findEach(const char* h, std::size_t starts, const Probe& p, const Compare& compare) {
    for (std::size_t at = 0; at < starts; ++at) {
        const char c1 = h[at + p.first];
        const char c2 = h[at + p.second];
        if ((c1 == p.firstForms[0] || c1 == p.firstForms[1]) && (c2 == p.secondForms[0] || c2 == p.secondForms[1]) &&
            compare.equal(h + at, p.needle, p.n))
            return at;
    }
    return TextFinder::npos;
}

} // namespace

TextFinder::TextFinder(std::string needle, const ByteCounts& counts, const unsigned char* lowerCase)
    : m_needle(std::move(needle)), m_lower(lowerCase) {
    const std::size_t n = m_needle.size();
    // Case forms: each byte's small letter, and the other bytes of the same small letter.
    const auto lowerOf = [&](char c) {
        return m_lower ? static_cast<char>(m_lower[static_cast<unsigned char>(c)]) : c;
    };
    const auto otherForm = [&](char c) {
        if (!m_lower)
            return c;
        for (unsigned b = 0; b < 256; ++b)
            if (m_lower[b] == static_cast<unsigned char>(c) && static_cast<char>(b) != c)
                return static_cast<char>(b);
        return c;
    };
    for (char& c : m_needle)
        c = lowerOf(c);
    const auto countAt = [&](std::size_t i) {
        const char c = m_needle[i];
        const char other = otherForm(c);
        return counts[static_cast<unsigned char>(c)] + (other != c ? counts[static_cast<unsigned char>(other)] : 0);
    };
    if (n >= 2) {
        // The rarest byte, then the rarest of the other byte values: a repeat of the first tests nothing new.
        std::size_t first = 0;
        for (std::size_t i = 1; i < n; ++i)
            if (countAt(i) < countAt(first))
                first = i;
        std::size_t second = first == n - 1 ? 0 : n - 1;
        bool secondDiffers = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (m_needle[i] == m_needle[first])
                continue;
            if (!secondDiffers || countAt(i) < countAt(second))
                second = i;
            secondDiffers = true;
        }
        m_first = first;
        m_second = second;
    }
    if (n >= 1) {
        m_firstForms[0] = m_needle[m_first];
        m_firstForms[1] = otherForm(m_needle[m_first]);
        m_secondForms[0] = m_needle[m_second];
        m_secondForms[1] = otherForm(m_needle[m_second]);
    }
}

std::size_t TextFinder::find(std::string_view haystack) const {
    const std::size_t n = m_needle.size();
    if (n == 0)
        return 0;
    if (haystack.size() < n)
        return npos;
    if (m_lower)
        return findFolded(haystack);
    const char* h = haystack.data();
    if (n == 1) {
        const void* at = std::memchr(h, m_needle[0], haystack.size());
        return at ? static_cast<std::size_t>(static_cast<const char*>(at) - h) : npos;
    }

    const Probe probe{m_needle.data(), n, m_first, m_second, m_firstForms, m_secondForms};
    const std::size_t starts = haystack.size() - n + 1; // positions where the needle could begin
#ifdef HOARDEX_FINDER_AVX2
    if (kHaveAvx2 && starts >= 32)
        return findAvx2(h, starts, probe);
#endif
#ifdef HOARDEX_FINDER_SSE2
    if (starts >= 16)
        return findInBlocks<Sse2Lanes<false>>(h, starts, probe, Exact{});
#endif
    return findEach(h, starts, probe, Exact{});
}

std::size_t TextFinder::findFolded(std::string_view haystack) const {
    const char* h = haystack.data();
    const std::size_t n = m_needle.size();
    const Probe probe{m_needle.data(), n, m_first, m_second, m_firstForms, m_secondForms};
    const std::size_t starts = haystack.size() - n + 1;
    const Folded folded{m_lower};
#ifdef HOARDEX_FINDER_AVX2
    if (kHaveAvx2 && starts >= 32)
        return findAvx2Folded(h, starts, probe, m_lower);
#endif
#ifdef HOARDEX_FINDER_SSE2
    if (starts >= 16)
        return findInBlocks<Sse2Lanes<true>>(h, starts, probe, folded);
#endif
    return findEach(h, starts, probe, folded);
}

TextSetFinder::TextSetFinder(std::vector<TextFinder> finders) : m_finders(std::move(finders)) {
    m_shortest = m_finders.empty() ? 0 : m_finders.front().needle().size();
    for (const TextFinder& f : m_finders) {
        m_reach = std::max({m_reach, f.m_first, f.m_second});
        m_shortest = std::min(m_shortest, f.needle().size());
    }
}

bool TextSetFinder::textAt(std::string_view haystack, std::size_t at, std::size_t k) const {
    const TextFinder& f = m_finders[k];
    const std::size_t n = f.needle().size();
    if (n > haystack.size() - at)
        return false;
    if (f.m_lower)
        return Folded{f.m_lower}.equal(haystack.data() + at, f.needle().data(), n);
    return Exact{}.equal(haystack.data() + at, f.needle().data(), n);
}

// Positions from `from` on, one at a time.
std::size_t TextSetFinder::findEach(std::string_view haystack, std::size_t from, std::size_t& length) const {
    for (std::size_t at = from; at + m_shortest <= haystack.size(); ++at)
        for (std::size_t k = 0; k < m_finders.size(); ++k)
            if (textAt(haystack, at, k)) {
                length = m_finders[k].needle().size();
                return at;
            }
    return TextFinder::npos;
}

#ifdef HOARDEX_FINDER_AVX2
namespace {

// The test bytes of every text: their offsets in the text and both forms of each.
struct SetProbe {
    struct One {
        std::size_t first;
        std::size_t second;
        char forms[4];
    };
    One texts[TextSetFinder::kMostTexts];
    std::size_t count = 0;
};

// The forms of every text's test bytes set in every lane, and the mask of the positions in a block
// where both test bytes of some text fit.
template <bool TwoForms> struct SetLanes {
    const SetProbe& probe;
    __m256i forms[TextSetFinder::kMostTexts][4];
    __attribute__((target("avx2"))) explicit SetLanes(const SetProbe& p) : probe(p) {
        for (std::size_t k = 0; k < probe.count; ++k)
            for (std::size_t f = 0; f < 4; ++f)
                forms[k][f] = _mm256_set1_epi8(probe.texts[k].forms[f]);
    }
    __attribute__((target("avx2"))) std::uint32_t candidates(const char* at) const {
        __m256i any = _mm256_setzero_si256();
        for (std::size_t k = 0; k < probe.count; ++k) {
            const SetProbe::One& t = probe.texts[k];
            const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + t.first));
            const __m256i b2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + t.second));
            __m256i f1 = _mm256_cmpeq_epi8(b1, forms[k][0]);
            __m256i f2 = _mm256_cmpeq_epi8(b2, forms[k][2]);
            if constexpr (TwoForms) {
                f1 = _mm256_or_si256(f1, _mm256_cmpeq_epi8(b1, forms[k][1]));
                f2 = _mm256_or_si256(f2, _mm256_cmpeq_epi8(b2, forms[k][3]));
            }
            any = _mm256_or_si256(any, _mm256_and_si256(f1, f2));
        }
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(any));
    }
};

// Blocks of 32 positions whose loads stay inside the haystack (at + 32 + reach <= size), the last
// one moved back to end there; `checked` is where the caller goes on, one position at a time.
// Returns the first candidate position whose text `check` finds there, or npos.
template <bool TwoForms, class Check>
__attribute__((target("avx2"), flatten)) std::size_t findSetAvx2(const char* h, std::size_t size, const SetProbe& probe,
                                                                 std::size_t reach, std::size_t& checked,
                                                                 const Check& check) {
    constexpr std::size_t width = 32;
    const SetLanes<TwoForms> lanes(probe);
    const auto candidates = [&](const char* at) { return lanes.candidates(at); };
    const auto inBlock = [&](std::size_t at, std::uint32_t mask) {
        while (mask) {
            const auto bit = static_cast<std::size_t>(std::countr_zero(mask));
            if (check(at + bit))
                return at + bit;
            mask &= mask - 1;
        }
        return TextFinder::npos;
    };
    std::size_t at = 0;
    for (; at + width + reach <= size; at += width)
        if (const std::uint32_t mask = candidates(h + at))
            if (const std::size_t found = inBlock(at, mask); found != TextFinder::npos)
                return found;
    checked = at;
    if (at == size - reach)
        return TextFinder::npos;
    const std::size_t last = size - width - reach;
    checked = last + width;
    return inBlock(last, candidates(h + last) & (~std::uint32_t{0} << (at - last)));
}

} // namespace
#endif

std::size_t TextSetFinder::find(std::string_view haystack, std::size_t& length) const {
    std::size_t from = 0;
    if (!haveAvx2()) {
        // Without the wide lanes, each text in turn at the speed of its own finder, the first place kept.
        std::size_t first = TextFinder::npos;
        for (const TextFinder& f : m_finders) {
            const std::size_t at =
                f.find(first == TextFinder::npos ? haystack : haystack.substr(0, first + f.needle().size()));
            if (at != TextFinder::npos &&
                (first == TextFinder::npos || at < first || (at == first && f.needle().size() < length))) {
                first = at;
                length = f.needle().size();
            }
        }
        return first;
    }
#ifdef HOARDEX_FINDER_AVX2
    if (kHaveAvx2 && haystack.size() >= 32 + m_reach) {
        SetProbe probe;
        probe.count = m_finders.size();
        for (std::size_t k = 0; k < m_finders.size(); ++k) {
            const TextFinder& f = m_finders[k];
            probe.texts[k] = {
                f.m_first, f.m_second, {f.m_firstForms[0], f.m_firstForms[1], f.m_secondForms[0], f.m_secondForms[1]}};
        }
        std::size_t which = 0;
        const auto check = [&](std::size_t at) {
            for (std::size_t k = 0; k < m_finders.size(); ++k)
                if (textAt(haystack, at, k)) {
                    which = k;
                    return true;
                }
            return false;
        };
        const std::size_t found =
            m_finders.front().m_lower
                ? findSetAvx2<true>(haystack.data(), haystack.size(), probe, m_reach, from, check)
                : findSetAvx2<false>(haystack.data(), haystack.size(), probe, m_reach, from, check);
        if (found != TextFinder::npos) {
            length = m_finders[which].needle().size();
            return found;
        }
    }
#endif
    return findEach(haystack, from, length);
}

ByteSetFinder::ByteSetFinder(const Members& members) : m_members(members) {
    std::size_t ranges = 0;
    for (unsigned b = 0; b < 256; ++b) {
        if (!members[b] || (b > 0 && members[b - 1]))
            continue;
        unsigned high = b;
        while (high + 1 < 256 && members[high + 1])
            ++high;
        if (ranges < kMaxRanges) {
            m_low[ranges] = static_cast<unsigned char>(b);
            m_span[ranges] = static_cast<unsigned char>(high - b);
        }
        ++ranges;
    }
    m_ranges = ranges <= kMaxRanges ? ranges : 0;
}

bool ByteSetFinder::foundIn(std::string_view haystack) const {
    const char* h = haystack.data();
    const std::size_t size = haystack.size();
    std::size_t at = 0;
#ifdef HOARDEX_FINDER_SSE2
    if (m_ranges > 0) {
        __m128i low[kMaxRanges];
        __m128i span[kMaxRanges];
        for (std::size_t r = 0; r < m_ranges; ++r) {
            low[r] = _mm_set1_epi8(static_cast<char>(m_low[r]));
            span[r] = _mm_set1_epi8(static_cast<char>(m_span[r]));
        }
        for (; at + 16 <= size; at += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + at));
            __m128i in = _mm_setzero_si128();
            // Within [low, low + span] when byte - low, unsigned, is at most span.
            for (std::size_t r = 0; r < m_ranges; ++r) {
                const __m128i offset = _mm_sub_epi8(bytes, low[r]);
                in = _mm_or_si128(in, _mm_cmpeq_epi8(_mm_min_epu8(offset, span[r]), offset));
            }
            if (_mm_movemask_epi8(in) != 0)
                return true;
        }
    }
#endif
    for (; at < size; ++at)
        if (m_members[static_cast<unsigned char>(h[at])])
            return true;
    return false;
}

} // namespace hoardex
