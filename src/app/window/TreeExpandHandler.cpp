// Opening a type of the tree whose names take long to put in order.
#include "app/model/CItemTreeModel.h"
#include "app/model/RussianOrder.h"
#include "app/window/CHoardexDlg.h"
#include "app/work/LongWork.h"

#include <QMetaObject>
#include <QPersistentModelIndex>
#include <QTreeView>

void CHoardexDlg::OnTreeExpanded(const QModelIndex& root) {
    if (m_treeModel->namesOrdered(root) ||
        static_cast<std::size_t>(m_treeModel->rowCount(root)) <= m_treeOrderSeams.inWorkAbove)
        return;
    // Closed at once, before anything paints its rows and so orders them here; the work starts once the view is
    // done with the click or key that opened it.
    m_tree->collapse(root);
    QMetaObject::invokeMethod(
        this,
        [this, type = QPersistentModelIndex(root)] {
            // Gone with a new snapshot: nothing to open.
            if (type.isValid())
                m_runner.runCommand([&] { orderAndOpen(type); });
        },
        Qt::QueuedConnection);
}

void CHoardexDlg::orderAndOpen(const QModelIndex& root) {
    if (LongWork::anyRunning())
        return;
    if (!m_treeModel->namesOrdered(root)) {
        // The worker reads only these views and the store's lines, which stay while the window waits.
        const std::vector<std::string_view> names = m_treeModel->namesToOrder(root);
        auto order =
            m_runner.runStep(QStringLiteral("Упорядочение списка вещей..."), [&](const hoardex::WorkControl& control) {
                if (m_treeOrderSeams.beforeOrder)
                    m_treeOrderSeams.beforeOrder(control);
                return russianOrder(names.size(), [&](std::size_t i) { return names[i]; });
            });
        if (order.cancelled)
            return;
        if (!order.result) {
            m_runner.reportOutOfMemory();
            return;
        }
        m_treeModel->applyOrder(root, *order.result);
    }
    m_tree->expand(root);
}
