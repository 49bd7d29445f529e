#include "ObjectStore.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace hoardex {

namespace {
bool byName(const ObjectEntry& a, const ObjectEntry& b) { return a.name < b.name; }
} // namespace

// Inserts are staged and merged into the sorted run when the map is next read, so a load of a
// million lines costs one sort instead of a million tree insertions.
bool ObjectMap::insert(std::string_view name, std::string_view line) {
    if (find(name))
        return false;
    m_pending.push_back({name, line});
    m_pendingNames.emplace(name, line);
    return true;
}

void ObjectMap::settle() const {
    if (m_pending.empty())
        return;
    // Names in m_pending are unique and not in m_sorted: insert() saw to that.
    std::sort(m_pending.begin(), m_pending.end(), byName);
    const auto middle = m_sorted.size();
    m_sorted.insert(m_sorted.end(), m_pending.begin(), m_pending.end());
    std::inplace_merge(m_sorted.begin(), m_sorted.begin() + static_cast<std::ptrdiff_t>(middle), m_sorted.end(),
                       byName);
    m_pending.clear();
    m_pending.shrink_to_fit();
    m_pendingNames.clear();
}

std::optional<std::string_view> ObjectMap::find(std::string_view name) const {
    if (!m_pendingNames.empty()) {
        auto p = m_pendingNames.find(name);
        if (p != m_pendingNames.end())
            return p->second;
    }
    auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), ObjectEntry{name, {}}, byName);
    if (it != m_sorted.end() && it->name == name)
        return it->line;
    return std::nullopt;
}

std::size_t ObjectMap::size() const { return m_sorted.size() + m_pending.size(); }

void ObjectMap::clear() {
    m_sorted.clear();
    m_pending.clear();
    m_pendingNames.clear();
}

ObjectMap::const_iterator ObjectMap::begin() const {
    settle();
    return m_sorted.begin();
}

ObjectMap::const_iterator ObjectMap::end() const {
    settle();
    return m_sorted.end();
}

// Lines are copied into large blocks that never move, so every view stays valid.
struct ObjectStore::Arena {
    static constexpr std::size_t kBlock = 4u << 20;
    std::vector<std::unique_ptr<char[]>> blocks;
    std::size_t used = kBlock;
    std::size_t capacity = kBlock;
};

ObjectStore::ObjectStore() : m_arena(std::make_unique<Arena>()) {}
ObjectStore::~ObjectStore() = default;

std::string_view ObjectStore::keep(std::string_view line) {
    Arena& a = *m_arena;
    if (a.capacity - a.used < line.size()) {
        const std::size_t size = std::max(Arena::kBlock, line.size());
        a.blocks.push_back(std::make_unique<char[]>(size));
        a.used = 0;
        a.capacity = size;
    }
    char* at = a.blocks.back().get() + a.used;
    if (!line.empty())
        std::memcpy(at, line.data(), line.size());
    a.used += line.size();
    return {at, line.size()};
}

bool ObjectStore::add(std::string_view name, std::string_view type, std::string_view line) {
    auto typeIt = m_byType.find(type);
    const bool newInType = typeIt == m_byType.end() || !typeIt->second.contains(name);
    const bool newInAll = !m_allObjects.contains(name);
    if (!newInType && !newInAll)
        return false;
    // The name and type are parts of the line, so views into the kept copy serve as keys.
    const std::string_view kept = keep(line);
    const std::string_view keptName = kept.substr(static_cast<std::size_t>(name.data() - line.data()), name.size());
    if (typeIt == m_byType.end())
        typeIt = m_byType.emplace(std::string(type), ObjectMap{}).first;
    if (newInType)
        typeIt->second.insert(keptName, kept);
    if (newInAll)
        m_allObjects.insert(keptName, kept);
    return true;
}

} // namespace hoardex
