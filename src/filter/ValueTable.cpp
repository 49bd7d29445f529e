#include "filter/ValueTable.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "base/Prefetch.h"
#include "db/DatabaseLoader.h"
#include "db/WorkerPool.h"
#include "filter/LoreValues.h"

namespace hoardex {

namespace {

// Rows a part of the reading; a stop is seen between parts.
constexpr std::size_t kPartRows = 1024;

std::size_t partsOf(std::size_t rows) {
    return (rows + kPartRows - 1) / kPartRows;
}

// Threads pay off from a few parts on.
WorkerPool& poolFor(std::size_t rows) {
    static WorkerPool callerAlone(1);
    return rows >= 4 * kPartRows ? WorkerPool::shared() : callerAlone;
}

// The hits' lines lie all over the store, each a miss of the caches and of the address translation when its row
// comes: asked for some rows ahead, they are in cache by then. The first kilobyte of each is asked for: most
// lines fit.
constexpr std::size_t kPrefetchRows = 8;
constexpr std::size_t kPrefetchLines = 16;

void prefetch(std::string_view line) {
    prefetchLine(line, kPrefetchLines);
}

// Compared with the folded form of a piece, so it has to be written as foldLabel would leave it.
constexpr std::string_view kTypeLabel = "\xF2\xE8\xEF"; // «тип»
constexpr std::string_view kComparisonSigns = "!<>=";

// Labels are equal when their folded forms are, so of two spellings the first one written stays as
// the title.
void addOnce(std::vector<TableLabel>& labels, TableLabel label) {
    if (std::find(labels.begin(), labels.end(), label) == labels.end())
        labels.push_back(std::move(label));
}

// The double of a decimal of at most 15 significant digits is one no other such decimal has.
ValueTable::Approx approxOf(const TableNumber& number) {
    if (const std::optional<double> value = number.shortDouble())
        return {*value, true};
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
            // The first bad piece ends the parse and drops the labels before it, so a caller never
            // gets half a list; ok is still false here.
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
            // A view, so that cutting the label copies nothing: «Вес >= 5» gives «Вес» for the
            // title. The folded form is taken from the condition, which keeps both on the same
            // label.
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
        // The rows are read in parts across the process's pool, each into its own places, so the table is the one
        // a single thread makes. Each thread has its own loader: a loader's patterns serve one thread at a time.
        const std::size_t rows = hits.size();
        WorkerPool& pool = poolFor(rows);
        std::vector<std::unique_ptr<DatabaseLoader>> loaders;
        for (unsigned worker = 0; worker < pool.threads(); ++worker) {
            loaders.push_back(std::make_unique<DatabaseLoader>(shape));
            // Its two fixed patterns fail to compile only when PCRE cannot allocate.
            if (!loaders.back()->compile().ok) {
                outcome.status = ValueTableOutcome::Status::OutOfMemory;
                return outcome;
            }
        }
        ValueTable& table = outcome.table;
        table.labels = std::move(labels);
        table.hits.assign(hits.begin(), hits.end());
        const std::size_t stride = table.labels.size();
        table.types.resize(rows);
        const std::size_t parts = partsOf(rows);
        // Each part's values are made by the thread that reads it, in memory of their own.
        std::vector<std::vector<std::optional<TableNumber>>> valueParts(parts);
        std::vector<std::vector<ValueTable::Approx>> approxParts(parts);
        // Each part's types, as indexes into the part's own few, ranked once all are known.
        std::vector<std::vector<std::string_view>> partTypes(parts);
        std::vector<std::uint8_t> typeInPart(rows);
        std::vector<std::string> folded;
        for (const TableLabel& label : table.labels)
            folded.push_back(label.folded);
        const LoreValueReader reader(std::move(folded), shape);
        std::vector<std::vector<std::optional<TableNumber>>> lineValues(pool.threads());
        std::atomic<bool> stopped{false};
        std::mutex reporting;
        std::size_t done = 0;
        pool.run(parts, [&](std::size_t part, unsigned worker) {
            if (stopped.load(std::memory_order_relaxed))
                return;
            if (control && control->stopRequested()) {
                stopped = true;
                return;
            }
            const std::size_t from = part * kPartRows, to = std::min(rows, from + kPartRows);
            std::vector<std::optional<TableNumber>>& values = lineValues[worker];
            std::vector<std::optional<TableNumber>>& partValues = valueParts[part];
            std::vector<ValueTable::Approx>& partApprox = approxParts[part];
            partValues.reserve((to - from) * stride);
            partApprox.reserve((to - from) * stride);
            std::vector<std::string_view>& types = partTypes[part];
            std::size_t lastType = 0;
            for (std::size_t i = from; i < std::min(to, from + kPrefetchRows); ++i)
                prefetch(hits[i].line);
            for (std::size_t i = from; i < to; ++i) {
                if (i + kPrefetchRows < to)
                    prefetch(hits[i + kPrefetchRows].line);
                const std::string_view line = hits[i].line;
                const std::optional<ObjectLine> object = loaders[worker]->objectOf(line);
                const std::string_view type = object ? object->type : std::string_view();
                table.types[i] = type;
                if (types.empty() || types[lastType] != type) {
                    lastType = static_cast<std::size_t>(std::find(types.begin(), types.end(), type) - types.begin());
                    if (lastType == types.size())
                        types.push_back(type);
                }
                // A part of 1,024 rows has at most a few dozen types; more than a byte holds goes the long way.
                typeInPart[i] = static_cast<std::uint8_t>(std::min<std::size_t>(lastType, 255));
                reader.read(line, values);
                for (std::size_t label = 0; label < stride; ++label) {
                    std::optional<TableNumber>& value = values[label];
                    partApprox.push_back(value ? approxOf(*value) : ValueTable::Approx());
                    partValues.push_back(std::move(value));
                }
            }
            if (control) {
                // Under the lock, so that the reports never go back.
                const std::lock_guard lock(reporting);
                done += to - from;
                control->report(done, rows);
            }
        });
        if (stopped || (control && control->stopRequested())) {
            outcome = ValueTableOutcome();
            outcome.status = ValueTableOutcome::Status::Cancelled;
            return outcome;
        }
        table.values = PartedVector<std::optional<TableNumber>>(std::move(valueParts), kPartRows * stride);
        table.approx = PartedVector<ValueTable::Approx>(std::move(approxParts), kPartRows * stride);
        // A table has few types: the parts' own are ranked by their bytes, then each row takes its type's rank.
        std::vector<std::string_view> types;
        for (const std::vector<std::string_view>& part : partTypes)
            for (const std::string_view type : part)
                if (std::find(types.begin(), types.end(), type) == types.end())
                    types.push_back(type);
        std::sort(types.begin(), types.end());
        const auto rankOf = [&](std::string_view type) {
            return static_cast<std::uint32_t>(std::lower_bound(types.begin(), types.end(), type) - types.begin());
        };
        std::vector<std::vector<std::uint32_t>> partRanks(parts);
        for (std::size_t part = 0; part < parts; ++part)
            for (const std::string_view type : partTypes[part])
                partRanks[part].push_back(rankOf(type));
        table.typeRanks.resize(rows);
        pool.run(parts, [&](std::size_t part, unsigned) {
            const std::size_t from = part * kPartRows, to = std::min(rows, from + kPartRows);
            for (std::size_t i = from; i < to; ++i)
                table.typeRanks[i] = typeInPart[i] < 255 ? partRanks[part][typeInPart[i]] : rankOf(table.types[i]);
        });
        const std::vector<std::uint32_t> byName = russianNameOrder(
            hits.size(), [&](std::size_t i) { return hits[i].name; }, fullLess, &pool);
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
    // The names' ranks are a permutation: the rows in name order at once, then spread by type, keeping that order.
    const std::size_t rows = table.rows();
    std::vector<std::uint32_t> byName(rows);
    for (std::size_t row = 0; row < rows; ++row)
        byName[table.nameRanks[row]] = static_cast<std::uint32_t>(row);
    std::vector<std::size_t> typeStarts;
    for (const std::uint32_t rank : table.typeRanks) {
        if (rank >= typeStarts.size())
            typeStarts.resize(rank + 1, 0);
        ++typeStarts[rank];
    }
    std::size_t start = 0;
    for (std::size_t& count : typeStarts)
        start += std::exchange(count, start);
    std::vector<std::uint32_t> order(rows);
    for (const std::uint32_t row : byName)
        order[typeStarts[table.typeRanks[row]]++] = row;
    return order;
}

// Because ties keep their places, calls can be chained: sorting by name and then by type lists
// each type's rows by name. Each index in `order` must be below table.rows(). A column past the
// last label returns `order` unchanged.
std::vector<std::uint32_t> sortRows(const ValueTable& table, std::span<const std::uint32_t> order, std::size_t column,
                                    bool ascending) {
    std::vector<std::uint32_t> sorted(order.begin(), order.end());
    if (column == kNameColumn) {
        // Descending order flips the comparison instead of reversing the result, which would also
        // reverse the rows that tie.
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
        // Rounding to the nearest double never swaps two numbers, so the double and decimal
        // comparisons agree and can be mixed in one sort. 9007199254740992 and 9007199254740993
        // share a double; with 16 digits each they are inexact, and the decimals decide.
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
