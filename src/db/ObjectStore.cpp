#include "db/ObjectStore.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <string>

#ifdef __linux__
#include <sys/mman.h>
#endif
#ifdef _MSC_VER
#include <stdlib.h>
#endif

namespace hoardex {

namespace {

constexpr std::size_t kMinIndex = 16;
constexpr std::size_t kHugePage = 2u << 20;

// Brings the cache line of p in ahead of its use. A plain load, not a prefetch instruction: on
// the machine measured, prefetch instructions bought nothing here, while independent loads in a
// short loop overlap their cache misses. p must point into memory that may be read.
void prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
    asm volatile("" ::"r"(*static_cast<const volatile char*>(p)));
#else
    (void)*static_cast<const volatile char*>(p);
#endif
}

// Eight bytes of a name from `depth` on, big-endian and zero-padded: comparing two of these as
// numbers orders the names as their unsigned bytes do, and only a tie needs the bytes after.
std::uint64_t keyAt(std::string_view name, std::size_t depth) {
    std::uint64_t key = 0;
    if (depth < name.size()) {
        const std::size_t n = std::min<std::size_t>(8, name.size() - depth);
        std::memcpy(&key, name.data() + depth, n);
    }
    if constexpr (std::endian::native == std::endian::little) {
#if defined(_MSC_VER)
        key = _byteswap_uint64(key);
#else
        key = __builtin_bswap64(key);
#endif
    }
    return key;
}

// A name to be sorted: its key at the current depth (and, until that is used up, the key after
// it), its bytes, its length and its entry.
struct Keyed {
    std::uint64_t key;
    std::uint64_t next;
    const char* name;
    std::uint32_t length;
    std::uint32_t entry;
};

// The byte of a name at `pos` as a digit from 1 to 256, or 0 where the name has ended; read from
// the cached key, which holds bytes [cachedAt, cachedAt + 8).
unsigned digitAt(const Keyed& k, std::size_t pos, std::size_t cachedAt) {
    if (pos >= k.length)
        return 0;
    return 1 + static_cast<unsigned>((k.key >> (56 - 8 * (pos - cachedAt))) & 0xFF);
}

// Sorts unique names by their unsigned bytes: a most-significant-digit radix sort that reads
// each name's bytes from a cached eight-byte key, refilled from the name only when a bucket has
// used up its key. The names are cold in memory and share long prefixes (a common first word),
// so this reads each name once per eight bytes of depth instead of once per comparison; runs of
// bytes all names in a bucket share are skipped at once.
void sortNames(LargeVector<Keyed>& keyed) {
    struct Bucket {
        std::size_t begin;
        std::size_t end;
        std::size_t pos;   // the byte that orders this bucket; all names share the bytes before
        std::size_t keyAt; // the keys hold bytes [keyAt, keyAt + 8)
    };
    std::vector<Bucket> work{{0, keyed.size(), 0, 0}};
    std::size_t counts[257];
    while (!work.empty()) {
        Bucket b = work.back();
        work.pop_back();
        Keyed* const first = keyed.data() + b.begin;
        const std::size_t n = b.end - b.begin;
        if (n < 2)
            continue;
        if (b.pos == 8 && b.keyAt == 0) {
            for (std::size_t i = 0; i < n; ++i)
                first[i].key = first[i].next;
            b.keyAt = 8;
        } else if (b.pos - b.keyAt == 8) {
            // The next eight bytes of each name, read in chunks whose misses overlap.
            constexpr std::size_t kChunk = 64;
            for (std::size_t from = 0; from < n; from += kChunk) {
                const std::size_t to = std::min(n, from + kChunk);
                for (std::size_t i = from; i < to; ++i)
                    if (first[i].length > b.pos)
                        prefetch(first[i].name + b.pos);
                for (std::size_t i = from; i < to; ++i)
                    first[i].key = keyAt(std::string_view(first[i].name, first[i].length), b.pos);
            }
            b.keyAt = b.pos;
        }
        if (n <= 96) {
            // Few names: order them by the cached bytes from pos on. Names that tie on all of
            // them either end within the key (prefixes of the rest, and of each other by length)
            // or share the whole key and go on as a bucket of their own, past it.
            const unsigned shift = static_cast<unsigned>(8 * (b.pos - b.keyAt));
            std::sort(first, first + n,
                      [shift](const Keyed& x, const Keyed& y) { return (x.key << shift) < (y.key << shift); });
            const std::size_t keyEnd = b.keyAt + 8;
            for (Keyed* r = first; r != first + n;) {
                Keyed* t = r + 1;
                while (t != first + n && (t->key << shift) == (r->key << shift))
                    ++t;
                if (t - r > 1) {
                    Keyed* longer = std::partition(r, t, [keyEnd](const Keyed& k) { return k.length < keyEnd; });
                    std::sort(r, longer, [](const Keyed& x, const Keyed& y) { return x.length < y.length; });
                    if (t - longer > 1)
                        work.push_back({static_cast<std::size_t>(longer - keyed.data()),
                                        static_cast<std::size_t>(t - keyed.data()), keyEnd, b.keyAt});
                }
                r = t;
            }
            continue;
        }
        // Count the bytes at pos; where all names have the same one, skip every byte of the key
        // they all share at once.
        std::fill(std::begin(counts), std::end(counts), 0);
        std::uint64_t differ = 0;
        std::uint32_t shortest = first[0].length;
        for (std::size_t i = 0; i < n; ++i) {
            ++counts[digitAt(first[i], b.pos, b.keyAt)];
            differ |= first[i].key ^ first[0].key;
            shortest = std::min(shortest, first[i].length);
        }
        if (counts[digitAt(first[0], b.pos, b.keyAt)] == n) {
            const std::size_t used = b.pos - b.keyAt;
            const std::size_t same = std::min<std::size_t>(
                {static_cast<std::size_t>(std::countl_zero(differ << (8 * used))) / 8, 8 - used, shortest - b.pos});
            b.pos += std::max<std::size_t>(same, 1);
            work.push_back(b);
            continue;
        }
        // Distribute by the byte at pos; a name that ends here (at most one) comes first.
        std::size_t offsets[257];
        std::size_t sum = 0;
        for (int d = 0; d < 257; ++d) {
            offsets[d] = sum;
            sum += counts[d];
        }
        // In place, by cycles: each name taken out is swapped into its bucket until one that
        // belongs where it was taken from comes back.
        std::size_t ends[257];
        for (int d = 0; d < 257; ++d)
            ends[d] = offsets[d] + counts[d];
        for (int d = 0; d < 257; ++d) {
            while (offsets[d] < ends[d]) {
                Keyed x = first[offsets[d]];
                for (unsigned dx = digitAt(x, b.pos, b.keyAt); dx != static_cast<unsigned>(d);
                     dx = digitAt(x, b.pos, b.keyAt))
                    std::swap(x, first[offsets[dx]++]);
                first[offsets[d]++] = x;
            }
        }
        std::size_t at = b.begin + counts[0];
        for (int d = 1; d < 257; ++d) {
            if (counts[d] > 1)
                work.push_back({at, at + counts[d], b.pos + 1, b.keyAt});
            at += counts[d];
        }
    }
}

} // namespace

