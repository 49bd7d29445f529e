// The dialog shown when pasted names are already held: each name with its kind, a comparison of
// the held and the pasted lore, and the choice of what to add.
#pragma once

#include <QDialog>
#include <optional>
#include <vector>

#include "db/KnownNames.h"

class QTreeWidget;
class QPushButton;

class CKnownNamesDlg : public QDialog {
    Q_OBJECT
public:
    explicit CKnownNamesDlg(const std::vector<hoardex::PastedLine>& lines, QWidget* parent = nullptr);

    // What the user chose; nothing after «Отмена», Esc or the close box.
    std::optional<hoardex::AddChoice> choice() const { return m_choice; }

    // Opens the comparison of the held and the pasted lore of the listed name at `row`.
    void compare(int row);

private:
    void choose(hoardex::AddChoice choice);
    void updateCompareButton();

    std::vector<hoardex::PastedLine> m_lines; // the listed ones: objects only
    std::optional<hoardex::AddChoice> m_choice;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_compare = nullptr;
};
