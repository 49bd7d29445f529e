// Finds one fixed byte text in many lines, faster than memmem on Russian text in code page 1251,
// where the common letters make memmem's shift tables weak; with or without case.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hoardex {

// How often each byte occurs in the text to be searched, from a sample of it.
using ByteCounts = std::array<std::uint32_t, 256>;

class TextFinder {
public:
    // Two bytes of the needle that are rare in the sampled text are tested first at every
    // position, sixteen or thirty-two positions at a time; only where both fit is the needle
    // compared. With `lowerCase` (a table of 256 bytes, each byte's small letter, as PCRE's
    // caseless match compares them), a byte matches any byte of the same small letter; both
    // case forms of the two test bytes are tested. With a `sample` of the text to be searched, the
    // two are the pair of the needle's rarer bytes that the fewest of its positions pass: two
    // bytes each rare can still stand together in a common word («ловкости», «к силе»).
    TextFinder(std::string needle, const ByteCounts& counts, const unsigned char* lowerCase = nullptr,
               std::string_view sample = {});

    static constexpr std::size_t npos = std::string_view::npos;

    // Where the needle first begins in the haystack, or npos.
    std::size_t find(std::string_view haystack) const;
    bool foundIn(std::string_view haystack) const { return find(haystack) != npos; }
    const std::string& needle() const { return m_needle; }

private:
    friend class TextSetFinder;
    std::size_t findFolded(std::string_view haystack) const;
    void choosePairBy(std::string_view sample, const ByteCounts& counts);

    std::string m_needle;         // in small letters when folding
    const unsigned char* m_lower; // null: bytes as they are
    std::size_t m_first = 0;      // offsets in the needle of the two test bytes
    std::size_t m_second = 0;
    // The two forms of each test byte; the same byte twice where it has no other case.
    char m_firstForms[2] = {};
    char m_secondForms[2] = {};
};

// The widest vector instructions the finders use, which the processor is asked for once; tests
// take them down to check the narrower ways on a processor that has the wide ones.
enum class FinderLanes { None, Ssse3, Avx2 };
FinderLanes finderLanes();
void setFinderLanes(FinderLanes lanes); // at most what the processor has

// Finds the first place where any of a few texts begins, in one pass over the haystack: the same
// few bytes of every text are tested at every position for all the texts at once, through tables
// of their bytes' halves, where a TextFinder per text would read the haystack once for each.
class TextSetFinder {
public:
    static constexpr std::size_t kMostTexts = 8;
    // At most kMostTexts finders, none with an empty needle, all with the same small-letter table.
    // The bytes tested are those that pass least often in `sample`, some of the text to be searched;
    // without one of at least kLeastSample bytes, the first few of each text.
    TextSetFinder(std::vector<TextFinder> finders, std::string_view sample);
    static constexpr std::size_t kLeastSample = 256;

    // Where the first occurrence of any text begins, or npos; `length` is then the size of the
    // shortest text there.
    std::size_t find(std::string_view haystack, std::size_t& length) const;

    // The bytes tested at each position: from `offset` on, `bytes` of them; for each, the texts
    // (a bit each) that have a byte there with a given low half and a given high half (each row of
    // 16 twice, for the two halves of a wide shuffle).
    struct Tables {
        static constexpr std::size_t kProbeBytes = 3;
        alignas(32) std::uint8_t low[kProbeBytes][32] = {};
        alignas(32) std::uint8_t high[kProbeBytes][32] = {};
        std::size_t offset = 0;
        std::size_t bytes = 0;
    };

private:
    void fill(Tables& t) const; // the bits of the texts' probe bytes
    std::size_t findEach(std::string_view haystack, std::size_t from, std::size_t& length) const;
    bool textAt(std::string_view haystack, std::size_t at, std::size_t k) const;

    std::vector<TextFinder> m_finders;
    std::size_t m_shortest = 0;
    Tables m_tables;
};

// Finds the first byte of a line that belongs to a set, for a pattern that is one class of
// bytes: sixteen bytes at a time where the set is a few ranges, else through a table.
class ByteSetFinder {
public:
    using Members = std::array<bool, 256>;
    explicit ByteSetFinder(const Members& members);

    bool foundIn(std::string_view haystack) const;

private:
    static constexpr std::size_t kMaxRanges = 4;
    Members m_members;
    unsigned char m_low[kMaxRanges] = {};
    unsigned char m_span[kMaxRanges] = {}; // high - low of each range
    std::size_t m_ranges = 0;              // 0: more than kMaxRanges, or none
};

} // namespace hoardex
