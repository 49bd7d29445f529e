// Choosing objects by conditions on the numbers in their lore, ranked by the first numeric condition.
#pragma once

#include <vector>

#include "base/WorkControl.h"
#include "db/GameShape.h"
#include "db/ObjectStore.h"
#include "filter/ValueConditions.h"

namespace hoardex {

struct FilterOutcome {
    enum class Status { Ok, Cancelled, OutOfMemory };
    Status status = Status::Ok;
    // Ok only: the hits in key order (the new m_found), and the same hits ranked best first.
    ObjectMap found;
    std::vector<ObjectEntry> ranked;
    int hits = 0;

    bool ok() const { return status == Status::Ok; }
};

// The objects of `source` for which every condition holds. An object without a condition's label fails it.
// The ranking follows the first numeric condition: the largest value first for > >= = !=, the smallest first
// for < <=, ties by name; without a numeric condition, by name.
// The lines are read as the shape's game writes them (its types and its values).
FilterOutcome runValueFilter(const std::vector<ValueCondition>& conditions, const ObjectMap& source,
                             const WorkControl* control = nullptr, const GameShape& shape = defaultGameShape());

} // namespace hoardex
