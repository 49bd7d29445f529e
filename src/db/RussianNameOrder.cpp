#include "db/RussianNameOrder.h"

#include <algorithm>
#include <string>

#include "db/RussianSortKey.h"
#include "db/WorkerPool.h"

namespace hoardex {

namespace {

// Names a part of the keys' making.
constexpr std::size_t kPartNames = 8192;
// Names asked for ahead of their keys' making: a table's names lie in lines all over the store.
constexpr std::size_t kPrefetchNames = 8;

struct Keyed {
    std::uint64_t prefix;
    std::uint64_t prefix2;
    const char* key; // in its part's buffer
    std::uint32_t length;
    std::uint32_t index;
};

// Merges sorted [a, a + na) and [b, b + nb) into out, in `pieces` pieces side by side: each piece's start in both
// is found by a binary search for where the merge would be after that many items, so the result is std::merge's.
template <class Less>
void parallelMerge(const Keyed* a, std::size_t na, const Keyed* b, std::size_t nb, Keyed* out, const Less& less,
                   WorkerPool& pool, std::size_t pieces) {
    // How many of the first `k` merged items come from a: the least i with !less(b[k - i - 1], a[i]).
    const auto fromA = [&](std::size_t k) {
        std::size_t low = k > nb ? k - nb : 0, high = std::min(k, na);
        while (low < high) {
            const std::size_t i = (low + high) / 2;
            if (less(b[k - i - 1], a[i]))
                high = i;
            else
                low = i + 1;
        }
        return low;
    };
    pool.run(pieces, [&](std::size_t piece, unsigned) {
        const std::size_t begin = (na + nb) * piece / pieces, end = (na + nb) * (piece + 1) / pieces;
        const std::size_t ia = fromA(begin), ja = fromA(end);
        std::merge(a + ia, a + ja, b + (begin - ia), b + (end - ja), out + begin, less);
    });
}

// A slice for each thread sorted apart, then the sorted slices merged two by two, every merge across all threads.
template <class Less> void parallelSort(std::vector<Keyed>& items, const Less& less, WorkerPool& pool) {
    const std::size_t slices = std::max<std::size_t>(1, std::min<std::size_t>(pool.threads(), items.size() / 1024));
    std::vector<std::size_t> bounds(slices + 1);
    for (std::size_t i = 0; i <= slices; ++i)
        bounds[i] = items.size() * i / slices;
    pool.run(slices, [&](std::size_t i, unsigned) {
        std::sort(items.begin() + static_cast<std::ptrdiff_t>(bounds[i]),
                  items.begin() + static_cast<std::ptrdiff_t>(bounds[i + 1]), less);
    });
    std::vector<Keyed> merged(items.size());
    while (bounds.size() > 2) {
        std::vector<std::size_t> next;
        for (std::size_t b = 0; b + 1 < bounds.size(); b += 2) {
            next.push_back(bounds[b]);
            if (b + 2 < bounds.size()) {
                const std::size_t from = bounds[b], middle = bounds[b + 1], to = bounds[b + 2];
                parallelMerge(items.data() + from, middle - from, items.data() + middle, to - middle,
                              merged.data() + from, less, pool, pool.threads());
            } else { // a slice left without a partner stays as it is
                std::copy(items.begin() + static_cast<std::ptrdiff_t>(bounds[b]), items.end(),
                          merged.begin() + static_cast<std::ptrdiff_t>(bounds[b]));
            }
        }
        next.push_back(bounds.back());
        items.swap(merged);
        bounds = std::move(next);
    }
}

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
                                            const NameLess& fullLess, WorkerPool* pool) {
    // One buffer of keys, made once per name: comparing two is then a plain byte comparison.
    // The first sixteen bytes of the key as two numbers decide most comparisons without reading the key.
    // Made in parts, across the pool when there is one, and joined in order.
    const std::size_t parts = pool && count >= 2 * kPartNames ? (count + kPartNames - 1) / kPartNames : 1;
    struct Part {
        std::string keys;
        std::vector<Keyed> keyed;
        std::vector<std::uint32_t> others;
    };
    std::vector<Part> made(parts);
    const auto makePart = [&](std::size_t part, unsigned) {
        Part& p = made[part];
        const std::size_t from = parts == 1 ? 0 : part * kPartNames;
        const std::size_t to = parts == 1 ? count : std::min(count, from + kPartNames);
        p.keys.reserve((to - from) * 32);
        p.keyed.reserve(to - from);
        // Where each key starts, until the buffer has stopped growing.
        std::vector<std::size_t> offsets;
        offsets.reserve(to - from);
        for (std::size_t i = from; i < to; ++i) {
#if defined(__GNUC__) || defined(__clang__)
            if (i + kPrefetchNames < to)
                __builtin_prefetch(nameAt(i + kPrefetchNames).data());
#endif
            const std::size_t offset = p.keys.size();
            if (appendRussianSortKey(nameAt(i), p.keys)) {
                const std::string_view key = std::string_view(p.keys).substr(offset);
                p.keyed.push_back({prefixOf(key, 0), prefixOf(key, 8), nullptr, static_cast<std::uint32_t>(key.size()),
                                   static_cast<std::uint32_t>(i)});
                offsets.push_back(offset);
            } else {
                p.others.push_back(static_cast<std::uint32_t>(i));
            }
        }
        for (std::size_t k = 0; k < p.keyed.size(); ++k)
            p.keyed[k].key = p.keys.data() + offsets[k];
    };
    if (parts == 1)
        makePart(0, 0);
    else
        pool->run(parts, makePart);
    // The keys stay in their parts' buffers; only the parts' lists are joined.
    std::vector<Keyed> keyed;
    std::vector<std::uint32_t> others;
    if (parts == 1) {
        keyed = std::move(made[0].keyed);
        others = std::move(made[0].others);
    } else {
        std::size_t keyedCount = 0;
        for (const Part& p : made)
            keyedCount += p.keyed.size();
        keyed.reserve(keyedCount);
        for (Part& p : made) {
            keyed.insert(keyed.end(), p.keyed.begin(), p.keyed.end());
            others.insert(others.end(), p.others.begin(), p.others.end());
            p.keyed = {};
            p.others = {};
        }
    }
    const auto keyOf = [](const Keyed& k) { return std::string_view(k.key, k.length); };
    const auto keyLess = [&](const Keyed& a, const Keyed& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        if (a.prefix2 != b.prefix2)
            return a.prefix2 < b.prefix2;
        const int c = keyOf(a).compare(keyOf(b));
        return c != 0 ? c < 0 : nameAt(a.index) < nameAt(b.index);
    };
    if (parts == 1)
        std::sort(keyed.begin(), keyed.end(), keyLess);
    else
        parallelSort(keyed, keyLess, *pool);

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
