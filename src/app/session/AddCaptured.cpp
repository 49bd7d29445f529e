// Items found in a client's log into the database: the add's own append, with messages that say the
// items wait in «Новые предметы» rather than in the add dialog.
#include "app/session/DatabaseSession.h"

#include "app/dialogs/Prompts.h"
#include "app/text/FileNames.h"
#include "app/widgets/StatusLine.h"
#include "app/work/CommandRunner.h"
#include "db/ObjectAppender.h"

bool DatabaseSession::appendCaptured(const QString& path, const std::string& folded) {
    const auto appended =
        m_runner.runStep(QStringLiteral("Запись в файл: %1...").arg(path),
                         [&](const hoardex::WorkControl&) { return hoardex::appendObjects(toFsPath(path), folded); });
    if (!appended.result) {
        m_runner.reportOutOfMemory();
        return false;
    }
    const hoardex::AppendResult& written = *appended.result;
    reportRecovery(written.recovered, path);
    if (written.busy) {
        m_status.show(
            QStringLiteral("Файл %1 занят другой программой; предметы ждут в списке «Новые предметы»").arg(path));
        return false;
    }
    if (!written.ok) {
        m_prompts.messageBox(m_runner.owner(),
                             QStringLiteral("Не могу дописать предметы из журнала в файл %1: %2.\nФайл не изменён, а "
                                            "предметы ждут в списке «Новые предметы».")
                                 .arg(path, QString::fromLocal8Bit(written.reason.c_str())),
                             QStringLiteral("Ошибка"), IPrompts::Icon::Warning);
        return false;
    }
    return true;
}
