// The bars of a chart of one label's values: how many hits have each value, or each range of values where there
// are too many values for a bar each.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "filter/ValueTable.h"

namespace hoardex {

struct ValueBin {
    // The values in the bin: from low to high, both taken (one value: low == high), or to below the next bin's low.
    double low = 0;
    double high = 0;
    std::string lowText; // «7.5», with a point
    std::string highText;
    std::size_t count = 0;
};

struct ValueBins {
    // In order of value; where values were grouped, the ranges are equal, of a round width, and touch.
    std::vector<ValueBin> bins;
    bool grouped = false;
    std::size_t missing = 0; // rows without the label
};

// The bins of label `label` over all rows. At most `maxBins` bins (at least 2); every row with the label falls in
// exactly one, so the counts add up to the rows that have it.
ValueBins binValues(const ValueTable& table, std::size_t label, std::size_t maxBins);

// The bin the value falls in, or npos.
std::size_t binOf(const ValueBins& bins, const TableNumber& value);

} // namespace hoardex
