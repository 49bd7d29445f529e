// «Добавить...»: objects pasted as their lore texts, added to the file in use.
#include "app/window/CHoardexDlg.h"

#include "app/dialogs/CAddDialog.h"
#include "app/text/Cp1251.h"
#include "db/ObjectAppender.h"

void CHoardexDlg::OnAddObjects() {
    if (!m_session.requireOpenFile())
        return;
    // Until the text is written, every refusal opens the dialog again with the user's text in it.
    QString text = CAddDialog::prompt();
    for (;;) {
        const std::optional<QString> confirmed = m_prompts.addObjectsText(this, text);
        if (!confirmed)
            return;
        text = *confirmed;
        // The prompt left as it stands, or nothing but blanks, is no object: OK then adds nothing.
        if (text == CAddDialog::prompt() || text.trimmed().isEmpty()) {
            m_statusLine.show(QStringLiteral("Ничего не добавлено: в окне нет текста объекта."));
            return;
        }
        const std::optional<std::string> bytes =
            encodeOrRefuse(text, QStringLiteral("В тексте есть знак %1, которого нет в кодировке 1251, и в файл он "
                                                "не запишется. Исправьте текст; ничего не добавлено."));
        if (!bytes)
            continue;
        // Lines each beginning an object, pasted without "---", would become one object's text.
        std::string pasted = *bytes;
        if (const std::size_t unseparated = hoardex::unseparatedObjects(pasted, m_session.shape())) {
            const std::optional<bool> split = m_prompts.splitUnseparated(this, static_cast<int>(unseparated),
                                                                         cp1251::decode(m_session.shape().objectStart));
            if (!split)
                continue;
            if (*split)
                pasted = hoardex::separateObjects(pasted, m_session.shape());
        }
        if (addAndReload(hoardex::foldObjects(std::move(pasted))))
            return;
    }
}

bool CHoardexDlg::addAndReload(const std::string& folded) {
    const DatabaseSession::Added added = m_session.addFolded(folded);
    if (!added.written)
        return false;
    if (added.allHeld > 0) {
        // No write, so no reload, whose status line would tell of a load.
        m_statusLine.show(added.allHeld == 1
                              ? QStringLiteral("Ничего не добавлено: этот объект уже есть")
                              : QStringLiteral("Ничего не добавлено: все %1 уже есть").arg(added.allHeld));
        return true;
    }
    // The store took the replaced lines already: the tree shows them even when the reload is cancelled.
    if (loadAndFill(m_session.dbPath()) == DatabaseSession::LoadEnd::Cancelled && added.firstReplaced)
        FillTree();
    if (added.firstReplaced)
        m_editText->setDisplayText(FormatLore(*added.firstReplaced));
    return true;
}
