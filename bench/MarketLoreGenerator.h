// A second source of generated lore lines, written apart from LoreGenerator: other words, other
// fields in another order, and lines from 100 to 2,000 bytes, so that a speed-up tuned to one
// generator's text shows whether it holds on another.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace hoardex::bench {

// Lines as a market's appraiser might note them down: the name and type the loader needs, then
// the game's fields (weight, price, flags, affects, bonuses, requirements) in an order of their
// own per line, then notes up to a length drawn evenly from 100 to 2,000 bytes. Every line is an
// object line with a distinct name, a function of the seed and its number alone.
class MarketLoreGenerator {
public:
    explicit MarketLoreGenerator(std::uint64_t seed) : m_seed(seed) {}

    // Appends line `index`, without its line end, to `out` (code page 1251).
    void appendLine(std::uint64_t index, std::string& out) const;

    // Writes `count` lines, each ended by a line feed; false with errno set when writing fails.
    bool write(const std::filesystem::path& path, std::uint64_t count, std::uint64_t* bytes = nullptr) const;

    static constexpr std::size_t kShortest = 100;
    static constexpr std::size_t kLongest = 2000;

private:
    std::uint64_t m_seed;
};

} // namespace hoardex::bench
