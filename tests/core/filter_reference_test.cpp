// The value filter against a plain reference: random lore lines and conditions, each line read by a
// straightforward scan of its folded text, filtered and sorted here, and compared with the filter's outcome.
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Cp1251Text.h"

#include "db/ObjectStore.h"
#include "filter/ValueFilter.h"

namespace {

using testtext::cp;

// The reference's own idea of case and letters: only what the generated lines hold.
char lower(char c) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 0xC0 && b <= 0xDF) || (b >= 'A' && b <= 'Z'))
        return static_cast<char>(b + 32);
    return b == 0xA8 ? '\xB8' : c;
}
bool letterOrDigit(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0xC0 || b == 0xA8 || b == 0xB8 || std::isalnum(b) || b == '_';
}
std::string folded(const std::string& s) {
    std::string out = s;
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

// A number at p (sign allowed), as strtod reads digits with one fraction; nothing when no digit follows.
std::optional<double> numberAt(const std::string& s, std::size_t p, std::size_t* end = nullptr) {
    std::string digits;
    std::size_t q = p;
    if (q < s.size() && (s[q] == '+' || s[q] == '-'))
        digits += s[q++];
    const std::size_t first = q;
    while (q < s.size() && std::isdigit(static_cast<unsigned char>(s[q])))
        digits += s[q++];
    if (q == first)
        return std::nullopt;
    if (q + 1 < s.size() && s[q] == '.' && std::isdigit(static_cast<unsigned char>(s[q + 1]))) {
        digits += s[q++];
        while (q < s.size() && std::isdigit(static_cast<unsigned char>(s[q])))
            digits += s[q++];
    }
    if (end)
        *end = q;
    return std::strtod(digits.c_str(), nullptr);
}

std::optional<double> referenceValue(const std::string& line, const std::string& label) {
    const std::string text = folded(line);
    const std::string k = cp("к ");
    std::optional<double> sum, first;
    for (std::size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1)) {
        const std::size_t end = at + label.size();
        if ((at > 0 && letterOrDigit(text[at - 1])) || (end < text.size() && letterOrDigit(text[end])))
            continue;
        // Look back for «<signed number> » or «<signed number> к » right before the label.
        std::size_t numberEnd = std::string::npos;
        if (label.compare(0, k.size(), k) == 0 && at >= 1 && text[at - 1] == ' ')
            numberEnd = at - 1;
        else if (label.compare(0, k.size(), k) != 0 && at >= 3 && text.compare(at - 3, 3, " " + k) == 0)
            numberEnd = at - 3;
        std::optional<double> before;
        if (numberEnd != std::string::npos)
            for (std::size_t start = numberEnd; start-- > 0;) {
                if (text[start] != '+' && text[start] != '-')
                    continue;
                std::size_t stop = 0;
                const auto n = numberAt(text, start, &stop);
                if (n && stop == numberEnd && (start == 0 || !letterOrDigit(text[start - 1])))
                    before = n;
                break;
            }
        if (before) {
            sum = sum.value_or(0) + *before;
            continue;
        }
        if (first)
            continue;
        std::size_t p = end;
        while (p < text.size() && text[p] == ' ')
            ++p;
        if (p < text.size() && text[p] == ':')
            ++p;
        while (p < text.size() && text[p] == ' ')
            ++p;
        first = numberAt(text, p);
    }
    return sum ? sum : first;
}

