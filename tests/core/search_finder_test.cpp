// The text finders against std::string_view::find, on haystacks of every length around the
// block sizes the finder tests at once, with needles whose test bytes sit anywhere in them.
#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/CodePage.h"
#include "search/TextFinder.h"

namespace {

using hoardex::ByteCounts;
using hoardex::TextFinder;

std::string randomOf(std::mt19937& rng, const std::string& alphabet, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i)
        text += alphabet[rng() % alphabet.size()];
    return text;
}

TEST(TextFinder, FindsWhatStringViewFinds) {
    std::mt19937 rng(20240601);
    // A small alphabet with Cyrillic bytes makes partial matches and repeats common.
    const std::string alphabet = "ab \xE0\xE1\xC0";
    const auto randomText = [&](std::size_t size) { return randomOf(rng, alphabet, size); };

    for (int round = 0; round < 3000; ++round) {
        const std::string haystack = randomText(rng() % 140);
        std::string needle;
        if (!haystack.empty() && rng() % 2) {
            const std::size_t from = rng() % haystack.size();
            needle = haystack.substr(from, 1 + rng() % 9); // one that occurs, at least once
        } else {
            needle = randomText(rng() % 6);
        }
        // Counts that make any byte the rarest, so the test bytes fall on every position.
        ByteCounts counts{};
        for (std::uint32_t& c : counts)
            c = rng() % 4;

        // Half the time a sample of the text chooses the test bytes, the haystack itself or another text.
        const std::string sample = rng() % 2 ? (rng() % 2 ? haystack : randomText(rng() % 300)) : std::string{};
        const TextFinder finder(needle, counts, nullptr, sample);
        ASSERT_EQ(finder.find(haystack), std::string_view(haystack).find(needle))
            << "needle '" << needle << "' in '" << haystack << "'";
    }
}

TEST(TextFinder, WithoutCaseFindsWhatAComparisonOfSmallLettersFinds) {
    std::mt19937 rng(20261224);
    const unsigned char* lower = hoardex::cp1251LowerCase();
    // Both cases of Latin and Cyrillic letters, Ё/ё, µ (no capital in the code page), a non-letter.
    const std::string alphabet = "aAbB \xE0\xC0\xE1\xC1\xA8\xB8\xB5-";
    const auto randomText = [&](std::size_t size) { return randomOf(rng, alphabet, size); };
    const auto folded = [&](std::string text) {
        for (char& c : text)
            c = static_cast<char>(lower[static_cast<unsigned char>(c)]);
        return text;
    };
    for (int round = 0; round < 3000; ++round) {
        const std::string haystack = randomText(rng() % 140);
        std::string needle;
        if (!haystack.empty() && rng() % 2) {
            needle = haystack.substr(rng() % haystack.size(), 1 + rng() % 9);
            for (char& c : needle)
                if (rng() % 2)
                    c = static_cast<char>(hoardex::cp1251OtherCase()[static_cast<unsigned char>(c)]);
        } else {
            needle = randomText(rng() % 6);
        }
        ByteCounts counts{};
        for (std::uint32_t& c : counts)
            c = rng() % 4;

        const std::string sample = rng() % 2 ? (rng() % 2 ? haystack : randomText(rng() % 300)) : std::string{};
        const TextFinder finder(needle, counts, lower, sample);
        ASSERT_EQ(finder.find(haystack), folded(haystack).find(folded(needle)))
            << "needle '" << needle << "' in '" << haystack << "'";
    }
}

// A few texts in one pass: the first place where any of them begins, with or without case, on
// haystacks around the block size and past it, with test bytes that reach far into the texts.
// Each way the processor may offer: the wide shuffles, the narrow ones, none.
class TextSetFinderLanes : public testing::TestWithParam<hoardex::FinderLanes> {
protected:
    void SetUp() override {
        hoardex::setFinderLanes(GetParam());
        if (hoardex::finderLanes() != GetParam())
            GTEST_SKIP() << "this processor lacks them";
    }
    void TearDown() override { hoardex::setFinderLanes(hoardex::FinderLanes::Avx2); }
};

INSTANTIATE_TEST_SUITE_P(EachWay, TextSetFinderLanes,
                         testing::Values(hoardex::FinderLanes::Avx2, hoardex::FinderLanes::Ssse3,
                                         hoardex::FinderLanes::None));

TEST_P(TextSetFinderLanes, FindsTheFirstPlaceOfAnyText) {
    std::mt19937 rng(20261226);
    const unsigned char* lower = hoardex::cp1251LowerCase();
    const std::string alphabet = "aAbB \xE0\xC0\xE1\xC1";
    const auto randomText = [&](std::size_t size) { return randomOf(rng, alphabet, size); };
    const auto folded = [&](std::string text) {
        for (char& c : text)
            c = static_cast<char>(lower[static_cast<unsigned char>(c)]);
        return text;
    };
    for (int round = 0; round < 4000; ++round) {
        const bool caseless = round % 2;
        std::string haystack = randomText(rng() % (round % 8 == 0 ? 2000 : 200));
        std::vector<std::string> needles(1 + rng() % hoardex::TextSetFinder::kMostTexts);
        for (std::string& needle : needles)
            needle = haystack.size() > 1 && rng() % 3 ? haystack.substr(rng() % haystack.size(), 1 + rng() % 12)
                                                      : randomText(1 + rng() % 7);
        // One of them, often a short one, at the very end, past the last block a long one's test bytes allow.
        if (rng() % 2)
            haystack += needles[rng() % needles.size()];
        ByteCounts counts{};
        for (std::uint32_t& c : counts)
            c = rng() % 4;
        std::vector<TextFinder> finders;
        for (const std::string& needle : needles)
            finders.emplace_back(needle, counts, caseless ? lower : nullptr);

        std::size_t expected = std::string_view::npos;
        const std::string hay = caseless ? folded(haystack) : haystack;
        for (const std::string& needle : needles)
            expected = std::min(expected, hay.find(caseless ? folded(needle) : needle));
        std::size_t length = 0;
        const std::size_t found =
            hoardex::TextSetFinder(finders, round % 3 ? haystack : std::string()).find(haystack, length);
        ASSERT_EQ(found, expected) << "in '" << haystack << "'";
        if (found != std::string_view::npos) {
            bool some = false;
            for (const std::string& needle : needles)
                some = some ||
                       (needle.size() == length && hay.compare(found, length, caseless ? folded(needle) : needle) == 0);
            EXPECT_TRUE(some) << "length " << length << " at " << found << " in '" << haystack << "'";
        }
    }
}

TEST(TextFinder, MatchAtTheVeryEndOfEveryBlockSize) {
    // The last block of a scan is moved back to end at the last start; a match there must be found
    // and one already seen must not be taken twice.
    const ByteCounts counts{};
    for (std::size_t size = 0; size < 100; ++size) {
        const std::string haystack = std::string(size, 'x') + "needle";
        EXPECT_EQ(TextFinder("needle", counts).find(haystack), size);
        EXPECT_EQ(TextFinder("needlf", counts).find(haystack), TextFinder::npos);
        EXPECT_EQ(TextFinder("x", counts).find(haystack), size ? 0 : TextFinder::npos);
    }
}

TEST(TextFinder, EmptyNeedleIsFoundAtTheStart) {
    EXPECT_EQ(TextFinder("", {}).find(""), 0u);
    EXPECT_EQ(TextFinder("", {}).find("abc"), 0u);
    EXPECT_EQ(TextFinder("abc", {}).find("ab"), TextFinder::npos);
}

} // namespace
