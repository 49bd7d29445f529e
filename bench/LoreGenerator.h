// Generated lore files in code page 1251, for benchmarks and large-file checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace hoardex::bench {

struct LoreOptions {
    std::uint64_t seed = 1;
    // About one line in twenty is noise (prompts, chatter, near misses), as in a real log.
    bool noise = true;
    // Mean length of a line in bytes, noise included; 560 and 400 are the sizes measured.
    std::size_t averageLength = 560;
    // Weapons and armour also tell their wear, «Прочность : 82/100» (the value filter reads it).
    bool durability = false;
};

// Every line is a function of the seed and its number alone, so a file of any length is
// reproducible, and a longer file starts with the lines of a shorter one. Object names are
// all distinct: the name of line i is built from i by a permutation of the name space.
class LoreGenerator {
public:
    // No default constructor, so that LoreGenerator({}) means the default options.
    explicit LoreGenerator(LoreOptions options);

    // Appends line `index`, without its line end, to `out`. True when it is an object line.
    bool appendLine(std::uint64_t index, std::string& out) const;

    // Lines [first, first + count), each ended by a line feed.
    std::string text(std::uint64_t count, std::uint64_t first = 0) const;

    struct Summary {
        std::uint64_t lines = 0;
        std::uint64_t objectLines = 0;
        std::uint64_t bytes = 0;       // line ends included
        std::uint64_t silaOrKlass = 0; // lines with «Сила» or «Класс»
    };
    // Writes `count` lines to a file; false with errno set when writing fails.
    bool write(const std::filesystem::path& path, std::uint64_t count, Summary* summary = nullptr) const;

    const LoreOptions& options() const { return m_options; }

private:
    struct Noun {
        std::string word;
        int gender; // 0 masculine, 1 feminine, 2 neuter, 3 plural
        std::string place;
        std::size_t type;
    };
    struct ItemType {
        std::string name;
        int kind;
    };
    void appendObject(std::uint64_t index, std::uint64_t& rng, std::string& out) const;
    void appendNoise(std::uint64_t& rng, std::string& out) const;

    LoreOptions m_options;
    std::vector<ItemType> m_types;
    std::vector<Noun> m_nouns;
    std::vector<std::string> m_adjectives[4];  // by gender: quality
    std::vector<std::string> m_adjectives2[4]; // by gender: second, may be left out
    std::vector<std::string> m_owners;
    std::vector<std::string> m_wear;
    std::vector<std::string> m_flags, m_affects, m_materials, m_spells, m_stats, m_classes, m_caps;
    std::vector<std::string> m_sentences, m_noise;
    std::vector<std::string> m_words; // fixed pieces of the layout, by their number in the .cpp
    std::uint64_t m_nameSpace = 0;    // distinct names before a number is added
    std::uint64_t m_step = 0;         // coprime with m_nameSpace
    std::uint64_t m_offset = 0;
    double m_padTarget = 0; // mean length the padding note aims at, found at construction
};

// Code page 1251 bytes of a UTF-8 text that holds only characters of that code page.
std::string toCp1251(std::string_view utf8);

} // namespace hoardex::bench