#ifdef __linux__
namespace {

// Whether the system runs in a virtual machine whose host takes back the guest's free memory (a
// virtio balloon, device 5, offering free page reporting, feature bit 5). The guest reports free
// blocks of 2 MB and more, the very blocks huge pages are made of, and the first write to one
// waits for the host to give it back: on such a host a fresh load with huge pages took 0.5 to
// 2.7 s, 50 to 70% of it in the kernel clearing them, and without them 0.8 to 0.9 s every time.
bool hostTakesBackFreeMemory() {
    namespace fs = std::filesystem;
    std::error_code error;
    for (const fs::directory_entry& device : fs::directory_iterator("/sys/bus/virtio/devices", error)) {
        std::string id;
        std::string features;
        if (std::FILE* f = std::fopen((device.path() / "device").c_str(), "r")) {
            char text[32] = {};
            if (std::fgets(text, sizeof text, f))
                id = text;
            std::fclose(f);
        }
        if (!id.starts_with("0x0005"))
            continue;
        if (std::FILE* f = std::fopen((device.path() / "features").c_str(), "r")) {
            char bits[160] = {};
            if (std::fgets(bits, sizeof bits, f))
                features = bits;
            std::fclose(f);
        }
        if (features.size() > 5 && features[5] == '1')
            return true;
    }
    return false;
}

// Huge pages for a fresh block: first touching it then costs one fault every 2 MB, not every 4 KB.
void adviseHugePages(char* block, std::size_t bytes) {
    static const bool avoid = hostTakesBackFreeMemory();
    if (!avoid)
        ::madvise(block, bytes, MADV_HUGEPAGE);
}

} // namespace
#endif

