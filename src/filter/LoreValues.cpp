#include "filter/LoreValues.h"

#include "base/Blanks.h"
#include "base/CodePage.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hoardex {

namespace {

unsigned char at(std::string_view s, std::size_t i) {
    return static_cast<unsigned char>(s[i]);
}

bool isDigit(unsigned char b) {
    return b >= '0' && b <= '9';
}

std::size_t skipBlanks(std::string_view s, std::size_t p) {
    while (p < s.size() && isBlank(s[p]))
        ++p;
    return p;
}

// Where the run of spaces and tabs that ends right before `end` begins.
std::size_t blanksBefore(std::string_view s, std::size_t end) {
    while (end > 0 && isBlank(s[end - 1]))
        --end;
    return end;
}

// A number at `pos`: an optional sign, digits, and a fraction only where a digit follows the point, so that
// «7.5.» reads 7.5 and «82/100» reads 82.
struct Number {
    Decimal value;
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
    std::optional<Decimal> value = Decimal::parse(s.substr(pos, p - pos));
    if (!value)
        return std::nullopt;
    return Number{std::move(*value), p};
}

// The signed number that ends right before `end` and starts after a non-word byte, as in «+2 » before the label.
std::optional<Decimal> signedNumberBefore(std::string_view s, std::size_t end) {
    std::size_t p = end;
    while (p > 0 && (isDigit(at(s, p - 1)) || s[p - 1] == '.'))
        --p;
    if (p == 0 || (s[p - 1] != '+' && s[p - 1] != '-'))
        return std::nullopt;
    --p;
    if (p > 0 && cp1251IsWordByte(at(s, p - 1)))
        return std::nullopt;
    const std::optional<Number> number = numberAt(s, p, true);
    if (!number || number->end != end)
        return std::nullopt;
    return number->value;
}

bool foldedEqualAt(const unsigned char* lower, std::string_view line, std::size_t pos, std::string_view label) {
    for (std::size_t i = 0; i < label.size(); ++i)
        if (lower[at(line, pos + i)] != at(label, i))
            return false;
    return true;
}

// Where the label ends when the line holds it at `pos`, each space of the label standing for a run of spaces
// and tabs in the line.
std::optional<std::size_t> labelEndAt(const unsigned char* lower, std::string_view line, std::size_t pos,
                                      std::string_view label) {
    std::size_t p = pos;
    for (const char c : label) {
        if (p == line.size())
            return std::nullopt;
        if (c == ' ') {
            if (!isBlank(line[p]))
                return std::nullopt;
            p = skipBlanks(line, p);
        } else if (lower[at(line, p++)] != static_cast<unsigned char>(c)) {
            return std::nullopt;
        }
    }
    return p;
}

constexpr std::string_view kWithPrefix = "\xEA "; // «к »
constexpr std::string_view kOn = "\xED\xE0";      // «на»

} // namespace

// What the occurrences of one label found so far make of it: a sum of the numbers in front, or the first
// number after.
struct LoreValueReader::LabelReading {
    Decimal sum;
    bool summed = false;
    std::optional<Decimal> after;

    std::optional<Decimal> value() && {
        if (summed)
            return std::move(sum);
        return std::move(after);
    }
};

