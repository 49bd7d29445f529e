#include "app/text/SystemReason.h"

#include <QLatin1StringView>
#include <utility>

namespace {

struct Words {
    const char* english;
    const char* russian; // UTF-8
};

// The C library's texts of the errors a file operation meets, and the logic's own reasons a player sees.
constexpr Words kTexts[] = {
    {"No such file or directory", "нет такого файла или папки"},
    {"Permission denied", "нет прав доступа"},
    {"No space left on device", "на диске нет места"},
    {"File too large", "файл слишком велик"},
    {"Read-only file system", "файловая система только для чтения"},
    {"Is a directory", "это папка"},
    {"Not a directory", "часть пути — не папка"},
    {"Input/output error", "ошибка ввода-вывода"},
    {"Disk quota exceeded", "превышена дисковая квота"},
    {"Operation not permitted", "операция не разрешена"},
    {"Device or resource busy", "устройство или ресурс занят"},
    {"Text file busy", "файл занят"},
    {"File exists", "файл уже есть"},
    {"Too many levels of symbolic links", "слишком много символических ссылок подряд"},
    {"Too many open files", "открыто слишком много файлов"},
    {"Cannot allocate memory", "не хватает памяти"},
    {"Invalid argument", "недопустимый аргумент"},
    {"Resource temporarily unavailable", "ресурс временно недоступен"},
    {"No such device or address", "нет такого устройства"},
    {"not a regular file", "это не обычный файл"},
    {"the file is busy, another program is adding to it", "файл занят: в него добавляет другая программа"},
    {"out of memory", "не хватило памяти"},
    {"the file changed while it was read", "файл изменился, пока его читали"},
    {"none of the names has its line in the file any more", "ни у одного из имён больше нет строки в файле"},
    {"an earlier interrupted add could not be finished", "не удалось завершить прерванное ранее добавление"},
    {"a symbolic link stands at that name, and it is not followed; remove it",
     "на этом месте стоит символическая ссылка, и через неё ничего не пишется; удалите её"},
    {"side file .hoardex-add", "файл незавершённого добавления .hoardex-add"},
    {"hoardex-tmp beside the file", "файл .hoardex-tmp рядом с базой"},
    {"bak beside the file", "файл .bak рядом с базой"},
    {"leftover .bak.hoardex-tmp", "остаток прерванной замены .bak.hoardex-tmp"},
    {"the file ends in a line cut short by an interrupted add that cannot be finished; an add would make it an "
     "object line, so remove that line first",
     "файл кончается строкой, оборванной прерванным добавлением, которое не завершить; добавление сделало бы её "
     "объектом, так что сначала удалите эту строку"},
};

// The steps the logic names in front of a reason.
constexpr Words kSteps[] = {
    {"open", "открытие"},         {"create", "создание"},
    {"read", "чтение"},           {"write", "запись"},
    {"sync", "сброс на диск"},    {"close", "закрытие"},
    {"rename", "переименование"}, {"reserve", "резервирование места"},
    {"backup", "копия .bak"},     {"links", "жёсткие ссылки"},
    {"lock", "блокировка"},       {"mode and owner", "права и владелец"},
    {"truncate", "обрезка"},      {"leftover", "остаток прерванной замены"},
};

} // namespace

QString systemReason(const QString& reason) {
    QString text = reason;
    for (const Words& step : kSteps) {
        const QString prefix = QLatin1StringView(step.english) + QStringLiteral(": ");
        if (text.startsWith(prefix)) {
            text = QString::fromUtf8(step.russian) + QStringLiteral(": ") + text.mid(prefix.size());
            break;
        }
    }
    for (const Words& words : kTexts)
        text.replace(QLatin1StringView(words.english), QString::fromUtf8(words.russian), Qt::CaseInsensitive);
    return text;
}

QString systemReason(std::string_view reason) {
    return systemReason(QString::fromLocal8Bit(reason.data(), static_cast<qsizetype>(reason.size())));
}
