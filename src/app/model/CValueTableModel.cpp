/*
 * Shows a value table through a list of row numbers: a view row is looked up in m_order, and the
 * number found there picks the hit, its type and its values in m_table. Sorting rewrites m_order
 * alone, so a table row number still names the same hit after a sort. The table and its order are
 * replaced together, because each entry of the order has to be a row of that table.
 */
#include "app/model/CValueTableModel.h"

#include "app/text/Cp1251.h"

void CValueTableModel::setTable(hoardex::ValueTable table, std::vector<std::uint32_t> order) {
    beginResetModel();
    m_table = std::move(table);
    m_order = std::move(order);
    endResetModel();
}

// Walks the rows as shown and compares names byte for byte. The answer is a view row, not a table
// row: with the order {2, 0, 1}, the name of hit 0 gives 1.
int CValueTableModel::rowOf(std::string_view name) const {
    for (std::size_t row = 0; row < m_order.size(); ++row)
        if (m_table.hits[m_order[row]].name == name)
            return static_cast<int>(row);
    return -1;
}

int CValueTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_order.size());
}

int CValueTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(hoardex::kFirstLabelColumn + m_table.labels.size());
}

QVariant CValueTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const std::uint32_t row = m_order[static_cast<std::size_t>(index.row())];
    const std::size_t column = static_cast<std::size_t>(index.column());
    if (role == Qt::TextAlignmentRole)
        return column >= hoardex::kFirstLabelColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    if (column == hoardex::kNameColumn)
        return cp1251::decode(m_table.hits[row].name);
    if (column == hoardex::kTypeColumn)
        return cp1251::decode(m_table.types[row]);
    // A hit without this label has an empty optional here, and its cell is drawn blank rather than
    // as a zero.
    const std::optional<hoardex::TableNumber>& value = m_table.value(row, column - hoardex::kFirstLabelColumn);
    return value ? QString::fromStdString(hoardex::numberText(*value)) : QString();
}

QVariant CValueTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0)
        return QAbstractTableModel::headerData(section, orientation, role);
    const std::size_t column = static_cast<std::size_t>(section);
    if (column == hoardex::kNameColumn)
        return QStringLiteral("Название");
    if (column == hoardex::kTypeColumn)
        return QStringLiteral("Тип");
    if (column - hoardex::kFirstLabelColumn < m_table.labels.size())
        return cp1251::decode(m_table.labels[column - hoardex::kFirstLabelColumn].written);
    return {};
}

void CValueTableModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= columnCount())
        return;
    // Views hold persistent indexes (selection, current cell) that must follow their hits, so the
    // table row behind each one is noted before the order changes.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<std::uint32_t> rowsBefore;
    for (const QModelIndex& index : before)
        rowsBefore.push_back(m_order[static_cast<std::size_t>(index.row())]);
    m_order = hoardex::sortRows(m_table, m_order, static_cast<std::size_t>(column), order == Qt::AscendingOrder);
    if (!before.isEmpty()) {
        std::vector<int> placeOf(m_table.rows());
        // Inverts the order, from table row to view row. If {2, 0, 1} becomes {0, 1, 2}, an index
        // at view row 0 stood for table row 2, and placeOf[2] moves it to view row 2.
        for (std::size_t i = 0; i < m_order.size(); ++i)
            placeOf[m_order[i]] = static_cast<int>(i);
        QModelIndexList after;
        for (qsizetype i = 0; i < before.size(); ++i)
            after.append(index(placeOf[rowsBefore[static_cast<std::size_t>(i)]], before[i].column()));
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
