#include "app/cli/CommandLine.h"
#include "app/cli/DisplayProbe.h"
#include "app/cli/ExportValues.h"
#include "app/cli/ImportLog.h"
#include "app/session/Profile.h"
#include "app/text/FileNames.h"
#include "app/window/CHoardexApp.h"
#include "db/ProcessStart.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <optional>

int main(int argc, char* argv[]) {
    hoardex::prepareProcess();
    // The options are read by a core application, so --help and --version work without a display.
    std::optional<QCoreApplication> core(std::in_place, argc, argv);
    CommandLine line = CommandLine::parse(QCoreApplication::arguments(), rawArguments(argc, argv));
    if (line.action == CommandLine::Action::ExportValues)
        line.defaultDb = Profile(Profile::applicationNameFromExecutable()).readDefaultDb();
    core.reset();
    // The files are opened by the bytes they were named with; the strings only show them.
    rememberPath(line.filePath);
    rememberPath(line.outPath);
    switch (line.action) {
    case CommandLine::Action::PrintHelp:
    case CommandLine::Action::PrintVersion:
        printToConsole(line.text, false);
        return 0;
    case CommandLine::Action::Refuse:
        printToConsole(line.text, true);
        return 2;
    case CommandLine::Action::ExportValues:
        return exportValues(line);
    case CommandLine::Action::ImportLog:
        return importLogCommand(line);
    case CommandLine::Action::Run:
        break;
    }
    // Asked before Qt's platform plug-in, which aborts on a display it cannot open.
    if (const std::optional<std::string> missing = displayMissingMessage({argv, argv + argc})) {
        std::fputs(missing->c_str(), stderr);
        return 2;
    }
    QApplication application(argc, argv);
    CHoardexApp app;
    return app.InitInstance(line.file);
}