// Large blocks are mapped from the system directly, aligned to huge pages, so that they never
// come from memory the C library holds already: what a load costs then does not depend on what
// the process did before.
void* allocateLarge(std::size_t bytes) {
#ifdef __linux__
    if (bytes >= kHugePage) {
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* mapped = ::mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        auto* start = static_cast<char*>(mapped);
        // Stepped to the boundary from the mapping's own pointer, so the compiler still knows where it points.
        char* aligned = start + (kHugePage - reinterpret_cast<std::uintptr_t>(start) % kHugePage) % kHugePage;
        if (aligned > start)
            ::munmap(start, static_cast<std::size_t>(aligned - start));
        const std::size_t tail = static_cast<std::size_t>(start + rounded + kHugePage - (aligned + rounded));
        if (tail > 0)
            ::munmap(aligned + rounded, tail);
        adviseHugePages(aligned, rounded);
        return aligned;
    }
#endif
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void freeLarge(void* p, std::size_t bytes) noexcept {
    if (!p)
        return;
#ifdef __linux__
    if (bytes >= kHugePage) {
        ::munmap(p, (bytes + kHugePage - 1) / kHugePage * kHugePage);
        return;
    }
#endif
    (void)bytes;
    std::free(p);
}

// Eight bytes at a time, each multiplied in, then a finaliser that spreads every bit over the
// whole word (the index takes the low bits, the tree's model the high ones). In profiles of a
// million-line load on one core (perf, one run each) the library's byte-wise hash had 7% of the
// samples, this one has 1.4%.
std::uint64_t ObjectMap::hashOf(std::string_view name) {
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
    const char* p = name.data();
    std::size_t n = name.size();
    std::uint64_t h = n * kMul;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * kMul;
        h ^= h >> 29;
    }
    if (n > 0) {
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < n; ++i)
            word |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
        h = (h ^ word) * kMul;
    }
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

const ObjectEntry* ObjectMap::findHashed(std::string_view name, std::uint64_t hash) const {
    if (m_index.empty())
        return nullptr;
    const auto tag = static_cast<std::uint32_t>(hash);
    const std::size_t mask = m_index.size() - 1;
    for (std::size_t at = tag & mask;; at = (at + 1) & mask) {
        const Slot& slot = m_index[at];
        if (slot.entry == 0)
            return nullptr;
        if (slot.hash == tag) {
            const ObjectEntry& e = m_entries[slot.entry - 1];
            if (e.name == name)
                return &e;
        }
    }
}

void ObjectMap::prefetchSlot(std::uint64_t hash) const {
#if defined(__GNUC__) || defined(__clang__)
    if (!m_index.empty())
        __builtin_prefetch(&m_index[static_cast<std::uint32_t>(hash) & (m_index.size() - 1)]);
#else
    (void)hash;
#endif
}

void ObjectMap::growIndex() const {
    LargeVector<Slot> bigger(std::max(kMinIndex, m_index.size() * 2));
    const std::size_t mask = bigger.size() - 1;
    for (const Slot& slot : m_index) {
        if (slot.entry == 0)
            continue;
        std::size_t at = slot.hash & mask;
        while (bigger[at].entry != 0)
            at = (at + 1) & mask;
        bigger[at] = slot;
    }
    m_index.swap(bigger);
}