namespace {

bool hasWithPrefix(std::string_view label) {
    return label.substr(0, kWithPrefix.size()) == kWithPrefix;
}

// Takes the label's occurrence at `pos`, if the line holds it there as whole words.
// Inlined into loreValue's loop, which the value filter runs over every line.
[[gnu::always_inline]] inline void readAt(const unsigned char* lower, std::string_view line, std::size_t pos,
                                          std::string_view label, bool labelHasPrefix,
                                          LoreValueReader::LabelReading& reading) {
    const std::optional<std::size_t> matchEnd = labelEndAt(lower, line, pos, label);
    if (!matchEnd)
        return;
    const std::size_t end = *matchEnd;
    if ((pos > 0 && cp1251IsWordByte(at(line, pos - 1))) || (end < line.size() && cp1251IsWordByte(at(line, end))))
        return;

    // «+2 к силе»: the label may be written with its «к» or without it, with spaces or tabs between.
    std::optional<Decimal> before;
    if (pos > 0 && isBlank(line[pos - 1])) {
        std::size_t numberEnd = blanksBefore(line, pos);
        if (!labelHasPrefix) {
            // A «к» standing alone, in either case, between the number and the label.
            const std::size_t k = numberEnd;
            const bool alone = k >= 2 && lower[at(line, k - 1)] == at(kWithPrefix, 0) && isBlank(line[k - 2]);
            numberEnd = alone ? blanksBefore(line, k - 1) : std::string_view::npos;
        }
        if (numberEnd != std::string_view::npos)
            before = signedNumberBefore(line, numberEnd);
    }
    if (before) {
        reading.sum += *before;
        reading.summed = true;
        return;
    }
    if (reading.summed || reading.after)
        return;
    std::size_t p = skipBlanks(line, end);
    if (p < line.size() && line[p] == ':')
        p = skipBlanks(line, p + 1);
    // «HITROLL на +2», «РАЗУМ на +5»: the affects' own «на» between the label and its number.
    if (p + 2 < line.size() && lower[at(line, p)] == at(kOn, 0) && lower[at(line, p + 1)] == at(kOn, 1) &&
        isBlank(line[p + 2]))
        p = skipBlanks(line, p + 2);
    if (std::optional<Number> number = numberAt(line, p, false))
        reading.after = std::move(number->value);
}

} // namespace

