// `--import-log`: the items a client's log identifies added to a database, as «Импорт из журнала...» adds them,
// with no window and no display.
#pragma once

#include "app/cli/CommandLine.h"

// Reads line.log whole by the follower's block rule and adds its new items to line.file (made when it does not
// exist; nothing written with line.dryRun), then prints how many identifications were found, added, the same,
// another text, cut or flagged. Returns the exit status: 0 done, 2 an encoding not known, 3 the log unreadable,
// 4 the database unreadable or unwritable; each failure says why on the console.
int importLogCommand(const CommandLine& line);
