#include "filter/ValueTable.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <new>

#include "db/DatabaseLoader.h"
#include "filter/LoreValues.h"

namespace hoardex {

namespace {

constexpr std::string_view kTypeLabel = "\xF2\xE8\xEF"; // «тип»
constexpr std::string_view kComparisonSigns = "!<>=";

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

void addOnce(std::vector<TableLabel>& labels, TableLabel label) {
    if (std::find(labels.begin(), labels.end(), label) == labels.end())
        labels.push_back(std::move(label));
}

} // namespace

std::string numberText(const TableNumber& number) {
    return number.toString();
}

double numberAsDouble(const TableNumber& number) {
    const std::string text = number.toString();
    double value = 0;
    // A number too large for a double comes out as the largest one.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range)
        return text.front() == '-' ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
    return value;
}

LabelsParse parseLabels(std::string_view text) {
    LabelsParse result;
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t comma = text.find(',', from);
        if (comma == std::string_view::npos)
            comma = text.size();
        const std::string_view piece = trim(text.substr(from, comma - from));
        from = comma + 1;
        if (piece.empty())
            continue;
        TableLabel label{std::string(piece), foldLabel(piece)};
        if (piece.find_first_of(kComparisonSigns) != std::string_view::npos || label.folded == kTypeLabel) {
            result.labels.clear();
            result.badLabel = std::string(piece);
            return result;
        }
        addOnce(result.labels, std::move(label));
    }
    result.ok = true;
    return result;
}

std::vector<TableLabel> labelsOf(const std::vector<ValueCondition>& conditions) {
    std::vector<TableLabel> labels;
    for (const ValueCondition& condition : conditions)
        if (condition.kind == ValueCondition::Kind::Number) {
            const std::string_view text = condition.text;
            addOnce(labels, {std::string(trim(text.substr(0, text.find_first_of(kComparisonSigns)))), condition.label});
        }
    return labels;
}

std::string joinLabels(std::span<const TableLabel> labels) {
    std::string text;
    for (const TableLabel& label : labels) {
        if (!text.empty())
            text += ", ";
        text += label.written;
    }
    return text;
}

ValueTableOutcome makeValueTable(std::span<const ObjectEntry> hits, std::vector<TableLabel> labels,
                                 const NameLess& fullLess, const WorkControl* control) {
    ValueTableOutcome outcome;
    try {
        DatabaseLoader loader;
        // Its two fixed patterns fail to compile only when PCRE cannot allocate.
        if (!loader.compile().ok) {
            outcome.status = ValueTableOutcome::Status::OutOfMemory;
            return outcome;
        }
        ValueTable& table = outcome.table;
        table.labels = std::move(labels);
        table.hits.assign(hits.begin(), hits.end());
        table.types.reserve(hits.size());
        table.values.reserve(hits.size() * table.labels.size());
        constexpr std::size_t kPollEvery = 4096;
        for (std::size_t i = 0; i < hits.size(); ++i) {
            if (control && i % kPollEvery == 0) {
                if (control->stopRequested()) {
                    outcome = ValueTableOutcome();
                    outcome.status = ValueTableOutcome::Status::Cancelled;
                    return outcome;
                }
                control->report(i, hits.size());
            }
            const std::string_view line = hits[i].line;
            const std::optional<ObjectLine> object = loader.objectOf(line);
            table.types.push_back(object ? object->type : std::string_view());
            for (const TableLabel& label : table.labels)
                table.values.push_back(loreValue(line, label.folded));
        }
        const std::vector<std::uint32_t> byName =
            russianNameOrder(hits.size(), [&](std::size_t i) { return hits[i].name; }, fullLess);
        table.nameRanks.resize(hits.size());
        for (std::size_t place = 0; place < byName.size(); ++place)
            table.nameRanks[byName[place]] = static_cast<std::uint32_t>(place);
        if (control)
            control->report(hits.size(), hits.size());
    } catch (const std::bad_alloc&) {
        outcome = ValueTableOutcome();
        outcome.status = ValueTableOutcome::Status::OutOfMemory;
    }
    return outcome;
}

std::vector<std::uint32_t> givenOrder(const ValueTable& table) {
    std::vector<std::uint32_t> order(table.rows());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<std::uint32_t>(i);
    return order;
}

std::vector<std::uint32_t> treeOrder(const ValueTable& table) {
    std::vector<std::uint32_t> order = givenOrder(table);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (table.types[a] != table.types[b])
            return table.types[a] < table.types[b];
        return table.nameRanks[a] < table.nameRanks[b];
    });
    return order;
}

std::vector<std::uint32_t> sortRows(const ValueTable& table, std::span<const std::uint32_t> order, std::size_t column,
                                    bool ascending) {
    std::vector<std::uint32_t> sorted(order.begin(), order.end());
    if (column == kNameColumn) {
        std::stable_sort(sorted.begin(), sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
            return ascending ? table.nameRanks[a] < table.nameRanks[b] : table.nameRanks[a] > table.nameRanks[b];
        });
    } else if (column == kTypeColumn) {
        std::stable_sort(sorted.begin(), sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
            return ascending ? table.types[a] < table.types[b] : table.types[a] > table.types[b];
        });
    } else if (column - kFirstLabelColumn < table.labels.size()) {
        const std::size_t label = column - kFirstLabelColumn;
        // The rows without the value are set apart first, so they stay last whichever way the rest go.
        const auto missingFrom = std::stable_partition(
            sorted.begin(), sorted.end(), [&](std::uint32_t row) { return table.value(row, label).has_value(); });
        std::stable_sort(sorted.begin(), missingFrom, [&](std::uint32_t a, std::uint32_t b) {
            const TableNumber& x = *table.value(a, label);
            const TableNumber& y = *table.value(b, label);
            return ascending ? x < y : y < x;
        });
    }
    return sorted;
}

} // namespace hoardex
