/*
 * Presents the store's objects to a view as a two-level tree, types as roots and their names
 * below, without copying the name texts. refresh takes pointers into the store's bytes, so it has
 * to run again whenever the store changes, before anything reads a name. Names stay in the store's
 * order until nameAt first needs one of a type; it then sorts that whole type through collate, and
 * later reads use the sorted list. Search hits are marks kept on the names and counted per type,
 * set by setHits and dropped by clearHits or the next refresh.
 */
#include "app/CItemTreeModel.h"

#include "app/Cp1251.h"
#include "app/RussianOrder.h"
#include "db/ObjectStore.h"

#include <QFont>
#include <algorithm>

namespace {
// A name's index carries its root's row + 1 as its internal id; a root's is 0.
constexpr quintptr kRootId = 0;
} // namespace

CItemTreeModel::CItemTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

CItemTreeModel::~CItemTreeModel() = default;

// Rebuilds inside a model reset, which makes indexes held by views invalid; an index kept from
// before must not be used afterwards. The new entries start without hit marks.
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

// Marks are found by name, so sorted and unsorted types are treated alike and no sort is started
// here. The walk covers every name of every type, with one lookup in hits for each.
void CItemTreeModel::setHits(const hoardex::ObjectMap& hits) {
    for (Type& type : m_types) {
        type.hits = 0;
        for (Name& name : type.names) {
            name.hit = hits.contains(name.view()) ? 1 : 0;
            type.hits += static_cast<int>(name.hit);
        }
    }
    m_hitsShown = true;
    // With no types there is no first or last row to make a range from.
    if (!m_types.empty()) {
        // Every row's label or font may have changed; one signal per level tells the view so.
        emit dataChanged(index(0, 0), index(static_cast<int>(m_types.size()) - 1, 0), {Qt::DisplayRole});
        for (int row = 0; row < static_cast<int>(m_types.size()); ++row) {
            const QModelIndex root = index(row, 0);
            emit dataChanged(index(0, 0, root), index(rowCount(root) - 1, 0, root), {Qt::FontRole});
        }
    }
}

// Without marks on show it returns at once, sparing a walk over all names and a repaint.
void CItemTreeModel::clearHits() {
    if (!m_hitsShown)
        return;
    for (Type& type : m_types) {
        type.hits = 0;
        for (Name& name : type.names)
            name.hit = 0;
    }
    m_hitsShown = false;
    if (!m_types.empty()) {
        emit dataChanged(index(0, 0), index(static_cast<int>(m_types.size()) - 1, 0), {Qt::DisplayRole});
        for (int row = 0; row < static_cast<int>(m_types.size()); ++row) {
            const QModelIndex root = index(row, 0);
            emit dataChanged(index(0, 0, root), index(rowCount(root) - 1, 0, root), {Qt::FontRole});
        }
    }
}

// Gives nothing for a root or for another model's index. Otherwise the view points into the
// store's bytes, and asking may sort the type first.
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

// Finds the type for both levels: a root gives its own row, a name its internal id less 1, so id 3
// means m_types[2]. An invalid or foreign index gives null, which itemType and hitCount turn into
// an empty view and 0.
const CItemTreeModel::Type* CItemTreeModel::typeOf(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this)
        return nullptr;
    const std::size_t row =
        index.internalId() == kRootId ? static_cast<std::size_t>(index.row()) : index.internalId() - 1;
    return row < m_types.size() ? &m_types[row] : nullptr;
}

// Needs a valid name index of this model; a root's id 0 would wrap around in the subtraction. Row
// numbers mean sorted positions from the start: index() hands them out without sorting, and since
// names are read through here, no caller sees one in the old order.
const CItemTreeModel::Name& CItemTreeModel::nameAt(const QModelIndex& index) const {
    Type& type = m_types[index.internalId() - 1];
    if (!type.collated)
        collate(type);
    return type.names[static_cast<std::size_t>(index.row())];
}

// russianOrder returns old positions in their new order: {2, 0, 1} puts the third name first.
// Whole Name entries are moved to their new places, so marks made by setHits before the sort stay
// with their names.
void CItemTreeModel::collate(Type& type) const {
    const std::vector<std::uint32_t> order =
        russianOrder(type.names.size(), [&](std::size_t i) { return type.names[i].view(); });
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
    // Only roots have children, so a name as parent gives no index.
    if (parent.internalId() != kRootId || static_cast<std::size_t>(parent.row()) >= m_types.size())
        return {};
    const Type& type = m_types[static_cast<std::size_t>(parent.row())];
    if (static_cast<std::size_t>(row) >= type.names.size())
        return {};
    // For row 5 under root row 2 the id is 3; the added 1 keeps the first root's names apart from
    // kRootId.
    return createIndex(row, 0, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex CItemTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kRootId)
        return {};
    // The id alone leads back to the root, so no search is needed: id 3 gives root row 2.
    return createIndex(static_cast<int>(child.internalId() - 1), 0, kRootId);
}

// Counting does not sort, so a view can learn the size of a type that was never opened at no cost.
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
            // Code page 1251 has one byte a character, so cutting at kLabelBytes cannot split one.
            QString label = cp1251::decode(whole.substr(0, kLabelBytes));
            if (type.hits > 0)
                label += QStringLiteral(" (%1)").arg(type.hits);
            return label;
        }
        case Qt::ToolTipRole:
            // A tooltip is given only when the label had to be cut; it then shows the whole type.
            return whole.size() > kLabelBytes ? QVariant(cp1251::decode(whole)) : QVariant();
        default:
            return {};
        }
    }
    // Any role asked of a name, even one answered with nothing, sorts its type on first use.
    const Name& name = nameAt(index);
    switch (role) {
    case Qt::DisplayRole:
        return cp1251::decode(name.view());
    case Qt::FontRole:
        if (name.hit) {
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
    // Tells the view that it need not ask a name for children.
    if (index.internalId() != kRootId)
        f |= Qt::ItemNeverHasChildren;
    return f;
}
