#include "app/model/CItemTreeModel.h"

#include "app/model/RussianOrder.h"
#include "app/text/Cp1251.h"
#include "db/ObjectStore.h"

#include <QFont>
#include <algorithm>

namespace {
// A name's index carries its root's row + 1 as its internal id; a root's is 0.
constexpr quintptr kRootId = 0;
} // namespace

CItemTreeModel::CItemTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

CItemTreeModel::~CItemTreeModel() = default;

void CItemTreeModel::refresh(const hoardex::ObjectStore& store) {
    beginResetModel();
    // Every view is taken anew: a replaced line can move a name to another type, so a type's count alone does not
    // tell that its names stayed. Ordering stays lazy, so this is a copy of 16 bytes a name.
    m_types.clear();
    m_types.reserve(store.byType().size());
    for (const auto& [type, objects] : store.byType()) {
        Type& fresh = m_types.emplace_back();
        fresh.type = type;
        const std::span<const hoardex::ObjectEntry> entries = objects.unordered();
        fresh.names.reserve(entries.size());
        for (const hoardex::ObjectEntry& entry : entries)
            fresh.names.push_back({entry.name.data(), static_cast<std::uint32_t>(entry.name.size()), 0});
    }
    m_hitsShown = false;
    endResetModel();
}

namespace {
std::uint32_t hash31(std::string_view name) {
    return static_cast<std::uint32_t>(hoardex::ObjectMap::hashOf(name) >> 33);
}
} // namespace

void CItemTreeModel::setHits(const hoardex::ObjectMap& hits) {
    setHits(hits.unordered());
}

void CItemTreeModel::setHits(std::span<const hoardex::ObjectEntry> entries) {
    // The hits' names by hash in a table of their own, which stays in cache while every name of the tree is
    // looked up in it: only a name whose hash is there is read.
    std::size_t size = 16;
    while (size < entries.size() * 2)
        size *= 2;
    const std::size_t mask = size - 1;
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t entry = 0; // entry + 1; 0 is empty
    };
    std::vector<Slot> table(size);
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const std::uint32_t h = hash31(entries[e].name);
        std::size_t at = h & mask;
        while (table[at].entry != 0)
            at = (at + 1) & mask;
        table[at] = {h, static_cast<std::uint32_t>(e + 1)};
    }
    for (Type& type : m_types) {
        if (!type.hashed) {
            for (Name& name : type.names)
                name.hashAndHit = hash31(name.view());
            type.hashed = true;
        }
        type.hits = 0;
        for (Name& name : type.names) {
            const std::uint32_t h = name.hash();
            bool hit = false;
            for (std::size_t at = h & mask; table[at].entry != 0 && !hit; at = (at + 1) & mask)
                hit = table[at].hash == h && entries[table[at].entry - 1].name == name.view();
            name.hashAndHit = h | (hit ? Name::kHit : 0);
            type.hits += hit ? 1 : 0;
        }
    }
    m_hitsShown = true;
    announceMarks();
}

void CItemTreeModel::clearHits() {
    if (!m_hitsShown)
        return;
    for (Type& type : m_types) {
        type.hits = 0;
        for (Name& name : type.names)
            name.hashAndHit &= ~Name::kHit;
    }
    m_hitsShown = false;
    announceMarks();
}

void CItemTreeModel::announceMarks() {
    if (m_types.empty())
        return;
    emit dataChanged(index(0, 0), index(static_cast<int>(m_types.size()) - 1, 0), {Qt::DisplayRole});
    // The names' fonts. A data change over the names of an open type costs a tree view a search of its rows for
    // each name, minutes for a type of 200,000; a new layout (the same rows in the same places) makes it ask
    // again for the rows it shows only.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::NoLayoutChangeHint);
    emit layoutChanged({}, QAbstractItemModel::NoLayoutChangeHint);
}

std::optional<std::string_view> CItemTreeModel::objectName(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || index.internalId() == kRootId)
        return std::nullopt;
    return nameAt(index).view();
}

std::string_view CItemTreeModel::itemType(const QModelIndex& index) const {
    const Type* type = typeOf(index);
    return type ? std::string_view(type->type) : std::string_view();
}

