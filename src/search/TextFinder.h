// Finds one fixed byte text in many lines, faster than memmem on Russian text in code page 1251,
// where the common letters make memmem's shift tables weak.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hoardex {

// How often each byte occurs in the text to be searched, from a sample of it.
using ByteCounts = std::array<std::uint32_t, 256>;

class TextFinder {
public:
    // Two bytes of the needle that are rare in the sampled text are tested first at every
    // position, sixteen positions at a time; only where both fit is the needle compared.
    TextFinder(std::string needle, const ByteCounts& counts);

    static constexpr std::size_t npos = std::string_view::npos;

    // Where the needle first begins in the haystack, or npos.
    std::size_t find(std::string_view haystack) const;
    bool foundIn(std::string_view haystack) const { return find(haystack) != npos; }
    const std::string& needle() const { return m_needle; }

private:
    std::string m_needle;
    std::size_t m_first = 0; // offsets in the needle of the two test bytes
    std::size_t m_second = 0;
};

} // namespace hoardex