std::string foldLabel(std::string_view text) {
    const unsigned char* lower = cp1251LowerCase();
    std::string out;
    for (const char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (isBlank(c)) {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += static_cast<char>(lower[b]);
        }
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

bool equalsFolded(std::string_view text, std::string_view folded) {
    if (text.find_first_of(" \t") != std::string_view::npos)
        return foldLabel(text) == folded;
    return text.size() == folded.size() && foldedEqualAt(cp1251LowerCase(), text, 0, folded);
}

std::optional<Decimal> loreValue(std::string_view line, std::string_view label) {
    if (label.empty() || label.size() > line.size())
        return std::nullopt;
    const bool labelHasPrefix = hasWithPrefix(label);
    // Both cases of the label's first byte, found with memchr: a lore line is mostly bytes that start nothing.
    const unsigned char* lower = cp1251LowerCase();
    const unsigned char first = at(label, 0);
    const unsigned char other = cp1251OtherCase()[first];

    LoreValueReader::LabelReading reading;
    const char* const base = line.data();
    // A label takes at least its own length of the line: each of its spaces stands for one or more.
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
        readAt(lower, line, pos, label, labelHasPrefix, reading);
    }
    return std::move(reading).value();
}

namespace {

// Where `folded` (foldLabel form) ends when the line holds it at `pos` as whole words.
std::optional<std::size_t> wordsAt(const unsigned char* lower, std::string_view line, std::size_t pos,
                                   std::string_view folded) {
    if (pos > 0 && cp1251IsWordByte(at(line, pos - 1)))
        return std::nullopt;
    const std::optional<std::size_t> end = labelEndAt(lower, line, pos, folded);
    if (!end || (*end < line.size() && cp1251IsWordByte(at(line, *end))))
        return std::nullopt;
    return end;
}

// «улучшает на 2» or «ухудшает на 5%» at `p`: the number, negative for the worse.
std::optional<Decimal> bonusAt(const unsigned char* lower, std::string_view line, std::size_t p,
                               const GameShape& shape) {
    bool worse = false;
    std::optional<std::size_t> end = wordsAt(lower, line, p, shape.better);
    if (!end) {
        end = wordsAt(lower, line, p, shape.worse);
        worse = true;
    }
    if (!end)
        return std::nullopt;
    const std::size_t from = skipBlanks(line, *end);
    if (from == *end || from == line.size() || !isDigit(at(line, from)))
        return std::nullopt;
    std::optional<Number> number = numberAt(line, from, false);
    if (!number)
        return std::nullopt;
    if (!worse)
        return std::move(number->value);
    std::string negative(1, '-');
    negative.append(line.substr(from, number->end - from));
    return Decimal::parse(negative);
}

// The number the shape writes beside `written`: past blanks, the text to skip, blanks and one colon; or the one in
// parentheses right after that.
std::optional<Decimal> labelledAt(const unsigned char* lower, std::string_view line, std::size_t end,
                                  const LabelledNumber& labelled) {
    std::size_t p = skipBlanks(line, end);
    if (!labelled.skip.empty()) {
        const std::optional<std::size_t> skipped = labelEndAt(lower, line, p, labelled.skip);
        if (!skipped)
            return std::nullopt;
        p = skipBlanks(line, *skipped);
    }
    if (p < line.size() && line[p] == ':')
        p = skipBlanks(line, p + 1);
    std::optional<Number> number = numberAt(line, p, false);
    if (!number || !labelled.second)
        return number ? std::optional<Decimal>(std::move(number->value)) : std::nullopt;
    if (number->end >= line.size() || line[number->end] != '(')
        return std::nullopt;
    std::optional<Number> inner = numberAt(line, number->end + 1, false);
    return inner ? std::optional<Decimal>(std::move(inner->value)) : std::nullopt;
}

std::optional<Decimal> bonusesValue(std::string_view line, std::string_view label, const GameShape& shape) {
    if (label.empty())
        return std::nullopt;
    const unsigned char* lower = cp1251LowerCase();
    Decimal sum;
    bool summed = false;
    for (std::size_t pos = 0; pos + label.size() <= line.size(); ++pos) {
        if (lower[at(line, pos)] != at(label, 0) || (pos > 0 && !isBlank(line[pos - 1])))
            continue;
        const std::optional<std::size_t> end = wordsAt(lower, line, pos, label);
        if (!end)
            continue;
        if (std::optional<Decimal> bonus = bonusAt(lower, line, skipBlanks(line, *end), shape);
            bonus && skipBlanks(line, *end) > *end) {
            sum += *bonus;
            summed = true;
        }
    }
    if (summed)
        return sum;
    for (const LabelledNumber& labelled : shape.labelledNumbers) {
        if (labelled.label != label)
            continue;
        for (std::size_t pos = 0; pos + labelled.written.size() <= line.size(); ++pos) {
            if (lower[at(line, pos)] != at(labelled.written, 0))
                continue;
            if (const std::optional<std::size_t> end = wordsAt(lower, line, pos, labelled.written))
                if (std::optional<Decimal> value = labelledAt(lower, line, *end, labelled))
                    return value;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<Decimal> loreValue(std::string_view line, std::string_view label, const GameShape& shape) {
    if (shape.values == GameShape::Values::Bonuses)
        return bonusesValue(line, label, shape);
    return loreValue(line, label);
}

LoreValueReader::LoreValueReader(std::vector<std::string> labels, const GameShape& shape)
    : m_labels(std::move(labels)), m_shape(&shape) {
    const unsigned char* lower = cp1251LowerCase();
    const unsigned char* otherCase = cp1251OtherCase();
    for (std::size_t i = 0; i < m_labels.size(); ++i) {
        const std::string_view label = m_labels[i];
        if (label.empty())
            continue;
        // The same bytes loreValue looks for: the label's first byte and its other case.
        const unsigned char first = at(label, 0);
        const unsigned char other = otherCase[first];
        m_startingWith[first].push_back(static_cast<std::uint32_t>(i));
        if (other != first)
            m_startingWith[other].push_back(static_cast<std::uint32_t>(i));
        // The bytes the line may hold after the first: a blank for a space, else those folding to the second.
        StartPair pair{first, other, 0, 0, true};
        if (label.size() > 1) {
            std::vector<unsigned char> seconds;
            if (label[1] == ' ') {
                seconds = {' ', '\t'};
            } else {
                for (std::size_t b = 0; b < 256; ++b)
                    if (lower[b] == at(label, 1))
                        seconds.push_back(static_cast<unsigned char>(b));
            }
            if (seconds.size() <= 2) {
                pair.second = seconds.empty() ? 0 : seconds.front();
                pair.secondOther = seconds.empty() ? 0 : seconds.back();
                pair.anySecond = seconds.empty();
            }
        }
        m_pairs.push_back(pair);
    }
    for (std::size_t b = 0; b < m_kinds.size(); ++b) {
        const auto byte = static_cast<unsigned char>(b);
        m_kinds[b] = static_cast<unsigned char>((cp1251IsWordByte(byte) ? kWordByte : 0) |
                                                (m_startingWith[b].empty() ? 0 : kStartsLabel));
    }
}

void LoreValueReader::tryAt(std::string_view line, std::size_t pos, std::vector<LabelReading>& readings) const {
    // A label starts only where no word goes on from the byte before.
    if (pos > 0 && (m_kinds[at(line, pos - 1)] & kWordByte) != 0)
        return;
    for (const std::uint32_t i : m_startingWith[at(line, pos)]) {
        const std::string_view label = m_labels[i];
        if (label.size() <= line.size() - pos)
            readAt(cp1251LowerCase(), line, pos, label, hasWithPrefix(label), readings[i]);
    }
}

void LoreValueReader::read(std::string_view line, std::vector<std::optional<Decimal>>& values) const {
    if (m_shape->values == GameShape::Values::Bonuses) {
        values.clear();
        for (const std::string& label : m_labels)
            values.push_back(bonusesValue(line, label, *m_shape));
        return;
    }
    // Kept from line to line: a table reads a million of them, on several threads.
#ifdef _WIN32
    // A thread_local with a destructor is freed twice at a thread's end under MinGW's run-time: each thread keeps
    // its own until the process ends (the pool's threads live that long anyway).
    thread_local std::vector<LabelReading>* t_readings = nullptr;
    if (!t_readings)
        t_readings = new std::vector<LabelReading>(); // NOLINT(cppcoreguidelines-owning-memory): held to the end
    std::vector<LabelReading>& readings = *t_readings;
#else
    thread_local std::vector<LabelReading> readings;
#endif
    readings.assign(m_labels.size(), LabelReading());
    // One pass over the line, trying only the places where a label's first two bytes are, in the line's order.
    std::size_t pos = 0;
#if defined(__SSE2__)
    // Sixteen places at a time, while there are few labels.
    constexpr std::size_t kChunk = 16;
    constexpr std::size_t kMostPaired = 4;
    if (m_pairs.size() <= kMostPaired) {
        struct Wide {
            __m128i first, other, second, secondOther;
            bool anySecond;
        };
        Wide wide[kMostPaired]; // NOLINT(*-avoid-c-arrays): std::array drops the vector type's alignment
        const std::size_t count = m_pairs.size();
        for (std::size_t i = 0; i < count; ++i) {
            const StartPair& p = m_pairs[i];
            wide[i] = {_mm_set1_epi8(static_cast<char>(p.first)), _mm_set1_epi8(static_cast<char>(p.other)),
                       _mm_set1_epi8(static_cast<char>(p.second)), _mm_set1_epi8(static_cast<char>(p.secondOther)),
                       p.anySecond};
        }
        // The chunk after the place is read too: a place's second byte.
        for (; pos + kChunk + 1 <= line.size(); pos += kChunk) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + pos));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + pos + 1));
            __m128i found = _mm_setzero_si128();
            for (std::size_t i = 0; i < count; ++i) {
                const Wide& w = wide[i];
                __m128i starts = _mm_or_si128(_mm_cmpeq_epi8(here, w.first), _mm_cmpeq_epi8(here, w.other));
                if (!w.anySecond)
                    starts = _mm_and_si128(
                        starts, _mm_or_si128(_mm_cmpeq_epi8(next, w.second), _mm_cmpeq_epi8(next, w.secondOther)));
                found = _mm_or_si128(found, starts);
            }
            for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(found)); mask != 0; mask &= mask - 1)
                tryAt(line, pos + static_cast<std::size_t>(std::countr_zero(mask)), readings);
        }
    }
#endif
    for (; pos < line.size(); ++pos)
        if ((m_kinds[at(line, pos)] & kStartsLabel) != 0)
            tryAt(line, pos, readings);
    values.clear();
    for (LabelReading& reading : readings)
        values.push_back(std::move(reading).value());
}

} // namespace hoardex
