#include "filter/ValueBins.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "db/WorkerPool.h"

namespace hoardex {

namespace {

// The least of 1, 2 and 5 times a power of ten that is at least `width`.
double roundWidth(double width) {
    const double power = std::pow(10.0, std::floor(std::log10(width)));
    for (const double step : {1.0, 2.0, 5.0, 10.0})
        if (step * power >= width * (1 - 1e-12))
            return step * power;
    return 10 * power;
}

// A bin's edge as text, with no more decimals than the width has.
std::string edgeText(double value, double width) {
    const int decimals = width >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(width) - 1e-9));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text = buffer;
    if (text == "-0")
        text = "0";
    return text;
}

// Bins of a round width from `least` to `most`: whole numbers in bins of whole widths, each bin its first and last
// number, «10–14».
std::vector<ValueBin> groupedBins(double least, double most, bool whole, std::size_t maxBins) {
    std::vector<ValueBin> bins;
    double width = roundWidth((most - least + (whole ? 1 : 0)) / static_cast<double>(maxBins));
    if (whole)
        width = std::max(1.0, std::round(width));
    const double start = std::floor(least / width) * width;
    std::size_t count = static_cast<std::size_t>(std::floor((most - start) / width)) + 1;
    // The round width may leave one bin over the limit where the range starts late in its first bin.
    while (count > maxBins) {
        width = roundWidth(width * 1.0001);
        count = static_cast<std::size_t>(std::floor((most - std::floor(least / width) * width) / width)) + 1;
    }
    const double from = std::floor(least / width) * width;
    for (std::size_t i = 0; i < count; ++i) {
        const double low = from + static_cast<double>(i) * width;
        const double high = whole ? low + width - 1 : low + width;
        bins.push_back({low, high, edgeText(low, width), edgeText(high, width), 0});
    }
    return bins;
}

std::size_t binOfValue(const ValueBins& bins, double v) {
    if (bins.bins.empty() || v < bins.bins.front().low)
        return static_cast<std::size_t>(-1);
    if (!bins.grouped) {
        for (std::size_t i = 0; i < bins.bins.size(); ++i)
            if (bins.bins[i].low == v)
                return i;
        return static_cast<std::size_t>(-1);
    }
    // The first bin whose next one starts above the value; the last takes everything from its low on that it holds.
    const auto after = std::upper_bound(bins.bins.begin(), bins.bins.end(), v,
                                        [](double x, const ValueBin& bin) { return x < bin.low; });
    const std::size_t index = static_cast<std::size_t>(after - bins.bins.begin()) - 1;
    const ValueBin& last = bins.bins.back();
    if (index + 1 == bins.bins.size() && v > last.high && last.high != last.low)
        return static_cast<std::size_t>(-1);
    return index;
}

// The values themselves sorted and compared, for a table with a value of more digits than a double tells apart.
ValueBins binValuesExactly(const ValueTable& table, std::size_t label, std::size_t maxBins) {
    ValueBins result;
    std::vector<TableNumber> values;
    values.reserve(table.rows());
    for (std::size_t row = 0; row < table.rows(); ++row) {
        if (const std::optional<TableNumber>& value = table.value(row, label))
            values.push_back(*value);
        else
            ++result.missing;
    }
    if (values.empty())
        return result;
    std::sort(values.begin(), values.end());
    std::vector<TableNumber> distinct = values;
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());

    if (distinct.size() <= maxBins) {
        for (const TableNumber& value : distinct) {
            const double v = numberAsDouble(value);
            result.bins.push_back({v, v, numberText(value), numberText(value), 0});
        }
    } else {
        result.grouped = true;
        const double least = numberAsDouble(distinct.front());
        const double most = numberAsDouble(distinct.back());
        const bool whole = std::all_of(distinct.begin(), distinct.end(), [](const TableNumber& v) {
            const double d = numberAsDouble(v);
            return d == std::floor(d);
        });
        result.bins = groupedBins(least, most, whole, maxBins);
    }
    // One bar a value: found among the values themselves, which their doubles may not tell apart.
    for (const TableNumber& value : values)
        ++result
              .bins[result.grouped ? binOf(result, value)
                                   : static_cast<std::size_t>(
                                         std::lower_bound(distinct.begin(), distinct.end(), value) - distinct.begin())]
              .count;
    return result;
}

} // namespace

ValueBins binValues(const ValueTable& table, std::size_t label, std::size_t maxBins) {
    ValueBins result;
    // Round ranges that hold values on both sides of zero take two bins at the least.
    maxBins = std::max<std::size_t>(maxBins, 2);
    // A table has few distinct values: each is counted once, by the double beside it, which is its own while it
    // has at most 15 digits, and ordered as the values are. A longer value sends the table the long way.
    struct Distinct {
        double value;
        std::size_t row; // where it was met first
        std::size_t count;
    };
    // Counted in parts across the process's pool, then the parts' counts added up in part order.
    constexpr std::size_t kPartRows = 65536;
    const std::size_t rows = table.rows(), stride = table.labels.size();
    const std::size_t parts = (rows + kPartRows - 1) / kPartRows;
    struct Part {
        std::vector<Distinct> distinct;
        std::size_t missing = 0;
        bool exact = true;
    };
    std::vector<Part> counted(parts);
    static WorkerPool callerAlone(1);
    (parts > 1 ? WorkerPool::shared() : callerAlone).run(parts, [&](std::size_t index, unsigned) {
        Part& part = counted[index];
        std::unordered_map<double, std::size_t> slotOf;
        for (std::size_t row = index * kPartRows; row < std::min(rows, (index + 1) * kPartRows); ++row) {
            if (!table.value(row, label)) {
                ++part.missing;
                continue;
            }
            const ValueTable::Approx& approx = table.approx[row * stride + label];
            if (!approx.exact) {
                part.exact = false;
                return;
            }
            const auto [it, added] = slotOf.try_emplace(approx.value, part.distinct.size());
            if (added)
                part.distinct.push_back({approx.value, row, 0});
            ++part.distinct[it->second].count;
        }
    });
    std::vector<Distinct> distinct;
    std::unordered_map<double, std::size_t> slotOf;
    bool exact = true;
    for (const Part& part : counted) {
        exact = exact && part.exact;
        result.missing += part.missing;
        for (const Distinct& d : part.distinct) {
            const auto [it, added] = slotOf.try_emplace(d.value, distinct.size());
            if (added)
                distinct.push_back({d.value, d.row, 0});
            distinct[it->second].count += d.count;
        }
    }
    if (!exact)
        return binValuesExactly(table, label, maxBins);
    if (distinct.empty())
        return result;
    std::sort(distinct.begin(), distinct.end(), [](const Distinct& a, const Distinct& b) { return a.value < b.value; });
    if (distinct.size() <= maxBins) {
        for (const Distinct& d : distinct) {
            const std::string text = numberText(*table.value(d.row, label));
            result.bins.push_back({d.value, d.value, text, text, d.count});
        }
        return result;
    }
    result.grouped = true;
    const bool whole =
        std::all_of(distinct.begin(), distinct.end(), [](const Distinct& d) { return d.value == std::floor(d.value); });
    result.bins = groupedBins(distinct.front().value, distinct.back().value, whole, maxBins);
    for (const Distinct& d : distinct)
        result.bins[binOfValue(result, d.value)].count += d.count;
    return result;
}

std::size_t binOf(const ValueBins& bins, const TableNumber& value) {
    return binOfValue(bins, numberAsDouble(value));
}

} // namespace hoardex