void ObjectMap::ensureIndex() const {
    if (m_indexed)
        return;
    std::size_t size = kMinIndex;
    while (size < m_entries.size() * 2)
        size *= 2;
    LargeVector<Slot>(size).swap(m_index);
    m_indexed = true;
    reindexInPlace();
}

void ObjectMap::reserve(std::size_t count) {
    m_entries.reserve(count);
    ensureIndex();
    while (m_index.size() < count * 2 || m_index.empty())
        growIndex();
}

// The caller knows the name is not held.
void ObjectMap::insertAbsent(std::string_view name, std::string_view line, std::uint64_t hash) {
    m_entries.push_back({name, line});
    if (!m_indexed)
        return;
    if (m_entries.size() * 2 > m_index.size())
        growIndex();
    const auto tag = static_cast<std::uint32_t>(hash);
    const std::size_t mask = m_index.size() - 1;
    std::size_t at = tag & mask;
    while (m_index[at].entry != 0)
        at = (at + 1) & mask;
    m_index[at] = {static_cast<std::uint32_t>(m_entries.size()), tag};
}

bool ObjectMap::insertHashed(std::string_view name, std::string_view line, std::uint64_t hash) {
    ensureIndex();
    if (findHashed(name, hash))
        return false;
    insertAbsent(name, line, hash);
    return true;
}

bool ObjectMap::insert(std::string_view name, std::string_view line) {
    return insertHashed(name, line, hashOf(name));
}

std::optional<std::string_view> ObjectMap::find(std::string_view name) const {
    ensureIndex();
    if (const ObjectEntry* e = findHashed(name, hashOf(name)))
        return e->line;
    return std::nullopt;
}

void ObjectMap::clear() {
    m_entries.clear();
    m_index.clear();
    m_order.clear();
    m_indexed = true;
}

// The key order is read once per search (its hits) and where a search names its first failing
// object; a load never reads it. The newcomers since the last read are sorted, then merged in.
void ObjectMap::ensureKeyOrder() const {
    const std::size_t total = m_entries.size();
    const std::size_t old = m_order.size();
    if (old == total)
        return;
    LargeVector<Keyed> keyed(total - old);
    // The names' first sixteen bytes, read in chunks whose cache misses overlap.
    constexpr std::size_t kChunk = 64;
    for (std::size_t from = old; from < total; from += kChunk) {
        const std::size_t to = std::min(total, from + kChunk);
        for (std::size_t i = from; i < to; ++i)
            if (!m_entries[i].name.empty())
                prefetch(m_entries[i].name.data());
        for (std::size_t i = from; i < to; ++i) {
            const std::string_view name = m_entries[i].name;
            keyed[i - old] = {keyAt(name, 0), keyAt(name, 8), name.data(), static_cast<std::uint32_t>(name.size()),
                              static_cast<std::uint32_t>(i)};
        }
    }
    sortNames(keyed);
    m_order.reserve(total);
    for (const Keyed& k : keyed)
        m_order.push_back(k.entry);
    const auto less = [this](std::uint32_t a, std::uint32_t b) { return m_entries[a].name < m_entries[b].name; };
    const auto middle = m_order.begin() + static_cast<std::ptrdiff_t>(old);
    if (old > 0 && less(*middle, *(middle - 1)))
        std::inplace_merge(m_order.begin(), middle, m_order.end(), less);
}

ObjectMap::const_iterator ObjectMap::begin() const {
    ensureKeyOrder();
    return {m_entries.data(), m_order.data()};
}

ObjectMap::const_iterator ObjectMap::end() const {
    ensureKeyOrder();
    return {m_entries.data(), m_order.data() + m_order.size()};
}

