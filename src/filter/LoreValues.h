// Reading the numbers the game writes next to the labels of a lore text, code page 1251.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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
//   «HITROLL +1», «Прочность : 82/100» (82), «среднее 7.5.» (7.5).
std::optional<Decimal> loreValue(std::string_view line, std::string_view label);

} // namespace hoardex
