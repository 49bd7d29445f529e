// «Форма опознания»: the game shape a base is read in, chosen per file and kept in the profile, and the offer to
// switch when an opened file fits the other shape.
#include "app/window/CHoardexDlg.h"

#include "app/session/Profile.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace {

QString shapeTitle(hoardex::GameShapeId id) {
    return id == hoardex::GameShapeId::Second ? QStringLiteral("Предмет \"…\", тип : …")
                                              : QStringLiteral("Объект '…', Тип предмета: …");
}

hoardex::GameShapeId otherShape(hoardex::GameShapeId id) {
    return id == hoardex::GameShapeId::Second ? hoardex::GameShapeId::First : hoardex::GameShapeId::Second;
}

} // namespace

void CHoardexDlg::buildShapeMenu(QMenu* file) {
    m_session.setShapeOf(
        [this](const QString& path) { return m_profile.readGameShape(path).value_or(hoardex::GameShapeId::First); });
    QMenu* menu = file->addMenu(QStringLiteral("Форма опознания"));
    menu->setObjectName(QStringLiteral("menuGameShape"));
    auto* group = new QActionGroup(menu);
    for (const hoardex::GameShapeId id : {hoardex::GameShapeId::First, hoardex::GameShapeId::Second}) {
        QAction* action = menu->addAction(shapeTitle(id));
        action->setObjectName(id == hoardex::GameShapeId::First ? QStringLiteral("actionShapeFirst")
                                                                : QStringLiteral("actionShapeSecond"));
        action->setCheckable(true);
        action->setChecked(id == hoardex::GameShapeId::First);
        group->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, id] { m_runner.runCommand([this, id] { OnShapeChosen(id); }); });
        (id == hoardex::GameShapeId::First ? m_actionShapeFirst : m_actionShapeSecond) = action;
    }
}

void CHoardexDlg::showShape() {
    const hoardex::GameShape& shape = m_session.shape();
    m_presenter->setShape(shape);
    (shape.id == hoardex::GameShapeId::Second ? m_actionShapeSecond : m_actionShapeFirst)->setChecked(true);
}

void CHoardexDlg::OnShapeChosen(hoardex::GameShapeId id) {
    // The base it is kept for: the file in use, else the default database.
    const QString base = !m_session.dbPath().isEmpty() ? m_session.dbPath() : m_strDefaultDb;
    if (base.isEmpty()) {
        showShape();
        m_session.requireOpenFile();
        return;
    }
    if (id == m_session.shape().id && m_profile.readGameShape(base))
        return;
    if (!m_profile.writeGameShape(base, id)) {
        showShape();
        m_prompts.messageBox(this, QStringLiteral("Не удалось сохранить настройку «Форма опознания»."),
                             QStringLiteral("Ошибка"), IPrompts::Icon::Warning);
        return;
    }
    // Read again in that shape: loading only adds, so what the other shape found stays.
    loadAndFill(base);
}

void CHoardexDlg::offerOtherShape(const QString& path, const DatabaseSession::Loaded& loaded) {
    if (loaded.end != DatabaseSession::LoadEnd::Loaded || loaded.count != 0 || m_profile.readGameShape(path))
        return;
    const hoardex::GameShapeId other = otherShape(m_session.shape().id);
    const DatabaseSession::ShapeFit fit = DatabaseSession::fitOf(path, hoardex::gameShape(other));
    // Many: one line in ten at least, as a base with chat and prompts pasted between its objects still has.
    if (fit.fitting == 0 || fit.fitting * 10 < fit.lines)
        return;
    if (!m_prompts.switchShape(this, path, fit.fitting, fit.lines, shapeTitle(other)))
        return;
    OnShapeChosen(other);
}
