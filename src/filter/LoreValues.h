// Reading the numbers the game writes next to the labels of a lore text, code page 1251.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/GameShape.h"
#include "filter/Decimal.h"

namespace hoardex {

// The text folded byte by byte as a caseless search folds it (the letters of code page 1251, Ё among them),
// with every run of spaces and tabs made one space and the ends trimmed: the form a label is compared in.
std::string foldLabel(std::string_view text);
// foldLabel(text) == folded, without making the folded copy of a text that has no spaces.
bool equalsFolded(std::string_view text, std::string_view folded);

// The value of `label` (already in foldLabel form) in the lore line, or nothing when the line does not hold
// the label with a number beside it. The label matches as whole words (not beside a byte \w takes), regardless
// of case, and each of its spaces matches a run of spaces and tabs («Наименьший  уровень»):
// - «+2 к силе», «-1 к ловкости»: the signed number in front of a label that starts with «к », or in front of
//   «к » and the label; every such occurrence of the label adds up, exactly;
// - otherwise the first number after the label, past spaces and one colon: «Вес: 5», «Требует : Сила 14»,
//   «HITROLL +1», «Прочность : 82/100» (82), «среднее 7.5.» (7.5); a word «на» before the number is passed
//   over, as the affects write it: «HITROLL на +2», «РАЗУМ на +5».
std::optional<Decimal> loreValue(std::string_view line, std::string_view label);
// The value as the shape's game writes it. A shape of bonus lines reads «LABEL улучшает на N» as N and
// «LABEL ухудшает на N» as −N («N%» as N), every such line of the label adding up, where the label follows
// blanks (the indent of its line); and without a bonus line, the shape's labelled numbers alone («Вес: 36»,
// «Рента: 15000(3500)»), so that a number inside another field («(сила 50, базовая)») is no label's value.
std::optional<Decimal> loreValue(std::string_view line, std::string_view label, const GameShape& shape);

// loreValue of several labels at once, for reading many lines: one pass over each line finds the places of
// all the labels, so a line is not scanned again for each label.
class LoreValueReader {
public:
    // The labels in foldLabel form.
    explicit LoreValueReader(std::vector<std::string> labels, const GameShape& shape = defaultGameShape());

    // values[i] = loreValue(line, labels[i]), for every label.
    void read(std::string_view line, std::vector<std::optional<Decimal>>& values) const;

    struct LabelReading;

private:
    void tryAt(std::string_view line, std::size_t pos, std::vector<LabelReading>& readings) const;

    std::vector<std::string> m_labels;
    const GameShape* m_shape;
    static constexpr unsigned char kWordByte = 1;
    static constexpr unsigned char kStartsLabel = 2;

    std::array<std::vector<std::uint32_t>, 256> m_startingWith; // byte -> the labels that may start with it
    std::array<unsigned char, 256> m_kinds{};                   // byte -> kWordByte | kStartsLabel
    // The bytes a label's place starts with: its first in either case, then one of two seconds (any second
    // where the label has none or more bytes fold to it).
    struct StartPair {
        unsigned char first, other, second, secondOther;
        bool anySecond;
    };
    std::vector<StartPair> m_pairs; // one a label
};

} // namespace hoardex
