// Adding objects by pasting their lore texts.
#include "app/CHoardexDlg.h"

#include "app/CAddDialog.h"
#include "app/FileNames.h"
#include "app/Prompts.h"
#include "db/ObjectAppender.h"

void CHoardexDlg::OnAddObjects() {
    if (m_strDbPath.isEmpty()) {
        m_prompts.messageBox(this, QStringLiteral("Откройте файл с базой вещей"), QStringLiteral("Внимание"),
                             IPrompts::Icon::Exclamation);
        return;
    }
    // Until the text is written, every refusal opens the dialog again with the user's text in it.
    QString text = CAddDialog::prompt();
    for (;;) {
        const std::optional<QString> confirmed = m_prompts.addObjectsText(this, text);
        if (!confirmed)
            return;
        text = *confirmed;
        const std::optional<std::string> bytes =
            encodeOrRefuse(text, QStringLiteral("В тексте есть знак %1, которого нет в кодировке 1251, и в файл он "
                                                "не запишется. Исправьте текст; ничего не добавлено."));
        if (!bytes)
            continue;
        const hoardex::AppendResult written =
            hoardex::appendObjects(toFsPath(m_strDbPath), hoardex::foldObjects(*bytes));
        if (!written.ok) {
            m_prompts.messageBox(this,
                                 QStringLiteral("Не могу дописать объекты в файл %1: %2.\n"
                                                "Файл не изменён, а текст остался в окне добавления.")
                                     .arg(m_strDbPath, QString::fromLocal8Bit(written.reason.c_str())),
                                 QStringLiteral("Ошибка"), IPrompts::Icon::Warning);
            continue;
        }
        break;
    }
    LoadDatabase(m_strDbPath);
}
