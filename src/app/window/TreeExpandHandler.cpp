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
            m_runner.runCommand([&] {
                // Gone with a new snapshot, or ordered meanwhile: nothing to wait for.
                if (!type.isValid() || LongWork::anyRunning())
                    return;
                const QModelIndex opened = type;
                if (!m_treeModel->namesOrdered(opened)) {
                    // The worker reads only these views and the store's lines, which stay while the window waits.
                    const std::vector<std::string_view> names = m_treeModel->namesToOrder(opened);
                    auto order = m_runner.runStep(QStringLiteral("Упорядочение списка вещей..."),
                                                  [&](const hoardex::WorkControl& control) {
                                                      if (m_treeOrderSeams.beforeOrder)
                                                          m_treeOrderSeams.beforeOrder(control);
                                                      return russianOrder(names.size(),
                                                                          [&](std::size_t i) { return names[i]; });
                                                  });
                    if (order.cancelled)
                        return;
                    if (!order.result) {
                        m_runner.reportOutOfMemory();
                        return;
                    }
                    m_treeModel->applyOrder(opened, *order.result);
                }
                m_tree->expand(opened);
            });
        },
        Qt::QueuedConnection);
}