TEST(ValueFilterReference, AgreesOnRandomLinesAndConditions) {
    const std::vector<std::string> labels = {cp("к силе"),    cp("к ловкости"), cp("вес"),  cp("рента"),
                                             cp("прочность"), cp("hitroll"),    cp("сила"), cp("среднее")};
    const std::vector<std::string> types = {cp("КОЛЬЦО"), cp("ОРУЖИЕ"), cp("БРОНЯ")};
    const std::vector<std::string> pieces = {
        cp(" +%d к силе"),  cp(" -%d к ловкости"),    cp(" Вес: %d,"),      cp(" Рента: %d"), cp(" Прочность : %d/100"),
        cp(" HITROLL +%d"), cp(" Требует : Сила %d"), cp(" среднее %d.5."), cp(" СИЛА"),      cp(" Силач %d"),
        cp(" весь %d"),     cp(" +%d К СИЛЕ"),        cp(" Вес:%d")};
    const std::vector<std::string> ops = {"=", "!=", "<", "<=", ">", ">="};
    std::mt19937 random(20261224);
    for (int round = 0; round < 200; ++round) {
        std::deque<std::string> lines;
        hoardex::ObjectMap source;
        const int count = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) {
            std::string line = cp("Объект '") + "n" + std::to_string(random() % 30) + cp("', Тип предмета: ") +
                               types[random() % types.size()] + " x";
            for (int j = static_cast<int>(random() % 6); j > 0; --j) {
                std::string piece = pieces[random() % pieces.size()];
                const std::size_t at = piece.find("%d");
                if (at != std::string::npos)
                    piece.replace(at, 2, std::to_string(random() % 12));
                line += piece;
            }
            lines.push_back(line);
            source.insert(std::string_view(lines.back()).substr(8, lines.back().find('\'', 8) - 8), lines.back());
        }
        std::string text;
        const int conditions = 1 + static_cast<int>(random() % 3);
        for (int c = 0; c < conditions; ++c) {
            if (!text.empty())
                text += ", ";
            if (random() % 4 == 0)
                text += cp("тип ") + (random() % 2 ? "= " : "!= ") + types[random() % types.size()];
            else
                text += labels[random() % labels.size()] + " " + ops[random() % ops.size()] + " " +
                        std::to_string(static_cast<int>(random() % 12) - 2);
        }
        const hoardex::ConditionsParse parsed = hoardex::parseConditions(text);
        ASSERT_TRUE(parsed.ok) << text;
        const hoardex::FilterOutcome outcome = hoardex::runValueFilter(parsed.conditions, source);
        ASSERT_TRUE(outcome.ok());

        // The reference: every condition on every entry, then sorted by the first numeric one.
        struct Row {
            std::string name;
            double rank;
        };
        std::vector<Row> expected;
        const hoardex::ValueCondition* ranking = nullptr;
        for (const auto& c : parsed.conditions)
            if (c.kind == hoardex::ValueCondition::Kind::Number && !ranking)
                ranking = &c;
        for (const hoardex::ObjectEntry& e : source) {
            const std::string line(e.line);
            bool all = true;
            double rank = 0;
            for (const auto& c : parsed.conditions) {
                if (c.kind == hoardex::ValueCondition::Kind::Type) {
                    const std::size_t at = line.find(cp("Тип предмета: ")) + cp("Тип предмета: ").size();
                    const std::string type = folded(line.substr(at, line.find(' ', at) - at));
                    all = all && ((type == c.type) == (c.op == hoardex::ValueCondition::Op::Equal));
                    continue;
                }
                const auto v = referenceValue(line, c.label);
                all = all && v && hoardex::holds(c.op, *v, c.number);
                if (v && &c == ranking)
                    rank = *v;
            }
            if (all)
                expected.push_back({std::string(e.name), rank});
        }
        const bool descending = ranking && ranking->op != hoardex::ValueCondition::Op::Less &&
                                ranking->op != hoardex::ValueCondition::Op::LessOrEqual;
        std::stable_sort(expected.begin(), expected.end(), [descending](const Row& a, const Row& b) {
            return a.rank != b.rank && (descending ? a.rank > b.rank : a.rank < b.rank);
        });

        std::vector<std::string> got;
        for (const hoardex::ObjectEntry& e : outcome.ranked)
            got.emplace_back(e.name);
        std::vector<std::string> want;
        for (const Row& r : expected)
            want.push_back(r.name);
        ASSERT_EQ(got, want) << "conditions: " << text;
        ASSERT_EQ(outcome.found.size(), want.size());
        ASSERT_EQ(outcome.hits, static_cast<int>(want.size()));
    }
}

} // namespace
