// Loading a database, the item tree, the Open command and the object view.
#include "app/window/CHoardexDlg.h"

#include "app/model/CItemTreeModel.h"
#include "app/text/Cp1251.h"
#include "app/text/FileNames.h"
#include "db/LoreFormatter.h"

bool CHoardexDlg::LoadDatabase(const QString& path) {
    return loadAndFill(path) == DatabaseSession::LoadEnd::Loaded;
}

DatabaseSession::LoadEnd CHoardexDlg::loadAndFill(const QString& path) {
    // The tree is filled on the session's databaseLoaded, before the load's last boxes.
    const DatabaseSession::Loaded loaded = m_session.load(path);
    m_session.reportLoaded(loaded);
    return loaded.end;
}

void CHoardexDlg::FillTree() {
    // The model copies the views of the store's types and names; the names are put in order when first shown.
    m_treeModel->refresh(m_session.store());
    if (!m_session.store().allObjects().empty())
        m_editText->setPlaceholderText({});
}

QString CHoardexDlg::FormatLore(std::string line) const {
    return m_session.formatLore(std::move(line));
}

void CHoardexDlg::OnFileOpen() {
    const std::optional<QString> chosen =
        m_prompts.openFileNameTitled(this, QStringLiteral("Открыть"), QStringLiteral("*.txt"),
                                     {QStringLiteral("Text Files (*.txt)"), allFilesFilter()});
    if (chosen)
        openDatabaseFile(*chosen);
}

void CHoardexDlg::openDatabaseFile(const QString& path) {
    // A load that fails keeps the new path; one the user cancels leaves the file in use as it was, so the next
    // add does not go to a file that was never opened.
    const QString previous = m_session.dbPath();
    m_session.setDbPath(path);
    const DatabaseSession::Loaded loaded = m_session.load(path);
    m_session.reportLoaded(loaded);
    const DatabaseSession::LoadEnd end = loaded.end;
    offerOtherShape(path, loaded);
    if (end == DatabaseSession::LoadEnd::Cancelled)
        m_session.setDbPath(previous);
    else if (end == DatabaseSession::LoadEnd::Failed)
        m_prompts.messageBox(
            this, QStringLiteral("Не могу загрузить файл: ") + path + QLatin1Char('\n') + m_session.loadFailure(),
            QStringLiteral("Ошибка"), IPrompts::Icon::Warning);
}

void CHoardexDlg::OnTreeSelChanged(const QModelIndex& current) {
    // The model gives the name's own bytes; a type root (or no item) is not an object.
    const std::optional<std::string_view> name = m_treeModel->objectName(current);
    if (!name)
        return;
    const std::optional<std::string_view> line = m_session.store().allObjects().find(*name);
    if (!line)
        return;
    showObjectText(*line);
}

void CHoardexDlg::showObjectText(std::string_view line) {
    // An object line of the format is at most 4 KB; a longer one (the loader takes them up to 2 GB) is
    // formatted on the worker, so that the window stays painted and the user can stop it.
    constexpr std::size_t kFormatInlineBytes = 256 * 1024;
    if (line.size() <= kFormatInlineBytes) {
        m_editText->setDisplayText(FormatLore(std::string(line)));
        return;
    }
    const auto text = m_runner.runStep(QStringLiteral("Подготовка текста объекта..."),
                                       [&](const hoardex::WorkControl&) { return FormatLore(std::string(line)); });
    if (text.cancelled)
        return;
    if (!text.result) {
        m_runner.reportOutOfMemory();
        return;
    }
    m_editText->setDisplayText(*text.result);
}
