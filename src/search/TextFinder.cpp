#include "search/TextFinder.h"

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

// The candidates in one block of positions: where both test bytes fit, the needle is compared.
template <typename Mask>
std::size_t checkBlock(Mask mask, const char* h, std::size_t at, const char* needle, std::size_t n) {
    while (mask) {
        const auto bit = static_cast<std::size_t>(std::countr_zero(mask));
        if (std::memcmp(h + at + bit, needle, n) == 0)
            return at + bit;
        mask &= mask - 1;
    }
    return TextFinder::npos;
}

// The lanes of one vector width: the two test bytes set in every lane, and the mask of the
// positions in a block where both fit.
#ifdef HOARDEX_FINDER_SSE2
struct Sse2Lanes {
    static constexpr std::size_t kWidth = 16;
    __m128i first;
    __m128i second;
    Sse2Lanes(char a, char b) : first(_mm_set1_epi8(a)), second(_mm_set1_epi8(b)) {}
    std::uint32_t candidates(const char* atFirst, const char* atSecond) const {
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(atFirst));
        const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(atSecond));
        return static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(b1, first), _mm_cmpeq_epi8(b2, second))));
    }
};
#endif

#ifdef HOARDEX_FINDER_AVX2
const bool kHaveAvx2 = __builtin_cpu_supports("avx2");

struct Avx2Lanes {
    static constexpr std::size_t kWidth = 32;
    __m256i first;
    __m256i second;
    __attribute__((target("avx2"))) Avx2Lanes(char a, char b)
        : first(_mm256_set1_epi8(a)), second(_mm256_set1_epi8(b)) {}
    __attribute__((target("avx2"))) std::uint32_t candidates(const char* atFirst, const char* atSecond) const {
        const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(atFirst));
        const __m256i b2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(atSecond));
        return static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(b1, first), _mm256_cmpeq_epi8(b2, second))));
    }
};
#endif

// Every load stays inside the haystack: a block at `at` reads up to at + width - 1 +
// max(first, second), which is below starts + n - 1, the haystack's size, when at + width <= starts.
// A last block that would run over is moved back to end at `starts`, and the positions it shares
// with the block before are masked out. Needs starts >= Lanes::kWidth.
template <class Lanes>
inline std::size_t findInBlocks(const char* h, std::size_t starts, const char* needle, std::size_t n, std::size_t first,
                                std::size_t second) {
    constexpr std::size_t width = Lanes::kWidth;
    const Lanes lanes(needle[first], needle[second]);
    std::size_t at = 0;
    for (; at + width <= starts; at += width)
        if (const std::uint32_t mask = lanes.candidates(h + at + first, h + at + second))
            if (const std::size_t found = checkBlock(mask, h, at, needle, n); found != TextFinder::npos)
                return found;
    if (at == starts)
        return TextFinder::npos;
    const std::size_t last = starts - width;
    const std::uint32_t mask = lanes.candidates(h + last + first, h + last + second);
    return checkBlock(mask & (~std::uint32_t{0} << (at - last)), h, last, needle, n);
}

#ifdef HOARDEX_FINDER_AVX2
// Flattened, so that the loop and the lanes are compiled for AVX2 inside this one function.
__attribute__((target("avx2"), flatten)) std::size_t findAvx2(const char* h, std::size_t starts, const char* needle,
                                                              std::size_t n, std::size_t first, std::size_t second) {
    return findInBlocks<Avx2Lanes>(h, starts, needle, n, first, second);
}
#endif

} // namespace

TextFinder::TextFinder(std::string needle, const ByteCounts& counts) : m_needle(std::move(needle)) {
    const std::size_t n = m_needle.size();
    if (n < 2)
        return;
    const auto countAt = [&](std::size_t i) { return counts[static_cast<unsigned char>(m_needle[i])]; };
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

std::size_t TextFinder::find(std::string_view haystack) const {
    const std::size_t n = m_needle.size();
    if (n == 0)
        return 0;
    if (haystack.size() < n)
        return npos;
    const char* h = haystack.data();
    if (n == 1) {
        const void* at = std::memchr(h, m_needle[0], haystack.size());
        return at ? static_cast<std::size_t>(static_cast<const char*>(at) - h) : npos;
    }

    const char* needle = m_needle.data();
    const std::size_t starts = haystack.size() - n + 1; // positions where the needle could begin
#ifdef HOARDEX_FINDER_AVX2
    if (kHaveAvx2 && starts >= 32)
        return findAvx2(h, starts, needle, n, m_first, m_second);
#endif
#ifdef HOARDEX_FINDER_SSE2
    if (starts >= 16)
        return findInBlocks<Sse2Lanes>(h, starts, needle, n, m_first, m_second);
#endif
    const char c1 = needle[m_first];
    const char c2 = needle[m_second];
    for (std::size_t at = 0; at < starts; ++at)
        if (h[at + m_first] == c1 && h[at + m_second] == c2 && std::memcmp(h + at, needle, n) == 0)
            return at;
    return npos;
}

} // namespace hoardex
