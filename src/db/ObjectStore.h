// The object store: every object line is owned once by the store; the maps hold views of it.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace hoardex {

// Memory for the large tables of the store. Blocks of some megabytes are asked for with huge
// pages where the system has them: first touching fresh memory page by page costs more than
// everything else a load does.
void* allocateLarge(std::size_t bytes);
void freeLarge(void* p, std::size_t bytes) noexcept;

template <class T> struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <class U> LargeAllocator(const LargeAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(allocateLarge(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { freeLarge(p, n * sizeof(T)); }
    friend bool operator==(const LargeAllocator&, const LargeAllocator&) { return true; }
};
template <class T> using LargeVector = std::vector<T, LargeAllocator<T>>;

// One entry of an object map.
struct ObjectEntry {
    std::string_view name;
    std::string_view line;
};

// Object name -> object line, ordered by unsigned bytes, unique keys; an insertion never replaces.
// Views only: the text belongs to an ObjectStore, whose lines never change or go away.
//
// Entries are appended in arrival order and found through a hash index, so a load that meets a
// million names (mostly held already, on a reload) never walks a tree. The key order is a
// permutation of the entries, brought up to date when the map is next iterated: one radix sort
// for a whole load instead of a million ordered insertions.
// Iterators are invalidated by an insertion; views and found lines are not.
class ObjectMap {
public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = ObjectEntry;
        using difference_type = std::ptrdiff_t;
        using pointer = const ObjectEntry*;
        using reference = const ObjectEntry&;

        const_iterator() = default;
        reference operator*() const { return m_entries[*m_at]; }
        pointer operator->() const { return &m_entries[*m_at]; }
        reference operator[](difference_type n) const { return m_entries[m_at[n]]; }
        const_iterator& operator++() {
            ++m_at;
            return *this;
        }
        const_iterator operator++(int) {
            auto t = *this;
            ++m_at;
            return t;
        }
        const_iterator& operator--() {
            --m_at;
            return *this;
        }
        const_iterator operator--(int) {
            auto t = *this;
            --m_at;
            return t;
        }
        const_iterator& operator+=(difference_type n) {
            m_at += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            m_at -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
        friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
        friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.m_at - b.m_at; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_at == b.m_at; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.m_at <=> b.m_at; }

    private:
        friend class ObjectMap;
        const_iterator(const ObjectEntry* entries, const std::uint32_t* at) : m_entries(entries), m_at(at) {}
        const ObjectEntry* m_entries = nullptr;
        const std::uint32_t* m_at = nullptr;
    };

    // False when the name is already held (the held line stays).
    bool insert(std::string_view name, std::string_view line);
    std::optional<std::string_view> find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name).has_value(); }
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    void clear();
    // Room for this many entries in all, so a large load does not grow the map step by step.
    void reserve(std::size_t count);

    // Entries in key order.
    const_iterator begin() const;
    const_iterator end() const;

    // Entries in the order they were inserted, for a reader to whom the order does not matter
    // (a search that files its hits in a map of its own): no sort is needed for it.
    std::span<const ObjectEntry> unordered() const { return m_entries; }

    // The hash the index uses.
    static std::uint64_t hashOf(std::string_view name);

private:
    friend class ObjectStore;
    static constexpr std::uint32_t kNoType = UINT32_MAX;
    bool insertHashed(std::string_view name, std::string_view line, std::uint64_t hash);
    void insertAbsent(std::string_view name, std::string_view line, std::uint64_t hash);
    const ObjectEntry* findHashed(std::string_view name, std::uint64_t hash) const;
    void prefetchLookup(std::uint64_t hash, int stage, std::span<const std::uint32_t> perEntry) const;
    void growIndex() const;
    void ensureIndex() const;
    void ensureKeyOrder() const;

    // One slot of the open-addressing index: entry number + 1 (0 is empty) and the name's hash.
    struct Slot {
        std::uint32_t entry = 0;
        std::uint32_t hash = 0;
    };
    LargeVector<ObjectEntry> m_entries; // arrival order, append-only until clear()
    // The first sixteen bytes of each name as two sort keys, taken while the name is in cache.
    struct Prefix {
        std::uint64_t first;
        std::uint64_t second;
    };
    LargeVector<Prefix> m_prefix;
    mutable LargeVector<Slot> m_index;          // power-of-two size, at most half full
    mutable LargeVector<std::uint32_t> m_order; // entry numbers in key order
    // A type's map in a store has no index of its own while the store alone fills it: the store
    // knows which types each name is filed under. Any other use builds the index first.
    mutable bool m_indexed = true;
    std::uint32_t m_typeId = kNoType; // the store's number for a type's map
    std::uint64_t m_generation = 0;   // counts clear(), so the store sees its numbering go stale
};

// Item type -> its objects, ordered by unsigned bytes.
using TypeMap = std::map<std::string, ObjectMap, std::less<>>;

// One object line with the name and type the loader found in it.
struct ObjectLine {
    std::string_view name;
    std::string_view type;
    std::string_view line;
};

class ObjectStore {
public:
    ObjectStore();
    ~ObjectStore();
    ObjectStore(const ObjectStore&) = delete;
    ObjectStore& operator=(const ObjectStore&) = delete;

    // Files one object line under its name and type, by the first-line-wins rule.
    // Returns true when either map kept it (and so the store copied the line).
    bool add(std::string_view name, std::string_view type, std::string_view line);
    // The same for a batch, in order, as if each were added alone; the lookups of a batch
    // overlap, which is what makes a large load fast. Returns how many lines were kept.
    std::size_t addAll(std::span<const ObjectLine> lines);

    // Bytes of object text the store holds, each kept line counted once.
    std::size_t keptBytes() const;

    TypeMap m_byType;
    ObjectMap m_allObjects;

private:
    bool add(const ObjectLine& object, std::uint64_t hash, ObjectMap* typeMap);
    ObjectMap& typeMap(std::string_view type);
    void checkNumbering();
    std::string_view keep(std::string_view text);
    struct Arena;
    std::unique_ptr<Arena> m_arena;
    // The types each held name is filed under, by its entry number in m_allObjects: the first
    // type, and the rare further ones as (entry << 32 | type) in a set.
    LargeVector<std::uint32_t> m_firstType;
    std::unordered_set<std::uint64_t> m_moreTypes;
    std::uint32_t m_typeCount = 0;
    std::uint64_t m_allGeneration = 0;
    std::vector<std::uint64_t> m_batchHashes; // scratch of addAll
    std::vector<ObjectMap*> m_batchTypes;
};

} // namespace hoardex
