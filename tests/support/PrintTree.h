// A tree model as indented text for a test to compare: a line per item, children two spaces in.
#pragma once

#include <QString>

class QAbstractItemModel;
class QTreeView;

namespace testtext {

enum class TreeMarks {
    None,
    Bold, // a name shown in bold reads "*name"
};

QString printTree(const QAbstractItemModel* model, TreeMarks marks = TreeMarks::None);
QString printTree(const QTreeView* tree, TreeMarks marks = TreeMarks::None);

} // namespace testtext
