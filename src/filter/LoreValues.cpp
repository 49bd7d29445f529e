#include "filter/LoreValues.h"

#include <array>
#include <charconv>
#include <cstring>

namespace hoardex {

namespace {

struct ByteTables {
    std::array<unsigned char, 256> fold{};
    std::array<unsigned char, 256> otherCase{};
    std::array<bool, 256> word{};
};

constexpr ByteTables makeTables() {
    ByteTables t;
    for (int b = 0; b < 256; ++b)
        t.fold[b] = t.otherCase[b] = static_cast<unsigned char>(b);
    const auto pair = [&t](int upper, int lower) {
        t.fold[upper] = t.otherCase[upper] = static_cast<unsigned char>(lower);
        t.otherCase[lower] = static_cast<unsigned char>(upper);
        t.word[upper] = t.word[lower] = true;
    };
    for (int b = 'A'; b <= 'Z'; ++b)
        pair(b, b + 32);
    for (int b = 0xC0; b <= 0xDF; ++b) // А-Я, а-я
        pair(b, b + 32);
    // The letters of the page outside those two runs: Ё Ђ Ѓ Љ Њ Ќ Ћ Џ Ў Ј Ґ Є Ї І Ѕ and their small forms.
    constexpr int others[][2] = {{0xA8, 0xB8}, {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C},
                                 {0x8D, 0x9D}, {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC},
                                 {0xA5, 0xB4}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE}};
    for (const auto& p : others)
        pair(p[0], p[1]);
    for (int b = '0'; b <= '9'; ++b)
        t.word[b] = true;
    t.word['_'] = true;
    return t;
}

constexpr ByteTables kTables = makeTables();

unsigned char at(std::string_view s, std::size_t i) {
    return static_cast<unsigned char>(s[i]);
}

bool isDigit(unsigned char b) {
    return b >= '0' && b <= '9';
}

// A number at `pos`: an optional sign, digits, and a fraction only where a digit follows the point, so that
// «7.5.» reads 7.5 and «82/100» reads 82.
struct Number {
    double value = 0;
    std::size_t end = 0;
};

std::optional<Number> numberAt(std::string_view s, std::size_t pos, bool signRequired) {
    std::size_t p = pos;
    const bool sign = p < s.size() && (s[p] == '+' || s[p] == '-');
    if (signRequired && !sign)
        return std::nullopt;
    if (sign)
        ++p;
    const std::size_t digits = p;
    while (p < s.size() && isDigit(at(s, p)))
        ++p;
    if (p == digits)
        return std::nullopt;
    if (p + 1 < s.size() && s[p] == '.' && isDigit(at(s, p + 1))) {
        p += 2;
        while (p < s.size() && isDigit(at(s, p)))
            ++p;
    }
    // from_chars takes no '+'.
    const std::size_t from = s[pos] == '+' ? pos + 1 : pos;
    double value = 0;
    const auto [end, error] = std::from_chars(s.data() + from, s.data() + p, value);
    if (error != std::errc() || end != s.data() + p)
        return std::nullopt;
    return Number{value, p};
}

// The signed number that ends right before `end` and starts after a non-word byte, as in «+2 » before the label.
std::optional<double> signedNumberBefore(std::string_view s, std::size_t end) {
    std::size_t p = end;
    while (p > 0 && (isDigit(at(s, p - 1)) || s[p - 1] == '.'))
        --p;
    if (p == 0 || (s[p - 1] != '+' && s[p - 1] != '-'))
        return std::nullopt;
    --p;
    if (p > 0 && isWordByte(at(s, p - 1)))
        return std::nullopt;
    const std::optional<Number> number = numberAt(s, p, true);
    if (!number || number->end != end)
        return std::nullopt;
    return number->value;
}

bool foldedEqualAt(std::string_view line, std::size_t pos, std::string_view label) {
    for (std::size_t i = 0; i < label.size(); ++i)
        if (kTables.fold[at(line, pos + i)] != at(label, i))
            return false;
    return true;
}

constexpr std::string_view kWithPrefix = "\xEA "; // «к »

} // namespace