int CItemTreeModel::hitCount(const QModelIndex& root) const {
    const Type* type = typeOf(root);
    return type ? type->hits : 0;
}

int CItemTreeModel::collatedTypes() const {
    return static_cast<int>(std::count_if(m_types.begin(), m_types.end(), [](const Type& t) { return t.collated; }));
}

const CItemTreeModel::Type* CItemTreeModel::typeOf(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this)
        return nullptr;
    const std::size_t row =
        index.internalId() == kRootId ? static_cast<std::size_t>(index.row()) : index.internalId() - 1;
    return row < m_types.size() ? &m_types[row] : nullptr;
}

const CItemTreeModel::Name& CItemTreeModel::nameAt(const QModelIndex& index) const {
    Type& type = m_types[index.internalId() - 1];
    if (!type.collated)
        collate(type);
    return type.names[static_cast<std::size_t>(index.row())];
}

void CItemTreeModel::collate(Type& type) const {
    permute(type, russianOrder(type.names.size(), [&](std::size_t i) { return type.names[i].view(); }));
}

bool CItemTreeModel::namesOrdered(const QModelIndex& root) const {
    const Type* type = typeOf(root);
    return !type || type->collated;
}

std::vector<std::string_view> CItemTreeModel::namesToOrder(const QModelIndex& root) const {
    std::vector<std::string_view> names;
    const Type* type = typeOf(root);
    if (!type || type->collated)
        return names;
    names.reserve(type->names.size());
    for (const Name& name : type->names)
        names.push_back(name.view());
    return names;
}

void CItemTreeModel::applyOrder(const QModelIndex& root, std::span<const std::uint32_t> order) {
    if (!root.isValid() || root.model() != this || root.internalId() != kRootId ||
        static_cast<std::size_t>(root.row()) >= m_types.size())
        return;
    Type* type = &m_types[static_cast<std::size_t>(root.row())];
    if (type->collated || order.size() != type->names.size())
        return;
    // Nothing has read a name of an unordered type, so no view has seen its rows in another order.
    permute(*type, order);
}

void CItemTreeModel::permute(Type& type, std::span<const std::uint32_t> order) {
    std::vector<Name> sorted;
    sorted.reserve(type.names.size());
    for (const std::uint32_t i : order)
        sorted.push_back(type.names[i]);
    type.names = std::move(sorted);
    type.collated = true;
}

QModelIndex CItemTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0)
        return {};
    if (!parent.isValid())
        return static_cast<std::size_t>(row) < m_types.size() ? createIndex(row, 0, kRootId) : QModelIndex();
    if (parent.internalId() != kRootId || static_cast<std::size_t>(parent.row()) >= m_types.size())
        return {};
    const Type& type = m_types[static_cast<std::size_t>(parent.row())];
    if (static_cast<std::size_t>(row) >= type.names.size())
        return {};
    return createIndex(row, 0, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex CItemTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kRootId)
        return {};
    return createIndex(static_cast<int>(child.internalId() - 1), 0, kRootId);
}

int CItemTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return static_cast<int>(m_types.size());
    if (parent.column() != 0 || parent.internalId() != kRootId)
        return 0;
    return static_cast<int>(m_types[static_cast<std::size_t>(parent.row())].names.size());
}

int CItemTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool CItemTreeModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

QVariant CItemTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.model() != this)
        return {};
    if (index.internalId() == kRootId) {
        const Type& type = m_types[static_cast<std::size_t>(index.row())];
        const std::string_view whole(type.type);
        switch (role) {
        case Qt::DisplayRole: {
            QString label = cp1251::decode(whole.substr(0, kLabelBytes));
            if (type.hits > 0)
                label += QStringLiteral(" (%1)").arg(type.hits);
            return label;
        }
        case Qt::ToolTipRole:
            return whole.size() > kLabelBytes ? QVariant(cp1251::decode(whole)) : QVariant();
        default:
            return {};
        }
    }
    const Name& name = nameAt(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: // the tree is narrow and fixed: a long name is cut at its edge
        return cp1251::decode(name.view());
    case Qt::FontRole:
        if (name.hit()) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags CItemTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.internalId() != kRootId)
        f |= Qt::ItemNeverHasChildren;
    return f;
}
