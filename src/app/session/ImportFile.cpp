// Lore files in other encodings: the import's object lines, and the hint on the status line when a
// database file turns out to be one.
#include "app/session/DatabaseSession.h"

#include "app/dialogs/CImportDlg.h"
#include "app/dialogs/Prompts.h"
#include "app/text/FileNames.h"
#include "app/text/SystemReason.h"
#include "app/widgets/StatusLine.h"
#include "app/work/CommandRunner.h"
#include "db/DatabaseLoader.h"
#include "db/TextEncoding.h"

#include <QFile>

namespace {

// Enough of a file to tell its encoding and whether it holds objects.
constexpr qint64 kHintBytes = 4 * 1024 * 1024;

// The object lines of a code page 1251 text, a line feed between them; `count` says how many.
std::string objectLines(const std::string& text, int& count, const hoardex::GameShape& shape) {
    hoardex::DatabaseLoader loader(shape);
    loader.compile();
    std::string lines;
    count = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos)
            end = text.size();
        else if (end > start && text[end - 1] == '\r')
            --end;
        const std::string_view line(text.data() + start, end - start);
        if (loader.objectOf(line)) {
            if (count++ > 0)
                lines += '\n';
            lines += line;
        }
        start = next;
    }
    return lines;
}

} // namespace

std::optional<std::string> DatabaseSession::importLines(const QString& path) {
    QWidget* owner = m_runner.owner();
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        m_prompts.messageBox(
            owner, QStringLiteral("Не могу прочитать файл %1: %2").arg(path, systemReason(source.errorString())),
            QStringLiteral("Ошибка"), IPrompts::Icon::Warning);
        return std::nullopt;
    }
    const QByteArray read = source.readAll();
    const std::string bytes(read.constData(), static_cast<std::size_t>(read.size()));
    const std::optional<hoardex::TextEncoding> encoding =
        m_prompts.importEncoding(owner, path, bytes, hoardex::detectEncoding(bytes));
    if (!encoding)
        return std::nullopt;
    const hoardex::Converted converted = hoardex::toCp1251(bytes, *encoding);
    if (converted.unconvertible > 0) {
        m_prompts.messageBox(owner,
                             QStringLiteral("В файле %1 есть знаки, которых нет в кодировке 1251 (%2, первый из них "
                                            "%3), и в базу они не запишутся. Ничего не добавлено.")
                                 .arg(path)
                                 .arg(converted.unconvertible)
                                 .arg(describeUnconvertible(converted.firstUnconvertible)),
                             QStringLiteral("Внимание"), IPrompts::Icon::Exclamation);
        return std::nullopt;
    }
    int count = 0;
    std::string lines = objectLines(converted.text, count, shape());
    if (count == 0) {
        m_prompts.messageBox(owner,
                             QStringLiteral("В файле %1 нет объектов в кодировке %2.")
                                 .arg(path, QString::fromLatin1(hoardex::encodingName(*encoding))),
                             QStringLiteral("Внимание"), IPrompts::Icon::Exclamation);
        return std::nullopt;
    }
    return lines;
}

void DatabaseSession::hintOtherEncoding(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray read = file.read(kHintBytes);
    const std::string bytes(read.constData(), static_cast<std::size_t>(read.size()));
    const hoardex::TextEncoding detected = hoardex::detectEncoding(bytes);
    if (detected == hoardex::TextEncoding::Cp1251)
        return;
    int count = 0;
    objectLines(hoardex::toCp1251(bytes, detected).text, count, shape());
    if (count > 0)
        m_status.show(QStringLiteral("В файле нет объектов в кодировке 1251, но есть в %1: добавьте их через "
                                     "«Файл → Импорт...»")
                          .arg(QString::fromLatin1(hoardex::encodingName(detected))));
}
