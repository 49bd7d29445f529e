// The session's loads, its search and filter, and what it tells the user about them.
#include "app/session/DatabaseSession.h"

#include "app/dialogs/Prompts.h"
#include "app/text/Cp1251.h"
#include "app/text/FileNames.h"
#include "app/text/SystemReason.h"
#include "app/widgets/StatusLine.h"
#include "app/work/CommandRunner.h"
#include "app/work/LongWork.h"
#include "db/LoreFormatter.h"
#include "db/ObjectAppender.h"

#include <QFile>
#include <QFileInfo>
#include <new>
#include <utility>

namespace {

// Another program changed the file while it was read, and again while it was read once more.
const QString kFileChanged = QStringLiteral("Файл изменился во время загрузки");

} // namespace

DatabaseSession::DatabaseSession(IPrompts& prompts, CommandRunner& runner, StatusLine& status)
    : m_prompts(prompts), m_runner(runner), m_status(status) {}

bool DatabaseSession::replaceFound(hoardex::ObjectMap found, const QString& statusBefore,
                                   const std::function<void()>& show) {
    std::swap(m_found, found);
    try {
        show();
    } catch (const std::bad_alloc&) {
        std::swap(m_found, found);
        m_status.show(statusBefore);
        m_runner.reportOutOfMemory();
        return false;
    }
    return true;
}

// An empty path means that no file is in use; the user is told here, so a caller only has to stop
// on false.
bool DatabaseSession::requireOpenFile() {
    if (!m_strDbPath.isEmpty())
        return true;
    m_prompts.messageBox(m_runner.owner(), QStringLiteral("Откройте файл с базой вещей"), QStringLiteral("Внимание"),
                         IPrompts::Icon::Exclamation);
    return false;
}

namespace {
// Told from the file itself, since the system's own words for it are English.
QString unreadableReason(const QString& path, const std::string& openFailure) {
    const QFileInfo file(path);
    if (!file.exists())
        return file.isSymLink() ? QStringLiteral("Ссылка ведёт на файл, которого нет.")
                                : QStringLiteral("Такого файла нет.");
    if (file.isDir())
        return QStringLiteral("Это папка, а не файл.");
    if (!file.isFile())
        return QStringLiteral("Это не обычный файл, а устройство, канал или сокет.");
    if (!file.isReadable())
        return QStringLiteral("Нет прав на чтение этого файла.");
    if (openFailure.find("busy") != std::string::npos)
        return QStringLiteral("Файл занят: в него сейчас добавляет другая программа.");
    return QStringLiteral("Файл не читается: ") + systemReason(openFailure) + QLatin1Char('.');
}
} // namespace

DatabaseSession::Loaded DatabaseSession::load(const QString& path) {
    if (!m_loadedFiles.contains(path))
        m_loadedFiles.append(path);
    const hoardex::Recovery recovery = hoardex::finishUnfinishedAdd(toFsPath(path));
    reportRecovery(recovery, path);
    const QString statusBefore = m_status.text();
    const QString loading = QStringLiteral("Загрузка файла: %1...").arg(path);
    if (m_shapeOf)
        m_shape = m_shapeOf(path);
    hoardex::DatabaseLoader loader(shape());
    if (m_loaderSeams)
        loader.setSeams(*m_loaderSeams);
    loader.skipUnendedLastLine(recovery.lastLineCut);
    hoardex::DatabaseLoader::CompileResult compiled;
    std::optional<hoardex::DatabaseLoader::ReadResult> read;
    Loaded loaded;
    std::string openFailure;
    {
        LongWork work(m_runner.owner(), loading);
        m_status.show(loading);
        m_prompts.pause(200);
        compiled = loader.compile();
        // The open waits while another program is adding to the file.
        if (compiled.ok && !work.cancelled() &&
            work.run([&](const hoardex::WorkControl&) {
                    const hoardex::DatabaseLoader::OpenResult opened = loader.open(toFsPath(path));
                    openFailure = opened.reason;
                    return opened.ok;
                })
                .value_or(false)) {
            m_status.show(QStringLiteral("Компиляции регулярных выражений прошла успешно."));
            m_prompts.pause(200);
            if (!work.cancelled()) {
                m_status.show(QStringLiteral("Загрузка данных..."));
                // Only the worker touches the store meanwhile: the tree shows its own copy of the names.
                // A cancelled read, or one that ran out of memory, leaves the store as it was.
                read = work.run([&](const hoardex::WorkControl& control) { return loader.read(m_store, &control); });
                using Status = hoardex::DatabaseLoader::ReadResult::Status;
                if (!read || read->status == Status::OutOfMemory)
                    loaded.end = LoadEnd::OutOfMemory;
                else if (read->status == Status::Cancelled)
                    loaded.end = LoadEnd::Cancelled;
                else if (read->status == Status::Changed)
                    loaded.end = LoadEnd::Changed;
                else if (read->ok())
                    loaded.end = LoadEnd::Loaded; // also when the cancel came too late to stop it
            }
        }
        if (work.cancelled() && !read)
            loaded.end = LoadEnd::Cancelled;
    }
    if (!compiled.ok)
        reportCompileFailure(compiled.offset, compiled.text);

    switch (loaded.end) {
    case LoadEnd::Loaded:
        m_status.show(QStringLiteral("Данные успешно загружены. Всего объектов: %1").arg(read->count));
        if (read->count == 0)
            hintOtherEncoding(path);
        break;
    case LoadEnd::Failed:
        m_loadFailure = unreadableReason(path, openFailure);
        m_status.show(QStringLiteral("Не могу загрузить файл: ") + path);
        break;
    case LoadEnd::Cancelled:
        m_status.show(QStringLiteral("Загрузка прервана: ") + path);
        break;
    case LoadEnd::OutOfMemory:
        m_status.show(statusBefore);
        break;
    case LoadEnd::Changed:
        m_status.show(kFileChanged);
        break;
    }
    if (read) {
        loaded.skipped = read->skipped;
        loaded.count = read->count;
    }
    // A cancelled load took nothing into the store: the tree stays as it is, its open types and current item too.
    if (loaded.end != LoadEnd::Cancelled)
        emit databaseLoaded();
    return loaded;
}

