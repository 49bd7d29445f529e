#include "search/TextFinder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define HOARDEX_FINDER_SSE2 1
#endif
// Where the compiler can build one function for AVX2 and the processor says at run time whether
// it has it, 32 positions are tested at a time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define HOARDEX_FINDER_AVX2 1
#define HOARDEX_FINDER_SSSE3 1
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
    for (; at + 2 * width <= starts; at += 2 * width) {
        const std::uint32_t first = lanes.candidates(h + at + p.first, h + at + p.second);
        const std::uint32_t second = lanes.candidates(h + at + width + p.first, h + at + width + p.second);
        if ((first | second) == 0)
            continue;
        if (const std::size_t found = checkBlock(first, h, at, p.needle, p.n, compare); found != TextFinder::npos)
            return found;
        if (const std::size_t found = checkBlock(second, h, at + width, p.needle, p.n, compare);
            found != TextFinder::npos)
            return found;
    }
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

TextFinder::TextFinder(std::string needle, const ByteCounts& counts, const unsigned char* lowerCase,
                       std::string_view sample)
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
        if (n >= 3 && !sample.empty())
            choosePairBy(sample, counts);
    }
    if (n >= 1) {
        m_firstForms[0] = m_needle[m_first];
        m_firstForms[1] = otherForm(m_needle[m_first]);
        m_secondForms[0] = m_needle[m_second];
        m_secondForms[1] = otherForm(m_needle[m_second]);
    }
}

void TextFinder::choosePairBy(std::string_view sample, const ByteCounts& counts) {
    constexpr std::size_t kTried = 4; // the rarest byte values by count, a position each
    const std::size_t n = m_needle.size();
    if (sample.size() < n)
        return;
    const auto lowerOf = [&](char c) {
        return m_lower ? static_cast<char>(m_lower[static_cast<unsigned char>(c)]) : c;
    };
    // Each small letter's count with its other forms', made once: the sort below asks for it often.
    std::array<std::uint64_t, 256> folded{};
    for (unsigned b = 0; b < 256; ++b)
        folded[static_cast<unsigned char>(lowerOf(static_cast<char>(b)))] += counts[b];
    const auto countOf = [&](char c) { return folded[static_cast<unsigned char>(c)]; };
    std::vector<std::size_t> tried;
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return countOf(m_needle[a]) < countOf(m_needle[b]); });
    for (const std::size_t i : order) {
        const bool seen =
            std::any_of(tried.begin(), tried.end(), [&](std::size_t k) { return m_needle[k] == m_needle[i]; });
        if (!seen)
            tried.push_back(i);
        if (tried.size() == kTried)
            break;
    }
    // Where in the sample each tried byte stands, as the needle's position would begin there.
    const std::size_t starts = sample.size() - n + 1;
    std::vector<std::vector<std::uint32_t>> at(tried.size());
    for (std::size_t t = 0; t < tried.size(); ++t)
        for (std::size_t p = 0; p < starts; ++p)
            if (lowerOf(sample[p + tried[t]]) == m_needle[tried[t]])
                at[t].push_back(static_cast<std::uint32_t>(p));
    const auto passes = [&](std::size_t a, std::size_t b) {
        const std::vector<std::uint32_t>& from = at[a].size() <= at[b].size() ? at[a] : at[b];
        const std::size_t other = at[a].size() <= at[b].size() ? tried[b] : tried[a];
        std::size_t count = 0;
        for (const std::uint32_t p : from)
            count += lowerOf(sample[p + other]) == m_needle[other];
        return count;
    };
    // The pair by counts first: a tie keeps it.
    std::size_t fewest = SIZE_MAX;
    for (std::size_t a = 0; a < tried.size(); ++a)
        for (std::size_t b = a + 1; b < tried.size(); ++b)
            if ((tried[a] == m_first && tried[b] == m_second) || (tried[b] == m_first && tried[a] == m_second))
                fewest = passes(a, b);
    for (std::size_t a = 0; a < tried.size(); ++a)
        for (std::size_t b = a + 1; b < tried.size(); ++b)
            if (const std::size_t count = passes(a, b); count < fewest) {
                fewest = count;
                m_first = tried[a];
                m_second = tried[b];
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
        std::size_t from = 0;
#ifdef HOARDEX_FINDER_SSE2
        // Most single bytes looked for (a blank, a quote) are a few bytes on: the first sixteen are
        // tested here, where a call would cost more than they do.
        if (haystack.size() >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h));
            const auto mask =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(m_needle[0]))));
            if (mask)
                return static_cast<std::size_t>(std::countr_zero(mask));
            from = 16;
        }
