#include "app/dialogs/CKnownNamesDlg.h"

#include "app/dialogs/CCompareDlg.h"
#include "app/dialogs/Prompts.h"
#include "app/text/Cp1251.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The file a name is held in is told only for a different text, since that is where it matters:
// such an object can't be replaced. NoObject gives an empty text, but the constructor drops those
// lines before they get here.
QString kindText(const hoardex::PastedLine& line) {
    switch (line.kind) {
    case hoardex::NameKind::New:
        return QStringLiteral("новый");
    case hoardex::NameKind::Same:
        return QStringLiteral("уже есть, тот же текст");
    case hoardex::NameKind::Different:
        return line.heldElsewhere ? QStringLiteral("уже есть, другой текст, из другого файла")
                                  : QStringLiteral("уже есть, другой текст");
    case hoardex::NameKind::NoObject:
        break;
    }
    return {};
}

} // namespace

CKnownNamesDlg::CKnownNamesDlg(const std::vector<hoardex::PastedLine>& lines, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CKnownNamesDlg"));
    setWindowTitle(QStringLiteral("Объекты уже есть в базе"));
    resize(560, 360);
    bool elsewhere = false;
    bool replaceable = false;
    for (const hoardex::PastedLine& line : lines) {
        if (line.kind == hoardex::NameKind::NoObject)
            continue;
        m_lines.push_back(line);
        elsewhere = elsewhere || (line.kind == hoardex::NameKind::Different && line.heldElsewhere);
        replaceable = replaceable || (line.kind == hoardex::NameKind::Different && !line.heldElsewhere);
    }

    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("Некоторые из вставленных объектов уже есть в базе. Загрузка всегда "
                                            "показывает первую строку объекта, так что новый текст уже известного "
                                            "объекта виден, только если заменить старый. «Заменить старые» "
                                            "заменяет в файле все строки объекта с тем же именем и типом, а прежний "
                                            "файл со всеми ними остаётся рядом как .bak."),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("knownNamesList"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("Объект"), QStringLiteral("В базе")});
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (const hoardex::PastedLine& line : m_lines) {
        auto* item = new QTreeWidgetItem(QStringList{cp1251::decode(line.name), kindText(line)});
        item->setToolTip(0, item->text(0)); // a long name is cut by its column
        item->setToolTip(1, item->text(1));
        m_list->addTopLevelItem(item);
    }
    layout->addWidget(m_list);

    if (elsewhere) {
        auto* note = new QLabel(QStringLiteral("Объекты из другого файла можно добавить, но не заменить: их строки "
                                               "лежат не в текущем файле."),
                                this);
        note->setObjectName(QStringLiteral("labelElsewhere"));
        note->setWordWrap(true);
        layout->addWidget(note);
    }

    auto* buttons = new QDialogButtonBox(this);
    m_compare = buttons->addButton(QStringLiteral("Сравнить..."), QDialogButtonBox::ActionRole);
    m_compare->setObjectName(QStringLiteral("buttonCompare"));
    QPushButton* addAll = buttons->addButton(QStringLiteral("Добавить все"), QDialogButtonBox::AcceptRole);
    addAll->setObjectName(QStringLiteral("buttonAddAll"));
    addAll->setDefault(true);
    QPushButton* skipSame = buttons->addButton(QStringLiteral("Без повторов"), QDialogButtonBox::AcceptRole);
    skipSame->setObjectName(QStringLiteral("buttonSkipSame"));
    QPushButton* replaceOld = buttons->addButton(QStringLiteral("Заменить старые"), QDialogButtonBox::AcceptRole);
    replaceOld->setObjectName(QStringLiteral("buttonReplaceOld"));
    replaceOld->setEnabled(replaceable);
    replaceOld->setToolTip(QStringLiteral("Все строки объекта с тем же именем и типом в файле заменяются новой; "
                                          "прежний файл остаётся как .bak"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("buttonCancel"));
    layout->addWidget(buttons);

    connect(addAll, &QPushButton::clicked, this, [this] { choose(hoardex::AddChoice::AddAll); });
    connect(skipSame, &QPushButton::clicked, this, [this] { choose(hoardex::AddChoice::SkipSame); });
    connect(replaceOld, &QPushButton::clicked, this, [this] { choose(hoardex::AddChoice::ReplaceOld); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_compare, &QPushButton::clicked, this,
            [this] { compare(m_list->indexOfTopLevelItem(m_list->currentItem())); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { compare(m_list->indexOfTopLevelItem(item)); });
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this] { updateCompareButton(); });
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].kind != hoardex::NameKind::New) {
            m_list->setCurrentItem(m_list->topLevelItem(static_cast<int>(i)));
            break;
        }
    updateCompareButton();
    addAll->setFocus();
}

// The choice is stored before accept, which ends exec and lets the caller read it.
void CKnownNamesDlg::choose(hoardex::AddChoice choice) {
    m_choice = choice;
    accept();
}

// indexOfTopLevelItem gives -1 when there is no current item, so the row is tested before it is
// used as an index.
void CKnownNamesDlg::updateCompareButton() {
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    m_compare->setEnabled(row >= 0 && m_lines[static_cast<std::size_t>(row)].kind != hoardex::NameKind::New);
}

// Does nothing for a row out of range, -1 included, or for a new object, which has no held text to
// set beside the pasted one.
void CKnownNamesDlg::compare(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= m_lines.size())
        return;
    const hoardex::PastedLine& line = m_lines[static_cast<std::size_t>(row)];
    if (line.kind == hoardex::NameKind::New)
        return;
    // Shown without blocking, so several comparisons can stand open at once. The dialog is their
    // parent, and they go with it at the latest.
    auto* view = new CCompareDlg(line.held, QStringLiteral("В базе"), line.line, QStringLiteral("Вставлено"), this);
    view->setWindowTitle(QStringLiteral("Сравнение: %1").arg(cp1251::decode(line.name)));
    view->show();
}

// The result of exec is not needed: choice() is empty unless a button went through choose.
std::optional<hoardex::AddChoice> IPrompts::knownNames(QWidget* owner, const std::vector<hoardex::PastedLine>& lines) {
    CKnownNamesDlg dialog(lines, owner);
    dialog.exec();
    return dialog.choice();
}
