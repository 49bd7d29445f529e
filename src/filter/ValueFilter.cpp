#include "filter/ValueFilter.h"

#include <algorithm>
#include <new>
#include <optional>

#include "db/DatabaseLoader.h"
#include "filter/LoreValues.h"

namespace hoardex {

namespace {

struct Hit {
    const ObjectEntry* entry;
    Decimal rank;
};

// Whether the line passes every condition; the value of the first numeric one is left in `rank`. The item type is
// the one the loader files the line under.
bool passes(const std::vector<const ValueCondition*>& order, const ValueCondition* ranking,
            const DatabaseLoader& loader, std::string_view line, Decimal& rank) {
    for (const ValueCondition* condition : order) {
        if (condition->kind == ValueCondition::Kind::Type) {
            const std::optional<ObjectLine> object = loader.objectOf(line);
            const bool same = object && equalsFolded(object->type, condition->type);
            if (same != (condition->op == ValueCondition::Op::Equal))
                return false;
            continue;
        }
        std::optional<Decimal> value = loreValue(line, condition->label, loader.shape());
        if (!value || !holds(condition->op, *value, condition->number))
            return false;
        if (condition == ranking)
            rank = std::move(*value);
    }
    return true;
}

bool largestFirst(ValueCondition::Op op) {
    return op != ValueCondition::Op::Less && op != ValueCondition::Op::LessOrEqual;
}

} // namespace

FilterOutcome runValueFilter(const std::vector<ValueCondition>& conditions, const ObjectMap& source,
                             const WorkControl* control, const GameShape& shape) {
    FilterOutcome outcome;
    try {
        // The type is read near the start of a line and rules out most objects: it goes first. All conditions
        // must hold, so the order changes nothing but the time.
        std::vector<const ValueCondition*> order;
        const ValueCondition* ranking = nullptr;
        for (const ValueCondition& c : conditions)
            if (c.kind == ValueCondition::Kind::Type)
                order.push_back(&c);
        for (const ValueCondition& c : conditions)
            if (c.kind == ValueCondition::Kind::Number) {
                order.push_back(&c);
                if (!ranking)
                    ranking = &c;
            }

        DatabaseLoader loader(shape);
        // Its two fixed patterns fail to compile only when PCRE cannot allocate.
        if (!order.empty() && order.front()->kind == ValueCondition::Kind::Type && !loader.compile().ok) {
            outcome.status = FilterOutcome::Status::OutOfMemory;
            return outcome;
        }

        const std::span<const ObjectEntry> entries = source.unordered();
        std::vector<Hit> hits;
        constexpr std::size_t kPollEvery = 4096;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (control && i % kPollEvery == 0) {
                if (control->stopRequested()) {
                    outcome.status = FilterOutcome::Status::Cancelled;
                    return outcome;
                }
                control->report(i, entries.size());
            }
            Decimal rank;
            if (passes(order, ranking, loader, entries[i].line, rank))
                hits.push_back({&entries[i], std::move(rank)});
        }

        const bool descending = ranking && largestFirst(ranking->op);
        std::sort(hits.begin(), hits.end(), [descending](const Hit& a, const Hit& b) {
            if (a.rank != b.rank)
                return descending ? a.rank > b.rank : a.rank < b.rank;
            return a.entry->name < b.entry->name;
        });

        outcome.found.reserve(hits.size());
        outcome.ranked.reserve(hits.size());
        for (const Hit& hit : hits) {
            outcome.found.insert(hit.entry->name, hit.entry->line);
            outcome.ranked.push_back(*hit.entry);
        }
        outcome.hits = static_cast<int>(hits.size());
        if (control)
            control->report(entries.size(), entries.size());
    } catch (const std::bad_alloc&) {
        outcome = FilterOutcome();
        outcome.status = FilterOutcome::Status::OutOfMemory;
    }
    return outcome;
}

} // namespace hoardex