#endif
        const void* at = std::memchr(h + from, m_needle[0], haystack.size() - from);
        return at ? static_cast<std::size_t>(static_cast<const char*>(at) - h) : npos;
    }

    const Probe probe{m_needle.data(), n, m_first, m_second, m_firstForms, m_secondForms};
    const std::size_t starts = haystack.size() - n + 1; // positions where the needle could begin
#ifdef HOARDEX_FINDER_AVX2
    if (finderLanes() == FinderLanes::Avx2 && starts >= 32)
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
    if (finderLanes() == FinderLanes::Avx2 && starts >= 32)
        return findAvx2Folded(h, starts, probe, m_lower);
#endif
#ifdef HOARDEX_FINDER_SSE2
    if (starts >= 16)
        return findInBlocks<Sse2Lanes<true>>(h, starts, probe, folded);
#endif
    return findEach(h, starts, probe, folded);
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

namespace {

// The set scan tests, at every position, the same few bytes of every text (from `offset` on, at most
// kProbeBytes, all texts being at least that long): each text has a bit of its own, and a table per
// probe byte says, for each value of the byte's low half and of its high half, which texts have a
// byte with that half there. A position is a candidate for a text when each probe byte's two halves
// both have the text's bit; the text is then compared. Sixteen table lookups at once are one shuffle.
using SetTables = TextSetFinder::Tables;

// The lanes of one vector width hand out only masks of positions and the texts' bits of each
// position, so that no vector crosses a function that is not built for their instructions.
#ifdef HOARDEX_FINDER_AVX2
template <std::size_t Bytes> struct Avx2Set {
    using Vec = __m256i;
    static constexpr std::size_t kWidth = 32;
    Vec low[Bytes];
    Vec high[Bytes];
    Vec nibble;
    __attribute__((target("avx2"))) explicit Avx2Set(const SetTables& t) : nibble(_mm256_set1_epi8(0x0F)) {
        for (std::size_t i = 0; i < Bytes; ++i) {
            low[i] = _mm256_load_si256(reinterpret_cast<const Vec*>(t.low[i]));
            high[i] = _mm256_load_si256(reinterpret_cast<const Vec*>(t.high[i]));
        }
    }
    // The texts' bits at each position of the block.
    __attribute__((target("avx2"))) Vec block(const char* at) const {
        Vec all = _mm256_set1_epi8(-1);
        for (std::size_t i = 0; i < Bytes; ++i) {
            const Vec b = _mm256_loadu_si256(reinterpret_cast<const Vec*>(at + i));
            const Vec lo = _mm256_shuffle_epi8(low[i], _mm256_and_si256(b, nibble));
            const Vec hi = _mm256_shuffle_epi8(high[i], _mm256_and_si256(_mm256_srli_epi16(b, 4), nibble));
            all = _mm256_and_si256(all, _mm256_and_si256(lo, hi));
        }
        return all;
    }
    __attribute__((target("avx2"))) static std::uint64_t maskOf(Vec all, std::uint8_t* which) {
        _mm256_storeu_si256(reinterpret_cast<Vec*>(which), all);
        return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(all, _mm256_setzero_si256())));
    }
    // The positions of one block with a candidate, a bit each; `which` gets the texts' bits of each.
    __attribute__((target("avx2"))) std::uint64_t candidates(const char* at, std::uint8_t* which) const {
        return maskOf(block(at), which);
    }
    // The same for two blocks one after the other, their loads waiting for memory together.
    __attribute__((target("avx2"))) std::uint64_t candidatesOfTwo(const char* at, std::uint8_t* which) const {
        const Vec first = block(at);
        const Vec second = block(at + kWidth);
        const Vec both = _mm256_or_si256(first, second);
        if (_mm256_testz_si256(both, both))
            return 0;
        return maskOf(first, which) | maskOf(second, which + kWidth) << kWidth;
    }
};
#endif

