// Loading a database, the item tree, the Open command and the object view.
#include "app/window/CHoardexDlg.h"

#include "app/dialogs/Prompts.h"
#include "app/model/CItemTreeModel.h"
#include "app/text/Cp1251.h"
#include "app/text/FileNames.h"
#include "app/widgets/CLoreView.h"
#include "app/work/LongWork.h"
#include "db/DatabaseLoader.h"
#include "db/LoreFormatter.h"
#include "db/ObjectAppender.h"

#include <QLabel>

bool CHoardexDlg::LoadDatabase(QString path) {
    return loadDatabase(path) == LoadEnd::Loaded;
}

CHoardexDlg::LoadEnd CHoardexDlg::loadDatabase(const QString& path) {
    reportRecovery(hoardex::finishUnfinishedAdd(toFsPath(path)), path);
    const QString statusBefore = m_status->text();
    const QString loading = QStringLiteral("Загрузка файла: %1...").arg(path);
    hoardex::DatabaseLoader loader;
    if (m_loaderSeams)
        loader.setSeams(*m_loaderSeams);
    hoardex::DatabaseLoader::CompileResult compiled;
    std::optional<hoardex::DatabaseLoader::ReadResult> read;
    LoadEnd end = LoadEnd::Failed;
    {
        LongWork work(this, loading);
        setStatus(loading);
        pause(200);
        compiled = loader.compile();
        // The open waits while another program is adding to the file.
        if (compiled.ok && !work.cancelled() &&
            work.run([&](const hoardex::WorkControl&) { return loader.open(toFsPath(path)).ok; }).value_or(false)) {
            setStatus(QStringLiteral("Компиляции регулярных выражений прошла успешно."));
            pause(200);
            if (!work.cancelled()) {
                setStatus(QStringLiteral("Загрузка данных..."));
                // Only the worker touches the store meanwhile: the tree shows its own copy of the names.
                // A cancelled read, or one that ran out of memory, leaves the store as it was.
                read = work.run([&](const hoardex::WorkControl& control) { return loader.read(m_store, &control); });
                using Status = hoardex::DatabaseLoader::ReadResult::Status;
                if (!read || read->status == Status::OutOfMemory)
                    end = LoadEnd::OutOfMemory;
                else if (read->status == Status::Cancelled)
                    end = LoadEnd::Cancelled;
                else if (read->ok())
                    end = LoadEnd::Loaded; // also when the cancel came too late to stop it
            }
        }
        if (work.cancelled() && !read)
            end = LoadEnd::Cancelled;
    }
    if (!compiled.ok)
        reportCompileFailure(compiled.offset, compiled.text);

    switch (end) {
    case LoadEnd::Loaded:
        setStatus(QStringLiteral("Данные успешно загружены. Всего объектов: %1").arg(read->count));
        if (read->count == 0)
            hintOtherEncoding(path);
        break;
    case LoadEnd::Failed:
        setStatus(QStringLiteral("Не могу загрузить файл: ") + path);
        break;
    case LoadEnd::Cancelled:
        setStatus(QStringLiteral("Загрузка прервана: ") + path);
        break;
    case LoadEnd::OutOfMemory:
        setStatus(statusBefore);
        break;
    }
    FillTree();
    if (end == LoadEnd::OutOfMemory)
        reportOutOfMemory();
    else if (read && read->skipped > 0)
        m_prompts.messageBox(
            this, QStringLiteral("Пропущено строк: %1 (длиннее 2 ГБ или не помещаются в память)").arg(read->skipped),
            QStringLiteral("Внимание"), IPrompts::Icon::Exclamation);
    return end;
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
    if (chosen)
        OpenDatabaseFile(*chosen);
}

void CHoardexDlg::OpenDatabaseFile(const QString& path) {
    m_strDbPath = path;
    if (loadDatabase(m_strDbPath) == LoadEnd::Failed)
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
    std::optional<QString> text;
    bool cancelled = false;
    {
        LongWork work(this, QStringLiteral("Подготовка текста объекта..."));
        text = work.run([&](const hoardex::WorkControl&) { return FormatLore(std::string(line)); });
        cancelled = work.cancelled();
    }
    if (cancelled)
        return;
    if (!text) {
        reportOutOfMemory();
        return;
    }
    m_editText->setDisplayText(*text);
}
