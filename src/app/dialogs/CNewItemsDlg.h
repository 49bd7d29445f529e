// «Новые предметы»: the items found in the followed log and not in the database yet, or held with
// another text; each shown formatted with the log's lines it passed over, a changed one beside the held
// text, and the chosen ones added, or put in place of the held ones. Esc closes it alone.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "capture/CapturedItems.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class CCompareDlg;

class CNewItemsDlg : public QDialog {
    Q_OBJECT
public:
    // `format` gives an object line's display text, as the pane shows it.
    CNewItemsDlg(std::function<QString(const std::string&)> format, QWidget* parent = nullptr);

    // The items listed, in the order given; the selection goes where it can.
    void setItems(const std::vector<hoardex::CapturedItem>& items);
    // Where «Добавить» adds: the file's path, or empty when there is none, which the window says.
    void setTarget(const QString& path);
    // The rows chosen, in the list's order.
    std::vector<std::size_t> chosen() const;
    // Shows the item at `row` as one click does.
    void showItem(int row);

signals:
    void addRequested();
    void replaceRequested();
    void dismissRequested();

private:
    std::function<QString(const std::string&)> m_format;
    std::vector<hoardex::CapturedItem> m_items;
    void enableButtons();

    QLabel* m_target = nullptr;
    QLabel* m_count = nullptr;
    QTreeWidget* m_list = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_replace = nullptr;
    QPushButton* m_dismiss = nullptr;
    QPointer<CCompareDlg> m_compare;
};
