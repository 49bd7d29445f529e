// The add: pasted or imported lines into the file in use, names already held replaced or kept as the
// user chooses, and the box about an add that a crash had interrupted.
#include "app/session/DatabaseSession.h"

#include "app/dialogs/Prompts.h"
#include "app/text/FileNames.h"
#include "app/text/RussianCount.h"
#include "app/text/SystemReason.h"
#include "app/work/CommandRunner.h"
#include "db/FileReplace.h"
#include "db/KnownNames.h"
#include "db/ObjectAppender.h"
#include "db/UnfinishedAdd.h"

namespace {

// Both place markers are left in for refuseAdd(), which fills %1 with the path and %2 with the
// reason.
QString busyText() {
    return QStringLiteral("Файл %1 занят: в него сейчас добавляет другая программа.\n"
                          "Файл не изменён, а текст остался в окне добавления; попробуйте ещё раз.%2");
}

} // namespace

void DatabaseSession::reportRecovery(const hoardex::Recovery& recovery, const QString& path) {
    if (!recovery.happened())
        return;
    QString text;
    if (recovery.objects > 0) {
        text =
            QStringLiteral("Незавершённое добавление восстановлено: %1").arg(countOf(recovery.objects, nouns::kObject));
    } else if (!recovery.setAsideAs.empty() && recovery.foreign) {
        text = QStringLiteral("Рядом с файлом %1 найден файл незавершённого добавления, который относится к другому "
                              "файлу или к этому файлу до его замены или восстановления. Его текст не добавлен, и "
                              "база не изменена. Файл отложен как %2.")
                   .arg(path, fromFsPath(recovery.setAsideAs));
    } else if (recovery.lastLineCut) {
        text = QStringLiteral("Рядом с файлом %1 найден файл незавершённого добавления, который не подходит к этому "
                              "файлу, а последняя строка файла оборвана при сбое. Эта строка не загружена, и файл не "
                              "изменён. Удалите её из файла сами: пока она там, в файл ничего не добавляется, а "
                              "файл %2 остаётся рядом.")
                   .arg(path, fromFsPath(hoardex::unfinishedAddPath(toFsPath(path))));
    } else if (!recovery.setAsideAs.empty()) {
        text = QStringLiteral("Найден неполный или повреждённый файл незавершённого добавления в %1. Такое добавление "
                              "не было подтверждено, и база не изменена. Файл отложен как %2.")
                   .arg(path, fromFsPath(recovery.setAsideAs));
    } else {
        text = QStringLiteral("Не удалось завершить прерванное добавление в файл %1: %2. Оно будет завершено при "
                              "следующей загрузке или добавлении.")
                   .arg(path, systemReason(recovery.reason));
    }
    m_prompts.messageBox(m_runner.owner(), text, QStringLiteral("Внимание"), IPrompts::Icon::Exclamation);
}

DatabaseSession::Added DatabaseSession::addFolded(const std::string& folded) {
    const std::vector<hoardex::PastedLine> sorted =
        hoardex::sortPasted(folded, m_store, toFsPath(m_strDbPath), shape());
    hoardex::AddChoice choice = hoardex::AddChoice::AddAll;
    if (hoardex::anyKnown(sorted)) {
        const std::optional<hoardex::AddChoice> chosen = m_prompts.knownNames(m_runner.owner(), sorted);
        if (!chosen)
            return {}; // «Отмена»: back to the text
        choice = *chosen;
    }
    const hoardex::AddPlan plan = hoardex::planAdd(sorted, choice);
    if (!plan.appendAny && plan.replace.empty()) {
        Added none{true, std::nullopt};
        for (const hoardex::PastedLine& line : sorted)
            none.allHeld += line.kind != hoardex::NameKind::NoObject;
        return none;
    }
    if (!plan.replace.empty() && !replaceHeld(plan.replace))
        return {};
    if (plan.appendAny && !appendNew(plan.append))
        return {};
    Added added{true, std::nullopt};
    if (!plan.replace.empty())
        added.firstReplaced = plan.replace.front().line;
    return added;
}

bool DatabaseSession::replaceHeld(const std::vector<hoardex::PastedLine>& replace) {
    std::vector<hoardex::NewObjectLine> lines;
    lines.reserve(replace.size());
    for (const hoardex::PastedLine& line : replace)
        lines.push_back({line.name, line.line});
    const std::filesystem::path file = toFsPath(m_strDbPath);
    const auto replaced =
        m_runner.runStep(QStringLiteral("Запись в файл: %1...").arg(m_strDbPath), [&](const hoardex::WorkControl&) {
            hoardex::ReplaceOptions options;
            options.shape = &shape();
            return hoardex::replaceObjectLines(file, lines, options);
        });
    if (!replaced.result) {
        m_runner.reportOutOfMemory();
        return false;
    }
    reportRecovery(replaced.result->recovered, m_strDbPath);
    if (!replaced.result->leftoverKeptAs.empty())
        m_prompts.messageBox(m_runner.owner(),
                             QStringLiteral("Рядом с файлом %1 осталась его прежняя копия от прерванной замены. Она "
                                            "сохранена как %2.")
                                 .arg(m_strDbPath, fromFsPath(replaced.result->leftoverKeptAs)),
                             QStringLiteral("Внимание"), IPrompts::Icon::Exclamation);
    if (replaced.result->busy)
        return refuseAdd(busyText());
    if (replaced.result->sharedByLinks)
        return refuseAdd(QStringLiteral("Объекты в файле %1 не заменены: у файла несколько имён (жёстких ссылок), "
                                        "и новый файл разделил бы их.%2\nФайл не изменён, а текст остался в окне "
                                        "добавления; объекты можно добавить кнопкой «Добавить все»."));
    if (!replaced.result->ok)
        return refuseAdd(QStringLiteral("Не могу заменить объекты в файле %1: %2.\n"
                                        "Файл не изменён, а текст остался в окне добавления."),
                         replaced.result->reason);
    // Loading never replaces a held name, so the store takes the new lines itself.
    std::vector<hoardex::ObjectLine> objects;
    objects.reserve(replace.size());
    for (const hoardex::PastedLine& line : replace)
        objects.push_back({line.name, line.type, line.line});
    m_store.replaceLines(objects);
    return true;
}

// Appends the folded text to the file in use and leaves m_store alone. It returns true only when
// the write reports success; otherwise the user has been shown why.
bool DatabaseSession::appendNew(const std::string& folded) {
    const std::filesystem::path file = toFsPath(m_strDbPath);
    // The append runs to its end once begun: a file half written is worse than a wait.
    const auto appended =
        m_runner.runStep(QStringLiteral("Запись в файл: %1...").arg(m_strDbPath),
                         [&](const hoardex::WorkControl&) { return hoardex::appendObjects(file, folded); });
    if (!appended.result) {
        m_runner.reportOutOfMemory();
        return false;
    }
    const hoardex::AppendResult& written = *appended.result;
    // Comes before the busy and failure tests, because an older add may have been completed even
    // if this one was not written.
    reportRecovery(written.recovered, m_strDbPath);
    if (written.busy)
        return refuseAdd(busyText());
    if (!written.ok)
        return refuseAdd(QStringLiteral("Не могу дописать объекты в файл %1: %2.\n"
                                        "Файл не изменён, а текст остался в окне добавления."),
                         written.reason);
    return true;
}

bool DatabaseSession::refuseAdd(const QString& text, const std::string& reason) {
    m_prompts.messageBox(m_runner.owner(), text.arg(m_strDbPath, systemReason(reason)), QStringLiteral("Ошибка"),
                         IPrompts::Icon::Warning);
    return false;
}
