// The order in which the tree lists a type's names: Russian collation, byte order breaking ties.
#pragma once

#include <QCollator>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "db/RussianNameOrder.h"

// The collation that order follows, for Qt texts: Russian, letter case ignored, numbers by value.
QCollator russianCollator();
// That collation as a comparison of code page 1251 names, unsigned bytes breaking ties.
hoardex::NameLess russianFullLess();

// The permutation that lists `count` code page 1251 names in the order a Russian reader expects, whatever the
// user's locale (letter case ignored, numbers by value), with unsigned byte order breaking ties.
std::vector<std::uint32_t> russianOrder(std::size_t count, const std::function<std::string_view(std::size_t)>& nameAt);
