/*
 * Reads column 0 of the model's top two levels through its data roles; deeper rows are not
 * printed.
 */
#include "support/PrintTree.h"

#include <QAbstractItemModel>
#include <QFont>
#include <QTreeView>

namespace testtext {

QString printTree(const QAbstractItemModel* model, TreeMarks marks) {
    QString out;
    for (int i = 0; i < model->rowCount(); ++i) {
        const QModelIndex root = model->index(i, 0);
        out += root.data().toString() + QLatin1Char('\n');
        for (int j = 0; j < model->rowCount(root); ++j) {
            const QModelIndex child = model->index(j, 0, root);
            // The font is looked at only when bold marks are asked for, and top-level items get no
            // mark.
            const bool bold = marks == TreeMarks::Bold && child.data(Qt::FontRole).value<QFont>().bold();
            out += (bold ? QStringLiteral("  *") : QStringLiteral("  ")) + child.data().toString() + QLatin1Char('\n');
        }
    }
    return out;
}

// Uses the model set on the view, so a proxy there is printed with its own order and filtering.
QString printTree(const QTreeView* tree, TreeMarks marks) {
    return printTree(tree->model(), marks);
}

} // namespace testtext
