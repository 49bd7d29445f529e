#include "app/cli/ImportLog.h"

#include "app/text/FileNames.h"
#include "app/text/ImportCounts.h"
#include "app/text/SystemReason.h"
#include "capture/LogImport.h"

#include <QDir>

namespace {

constexpr hoardex::TextEncoding kEncodings[] = {hoardex::TextEncoding::Utf8, hoardex::TextEncoding::Koi8r,
                                                hoardex::TextEncoding::Cp1251};

} // namespace

int importLogCommand(const CommandLine& line) {
    hoardex::ImportOptions options;
    if (!line.encoding.isEmpty()) {
        for (const hoardex::TextEncoding encoding : kEncodings)
            if (line.encoding.compare(QLatin1String(hoardex::encodingName(encoding)), Qt::CaseInsensitive) == 0)
                options.encoding = encoding;
        if (!options.encoding) {
            printToConsole(
                QStringLiteral("Кодировка %1 неизвестна: UTF-8, KOI8-R или Windows-1251.\n").arg(line.encoding), true);
            return 2;
        }
    }
    options.dryRun = line.dryRun;
    options.keepListed = false;
    options.shape = line.shape;
    const hoardex::ImportOutcome outcome = hoardex::importLog(toFsPath(line.log), toFsPath(line.file), options);
    const QString reason = systemReason(outcome.reason);
    switch (outcome.status) {
    case hoardex::ImportOutcome::Status::LogUnreadable:
        printToConsole(
            QStringLiteral("Не удалось прочитать журнал %1: %2\n").arg(QDir::toNativeSeparators(line.log), reason),
            true);
        return 3;
    case hoardex::ImportOutcome::Status::DatabaseUnreadable:
        printToConsole(QStringLiteral("Не удалось прочитать или дописать файл %1: %2\n")
                           .arg(QDir::toNativeSeparators(line.file), reason),
                       true);
        return 4;
    case hoardex::ImportOutcome::Status::Cancelled: // nothing stops the command line's import
    case hoardex::ImportOutcome::Status::Done:
        break;
    }
    printToConsole(importCountsText(outcome.counts, line.dryRun) + QLatin1Char('\n'), false);
    return 0;
}
