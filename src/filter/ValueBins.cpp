#include "filter/ValueBins.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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

} // namespace

ValueBins binValues(const ValueTable& table, std::size_t label, std::size_t maxBins) {
    ValueBins result;
    // Round ranges that hold values on both sides of zero take two bins at the least.
    maxBins = std::max<std::size_t>(maxBins, 2);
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
        // Whole numbers in bins of whole widths, each bin its first and last number: «10–14».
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
            result.bins.push_back({low, high, edgeText(low, width), edgeText(high, width), 0});
        }
    }
    for (const TableNumber& value : values)
        ++result.bins[binOf(result, value)].count;
    return result;
}

std::size_t binOf(const ValueBins& bins, const TableNumber& value) {
    const double v = numberAsDouble(value);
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

} // namespace hoardex
