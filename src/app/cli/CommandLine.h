#pragma once

#include <QString>
#include <QStringList>

// What the program was asked to do on its command line, read before anything needs a display.
struct CommandLine {
    enum class Action { Run, PrintHelp, PrintVersion, Refuse, ExportValues };
    Action action = Action::Run;
    // The database to open at start instead of the default one; empty for none.
    QString file;
    // ExportValues: the conditions (empty: every object), the labels of the columns, whether ',' with decimal
    // points separates the cells (else ';' with decimal commas), and the CSV file to write.
    QString conditions;
    QString columns;
    bool comma = false;
    QString out;
    // The usage, the version, or what was wrong (for Refuse) followed by the usage.
    QString text;

    // `arguments` as QCoreApplication::arguments() gives them: the program first.
    static CommandLine parse(const QStringList& arguments);
};

// Prints `text` where the user started the program: the console on Windows, standard output or error elsewhere.
void printToConsole(const QString& text, bool toError);
