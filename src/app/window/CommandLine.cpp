#include "app/window/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
QString usage(const QString& program) {
    return QStringLiteral("Usage: %1 [FILE]\n"
                          "Hoardex shows and searches a database of item lore texts.\n"
                          "\n"
                          "  FILE           the database to open (as «Открыть» does) instead of the default one\n"
                          "  -h, --help     prints this and exits\n"
                          "  -v, --version  prints the version and exits\n")
        .arg(program);
}
} // namespace

CommandLine CommandLine::parse(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("file"), QString(), QStringLiteral("[FILE]"));

    const QString program = arguments.isEmpty() ? QStringLiteral("Hoardex") : arguments.first();
    CommandLine line;
    if (!parser.parse(arguments)) {
        line.action = Action::Refuse;
        line.text = QStringLiteral("%1: %2\n\n").arg(program, parser.errorText()) + usage(program);
    } else if (parser.isSet(help)) {
        line.action = Action::PrintHelp;
        line.text = usage(program);
    } else if (parser.isSet(version)) {
        line.action = Action::PrintVersion;
        line.text = QStringLiteral("Hoardex %1\n").arg(QStringLiteral(HOARDEX_VERSION));
    } else if (parser.positionalArguments().size() > 1) {
        line.action = Action::Refuse;
        line.text = QStringLiteral("%1: only one FILE can be opened\n\n").arg(program) + usage(program);
    } else if (!parser.positionalArguments().isEmpty()) {
        line.file = parser.positionalArguments().first();
    }
    return line;
}

// On Windows the parent's console is tried first; where there is none to attach to, the text goes
// through the C streams like on other systems.
void printToConsole(const QString& text, bool toError) {
#ifdef Q_OS_WIN
    // A window program has no console of its own: write to the one it was started from, if any.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        const HANDLE out = GetStdHandle(toError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
        const std::wstring wide = text.toStdWString();
        DWORD written = 0;
        // WriteConsoleW works only on a real console handle. When the output is redirected to a
        // file or a pipe it fails, and the same text is written as bytes in the local encoding.
        // The first call counts wide characters, the second bytes.
        if (!WriteConsoleW(out, wide.data(), DWORD(wide.size()), &written, nullptr)) {
            const QByteArray bytes = text.toLocal8Bit();
            WriteFile(out, bytes.constData(), DWORD(bytes.size()), &written, nullptr);
        }
        // Leaves before the stream code below, which would otherwise write the text a second time.
        return;
    }
#endif
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), toError ? stderr : stdout);
    std::fflush(toError ? stderr : stdout);
}
