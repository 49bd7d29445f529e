// The default database: chosen with its button, stored in the profile, loaded at start.
#include "app/window/CHoardexDlg.h"

#include "app/dialogs/Prompts.h"
#include "app/session/Profile.h"
#include "app/text/FileNames.h"

#include <QDir>
#include <QFontMetrics>
#include <QLabel>

void CHoardexDlg::OnSetDefaultDb() {
    const std::optional<QString> chosen =
        m_prompts.openFileNameTitled(this, QStringLiteral("База по умолчанию"), QStringLiteral("*.txt"),
                                     {QStringLiteral("Text files (*.txt)"), allFilesFilter()});
    if (!chosen)
        return;
    m_strDefaultDb = QDir::toNativeSeparators(*chosen);
    QString where;
    if (!m_profile.writeDefaultDb(m_strDefaultDb, &where))
        m_prompts.messageBox(this,
                             QStringLiteral("Не удалось сохранить базу по умолчанию в %1.\n"
                                            "Путь действует до закрытия программы.")
                                 .arg(where),
                             QStringLiteral("Ошибка"), IPrompts::Icon::Warning);
    showDefaultDb();
    tellUnwritableProfile();
}

void CHoardexDlg::showDefaultDb() {
    const QString shown = QDir::toNativeSeparators(m_strDefaultDb);
    m_defaultDbLabel->setText(
        m_defaultDbLabel->fontMetrics().elidedText(shown, Qt::ElideMiddle, m_defaultDbLabel->contentsRect().width()));
    m_defaultDbLabel->setToolTip(shown);
}

void CHoardexDlg::tellUnwritableProfile() {
    if (const QString notice = m_profile.takeUnwritableNotice(); !notice.isEmpty())
        m_prompts.messageBox(this, notice, QStringLiteral("Внимание"), IPrompts::Icon::Warning);
}
