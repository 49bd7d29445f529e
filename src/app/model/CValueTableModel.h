// The values table as a Qt model: a row per hit, the name, the type and a column a label, in the order the rows
// are sorted in; the cells are read from the table when drawn, so 100,000 hits cost no widget each.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

#include "filter/ValueTable.h"

class CValueTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The table and the order its rows are shown in at first.
    void setTable(hoardex::ValueTable table, std::vector<std::uint32_t> order);
    const hoardex::ValueTable& table() const { return m_table; }
    // The table's rows in the order shown.
    const std::vector<std::uint32_t>& order() const { return m_order; }
    const hoardex::ObjectEntry& hitAt(int row) const { return m_table.hits[m_order[static_cast<std::size_t>(row)]]; }
    // The row showing that hit, or -1.
    int rowOf(std::string_view name) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Stable: rows that tie keep the order they had; a row without the value goes last either way.
    void sort(int column, Qt::SortOrder order) override;

private:
    hoardex::ValueTable m_table;
    std::vector<std::uint32_t> m_order;
};
