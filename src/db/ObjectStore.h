// The object store: every object line is owned once by the store; the maps hold views of it.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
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
// permutation of the entries made only when someone iterates (the search, for its hits): a load
// never pays for it, and readers to whom order does not matter take unordered().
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
    // Space for this many entries in all, so a large load does not grow the map step by step.
    void reserve(std::size_t count);

    // Entries in key order.
    const_iterator begin() const;
    const_iterator end() const;

    // Entries in the order they were inserted, for a reader to whom the order does not matter
    // (the search's matching, the tree, which orders a type's names its own way).
    std::span<const ObjectEntry> unordered() const { return m_entries; }
    // Whether the key order is up to date, so that iterating costs no sort.
    bool keyOrderKnown() const { return m_order.size() == m_entries.size(); }

    // The hash the index uses.
    static std::uint64_t hashOf(std::string_view name);

private:
    friend class ObjectStore;
    static constexpr std::uint32_t kNoType = UINT32_MAX;
    bool insertHashed(std::string_view name, std::string_view line, std::uint64_t hash);
    void insertAbsent(std::string_view name, std::string_view line, std::uint64_t hash);
    const ObjectEntry* findHashed(std::string_view name, std::uint64_t hash) const;
    void prefetchSlot(std::uint64_t hash) const;
    void growIndex() const;
    void ensureIndex() const;
    void ensureKeyOrder() const;
    // For the store's rollback and replace.
    void truncate(std::size_t count);
    void reindexInPlace() const;
    ObjectEntry* entryOf(std::string_view name);
    bool erase(std::string_view name);

    // One slot of the open-addressing index: entry number + 1 (0 is empty) and the name's hash.
    struct Slot {
        std::uint32_t entry = 0;
        std::uint32_t hash = 0;
    };
    LargeVector<ObjectEntry> m_entries;         // arrival order, append-only until clear()
    mutable LargeVector<Slot> m_index;          // power-of-two size, at most half full
    mutable LargeVector<std::uint32_t> m_order; // entry numbers in key order
    // A type's map in a store has no index of its own while the store alone fills it: the store
    // knows which types each name is filed under. Any other use builds the index first.
    mutable bool m_indexed = true;
    std::uint32_t m_typeId = kNoType; // the store's number for a type's map
};

// Item type -> its objects, ordered by unsigned bytes.
using TypeMap = std::map<std::string, ObjectMap, std::less<>>;

// One object line with the name and type the loader found in it.
struct ObjectLine {
    std::string_view name;
    std::string_view type;
    std::string_view line;
};

// The store: m_byType (type -> its objects) and m_allObjects (name -> the first line read with
// that name), both filled only through add, addAll and replaceLines. Views of the store's lines
// stay valid until the store goes, or a rollback removes the entries that hold them.
class ObjectStore {
public:
    ObjectStore();
    ~ObjectStore();
    ObjectStore(const ObjectStore&) = delete;
    ObjectStore& operator=(const ObjectStore&) = delete;

    const TypeMap& byType() const { return m_byType; }
    const ObjectMap& allObjects() const { return m_allObjects; }

    // Files one object line under its name and type, by the first-line-wins rule.
    // Returns true when either map kept it (and so the store copied the line). A line with an
    // empty name or type is no object line and is refused.
    bool add(std::string_view name, std::string_view type, std::string_view line);
    // The same for a batch, in order, as if each were added alone. Returns how many lines were kept.
    std::size_t addAll(std::span<const ObjectLine> lines);
    // The same with each name's ObjectMap::hashOf worked out already (by the threads that found
    // the lines); `hashes` holds one for each line.
    std::size_t addAll(std::span<const ObjectLine> lines, std::span<const std::uint64_t> hashes);

    // The lines added from here on come from this file (a load names its file first). Lines
    // added before any file was named have none.
    void beginSource(std::filesystem::path file);
    // The file the line m_allObjects holds for `name` came from; nullopt when the name is not
    // held or its line came from no named file.
    std::optional<std::filesystem::path> sourceOf(std::string_view name) const;

    // Gives each named object its new line, for names already held (others are passed over):
    // the line in m_allObjects and in its type's map. When the new line has another type, the
    // name leaves the old line's type map (and an emptied type goes) and joins the new type's,
    // replacing what that map held for it, since the replaced line was the name's first.
    // The source stays. Returns how many names were replaced.
    std::size_t replaceLines(std::span<const ObjectLine> lines);

    // A point to come back to: rollback(mark) removes every entry added after mark() and frees
    // the lines they held. Only adds are undone; no replaceLines may come between the two.
    class Mark {
    private:
        friend class ObjectStore;
        std::size_t m_objects = 0;
        std::vector<std::size_t> m_typeSizes; // by type number
        std::size_t m_moreTypes = 0;
        std::size_t m_sources = 0;
        std::size_t m_sourceRuns = 0;
        std::size_t m_arenaBlocks = 0;
        char* m_arenaFree = nullptr;
        std::size_t m_arenaLeft = 0;
        std::size_t m_arenaNext = 0;
        std::size_t m_kept = 0;
        char* m_slabBegin = nullptr;
        char* m_slabFree = nullptr;
        std::uint64_t m_replaces = 0;
    };
    Mark mark() const;
    void rollback(const Mark& mark);

    // Bytes of object text the store holds, each kept line counted once.
    std::size_t keptBytes() const;

    // A slab of `bytes` in one block of the store's own, for a load to read its file into: a line
    // added from inside the slab, past the last one kept from it, is kept where it lies instead of
    // copied. Nothing else is ever written into the slab. Empty when the memory is not there.
    std::span<char> reserveText(std::size_t bytes);
    // Space in the tables for this many more objects, so that a load that can tell how many its
    // file holds never has them grow by copying.
    void reserveObjects(std::size_t count);
    // Faults in the pages of the slab from `from` to `to` bytes past its start (where the system
    // can), so that the read into them later finds them in. Safe on several threads at once and
    // beside the adds: it changes no byte.
    void prepareText(std::size_t from, std::size_t to) const;

private:
    bool add(const ObjectLine& object, std::uint64_t hash, ObjectMap* typeMap);
    ObjectMap& typeMap(std::string_view type);
    ObjectMap* typeMapById(std::uint32_t id);
    std::string_view keep(std::string_view text);
    struct Arena;
    TypeMap m_byType;
    ObjectMap m_allObjects;
    std::unique_ptr<Arena> m_arena;
    char* m_slabBegin = nullptr; // the slab of reserveText
    char* m_slabEnd = nullptr;
    char* m_slabFree = nullptr; // just past the last line kept from the slab
    // Lines given by replaceLines live apart from the arena, which a rollback cuts back.
    std::vector<std::unique_ptr<char[]>> m_replacedLines;
    std::uint64_t m_replaces = 0;
    // The types each held name is filed under, by its entry number in m_allObjects: the first
    // type, and the rare further ones as (entry << 32 | type) in a set, with the order they came
    // in so a rollback can take back the later ones.
    LargeVector<std::uint32_t> m_firstType;
    std::unordered_set<std::uint64_t> m_moreTypes;
    std::vector<std::uint64_t> m_moreTypesLog;
    std::vector<ObjectMap*> m_typesById; // null for a type that went

    // Each load's file, and from which entry of m_allObjects on its lines were kept.
    std::vector<std::filesystem::path> m_sources;
    struct SourceRun {
        std::size_t firstEntry;
        std::uint32_t source; // index + 1 into m_sources
    };
    std::vector<SourceRun> m_sourceRuns;
};

} // namespace hoardex
