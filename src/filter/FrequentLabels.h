// The labels the hits hold numbers for, most frequent first: what a player may want as a column next.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "base/WorkControl.h"
#include "db/ObjectStore.h"
#include "filter/ValueTable.h"

namespace hoardex {

struct LabelCount {
    TableLabel label;     // written as first met in a hit
    std::size_t hits = 0; // hits in which the value reader finds a number for it
};

// The words in front of each number of a hit's lore are taken as a label («Вес: 5» gives «Вес», «Наименьший
// уровень: 10» the two words, «+2 к силе» «к силе») and kept where the value filter's own reader finds a number
// for that label in the hit; «на» before a number is passed over («РАЗУМ на +5» gives «РАЗУМ»). Left out: a
// label whose number is another label's somewhere («Аффекты: +1 к ловкости»), since it only lists the others,
// and «силе» where «к силе» is offered. At most `most` labels, the most frequent first, ties in the order first met.
// Reports the hits read through `control`; nothing once it asks to stop.
// A shape of bonus lines offers the labels of its bonus lines («сила» of «   сила улучшает на 2») and of its labelled
// numbers that the hit holds, each kept where that shape's reader finds a number for it.
std::optional<std::vector<LabelCount>> frequentLabels(std::span<const ObjectEntry> hits, std::size_t most,
                                                      const WorkControl* control = nullptr,
                                                      const GameShape& shape = defaultGameShape());

} // namespace hoardex
