#include "app/cli/CommandLine.h"
#include "app/cli/ExportValues.h"
#include "app/window/CHoardexApp.h"
#include "db/ProcessStart.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <optional>

int main(int argc, char* argv[]) {
    hoardex::prepareProcess();
    // The options are read by a core application, so --help and --version work without a display.
    std::optional<QCoreApplication> core(std::in_place, argc, argv);
    const CommandLine line = CommandLine::parse(QCoreApplication::arguments());
    core.reset();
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
    case CommandLine::Action::Run:
        break;
    }
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Say plainly what is missing instead of Qt's platform plug-in error.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        std::fprintf(stderr,
                     "Hoardex needs a graphical display, and none was found (DISPLAY is not set).\n"
                     "Start it from a desktop session, or under a virtual X server:\n"
                     "    xvfb-run -a %s\n",
                     argv[0]);
        return 2;
    }
#endif
    QApplication application(argc, argv);
    CHoardexApp app;
    return app.InitInstance(line.file);
}