// Refills the index from the entries without asking for memory: a rollback may run because
// memory ran out.
void ObjectMap::reindexInPlace() const {
    if (!m_indexed)
        return;
    std::fill(m_index.begin(), m_index.end(), Slot{});
    const std::size_t mask = m_index.size() - 1;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const auto tag = static_cast<std::uint32_t>(hashOf(m_entries[i].name));
        std::size_t at = tag & mask;
        while (m_index[at].entry != 0)
            at = (at + 1) & mask;
        m_index[at] = {static_cast<std::uint32_t>(i + 1), tag};
    }
}

void ObjectMap::truncate(std::size_t count) {
    if (count >= m_entries.size())
        return;
    m_entries.resize(count);
    std::erase_if(m_order, [count](std::uint32_t entry) { return entry >= count; });
    reindexInPlace();
}

ObjectEntry* ObjectMap::entryOf(std::string_view name) {
    if (m_indexed) {
        const ObjectEntry* e = findHashed(name, hashOf(name));
        return e ? &m_entries[static_cast<std::size_t>(e - m_entries.data())] : nullptr;
    }
    // A type's map without an index: a replace is rare, and an index would stay for good.
    for (ObjectEntry& e : m_entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

bool ObjectMap::erase(std::string_view name) {
    ObjectEntry* e = entryOf(name);
    if (!e)
        return false;
    const auto at = static_cast<std::size_t>(e - m_entries.data());
    m_entries[at] = m_entries.back();
    m_entries.pop_back();
    m_order.clear();
    reindexInPlace();
    return true;
}

// Lines are copied into blocks that never move, so every view stays valid. Blocks start small,
// so a store of a few objects costs little, and grow to a size where their ends waste nothing.
// Large blocks get huge pages: a million lines then cost a few hundred page faults, not a
// hundred thousand.
struct ObjectStore::Arena {
    static constexpr std::size_t kFirstBlock = 64u << 10;
    static constexpr std::size_t kLargestBlock = 8u << 20;
    struct Block {
        char* data;
        std::size_t size;
    };
    std::vector<Block> blocks;
    std::size_t nextBlock = kFirstBlock;
    char* free = nullptr;
    std::size_t left = 0;
    std::size_t kept = 0;

    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena() {
        for (const Block& b : blocks)
            freeLarge(b.data, b.size);
    }
    char* allocate(std::size_t size) {
        // Space first, so a block is never allocated and then lost to a failing push_back.
        if (blocks.size() == blocks.capacity())
            blocks.reserve(std::max<std::size_t>(16, blocks.size() * 2));
        auto* data = static_cast<char*>(allocateLarge(size));
        blocks.push_back({data, size});
        return data;
    }
};

ObjectStore::ObjectStore() : m_arena(std::make_unique<Arena>()) {}
ObjectStore::~ObjectStore() = default;

void ObjectStore::beginSource(std::filesystem::path file) {
    m_sources.push_back(std::move(file));
    m_sourceRuns.push_back({m_allObjects.size(), static_cast<std::uint32_t>(m_sources.size())});
}

std::optional<std::filesystem::path> ObjectStore::sourceOf(std::string_view name) const {
    const ObjectEntry* held = m_allObjects.findHashed(name, ObjectMap::hashOf(name));
    if (!held)
        return std::nullopt;
    const auto at = static_cast<std::size_t>(held - m_allObjects.m_entries.data());
    auto run = std::upper_bound(m_sourceRuns.begin(), m_sourceRuns.end(), at,
                                [](std::size_t entry, const SourceRun& r) { return entry < r.firstEntry; });
    if (run == m_sourceRuns.begin())
        return std::nullopt;
    return m_sources[std::prev(run)->source - 1];
}

std::size_t ObjectStore::replaceLines(std::span<const ObjectLine> lines) {
    std::size_t replaced = 0;
    for (const ObjectLine& object : lines) {
        if (object.name.empty() || object.type.empty())
            continue;
        ObjectEntry* held = m_allObjects.entryOf(object.name);
        if (!held)
            continue;
        const auto at = static_cast<std::size_t>(held - m_allObjects.m_entries.data());
        auto& copy = m_replacedLines.emplace_back(std::make_unique_for_overwrite<char[]>(object.line.size()));
        std::memcpy(copy.get(), object.line.data(), object.line.size());
        const std::string_view line(copy.get(), object.line.size());
        held->line = line;

        ObjectMap& newType = typeMap(object.type);
        const std::uint32_t oldId = m_firstType[at];
        if (oldId != newType.m_typeId) {
            if (ObjectMap* oldType = typeMapById(oldId)) {
                oldType->erase(object.name);
                if (oldType->empty()) {
                    std::erase_if(m_byType, [oldType](const auto& t) { return &t.second == oldType; });
                    m_typesById[oldId] = nullptr;
                }
            }
            m_moreTypes.erase((static_cast<std::uint64_t>(at) << 32) | newType.m_typeId);
            m_firstType[at] = newType.m_typeId;
        }
        if (ObjectEntry* inType = newType.entryOf(object.name))
            inType->line = line;
        else
            newType.insertAbsent(held->name, line, ObjectMap::hashOf(held->name));
        ++replaced;
    }
    m_replaces += replaced;
    return replaced;
}

ObjectStore::Mark ObjectStore::mark() const {
    Mark m;
    m.m_objects = m_allObjects.size();
    m.m_typeSizes.reserve(m_typesById.size());
    for (const ObjectMap* t : m_typesById)
        m.m_typeSizes.push_back(t ? t->size() : 0);
    m.m_moreTypes = m_moreTypesLog.size();
    m.m_sources = m_sources.size();
    m.m_sourceRuns = m_sourceRuns.size();
    const Arena& a = *m_arena;
    m.m_arenaBlocks = a.blocks.size();
    m.m_arenaFree = a.free;
    m.m_arenaLeft = a.left;
    m.m_arenaNext = a.nextBlock;
    m.m_kept = a.kept;
    m.m_slabBegin = m_slabBegin;
    m.m_slabFree = m_slabFree;
    m.m_replaces = m_replaces;
    return m;
}

void ObjectStore::rollback(const Mark& m) {
    assert(m.m_replaces == m_replaces && "no replaceLines between mark() and rollback()");
    m_allObjects.truncate(m.m_objects);
    m_firstType.resize(std::min(m_firstType.size(), m.m_objects));
    for (std::size_t i = m.m_moreTypes; i < m_moreTypesLog.size(); ++i)
        m_moreTypes.erase(m_moreTypesLog[i]);
    m_moreTypesLog.resize(m.m_moreTypes);
    const std::size_t types = m.m_typeSizes.size();
    std::erase_if(m_byType, [types](const auto& t) { return t.second.m_typeId >= types; });
    m_typesById.resize(std::min(m_typesById.size(), types));
    for (std::size_t id = 0; id < m_typesById.size(); ++id)
        if (m_typesById[id])
            m_typesById[id]->truncate(m.m_typeSizes[id]);
    m_sources.resize(m.m_sources);
    m_sourceRuns.resize(m.m_sourceRuns);
    Arena& a = *m_arena;
    if (m_slabBegin && m_slabBegin == m.m_slabBegin) {
        m_slabFree = m.m_slabFree;
    } else {
        m_slabBegin = m_slabEnd = m_slabFree = nullptr; // made after the mark: its block goes now
    }
    for (std::size_t i = m.m_arenaBlocks; i < a.blocks.size(); ++i)
        freeLarge(a.blocks[i].data, a.blocks[i].size);
    a.blocks.resize(m.m_arenaBlocks);
    a.free = m.m_arenaFree;
    a.left = m.m_arenaLeft;
    a.nextBlock = m.m_arenaNext;
    a.kept = m.m_kept;
}

std::size_t ObjectStore::keptBytes() const {
    return m_arena->kept;
}

std::span<char> ObjectStore::reserveText(std::size_t bytes) {
    if (bytes == 0)
        return {};
    char* slab = nullptr;
    try {
        slab = m_arena->allocate(bytes);
    } catch (const std::bad_alloc&) {
        return {};
    }
    m_slabBegin = m_slabFree = slab;
    m_slabEnd = slab + bytes;
    return {slab, bytes};
}

void ObjectStore::reserveObjects(std::size_t count) {
    m_allObjects.reserve(m_allObjects.size() + count);
    m_firstType.reserve(m_firstType.size() + count);
}

void ObjectStore::prepareText(std::size_t from, std::size_t to) const {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    to = std::min(to, static_cast<std::size_t>(m_slabEnd - m_slabBegin));
    if (from >= to)
        return;
    // Whole pages only: the page the last line kept ends in is in already.
    constexpr std::uintptr_t kPage = 4096;
    char* const first = m_slabBegin + from;
    char* const last = m_slabBegin + to;
    char* const begin = first + (kPage - reinterpret_cast<std::uintptr_t>(first) % kPage) % kPage;
    char* const end = last - reinterpret_cast<std::uintptr_t>(last) % kPage;
    if (begin < end)
        ::madvise(begin, static_cast<std::size_t>(end - begin), MADV_POPULATE_WRITE);
#else
    (void)from;
    (void)to;
#endif
}

std::string_view ObjectStore::keep(std::string_view text) {
    Arena& a = *m_arena;
    // A line read into the slab stays where it lies. Lines come in file order, so what lies before
    // the last one kept is never asked for again; the bytes between two kept lines are left unused.
    const std::less_equal<const char*> notAfter;
    if (m_slabFree && notAfter(m_slabFree, text.data()) && notAfter(text.data() + text.size(), m_slabEnd)) {
        m_slabFree += (text.data() - m_slabFree) + static_cast<std::ptrdiff_t>(text.size());
        a.kept += text.size();
        return text;
    }
    if (a.left < text.size()) {
        // A line longer than a quarter block gets a block of its own; the current one stays in use.
        if (text.size() > a.nextBlock / 4) {
            char* own = a.allocate(text.size());
            std::memcpy(own, text.data(), text.size());
            a.kept += text.size();
            return {own, text.size()};
        }
        a.free = a.allocate(a.nextBlock);
        a.left = a.nextBlock;
        a.nextBlock = std::min(a.nextBlock * 2, Arena::kLargestBlock);
    }
    a.kept += text.size();
    char* at = a.free;
    if (!text.empty())
        std::memcpy(at, text.data(), text.size());
    a.free += text.size();
    a.left -= text.size();
    return {at, text.size()};
}

ObjectMap& ObjectStore::typeMap(std::string_view type) {
    auto it = m_byType.find(type);
    if (it == m_byType.end()) {
        it = m_byType.emplace(std::string(type), ObjectMap{}).first;
        it->second.m_indexed = false;
        it->second.m_typeId = static_cast<std::uint32_t>(m_typesById.size());
        m_typesById.push_back(&it->second);
    }
    return it->second;
}

ObjectMap* ObjectStore::typeMapById(std::uint32_t id) {
    return id < m_typesById.size() ? m_typesById[id] : nullptr;
}

// The store knows which types a held name is filed under (m_firstType, m_moreTypes), so a type's
// map needs no index while only the store fills it. Three cases for a line:
//  - the name is held and its types are recorded: the record says whether this type has it;
//  - the name is held but the map was indexed (some reader asked it a question): ask the map;
//  - the name is new: no map can have it, and nothing need be looked up.
bool ObjectStore::add(const ObjectLine& object, std::uint64_t hash, ObjectMap* typeMapHint) {
    ObjectMap& objects = typeMapHint ? *typeMapHint : typeMap(object.type);
    const ObjectEntry* held = m_allObjects.findHashed(object.name, hash);
    const std::size_t heldAt = held ? static_cast<std::size_t>(held - m_allObjects.m_entries.data()) : 0;
    const bool recorded = held && heldAt < m_firstType.size() && m_firstType[heldAt] != ObjectMap::kNoType;
    const auto typeKey = (static_cast<std::uint64_t>(heldAt) << 32) | objects.m_typeId;
    bool inType = false;
    if (!objects.m_indexed && recorded)
        inType = m_firstType[heldAt] == objects.m_typeId || m_moreTypes.contains(typeKey);
    else if (objects.m_indexed || held)
        inType = objects.find(object.name).has_value(); // builds the index if it must
    if (held && inType)
        return false;

    const std::string_view kept = keep(object.line);
    // A name taken from the line is a view into the kept copy; any other is kept beside it.
    std::string_view keptName;
    const std::less<const char*> before;
    const char* lineStart = object.line.data();
    if (!before(object.name.data(), lineStart) &&
        !before(lineStart + object.line.size(), object.name.data() + object.name.size()))
        keptName = kept.substr(static_cast<std::size_t>(object.name.data() - lineStart), object.name.size());
    else
        keptName = keep(object.name);

    if (!inType) {
        objects.insertAbsent(keptName, kept, hash);
        if (recorded && m_moreTypes.insert(typeKey).second)
            m_moreTypesLog.push_back(typeKey);
    }
    if (!held) {
        m_allObjects.insertAbsent(keptName, kept, hash);
        const std::size_t at = m_allObjects.size() - 1;
        if (m_firstType.size() <= at)
            m_firstType.resize(at + 1, ObjectMap::kNoType);
        m_firstType[at] = objects.m_typeId;
    }
    return true;
}

bool ObjectStore::add(std::string_view name, std::string_view type, std::string_view line) {
    if (name.empty() || type.empty())
        return false;
    return add(ObjectLine{name, type, line}, ObjectMap::hashOf(name), nullptr);
}

std::size_t ObjectStore::addAll(std::span<const ObjectLine> lines) {
    return addAll(lines, {});
}

std::size_t ObjectStore::addAll(std::span<const ObjectLine> lines, std::span<const std::uint64_t> hashes) {
    // The type maps of one batch. A file has a few dozen types and every line names one, so the
    // batch asks m_byType (a tree of strings) only when a slot misses. 32 direct-mapped slots,
    // hashed on the type's length and end bytes: two types that share a slot only cost lookups,
    // never a wrong map, since the slot keeps the type's text and is compared with it. A miss on
    // a type not yet held leaves the slot empty; add() then creates the type.
    struct CachedType {
        std::string_view type;
        ObjectMap* map = nullptr;
    } cache[32];
    std::size_t kept = 0;
    // Each name's index slot, and its line's type, are asked for eight lines before their lookup:
    // the index of a large store is far bigger than the cache, and a load's lines were read a step
    // ago, so the misses then overlap the adds in between. In a fresh process on one core the
    // slot's took a million-line load from 362 to 310 ms (bench_load --child).
    constexpr std::size_t kAhead = 8;
    const bool given = hashes.size() == lines.size();
    std::uint64_t own[kAhead];
    const auto hashAt = [&](std::size_t i) { return given ? hashes[i] : own[i % kAhead]; };
    const auto lookAhead = [&](std::size_t i) {
        if (!given)
            own[i % kAhead] = ObjectMap::hashOf(lines[i].name);
        m_allObjects.prefetchSlot(hashAt(i));
#if defined(__GNUC__) || defined(__clang__)
        __builtin_prefetch(lines[i].type.data());
#endif
    };
    for (std::size_t i = 0; i < std::min(kAhead, lines.size()); ++i)
        lookAhead(i);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ObjectLine& line = lines[i];
        const std::uint64_t hash = hashAt(i);
        if (i + kAhead < lines.size())
            lookAhead(i + kAhead);
        const std::string_view type = line.type;
        if (line.name.empty() || type.empty())
            continue;
        CachedType& slot = cache[(type.size() * 7 + static_cast<unsigned char>(type.front()) +
                                  static_cast<unsigned char>(type.back()) * 3) %
                                 std::size(cache)];
        if (!slot.map || slot.type != type) {
            auto it = m_byType.find(type);
            slot = it == m_byType.end() ? CachedType{} : CachedType{it->first, &it->second};
        }
        kept += add(line, hash, slot.map);
    }
    return kept;
}

} // namespace hoardex
