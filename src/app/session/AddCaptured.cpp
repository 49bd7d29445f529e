// Items found in a client's log into the database: the add's own append and replace, with messages that say
// the items wait in «Новые предметы» rather than in the add dialog.
#include "app/session/DatabaseSession.h"

#include "app/dialogs/Prompts.h"
#include "app/text/FileNames.h"
#include "app/text/SystemReason.h"
#include "app/widgets/StatusLine.h"
#include "app/work/CommandRunner.h"
#include "capture/CapturedItems.h"
#include "db/FileReplace.h"

std::optional<std::size_t> DatabaseSession::appendCaptured(const QString& path,
                                                           const std::vector<hoardex::PastedLine>& lines) {
    const auto appended =
        m_runner.runStep(QStringLiteral("Запись в файл: %1...").arg(path), [&](const hoardex::WorkControl&) {
            return hoardex::appendCapturedLines(toFsPath(path), lines, shape());
        });
    if (!appended.result) {
        m_runner.reportOutOfMemory();
        return std::nullopt;
    }
    const hoardex::AppendResult& written = appended.result->written;
    reportRecovery(written.recovered, path);
    if (written.busy) {
        m_status.show(
            QStringLiteral("Файл %1 занят другой программой; предметы ждут в списке «Новые предметы»").arg(path));
        return std::nullopt;
    }
    if (!written.ok) {
        m_prompts.messageBox(m_runner.owner(),
                             QStringLiteral("Не могу дописать предметы из журнала в файл %1: %2.\nФайл не изменён, а "
                                            "предметы ждут в списке «Новые предметы».")
                                 .arg(path, systemReason(written.reason)),
                             QStringLiteral("Ошибка"), IPrompts::Icon::Warning);
        return std::nullopt;
    }
    return appended.result->added;
}

bool DatabaseSession::replaceCaptured(const QString& path, const std::vector<hoardex::PastedLine>& replace) {
    std::vector<hoardex::NewObjectLine> lines;
    lines.reserve(replace.size());
    for (const hoardex::PastedLine& line : replace)
        lines.push_back({line.name, line.line});
    const auto replaced =
        m_runner.runStep(QStringLiteral("Запись в файл: %1...").arg(path), [&](const hoardex::WorkControl&) {
            hoardex::ReplaceOptions options;
            options.shape = &shape();
            return hoardex::replaceObjectLines(toFsPath(path), lines, options);
        });
    if (!replaced.result) {
        m_runner.reportOutOfMemory();
        return false;
    }
    reportRecovery(replaced.result->recovered, path);
    QString why;
    if (replaced.result->busy)
        why = QStringLiteral("файл занят другой программой");
    else if (replaced.result->sharedByLinks)
        why = QStringLiteral("у файла несколько имён (жёстких ссылок), и новый файл разделил бы их");
    else if (!replaced.result->ok)
        why = systemReason(replaced.result->reason);
    if (!why.isEmpty()) {
        m_prompts.messageBox(m_runner.owner(),
                             QStringLiteral("Не могу заменить предметы в файле %1: %2.\nФайл не изменён, а "
                                            "предметы ждут в списке «Новые предметы».")
                                 .arg(path, why),
                             QStringLiteral("Ошибка"), IPrompts::Icon::Warning);
        return false;
    }
    // Loading never replaces a held name, so the store takes the new lines itself.
    std::vector<hoardex::ObjectLine> objects;
    objects.reserve(replace.size());
    for (const hoardex::PastedLine& line : replace)
        objects.push_back({line.name, line.type, line.line});
    m_store.replaceLines(objects);
    return true;
}
