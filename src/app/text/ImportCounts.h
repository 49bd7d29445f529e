// What an import from a client's log found, in the words the window and the command line both print.
#pragma once

#include <QString>

#include "capture/LogImport.h"

// «Опознаний в журнале: 12. Добавлено: 3, тот же текст: 8, другой текст: 1, обрезано: 0, с нечитаемыми
// байтами: 0.» A dry run says «Будет добавлено».
QString importCountsText(const hoardex::ImportCounts& counts, bool dryRun);