#ifdef HOARDEX_FINDER_SSSE3
template <std::size_t Bytes> struct Ssse3Set {
    using Vec = __m128i;
    static constexpr std::size_t kWidth = 16;
    Vec low[Bytes];
    Vec high[Bytes];
    Vec nibble;
    __attribute__((target("ssse3"))) explicit Ssse3Set(const SetTables& t) : nibble(_mm_set1_epi8(0x0F)) {
        for (std::size_t i = 0; i < Bytes; ++i) {
            low[i] = _mm_load_si128(reinterpret_cast<const Vec*>(t.low[i]));
            high[i] = _mm_load_si128(reinterpret_cast<const Vec*>(t.high[i]));
        }
    }
    __attribute__((target("ssse3"))) Vec block(const char* at) const {
        Vec all = _mm_set1_epi8(-1);
        for (std::size_t i = 0; i < Bytes; ++i) {
            const Vec b = _mm_loadu_si128(reinterpret_cast<const Vec*>(at + i));
            const Vec lo = _mm_shuffle_epi8(low[i], _mm_and_si128(b, nibble));
            const Vec hi = _mm_shuffle_epi8(high[i], _mm_and_si128(_mm_srli_epi16(b, 4), nibble));
            all = _mm_and_si128(all, _mm_and_si128(lo, hi));
        }
        return all;
    }
    __attribute__((target("ssse3"))) static std::uint64_t maskOf(Vec all, std::uint8_t* which) {
        _mm_storeu_si128(reinterpret_cast<Vec*>(which), all);
        return ~static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_setzero_si128()))) & 0xFFFF;
    }
    __attribute__((target("ssse3"))) std::uint64_t candidates(const char* at, std::uint8_t* which) const {
        return maskOf(block(at), which);
    }
    __attribute__((target("ssse3"))) std::uint64_t candidatesOfTwo(const char* at, std::uint8_t* which) const {
        const Vec first = block(at);
        const Vec second = block(at + kWidth);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(first, second), _mm_setzero_si128())) == 0xFFFF)
            return 0;
        return maskOf(first, which) | maskOf(second, which + kWidth) << kWidth;
    }
};
#endif

// Blocks of positions whose loads stay inside the haystack (at + width + reach <= size), two at a
// time while they fit; the last block moved back to end there, its positions already tested masked
// out. A text is at least reach + 1 bytes long, so none can begin after the last block. Needs
// size >= width + reach. Returns the first position where `check` (position, the texts' bits) finds
// a text, or npos.
template <class Lanes, class Check>
inline std::size_t findSetInBlocks(const Lanes& lanes, const char* h, std::size_t size, std::size_t offset,
                                   std::size_t reach, const Check& check) {
    constexpr std::size_t width = Lanes::kWidth;
    alignas(32) std::uint8_t which[2 * width];
    const auto inMask = [&](std::size_t at, std::uint64_t mask) {
        for (; mask; mask &= mask - 1) {
            const auto bit = static_cast<std::size_t>(std::countr_zero(mask));
            if (check(at + bit, which[bit]))
                return at + bit;
        }
        return TextFinder::npos;
    };
    const char* const p = h + offset;
    std::size_t at = 0;
    for (; at + 2 * width + reach <= size; at += 2 * width)
        if (const std::uint64_t mask = lanes.candidatesOfTwo(p + at, which))
            if (const std::size_t found = inMask(at, mask); found != TextFinder::npos)
                return found;
    for (; at + width + reach <= size; at += width)
        if (const std::size_t found = inMask(at, lanes.candidates(p + at, which)); found != TextFinder::npos)
            return found;
    if (at + reach == size)
        return TextFinder::npos;
    const std::size_t last = size - width - reach;
    return inMask(last, lanes.candidates(p + last, which) & (~std::uint64_t{0} << (at - last)));
}

#ifdef HOARDEX_FINDER_AVX2
template <std::size_t Bytes, class Check>
__attribute__((target("avx2"), flatten)) std::size_t findSetAvx2(const SetTables& t, const char* h, std::size_t size,
                                                                 const Check& check) {
    return findSetInBlocks(Avx2Set<Bytes>(t), h, size, t.offset, t.offset + Bytes - 1, check);
}
#endif
#ifdef HOARDEX_FINDER_SSSE3
template <std::size_t Bytes, class Check>
__attribute__((target("ssse3"), flatten)) std::size_t findSetSsse3(const SetTables& t, const char* h, std::size_t size,
                                                                   const Check& check) {
    return findSetInBlocks(Ssse3Set<Bytes>(t), h, size, t.offset, t.offset + Bytes - 1, check);
}
#endif

// The other case form of a small letter under the table, or the byte itself.
char otherForm(const unsigned char* lower, char c) {
    if (lower)
        for (unsigned b = 0; b < 256; ++b)
            if (lower[b] == static_cast<unsigned char>(c) && static_cast<char>(b) != c)
                return static_cast<char>(b);
    return c;
}

FinderLanes widestLanes() {
#ifdef HOARDEX_FINDER_AVX2
    // Asked while static objects are made, perhaps before the library has looked at the processor.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return FinderLanes::Avx2;
    if (__builtin_cpu_supports("ssse3"))
        return FinderLanes::Ssse3;
#endif
    return FinderLanes::None;
}

std::atomic<FinderLanes> gLanes{widestLanes()};

} // namespace

FinderLanes finderLanes() {
    return gLanes.load(std::memory_order_relaxed);
}

void setFinderLanes(FinderLanes lanes) {
    gLanes = std::min(lanes, widestLanes());
}

