// The hits' values side by side: a row per hit with its name and type, a column per label, each value read as the
// value filter reads it; and the orders the rows can be listed in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/WorkControl.h"
#include "db/GameShape.h"
#include "db/ObjectStore.h"
#include "db/RussianNameOrder.h"
#include "filter/Decimal.h"
#include "filter/PartedVector.h"
#include "filter/ValueConditions.h"

namespace hoardex {

using TableNumber = Decimal;

// The number as text, with a point before its fraction: «7.5», «-2».
std::string numberText(const TableNumber& number);
// The nearest double, for drawing and grouping.
double numberAsDouble(const TableNumber& number);

struct TableLabel {
    std::string written; // as the user wrote it, spaces trimmed: the column's title
    std::string folded;  // foldLabel form, as the reader compares it

    friend bool operator==(const TableLabel& a, const TableLabel& b) { return a.folded == b.folded; }
};

struct LabelsParse {
    bool ok = false;
    std::vector<TableLabel> labels; // each once, in the order written
    std::string badLabel;           // not ok: the piece as written that is no label
};

// Labels separated by commas, written as in the conditions («к силе, Вес»). Empty pieces are passed over and a
// repeated label counts once; an empty text is ok, with no labels. A piece with a sign of comparison is no label,
// nor is «тип», which has its own column. Code page 1251 bytes.
LabelsParse parseLabels(std::string_view text);
// The labels of the numeric conditions, in their order, each once.
std::vector<TableLabel> labelsOf(const std::vector<ValueCondition>& conditions);
// The labels as the field shows them: «к силе, Вес».
std::string joinLabels(std::span<const TableLabel> labels);

struct ValueTable {
    std::vector<TableLabel> labels;
    std::vector<ObjectEntry> hits;                   // the rows, in the order they were given
    std::vector<std::string_view> types;             // each row's item type, as the loader files the line
    std::vector<std::uint32_t> nameRanks;            // each row's place in the Russian order of the rows' names
    PartedVector<std::optional<TableNumber>> values; // row after row, a value a label
    // Beside each value its nearest double, and whether that is the value itself (at most 15 digits): sorting
    // compares these, and the decimals only where the doubles tie and one of them is not exact.
    struct Approx {
        double value = 0;
        bool exact = true;
        friend bool operator==(const Approx&, const Approx&) = default;
    };
    PartedVector<Approx> approx;
    std::vector<std::uint32_t> typeRanks; // each row's type's place among the rows' types, by unsigned bytes

    std::size_t rows() const { return hits.size(); }
    const std::optional<TableNumber>& value(std::size_t row, std::size_t label) const {
        return values[row * labels.size() + label];
    }
};

struct ValueTableOutcome {
    enum class Status { Ok, Cancelled, OutOfMemory };
    Status status = Status::Ok;
    ValueTable table;
    bool ok() const { return status == Status::Ok; }
};

// The table of `hits` (views of the store's lines, which must outlive it). `fullLess` orders the few names the
// sort key table cannot (see russianNameOrder).
ValueTableOutcome makeValueTable(std::span<const ObjectEntry> hits, std::vector<TableLabel> labels,
                                 const NameLess& fullLess = {}, const WorkControl* control = nullptr,
                                 const GameShape& shape = defaultGameShape());

// The table's columns: the name, the type, then one a label.
constexpr std::size_t kNameColumn = 0;
constexpr std::size_t kTypeColumn = 1;
constexpr std::size_t kFirstLabelColumn = 2;

// Rows 0, 1, 2... as given.
std::vector<std::uint32_t> givenOrder(const ValueTable& table);
// The tree's order: by type (unsigned bytes, as the tree's roots), then by name in Russian order.
std::vector<std::uint32_t> treeOrder(const ValueTable& table);
// `order` sorted by a column, stably: rows that tie keep their places in `order`. Numbers compare as numbers and a
// row without the label goes last either way; names go in Russian order, types by their bytes.
std::vector<std::uint32_t> sortRows(const ValueTable& table, std::span<const std::uint32_t> order, std::size_t column,
                                    bool ascending);

} // namespace hoardex
