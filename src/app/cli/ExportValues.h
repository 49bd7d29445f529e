// `--export-values`: the values table of a database's objects written as CSV, with no window and no display.
#pragma once

#include "app/cli/CommandLine.h"

// Reads line.file (only reads it: an unfinished add stays for the window to finish), chooses its objects by
// line.conditions as «Отбор по значениям...» does, and writes their table as «Сохранить как CSV...» does, the
// conditions' labels first, then line.columns. Returns the exit status: 0 written, 2 a condition or label not
// understood, 3 the database unreadable, 4 the CSV file unwritable, or refused since it is the database, the
// default one or no regular file; each failure says why on the console. OUT "-" is standard output.
int exportValues(const CommandLine& line);
