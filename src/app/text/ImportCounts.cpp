#include "app/text/ImportCounts.h"

QString importCountsText(const hoardex::ImportCounts& counts, bool dryRun) {
    const auto n = [](std::size_t value) { return QString::number(static_cast<qulonglong>(value)); };
    QString text = QStringLiteral("Опознаний в журнале: %1. %2: %3, тот же текст: %4, другой текст: %5, обрезано: "
                                  "%6, с нечитаемыми байтами: %7.")
                       .arg(n(counts.found), dryRun ? QStringLiteral("Будет добавлено") : QStringLiteral("Добавлено"),
                            n(counts.added), n(counts.same), n(counts.different), n(counts.cut), n(counts.flagged));
    if (counts.notObjects != 0)
        text += QStringLiteral(" Без имени и типа: %1.").arg(n(counts.notObjects));
    return text;
}
