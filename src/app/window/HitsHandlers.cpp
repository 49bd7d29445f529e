// The «Поиск» menu: the search field, from hit to hit, back to the hits, and the case option.
#include "app/window/CHoardexDlg.h"

#include "app/session/Profile.h"
#include "app/table/ValueTableController.h"
#include "app/widgets/CLoreView.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

void CHoardexDlg::buildSearchMenu() {
    m_caseless = m_profile.readCaseless();
    m_searchMenu = m_menuBar->addMenu(QStringLiteral("Поиск"));
    m_searchMenu->setObjectName(QStringLiteral("menuSearch"));
    const auto add = [this](const QString& text, const char* name, const QKeySequence& keys, auto handler) {
        QAction* action = m_searchMenu->addAction(text, this, handler);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        return action;
    };
    add(QStringLiteral("Строка поиска"), "actionFocusSearch", QKeySequence(Qt::CTRL | Qt::Key_F),
        [this] { OnFocusSearch(); });
    add(QStringLiteral("Следующий найденный"), "actionNextHit", QKeySequence(Qt::Key_F3), [this] { OnNextHit(); });
    add(QStringLiteral("Предыдущий найденный"), "actionPreviousHit", QKeySequence(Qt::SHIFT | Qt::Key_F3),
        [this] { OnPreviousHit(); });
    add(QStringLiteral("Назад к найденному"), "actionBackToHits", QKeySequence(Qt::ALT | Qt::Key_Left),
        [this] { OnBackToHits(); });
    m_searchCommandsEnd = m_searchMenu->addSeparator();
    m_actionCaseless = m_searchMenu->addAction(QStringLiteral("Без учёта регистра"));
    m_actionCaseless->setObjectName(QStringLiteral("actionCaseless"));
    m_actionCaseless->setCheckable(true);
    m_actionCaseless->setChecked(m_caseless);
    connect(m_actionCaseless, &QAction::toggled, this, [this](bool on) { OnCaselessToggled(on); });
}

// Inserts just before the separator, so commands appear in the order they are added.
void CHoardexDlg::addSearchCommand(QAction* action) {
    m_searchMenu->insertAction(m_searchCommandsEnd, action);
}

// Selecting the old text lets the user type a new search straight over it.
void CHoardexDlg::OnFocusSearch() {
    m_editSearch->setFocus(Qt::ShortcutFocusReason);
    m_editSearch->selectAll();
}

void CHoardexDlg::OnValueTable() {
    m_valueTable->open();
}

void CHoardexDlg::OnNextHit() {
    // While the values table is open, from hit to hit goes in the table's order.
    if (m_valueTable->leadsHits())
        m_valueTable->step(1);
    else
        m_editText->nextHit();
}

// Mirrors OnNextHit(): the table moves one row back if it leads, otherwise the text view does.
// Keep the two conditions alike, or F3 and Shift+F3 would walk different orders.
void CHoardexDlg::OnPreviousHit() {
    if (m_valueTable->leadsHits())
        m_valueTable->step(-1);
    else
        m_editText->previousHit();
}

void CHoardexDlg::OnBackToHits() {
    m_presenter->bringBackHits();
}

void CHoardexDlg::OnCaselessToggled(bool on) {
    m_caseless = on;
    if (!m_profile.writeCaseless(on))
        m_prompts.messageBox(this,
                             QStringLiteral("Не удалось сохранить настройку «Без учёта регистра».\n"
                                            "Она действует до закрытия программы."),
                             QStringLiteral("Ошибка"), IPrompts::Icon::Warning);
    tellUnwritableProfile();
}
