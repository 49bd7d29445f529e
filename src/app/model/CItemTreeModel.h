// The item tree's model: a root per item type, the type's object names beneath it, from a snapshot of the store.
#pragma once

#include <QAbstractItemModel>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hoardex {
struct ObjectEntry;
class ObjectMap;
class ObjectStore;
} // namespace hoardex

// No item object per name: the model keeps, per type, the views of its names that the store held at the last
// refresh(), and reads the store nowhere else. A load may therefore fill the store on another thread while the
// view paints from the snapshot; the views stay valid because the store's lines never move, and a rollback frees
// only lines added after the snapshot was taken.
//
// Roots are in byte order of their types. A type's names are put in Russian order (byte order breaking ties)
// only when one of them is first asked for: when the type is expanded, shown or searched.
class CItemTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // A type root's label holds at most this many bytes of the type; the type itself stays whole.
    static constexpr std::size_t kLabelBytes = 254;

    explicit CItemTreeModel(QObject* parent = nullptr);
    ~CItemTreeModel() override;

    // Takes a new snapshot of the store's types and names and resets the model (nothing expanded or current).
    // Call it on the window's thread while nothing writes the store, after every change of the store (a load that
    // ended, whether it succeeded or was rolled back; replaced lines), and before the store frees any line the last
    // snapshot holds. Types are ordered again when next shown. The hit marks are dropped.
    void refresh(const hoardex::ObjectStore& store);

    // Marks the names held in `hits` (bold) and shows on each root how many of its names are hits, as
    // «ОРУЖИЕ (12)». The model keeps no reference to `hits`. clearHits() removes the marks.
    void setHits(const hoardex::ObjectMap& hits);
    // The same for hits kept as a list (the names count, in any order), with no map to build first.
    void setHits(std::span<const hoardex::ObjectEntry> hits);
    void clearHits();
    bool hasHits() const { return m_hitsShown; }

    // The object name under a name's index, byte for byte; nothing for a type root or an invalid index.
    std::optional<std::string_view> objectName(const QModelIndex& index) const;
    // The whole item type of a root or of a name's root; empty for an invalid index.
    std::string_view itemType(const QModelIndex& index) const;
    // The number of names of a root's type that are hits (0 without marks).
    int hitCount(const QModelIndex& root) const;
    // How many types have had their names put in order since the last refresh (for tests of laziness).
    int collatedTypes() const;

    // Ordering a large type elsewhere (on a worker), so that the model is not read meanwhile: the views of a
    // root's names as they stand, empty once they are in order; then the permutation russianOrder() made of them,
    // applied in one step. An order that no longer fits (the type was ordered or refreshed since) is dropped.
    bool namesOrdered(const QModelIndex& root) const;
    std::vector<std::string_view> namesToOrder(const QModelIndex& root) const;
    void applyOrder(const QModelIndex& root, std::span<const std::uint32_t> order);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // A view of one name in 16 bytes, with its hit mark beside it so the mark follows the name when sorted, and
    // 31 bits of its hash, so marking a search's hits reads no name that is not one.
    struct Name {
        static constexpr std::uint32_t kHit = 0x80000000u;
        const char* data;
        std::uint32_t size;
        std::uint32_t hashAndHit;
        std::string_view view() const { return {data, size}; }
        bool hit() const { return (hashAndHit & kHit) != 0; }
        std::uint32_t hash() const { return hashAndHit & ~kHit; }
    };
    struct Type {
        std::string type;
        std::vector<Name> names;
        bool collated = false;
        bool hashed = false; // the names' hashes are taken when hits are first marked
        int hits = 0;
    };
    const Type* typeOf(const QModelIndex& index) const;
    const Name& nameAt(const QModelIndex& index) const;
    void collate(Type& type) const;
    static void permute(Type& type, std::span<const std::uint32_t> order);
    // Tells views that the root labels and the names' fonts changed.
    void announceMarks();

    // mutable: putting a type's names in order is lazy, and changes no row the model has ever shown.
    mutable std::vector<Type> m_types;
    bool m_hitsShown = false;
};
