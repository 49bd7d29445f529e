#include "db/RussianNameOrder.h"

#include <algorithm>
#include <string>

#include "db/RussianSortKey.h"

namespace hoardex {

namespace {
// Eight bytes from `from` on, big-endian and zero-padded: as numbers these compare as the bytes do, or tie.
std::uint64_t prefixOf(std::string_view key, std::size_t from) {
    std::uint64_t prefix = 0;
    for (std::size_t i = from; i < from + 8; ++i)
        prefix = (prefix << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    return prefix;
}
} // namespace

std::vector<std::uint32_t> russianNameOrder(std::size_t count,
                                            const std::function<std::string_view(std::size_t)>& nameAt,
                                            const NameLess& fullLess) {
    // One buffer of keys, made once per name: comparing two is then a plain byte comparison.
    // The first sixteen bytes of the key as two numbers decide most comparisons without reading the key.
    struct Keyed {
        std::uint64_t prefix;
        std::uint64_t prefix2;
        std::uint32_t offset;
        std::uint32_t length;
        std::uint32_t index;
    };
    std::string keys;
    keys.reserve(count * 32);
    std::vector<Keyed> keyed;
    keyed.reserve(count);
    std::vector<std::uint32_t> others;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t offset = keys.size();
        if (appendRussianSortKey(nameAt(i), keys)) {
            const std::string_view key = std::string_view(keys).substr(offset);
            keyed.push_back({prefixOf(key, 0), prefixOf(key, 8), static_cast<std::uint32_t>(offset),
                             static_cast<std::uint32_t>(key.size()), static_cast<std::uint32_t>(i)});
        } else {
            others.push_back(static_cast<std::uint32_t>(i));
        }
    }
    const auto keyOf = [&](const Keyed& k) { return std::string_view(keys.data() + k.offset, k.length); };
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        if (a.prefix2 != b.prefix2)
            return a.prefix2 < b.prefix2;
        const int c = keyOf(a).compare(keyOf(b));
        return c != 0 ? c < 0 : nameAt(a.index) < nameAt(b.index);
    });

    std::vector<std::uint32_t> order;
    order.reserve(count);
    if (others.empty()) {
        for (const Keyed& k : keyed)
            order.push_back(k.index);
        return order;
    }
    // The names the table cannot order go by the full collation, each placed among the others by a binary search:
    // the table agrees with the collation, so both orders are one.
    const auto less = [&](std::uint32_t a, std::uint32_t b) {
        return fullLess ? fullLess(nameAt(a), nameAt(b)) : nameAt(a) < nameAt(b);
    };
    std::sort(others.begin(), others.end(), less);
    auto from = keyed.begin();
    for (const std::uint32_t other : others) {
        const auto to = std::lower_bound(from, keyed.end(), other,
                                         [&](const Keyed& k, std::uint32_t o) { return less(k.index, o); });
        for (; from != to; ++from)
            order.push_back(from->index);
        order.push_back(other);
    }
    for (; from != keyed.end(); ++from)
        order.push_back(from->index);
    return order;
}

} // namespace hoardex
