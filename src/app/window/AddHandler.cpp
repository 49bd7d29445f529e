// Adding objects by pasting their lore texts, and telling the user about an add that a crash
// had interrupted.
#include "app/window/CHoardexDlg.h"

#include "app/dialogs/CAddDialog.h"
#include "app/dialogs/Prompts.h"
#include "app/text/FileNames.h"
#include "app/widgets/CLoreView.h"
#include "app/work/LongWork.h"
#include "db/FileReplace.h"
#include "db/KnownNames.h"
#include "db/ObjectAppender.h"

namespace {

// "1 объект", "2 объекта", "5 объектов".
QString objectCount(int n) {
    const int last = n % 10;
    const int lastTwo = n % 100;
    const char* word = "объектов";
    if (last == 1 && lastTwo != 11)
        word = "объект";
    else if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        word = "объекта";
    return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(word);
}

QString fromFsPath(const std::filesystem::path& path) {
#ifdef Q_OS_WIN
    return QString::fromStdWString(path.wstring());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
#endif
}

} // namespace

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
        text = *confirmed;
        const std::optional<std::string> bytes =
            encodeOrRefuse(text, QStringLiteral("В тексте есть знак %1, которого нет в кодировке 1251, и в файл он "
                                                "не запишется. Исправьте текст; ничего не добавлено."));
        if (!bytes)
            continue;
        // Lines each beginning an object, pasted without "---", would become one object's text.
        std::string pasted = *bytes;
        if (const std::size_t unseparated = hoardex::unseparatedObjects(pasted)) {
            const std::optional<bool> split = m_prompts.splitUnseparated(this, static_cast<int>(unseparated));
            if (!split)
                continue;
            if (*split)
                pasted = hoardex::separateObjects(pasted);
        }
        if (addFolded(hoardex::foldObjects(std::move(pasted))))
            return;
    }
}

bool CHoardexDlg::addFolded(const std::string& folded) {
    const std::filesystem::path file = toFsPath(m_strDbPath);
    const std::vector<hoardex::PastedLine> sorted = hoardex::sortPasted(folded, m_store, file);
    hoardex::AddChoice choice = hoardex::AddChoice::AddAll;
    if (hoardex::anyKnown(sorted)) {
        const std::optional<hoardex::AddChoice> chosen = m_prompts.knownNames(this, sorted);
        if (!chosen)
            return false; // «Отмена»: back to the text
        choice = *chosen;
    }
    const hoardex::AddPlan plan = hoardex::planAdd(sorted, choice);
    // `text` names the file with %1 and the reason with %2.
    const auto refuse = [&](const QString& text, const std::string& reason = {}) {
        m_prompts.messageBox(this, text.arg(m_strDbPath, QString::fromLocal8Bit(reason.c_str())),
                             QStringLiteral("Ошибка"), IPrompts::Icon::Warning);
        return false;
    };
    const QString busy = QStringLiteral("Файл %1 занят: в него сейчас добавляет другая программа.\n"
                                        "Файл не изменён, а текст остался в окне добавления; попробуйте ещё раз.%2");

    if (!plan.replace.empty()) {
        std::vector<hoardex::NewObjectLine> lines;
        for (const hoardex::PastedLine& line : plan.replace)
            lines.push_back({line.name, line.line});
        std::optional<hoardex::ReplaceResult> replaced;
        {
            LongWork work(this, QStringLiteral("Запись в файл: %1...").arg(m_strDbPath));
            replaced = work.run([&](const hoardex::WorkControl&) { return hoardex::replaceObjectLines(file, lines); });
        }
        if (!replaced) {
            reportOutOfMemory();
            return false;
        }
        reportRecovery(replaced->recovered, m_strDbPath);
        if (replaced->busy)
            return refuse(busy);
        if (replaced->sharedByLinks)
            return refuse(QStringLiteral("Объекты в файле %1 не заменены: у файла несколько имён (жёстких ссылок), "
                                         "и новый файл разделил бы их.%2\nФайл не изменён, а текст остался в окне "
                                         "добавления; объекты можно добавить кнопкой «Добавить все»."));
        if (!replaced->ok)
            return refuse(QStringLiteral("Не могу заменить объекты в файле %1: %2.\n"
                                         "Файл не изменён, а текст остался в окне добавления."),
                          replaced->reason);
        // Loading never replaces a held name, so the store takes the new lines itself.
        std::vector<hoardex::ObjectLine> objects;
        for (const hoardex::PastedLine& line : plan.replace)
            objects.push_back({line.name, line.type, line.line});
        m_store.replaceLines(objects);
    }

    if (plan.appendAny) {
        std::optional<hoardex::AppendResult> appended;
        {
            // The append runs to its end once begun: a file half written is worse than a wait.
            LongWork work(this, QStringLiteral("Запись в файл: %1...").arg(m_strDbPath));
            appended = work.run([&](const hoardex::WorkControl&) { return hoardex::appendObjects(file, plan.append); });
        }
        if (!appended) {
            reportOutOfMemory();
            return false;
        }
        const hoardex::AppendResult& written = *appended;
        reportRecovery(written.recovered, m_strDbPath);
        if (written.busy)
            return refuse(busy);
        if (!written.ok)
            return refuse(QStringLiteral("Не могу дописать объекты в файл %1: %2.\n"
                                         "Файл не изменён, а текст остался в окне добавления."),
                          written.reason);
    }
    LoadDatabase(m_strDbPath);
    if (!plan.replace.empty())
        m_editText->setDisplayText(FormatLore(plan.replace.front().line));
    return true;
}
