#include "app/cli/ExportValues.h"

#include "app/model/RussianOrder.h"
#include "app/text/Cp1251.h"
#include "app/text/FileNames.h"
#include "app/text/SaveTarget.h"
#include "app/text/SaveWhole.h"
#include "app/text/SystemReason.h"
#include "app/text/ValueMessages.h"
#include "db/DatabaseLoader.h"
#include "db/ObjectStore.h"
#include "filter/ValueCsv.h"
#include "filter/ValueFilter.h"
#include "filter/ValueTable.h"

#include <QDir>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

namespace {

int fail(int status, const QString& text) {
    printToConsole(text + QLatin1Char('\n'), true);
    return status;
}

QString lastError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The bytes as they are: no line end is turned into another on the way (Windows' text mode would).
bool writeToStandardOutput(const std::string& bytes) {
#ifdef Q_OS_WIN
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0;
}

} // namespace

int exportValues(const CommandLine& line) {
    QString firstBad;
    const std::optional<std::string> conditionsText = cp1251::encode(line.conditions, &firstBad);
    if (!conditionsText)
        return fail(2, QStringLiteral("В условиях есть знак %1, которого нет в кодировке 1251.").arg(firstBad));
    const std::optional<std::string> columnsText = cp1251::encode(line.columns, &firstBad);
    if (!columnsText)
        return fail(2, labelsNotInCodePage(firstBad));

    // No conditions at all: every object, in the tree's order.
    const bool everything = line.conditions.trimmed().isEmpty();
    hoardex::ConditionsParse conditions;
    if (!everything) {
        conditions = hoardex::parseConditions(*conditionsText);
        if (!conditions.ok)
            return fail(2, conditionsNotUnderstood(conditions.badCondition));
    }
    const hoardex::LabelsParse own = hoardex::parseLabels(*columnsText);
    if (!own.ok)
        return fail(2, notALabel(own.badLabel));
    // As the window's table takes them: the conditions' labels in front of the player's own.
    std::vector<hoardex::TableLabel> labels = hoardex::labelsOf(conditions.conditions);
    for (const hoardex::TableLabel& label : own.labels)
        if (std::find(labels.begin(), labels.end(), label) == labels.end())
            labels.push_back(label);

    const QString db = QDir::toNativeSeparators(line.file);
    hoardex::ObjectStore store;
    const hoardex::GameShape& shape = hoardex::gameShape(line.shape);
    hoardex::DatabaseLoader loader(shape);
    if (const hoardex::DatabaseLoader::CompileResult compiled = loader.compile(); !compiled.ok)
        return fail(3, QStringLiteral("%1: %2").arg(db, QString::fromStdString(compiled.text)));
    if (const hoardex::DatabaseLoader::OpenResult opened = loader.open(toFsPath(line.file)); !opened.ok)
        return fail(3, QStringLiteral("Не удалось открыть файл %1: %2").arg(db, systemReason(opened.reason)));
    if (const hoardex::DatabaseLoader::ReadResult read = loader.read(store); !read.ok())
        return fail(3, QStringLiteral("Не удалось прочитать файл %1: %2").arg(db, systemReason(read.reason)));

    std::vector<hoardex::ObjectEntry> hits;
    if (everything) {
        hits.assign(store.allObjects().begin(), store.allObjects().end());
    } else {
        hoardex::FilterOutcome chosen =
            hoardex::runValueFilter(conditions.conditions, store.allObjects(), nullptr, shape);
        if (!chosen.ok())
            return fail(3, QStringLiteral("Не хватило памяти, чтобы отобрать объекты из %1.").arg(db));
        hits = std::move(chosen.ranked);
    }
    const hoardex::ValueTableOutcome made =
        hoardex::makeValueTable(hits, std::move(labels), russianFullLess(), nullptr, shape);
    if (!made.ok())
        return fail(3, QStringLiteral("Не хватило памяти для таблицы значений %1.").arg(db));
    // A choice keeps its ranking, as the window's table after «Отбор по значениям...».
    const std::vector<std::uint32_t> order =
        everything ? hoardex::treeOrder(made.table) : hoardex::givenOrder(made.table);
    const std::string bytes = hoardex::valueTableCsv(
        made.table, order, line.comma ? hoardex::CsvSeparator::Comma : hoardex::CsvSeparator::Semicolon);

    if (line.out == QStringLiteral("-"))
        return writeToStandardOutput(bytes) ? 0
                                            : fail(4, QStringLiteral("Не удалось вывести CSV: %1").arg(lastError()));
    // Never over the database read, the default one, or what is no regular file.
    if (const std::optional<QString> refused = refusedSaveTarget(line.out, {line.file, line.defaultDb}))
        return fail(4, *refused);
    if (QString error; !saveWhole(line.out, bytes, &error))
        return fail(4,
                    QStringLiteral("Не удалось записать файл %1: %2").arg(QDir::toNativeSeparators(line.out), error));
    return 0;
}
