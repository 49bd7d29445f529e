// Loading a database, the item tree, the Open command and the object view.
#include "app/CHoardexDlg.h"

#include "app/CItemTreeModel.h"
#include "app/CLoreView.h"
#include "app/Cp1251.h"
#include "app/FileNames.h"
#include "app/Prompts.h"
#include "db/DatabaseLoader.h"
#include "db/LoreFormatter.h"
#include "db/ObjectAppender.h"

#include <QLabel>

bool CHoardexDlg::LoadDatabase(QString path) {
    reportRecovery(hoardex::finishUnfinishedAdd(toFsPath(path)), path);
    setStatus(QStringLiteral("Загрузка файла: %1...").arg(path));
    pause(200);

    hoardex::DatabaseLoader loader;
    const hoardex::DatabaseLoader::CompileResult compiled = loader.compile();
    if (!compiled.ok)
        reportCompileFailure(compiled.offset, compiled.text);
    bool result = compiled.ok && loader.open(toFsPath(path)).ok;
    if (result) {
        setStatus(QStringLiteral("Компиляции регулярных выражений прошла успешно."));
        pause(200);
        setStatus(QStringLiteral("Загрузка данных..."));
        const hoardex::DatabaseLoader::ReadResult read = loader.read(m_store);
        result = read.ok();
        if (result)
            setStatus(QStringLiteral("Данные успешно загружены. Всего объектов: %1").arg(read.count));
    }
    if (!result)
        setStatus(QStringLiteral("Не могу загрузить файл: ") + path);
    FillTree();
    return result;
}

void CHoardexDlg::FillTree() {
    // The model copies the views of the store's types and names; the names are put in order when first shown.
    m_treeModel->refresh(m_store);
}

QString CHoardexDlg::FormatLore(std::string line) const {
    return cp1251::decode(hoardex::formatLore(std::move(line)));
}

void CHoardexDlg::OnFileOpen() {
    const std::optional<QString> chosen =
        m_prompts.openFileName(this, QStringLiteral("*.txt"), {QStringLiteral("Text Files (*.txt)"), allFilesFilter()});
    if (!chosen)
        return;
    m_strDbPath = *chosen;
    if (!LoadDatabase(m_strDbPath))
        m_prompts.messageBox(this, QStringLiteral("Не могу загрузить файл: ") + m_strDbPath, QStringLiteral("Ошибка"),
                             IPrompts::Icon::Warning);
}

void CHoardexDlg::OnTreeSelChanged(const QModelIndex& current) {
    // The model gives the name's own bytes; a type root (or no item) is not an object.
    const std::optional<std::string_view> name = m_treeModel->objectName(current);
    if (!name)
        return;
    const std::optional<std::string_view> line = m_store.allObjects().find(*name);
    if (!line)
        return;
    m_editText->setDisplayText(FormatLore(std::string(*line)));
}
