// The object store: every object line is owned once by the store; the maps hold views of it.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hoardex {

// One entry of an object map.
struct ObjectEntry {
    std::string_view name;
    std::string_view line;
};

// Object name -> object line, ordered by unsigned bytes, unique keys; an insertion never replaces.
// Views only: the text belongs to an ObjectStore, whose lines never change or go away.
class ObjectMap {
public:
    using const_iterator = std::vector<ObjectEntry>::const_iterator;

    // False when the name is already held (the held line stays).
    bool insert(std::string_view name, std::string_view line);
    std::optional<std::string_view> find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name).has_value(); }
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    void clear();

    // Entries in key order.
    const_iterator begin() const;
    const_iterator end() const;

private:
    void settle() const;
    mutable std::vector<ObjectEntry> m_sorted;
    mutable std::vector<ObjectEntry> m_pending;
    mutable std::unordered_map<std::string_view, std::string_view> m_pendingNames;
};

// Item type -> its objects, ordered by unsigned bytes.
using TypeMap = std::map<std::string, ObjectMap, std::less<>>;

class ObjectStore {
public:
    ObjectStore();
    ~ObjectStore();
    ObjectStore(const ObjectStore&) = delete;
    ObjectStore& operator=(const ObjectStore&) = delete;

    // Files one object line under its name and type, by the first-line-wins rule.
    // Returns true when either map kept it.
    bool add(std::string_view name, std::string_view type, std::string_view line);

    TypeMap m_byType;
    ObjectMap m_allObjects;

private:
    std::string_view keep(std::string_view line);
    struct Arena;
    std::unique_ptr<Arena> m_arena;
};

} // namespace hoardex