// Shows one box at most, the gravest first: a load that ran out of memory or met a changed file
// says nothing of skipped lines. A plain failure or a cancel has no box of its own, as load() has
// already put it on the status line.
void DatabaseSession::reportLoaded(const Loaded& loaded) {
    if (loaded.end == LoadEnd::OutOfMemory)
        m_runner.reportOutOfMemory();
    else if (loaded.end == LoadEnd::Changed)
        m_prompts.messageBox(m_runner.owner(), kFileChanged, QStringLiteral("Внимание"), IPrompts::Icon::Exclamation);
    else if (loaded.skipped > 0)
        m_prompts.messageBox(
            m_runner.owner(),
            QStringLiteral("Пропущено строк: %1 (длиннее 2 ГБ или не помещаются в память)").arg(loaded.skipped),
            QStringLiteral("Внимание"), IPrompts::Icon::Exclamation);
}

QString DatabaseSession::formatLore(std::string line) const {
    return cp1251::decode(hoardex::formatLore(std::move(line), shape()));
}

DatabaseSession::ShapeFit DatabaseSession::fitOf(const QString& path, const hoardex::GameShape& shape) {
    // Enough lines to tell, read in one go even from a large file.
    constexpr qint64 kFitBytes = 1 << 20;
    ShapeFit fit;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fit;
    const QByteArray head = file.read(kFitBytes);
    const bool whole = file.atEnd();
    const std::string_view text(head.constData(), static_cast<std::size_t>(head.size()));
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos && !whole)
            break; // cut by the read
        std::string_view line = text.substr(start, lf == std::string_view::npos ? lf : lf - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty()) {
            ++fit.lines;
            if (shape.objectOf(line))
                ++fit.fitting;
        }
        if (lf == std::string_view::npos)
            break;
        start = lf + 1;
    }
    return fit;
}

hoardex::SearchOutcome DatabaseSession::search(std::string_view text, bool inFound,
                                               const hoardex::SearchOptions& options,
                                               const hoardex::WorkControl* control) const {
    hoardex::SearchOptions inShape = options;
    inShape.shape = &shape();
    return hoardex::runSearch(text, inFound, m_store.allObjects(), m_found, control, inShape);
}

hoardex::FilterOutcome DatabaseSession::filter(const std::vector<hoardex::ValueCondition>& conditions, bool inFound,
                                               const hoardex::WorkControl* control) const {
    return hoardex::runValueFilter(conditions, inFound ? m_found : m_store.allObjects(), control, shape());
}

void DatabaseSession::reportCompileFailure(int offset, const std::string& pcreText) {
    // The offset goes in first because a number cannot bring in a new place marker, while the
    // error text might contain one and so is filled in last.
    m_prompts.messageBox(
        m_runner.owner(),
        QStringLiteral("Compilation failed at offset %1: %2").arg(offset).arg(QString::fromLatin1(pcreText.c_str())),
        QStringLiteral("PCRE Error"), IPrompts::Icon::Error);
}
