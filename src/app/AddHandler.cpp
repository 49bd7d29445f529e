// Adding objects by pasting their lore texts, and telling the user about an add that a crash
// had interrupted.
#include "app/CHoardexDlg.h"

#include "app/CAddDialog.h"
#include "app/FileNames.h"
#include "app/LongWork.h"
#include "app/Prompts.h"
#include "db/ObjectAppender.h"

namespace {

// "1 объект", "2 объекта", "5 объектов".
QString objectCount(int n) {
    // The last digit picks the form, except that 11 to 14 take the plural of 5: 21 has last 1 and
    // lastTwo 21, giving "21 объект", while 111 has last 1 but lastTwo 11, giving "111 объектов".
    // 22 takes "объекта", 12 does not.
    const int last = n % 10;
    const int lastTwo = n % 100;
    const char* word = "объектов";
    if (last == 1 && lastTwo != 11)
        word = "объект";
    else if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        word = "объекта";
    return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(word);
}

// A Windows path is held in wide characters and converts directly; elsewhere it is bytes, which Qt
// decodes as it does other file names.
QString fromFsPath(const std::filesystem::path& path) {
#ifdef Q_OS_WIN
    return QString::fromStdWString(path.wstring());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
#endif
}

} // namespace

// Shows at most one box, and none when nothing was interrupted. The cases are tried in order:
// objects restored, then a file set aside, and what remains is a recovery that could not finish,
// explained by its reason.
void CHoardexDlg::reportRecovery(const hoardex::Recovery& recovery, const QString& path) {
    if (!recovery.happened())
        return;
    QString text;
    if (recovery.objects > 0) {
        text = QStringLiteral("Незавершённое добавление восстановлено: %1").arg(objectCount(recovery.objects));
    } else if (!recovery.setAsideAs.empty()) {
        text = QStringLiteral("Найден неполный или повреждённый файл незавершённого добавления в %1. Такое добавление "
                              "не было подтверждено, и база не изменена. Файл отложен как %2.")
                   .arg(path, fromFsPath(recovery.setAsideAs));
    } else {
        text = QStringLiteral("Не удалось завершить прерванное добавление в файл %1: %2. Оно будет завершено при "
                              "следующей загрузке или добавлении.")
                   .arg(path, QString::fromLocal8Bit(recovery.reason.c_str()));
    }
    m_prompts.messageBox(this, text, QStringLiteral("Внимание"), IPrompts::Icon::Exclamation);
}

// Loops until the user cancels or an append succeeds. Each failure shows its own message and
// continues, and only the break after a good write leads to the reload at the end.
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
        // Taken over before any check, so that each `continue` below hands the user's latest text
        // back to the dialog.
        text = *confirmed;
        const std::optional<std::string> bytes =
            encodeOrRefuse(text, QStringLiteral("В тексте есть знак %1, которого нет в кодировке 1251, и в файл он "
                                                "не запишется. Исправьте текст; ничего не добавлено."));
        // encodeOrRefuse has already told the user which character is at fault, so there is
        // nothing to add here.
        if (!bytes)
            continue;
        // Declared outside the block so the result outlives the LongWork object, which is
        // destroyed before any of the message boxes below opens.
        std::optional<hoardex::AppendResult> appended;
        {
            // The append runs to its end once begun: a file half written is worse than a wait.
            LongWork work(this, QStringLiteral("Запись в файл: %1...").arg(m_strDbPath));
            appended = work.run([&](const hoardex::WorkControl&) {
                return hoardex::appendObjects(toFsPath(m_strDbPath), hoardex::foldObjects(*bytes));
            });
        }
        // An empty optional means the work gave no result at all, so there is no recovery or
        // reason to read from it.
        if (!appended) {
            reportOutOfMemory();
            continue;
        }
        const hoardex::AppendResult& written = *appended;
        // Comes before the outcome is checked: an earlier interrupted add may have been dealt with
        // even if this one is then refused.
        reportRecovery(written.recovered, m_strDbPath);
        // Tested ahead of ok so that a file in use gets its own advice to try again instead of the
        // general write error.
        if (written.busy) {
            m_prompts.messageBox(this,
                                 QStringLiteral("Файл %1 занят: в него сейчас добавляет другая программа.\n"
                                                "Файл не изменён, а текст остался в окне добавления; "
                                                "попробуйте ещё раз.")
                                     .arg(m_strDbPath),
                                 QStringLiteral("Ошибка"), IPrompts::Icon::Warning);
            continue;
        }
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
    // The append wrote only to the file and left m_store alone, so the new objects come in by
    // loading the file again.
    LoadDatabase(m_strDbPath);
}
