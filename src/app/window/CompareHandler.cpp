// «Сравнить с выбранным ранее» in the tree's context menu: two objects' lore side by side.
#include "app/window/CHoardexDlg.h"

#include "app/dialogs/CCompareDlg.h"
#include "app/model/CItemTreeModel.h"
#include "app/text/Cp1251.h"

#include <QMenu>
#include <QTreeView>

void CHoardexDlg::buildCompareMenu() {
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // The objects shown from the tree, in turn, so the one before the current is known.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (const std::optional<std::string_view> name = m_treeModel->objectName(current))
            m_presenter->noteObjectShown(*name);
    });
    connect(m_tree, &QTreeView::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex clicked = m_tree->indexAt(at);
        if (!m_treeModel->objectName(clicked))
            return;
        QMenu menu(this);
        QAction* compare = menu.addAction(QStringLiteral("Сравнить с выбранным ранее"), this, [this, clicked] {
            m_runner.runCommand([&] { OnCompareWithEarlier(clicked); });
        });
        compare->setObjectName(QStringLiteral("actionCompareWithEarlier"));
        compare->setEnabled(!m_presenter->earlierThan(*m_treeModel->objectName(clicked)).empty());
        menu.exec(m_tree->viewport()->mapToGlobal(at));
    });
}

void CHoardexDlg::OnCompareWithEarlier(const QModelIndex& clicked) {
    const std::optional<std::string_view> name = m_treeModel->objectName(clicked);
    if (!name)
        return;
    // The earlier one is the object shown before; right-clicking that very object compares it with the one before it.
    const std::string earlier = m_presenter->earlierThan(*name);
    const std::optional<std::string_view> earlierLine = m_session.store().allObjects().find(earlier);
    const std::optional<std::string_view> line = m_session.store().allObjects().find(*name);
    if (earlier.empty() || !earlierLine || !line)
        return;
    auto* view = new CCompareDlg(std::string(*earlierLine), cp1251::decode(earlier), std::string(*line),
                                 cp1251::decode(*name), this, m_session.shape());
    view->show();
}
