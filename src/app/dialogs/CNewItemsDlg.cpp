#include "app/dialogs/CNewItemsDlg.h"

#include "app/dialogs/CCompareDlg.h"
#include "app/text/Cp1251.h"
#include "app/text/RussianCount.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString kindText(const hoardex::CapturedItem& item) {
    QString kind =
        item.sorted.kind == hoardex::NameKind::New ? QStringLiteral("новый") : QStringLiteral("другой текст");
    if (item.block.cut)
        kind += QStringLiteral(", обрезан");
    if (item.block.flagged())
        kind += QStringLiteral(", с нечитаемыми байтами");
    if (item.block.quiet)
        kind += QStringLiteral(", не закончен");
    return kind;
}

} // namespace

CNewItemsDlg::CNewItemsDlg(std::function<QString(const std::string&)> format, QWidget* parent)
    : QDialog(parent), m_format(std::move(format)) {
    setObjectName(QStringLiteral("CNewItemsDlg"));
    setWindowTitle(QStringLiteral("Новые предметы"));
    resize(640, 420);
    auto* layout = new QVBoxLayout(this);
    m_target = new QLabel(this);
    m_target->setObjectName(QStringLiteral("labelNewItemsTarget"));
    m_target->setTextFormat(Qt::PlainText);
    m_target->setWordWrap(true);
    layout->addWidget(m_target);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("labelNewItemsCount"));
    layout->addWidget(m_count);

    auto* split = new QSplitter(Qt::Vertical, this);
    m_list = new QTreeWidget(split);
    m_list->setObjectName(QStringLiteral("listNewItems"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHeaderLabels({QStringLiteral("Предмет"), QStringLiteral("Тип"), QStringLiteral("Вид")});
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_text = new QPlainTextEdit(split);
    m_text->setObjectName(QStringLiteral("textNewItem"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(split, 1);

    auto* buttons = new QDialogButtonBox(this);
    m_add = buttons->addButton(QStringLiteral("Добавить"), QDialogButtonBox::ActionRole);
    m_add->setObjectName(QStringLiteral("buttonAddNewItems"));
    m_replace = buttons->addButton(QStringLiteral("Заменить старые"), QDialogButtonBox::ActionRole);
    m_replace->setObjectName(QStringLiteral("buttonReplaceNewItems"));
    m_replace->setToolTip(QStringLiteral("Записать текст из журнала вместо прежнего в файле (прежний файл остаётся "
                                         "копией .bak)"));
    m_dismiss = buttons->addButton(QStringLiteral("Убрать из списка"), QDialogButtonBox::ActionRole);
    m_dismiss->setObjectName(QStringLiteral("buttonDismissNewItems"));
    QPushButton* close = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("buttonCloseNewItems"));
    layout->addWidget(buttons);

    connect(m_add, &QPushButton::clicked, this, &CNewItemsDlg::addRequested);
    connect(m_replace, &QPushButton::clicked, this, &CNewItemsDlg::replaceRequested);
    connect(m_dismiss, &QPushButton::clicked, this, &CNewItemsDlg::dismissRequested);
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    connect(m_list, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { showItem(m_list->indexOfTopLevelItem(item)); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CNewItemsDlg::enableButtons);
}

void CNewItemsDlg::enableButtons() {
    const std::vector<std::size_t> rows = chosen();
    m_add->setEnabled(!rows.empty());
    m_dismiss->setEnabled(!rows.empty());
    m_replace->setEnabled(
        std::any_of(rows.begin(), rows.end(), [this](std::size_t row) { return hoardex::replacesHeld(m_items[row]); }));
}

void CNewItemsDlg::setItems(const std::vector<hoardex::CapturedItem>& items) {
    const int current = m_list->indexOfTopLevelItem(m_list->currentItem());
    m_items = items;
    m_list->clear();
    for (const hoardex::CapturedItem& item : m_items)
        m_list->addTopLevelItem(new QTreeWidgetItem(
            QStringList{cp1251::decode(item.sorted.name), cp1251::decode(item.sorted.type), kindText(item)}));
    if (current >= 0 && current < m_list->topLevelItemCount())
        m_list->setCurrentItem(m_list->topLevelItem(current));
    else
        m_text->clear();
    m_count->setText(QStringLiteral("В списке: %1").arg(countOf(static_cast<long long>(m_items.size()), nouns::kItem)));
    enableButtons();
}

void CNewItemsDlg::setTarget(const QString& path) {
    m_target->setText(path.isEmpty() ? QStringLiteral("Откройте файл с базой вещей")
                                     : QStringLiteral("Предметы добавляются в файл %1").arg(path));
}

// Goes through the rows from the top, so the numbers rise whatever the order in which they were
// clicked. They hold only until the next setItems.
std::vector<std::size_t> CNewItemsDlg::chosen() const {
    std::vector<std::size_t> rows;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (m_list->topLevelItem(i)->isSelected())
            rows.push_back(static_cast<std::size_t>(i));
    return rows;
}

void CNewItemsDlg::showItem(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= m_items.size())
        return;
    const hoardex::CapturedItem& item = m_items[static_cast<std::size_t>(row)];
    QString text = m_format(item.block.line);
    // What the identification's table did not take, so that a field it lacks is seen.
    if (!item.block.passed.empty()) {
        text += QStringLiteral("\n\nСтроки журнала между строками предмета, не взятые в него:");
        for (const std::string& line : item.block.passed)
            text += QLatin1Char('\n') + cp1251::decode(line);
    }
    m_text->setPlainText(text);
    if (item.sorted.kind != hoardex::NameKind::Different)
        return;
    // One comparison window, showing the item clicked last.
    delete m_compare;
    m_compare = new CCompareDlg(item.sorted.held, QStringLiteral("В базе"), item.block.line,
                                QStringLiteral("Из журнала"), this);
    m_compare->setObjectName(QStringLiteral("compareNewItem"));
    m_compare->setWindowTitle(QStringLiteral("Сравнение: %1").arg(cp1251::decode(item.sorted.name)));
    m_compare->show();
}