unsigned char foldCp1251(unsigned char byte) {
    return kTables.fold[byte];
}

bool isWordByte(unsigned char byte) {
    return kTables.word[byte];
}

std::string foldLabel(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b == ' ' || b == '\t') {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += static_cast<char>(kTables.fold[b]);
        }
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

bool equalsFolded(std::string_view text, std::string_view folded) {
    if (text.find_first_of(" \t") != std::string_view::npos)
        return foldLabel(text) == folded;
    return text.size() == folded.size() && foldedEqualAt(text, 0, folded);
}

std::optional<double> loreValue(std::string_view line, std::string_view label) {
    if (label.empty() || label.size() > line.size())
        return std::nullopt;
    const bool labelHasPrefix = label.substr(0, kWithPrefix.size()) == kWithPrefix;
    // Both cases of the label's first byte, found with memchr: a lore line is mostly bytes that start nothing.
    const unsigned char first = at(label, 0);
    const unsigned char other = kTables.otherCase[first];

    double sum = 0;
    bool summed = false;
    std::optional<double> after;
    const char* const base = line.data();
    const std::size_t last = line.size() - label.size();
    // The next place of each case of the first byte; each is looked for again only once it is passed.
    const auto next = [&](unsigned char byte, std::size_t from) -> std::size_t {
        if (from > last)
            return std::string_view::npos;
        const void* hit = std::memchr(base + from, byte, last - from + 1);
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - base) : std::string_view::npos;
    };
    std::size_t nextFirst = next(first, 0);
    std::size_t nextOther = other == first ? std::string_view::npos : next(other, 0);
    while (nextFirst != std::string_view::npos || nextOther != std::string_view::npos) {
        const std::size_t pos = std::min(nextFirst, nextOther);
        if (pos == nextFirst)
            nextFirst = next(first, pos + 1);
        else
            nextOther = next(other, pos + 1);
        const std::size_t end = pos + label.size();
        if (!foldedEqualAt(line, pos, label))
            continue;
        if ((pos > 0 && isWordByte(at(line, pos - 1))) || (end < line.size() && isWordByte(at(line, end))))
            continue;

        // «+2 к силе»: the label may be written with its «к» or without it.
        std::optional<double> before;
        if (labelHasPrefix && pos >= 1 && line[pos - 1] == ' ')
            before = signedNumberBefore(line, pos - 1);
        else if (!labelHasPrefix && pos >= 3 && line.substr(pos - 3, 3) == " \xEA ")
            before = signedNumberBefore(line, pos - 3);
        if (before) {
            sum += *before;
            summed = true;
            continue;
        }
        if (summed || after)
            continue;
        std::size_t p = end;
        while (p < line.size() && line[p] == ' ')
            ++p;
        if (p < line.size() && line[p] == ':') {
            ++p;
            while (p < line.size() && line[p] == ' ')
                ++p;
        }
        if (const std::optional<Number> number = numberAt(line, p, false))
            after = number->value;
    }
    if (summed)
        return sum;
    return after;
}

std::optional<std::string_view> loreItemType(std::string_view line) {
    constexpr std::string_view kPrefix = "\xD2\xE8\xEF \xEF\xF0\xE5\xE4\xEC\xE5\xF2\xE0: "; // «Тип предмета: »
    const auto inClass = [](unsigned char b) { return b == ' ' || (b >= 0xC0 && b <= 0xDF); };
    for (std::size_t at0 = line.find(kPrefix); at0 != std::string_view::npos; at0 = line.find(kPrefix, at0 + 1)) {
        const std::size_t start = at0 + kPrefix.size();
        // The shortest run of capitals and spaces followed by ", " or " ", as the loader's lazy group takes it.
        for (std::size_t end = start + 1; end <= line.size() && inClass(at(line, end - 1)); ++end) {
            if (end < line.size() && line[end] == ' ')
                return line.substr(start, end - start);
            if (end + 1 < line.size() && line[end] == ',' && line[end + 1] == ' ')
                return line.substr(start, end - start);
        }
    }
    return std::nullopt;
}

} // namespace hoardex
