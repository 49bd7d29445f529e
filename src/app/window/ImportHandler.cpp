// «Импорт...»: a lore file in UTF-8, KOI8-R or code page 1251, its object lines added as pasted ones are.
#include "app/window/CHoardexDlg.h"

#include "app/text/FileNames.h"

void CHoardexDlg::OnImport() {
    if (!m_session.requireOpenFile())
        return;
    const std::optional<QString> chosen =
        m_prompts.openFileNameTitled(this, QStringLiteral("Импорт"), QStringLiteral("*.txt"),
                                     {QStringLiteral("Текстовые файлы (*.txt)"), russianAllFilesFilter()});
    if (!chosen)
        return;
    if (const std::optional<std::string> lines = m_session.importLines(*chosen))
        addAndReload(*lines);
}
