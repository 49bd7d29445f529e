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

void addOnce(std::vector<TableLabel>& labels, TableLabel label) {
    if (std::find(labels.begin(), labels.end(), label) == labels.end())
        labels.push_back(std::move(label));
}

// The double of a decimal of at most 15 significant digits is one no other such decimal has.
ValueTable::Approx approxOf(const TableNumber& number) {
    const std::string text = number.toString();
    std::size_t digits = 0;
    bool significant = false;
    for (const char c : text) {
        significant = significant || (c >= '1' && c <= '9');
        if (significant && c >= '0' && c <= '9')
            ++digits;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range)
        value = text.front() == '-' ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
    return {value, digits <= 15};
}

} // namespace

std::string numberText(const TableNumber& number) {
    return number.toString();
}

double numberAsDouble(const TableNumber& number) {
    // A number too large for a double comes out as the largest one.
    return approxOf(number).value;
}

LabelsParse parseLabels(std::string_view text) {
    LabelsParse result;
    for (const std::string_view piece : commaPieces(text)) {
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
            addOnce(labels,
                    {std::string(trimBlanks(text.substr(0, text.find_first_of(kComparisonSigns)))), condition.label});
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
                                 const NameLess& fullLess, const WorkControl* control, const GameShape& shape) {
    ValueTableOutcome outcome;
    try {
        DatabaseLoader loader(shape);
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
        table.approx.reserve(hits.size() * table.labels.size());
        std::vector<std::string> folded;
        for (const TableLabel& label : table.labels)
            folded.push_back(label.folded);
        const LoreValueReader reader(std::move(folded), shape);
        std::vector<std::optional<TableNumber>> lineValues;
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
            reader.read(line, lineValues);
            for (std::optional<TableNumber>& value : lineValues) {
                table.approx.push_back(value ? approxOf(*value) : ValueTable::Approx());
                table.values.push_back(std::move(value));
            }
        }
        // A table has few types: each row's is found among those met so far, then they are ranked by their bytes.
        std::vector<std::string_view> types;
        std::vector<std::uint32_t> typeIds;
        typeIds.reserve(hits.size());
        std::uint32_t lastId = 0;
        for (const std::string_view type : table.types) {
            if (types.empty() || types[lastId] != type) {
                const auto found = std::find(types.begin(), types.end(), type);
                lastId = static_cast<std::uint32_t>(found - types.begin());
                if (found == types.end())
                    types.push_back(type);
            }
            typeIds.push_back(lastId);
        }
        std::vector<std::uint32_t> rankOfId(types.size());
        {
            std::vector<std::uint32_t> byBytes(types.size());
            for (std::uint32_t i = 0; i < byBytes.size(); ++i)
                byBytes[i] = i;
            std::sort(byBytes.begin(), byBytes.end(),
                      [&](std::uint32_t a, std::uint32_t b) { return types[a] < types[b]; });
            for (std::uint32_t place = 0; place < byBytes.size(); ++place)
                rankOfId[byBytes[place]] = place;
        }
        table.typeRanks.reserve(hits.size());
        for (const std::uint32_t id : typeIds)
            table.typeRanks.push_back(rankOfId[id]);
        const std::vector<std::uint32_t> byName = russianNameOrder(
            hits.size(), [&](std::size_t i) { return hits[i].name; }, fullLess);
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
        if (table.typeRanks[a] != table.typeRanks[b])
            return table.typeRanks[a] < table.typeRanks[b];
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
            return ascending ? table.typeRanks[a] < table.typeRanks[b] : table.typeRanks[a] > table.typeRanks[b];
        });
    } else if (column - kFirstLabelColumn < table.labels.size()) {
        const std::size_t label = column - kFirstLabelColumn;
        const std::size_t stride = table.labels.size();
        // The rows without the value are set apart, so they stay last whichever way the rest go.
        struct Keyed {
            double value;
            bool exact;
            std::uint32_t row;
        };
        std::vector<Keyed> keyed;
        keyed.reserve(sorted.size());
        std::vector<std::uint32_t> missing;
        for (const std::uint32_t row : sorted) {
            if (table.values[row * stride + label]) {
                const ValueTable::Approx& a = table.approx[row * stride + label];
                keyed.push_back({a.value, a.exact, row});
            } else {
                missing.push_back(row);
            }
        }
        const auto less = [&](const Keyed& a, const Keyed& b) {
            if (a.value != b.value)
                return a.value < b.value;
            if (a.exact && b.exact)
                return false;
            return *table.values[a.row * stride + label] < *table.values[b.row * stride + label];
        };
        std::stable_sort(keyed.begin(), keyed.end(),
                         [&](const Keyed& a, const Keyed& b) { return ascending ? less(a, b) : less(b, a); });
        sorted.clear();
        for (const Keyed& k : keyed)
            sorted.push_back(k.row);
        sorted.insert(sorted.end(), missing.begin(), missing.end());
    }
    return sorted;
}

} // namespace hoardex
