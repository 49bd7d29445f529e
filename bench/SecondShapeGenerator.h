// Generated bases and client logs of the second game shape («Предмет "NAME", тип : TYPE» over several printed
// lines), code page 1251, in words of their own, for benchmarks and tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace hoardex::bench {

// Identification `index` is a function of the seed and the index alone; names are all distinct.
class SecondShapeGenerator {
public:
    explicit SecondShapeGenerator(std::uint64_t seed) : m_seed(seed) {}

    // The printed lines of identification `index`, «Вы узнали следующее:» first.
    std::vector<std::string> printedLines(std::uint64_t index) const;
    // The same joined by one space each into one object line, as a paste or the capture makes it.
    void appendLine(std::uint64_t index, std::string& out) const;
    // The identification's name and type, as the loader should find them.
    std::string nameOf(std::uint64_t index) const;
    std::string typeOf(std::uint64_t index) const;

    // A base: `count` object lines, each ended by a line feed; false with errno set when writing fails.
    bool write(const std::filesystem::path& path, std::uint64_t count, std::uint64_t* bytes = nullptr) const;
    // A client's log of `count` identifications: before each a prompt with the command typed after it on its line,
    // chat and fight between them, some lines in colour codes; `stamps` puts «[hh:mm:ss] » before every line.
    std::string log(std::uint64_t count, bool stamps = false) const;

private:
    std::uint64_t m_seed;
};

} // namespace hoardex::bench