TextSetFinder::TextSetFinder(std::vector<TextFinder> finders, std::string_view sample) : m_finders(std::move(finders)) {
    m_shortest = m_finders.empty() ? 0 : m_finders.front().needle().size();
    for (const TextFinder& f : m_finders)
        m_shortest = std::min(m_shortest, f.needle().size());
    if (m_shortest == 0)
        return;
    Tables& t = m_tables;
    if (sample.size() < kLeastSample) {
        t.bytes = std::min(Tables::kProbeBytes, m_shortest);
        fill(t);
        return;
    }
    // The probe bytes are chosen by their cost on a sample of the text: the shuffles of each probe
    // byte for every block, and a comparison wherever a position passes the test. Counted on the
    // sample, not reckoned from its byte counts: the bytes of a word are far from independent (in a
    // word of capitals each byte's high half is the same), and the test is of halves of bytes.
    constexpr double kCyclesPerByte = 2; // a load, a shift, two masks, two shuffles, an and
    constexpr double kCyclesPerCandidate = 60;
    constexpr std::size_t kFurthestOffset = 8;
    double least = 0;
    for (std::size_t bytes = 1; bytes <= std::min(Tables::kProbeBytes, m_shortest); ++bytes)
        for (std::size_t offset = 0; offset + bytes <= m_shortest && offset <= kFurthestOffset; ++offset) {
            Tables trial;
            trial.bytes = bytes;
            trial.offset = offset;
            fill(trial);
            std::size_t passed = 0;
            for (std::size_t at = 0; at + offset + bytes <= sample.size(); ++at) {
                unsigned bits = 0xFF;
                for (std::size_t i = 0; i < bytes; ++i) {
                    const auto b = static_cast<unsigned char>(sample[at + offset + i]);
                    bits &= trial.low[i][b & 0x0F] & trial.high[i][b >> 4];
                }
                passed += bits != 0;
            }
            const double blocks = static_cast<double>(sample.size()) / 32.0 + 1.0;
            const double cost = blocks * (1 + kCyclesPerByte * static_cast<double>(bytes)) +
                                kCyclesPerCandidate * static_cast<double>(passed);
            if (t.bytes == 0 || cost < least) {
                least = cost;
                t = trial;
            }
        }
}

void TextSetFinder::fill(Tables& t) const {
    for (std::size_t k = 0; k < m_finders.size(); ++k) {
        const TextFinder& f = m_finders[k];
        const auto bit = static_cast<std::uint8_t>(1u << k);
        for (std::size_t i = 0; i < t.bytes; ++i) {
            const char c = f.m_needle[t.offset + i];
            for (const char form : {c, otherForm(f.m_lower, c)}) {
                const auto b = static_cast<unsigned char>(form);
                for (std::size_t half = 0; half < 2; ++half) {
                    t.low[i][(b & 0x0F) + 16 * half] |= bit;
                    t.high[i][(b >> 4) + 16 * half] |= bit;
                }
            }
        }
    }
}

std::size_t TextSetFinder::find(std::string_view haystack, std::size_t& length) const {
    const FinderLanes lanes = finderLanes();
    if (m_shortest == 0 || lanes == FinderLanes::None) {
        // Without the shuffles, each text in turn at the speed of its own finder, the first place kept.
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
    const std::size_t reach = m_tables.offset + m_tables.bytes - 1;
    // The shortest text of those with a bit here that is at this position.
    const auto check = [&](std::size_t at, std::uint8_t bits) {
        std::size_t best = 0;
        for (; bits; bits &= static_cast<std::uint8_t>(bits - 1)) {
            const auto k = static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(bits)));
            const std::size_t n = m_finders[k].needle().size();
            if ((best == 0 || n < best) && textAt(haystack, at, k))
                best = n;
        }
        length = best;
        return best != 0;
    };
    const char* const h = haystack.data();
    const std::size_t size = haystack.size();
#ifdef HOARDEX_FINDER_AVX2
    if (lanes == FinderLanes::Avx2 && size >= 32 + reach) {
        switch (m_tables.bytes) {
        case 1:
            return findSetAvx2<1>(m_tables, h, size, check);
        case 2:
            return findSetAvx2<2>(m_tables, h, size, check);
        default:
            return findSetAvx2<3>(m_tables, h, size, check);
        }
    }
#endif
#ifdef HOARDEX_FINDER_SSSE3
    if (lanes != FinderLanes::None && size >= 16 + reach) {
        switch (m_tables.bytes) {
        case 1:
            return findSetSsse3<1>(m_tables, h, size, check);
        case 2:
            return findSetSsse3<2>(m_tables, h, size, check);
        default:
            return findSetSsse3<3>(m_tables, h, size, check);
        }
    }
#endif
    return findEach(haystack, 0, length);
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
