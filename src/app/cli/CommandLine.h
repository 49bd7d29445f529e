#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>
#include <vector>

#include "db/GameShape.h"

// What the program was asked to do on its command line, read before anything needs a display.
struct CommandLine {
    enum class Action { Run, PrintHelp, PrintVersion, Refuse, ExportValues, ImportLog };
    Action action = Action::Run;
    // The database to open at start instead of the default one; empty for none.
    QString file;
    // ExportValues: the conditions (empty: every object), the labels of the columns, whether ',' with decimal
    // points separates the cells (else ';' with decimal commas), and the CSV file to write ("-": standard output).
    QString conditions;
    QString columns;
    bool comma = false;
    QString out;
    // The game shape DB's lines are in: `--shape 1` (the default) or `--shape 2`, as «Форма опознания» numbers them.
    hoardex::GameShapeId shape = hoardex::GameShapeId::First;
    // `file` and `out` as the program got them (bytes on Linux, wide characters on Windows), which they are opened
    // by: the two strings above are only their display, and a name that is not valid UTF-8 has none that gives it
    // back. Empty where the arguments were not given to parse.
    std::filesystem::path filePath;
    std::filesystem::path outPath;
    // ExportValues: the default database of the profile, which the CSV must not replace either.
    QString defaultDb;
    // ImportLog: the client's log (the database is `file`), its encoding as named (empty: told from the log),
    // and whether only to count.
    QString log;
    QString encoding;
    bool dryRun = false;
    // The usage, the version, or what was wrong (for Refuse) followed by the usage.
    QString text;

    // `arguments` as QCoreApplication::arguments() gives them: the program first; `raw` the same arguments as
    // main got them (rawArguments).
    static CommandLine parse(const QStringList& arguments, const std::vector<std::filesystem::path>& raw = {});
};

// main's own arguments, each as a path: argv's bytes on Linux, the wide command line on Windows.
std::vector<std::filesystem::path> rawArguments(int argc, char* argv[]);

// Prints `text` where the user started the program: the console on Windows, standard output or error elsewhere.
void printToConsole(const QString& text, bool toError);
