#include "app/cli/CommandLine.h"

#include "app/text/FileNames.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

namespace {
// An argument's code units where they are ASCII, as an option is spelt; '?' for any other.
std::string asciiOf(const std::filesystem::path& argument) {
    std::string out;
    for (const auto unit : argument.native())
        out += static_cast<unsigned>(unit) < 0x80 ? static_cast<char>(unit) : '?';
    return out;
}

// The positional arguments among `raw`, passed over as QCommandLineParser passes over the options (the three that
// take a value take the next argument, unless written with '='); nothing where they are not `positional`, as Qt
// decoded them, in number and display.
std::vector<std::filesystem::path> positionalOf(const std::vector<std::filesystem::path>& raw,
                                                const QStringList& positional) {
    std::vector<std::filesystem::path> found;
    bool options = true;
    for (std::size_t i = 1; i < raw.size(); ++i) {
        const std::string text = asciiOf(raw[i]);
        if (options && text == "--") {
            options = false;
        } else if (options && text.size() > 1 && text[0] == '-') {
            const std::size_t from = text.find_first_not_of('-');
            const std::string name = text.substr(from, text.find('=') - from);
            if (text.find('=') == std::string::npos &&
                (name == "export-values" || name == "columns" || name == "separator" || name == "shape" ||
                 name == "import-log" || name == "encoding"))
                ++i;
        } else {
            found.push_back(raw[i]);
        }
    }
    if (static_cast<qsizetype>(found.size()) != positional.size())
        return {};
    for (std::size_t i = 0; i < found.size(); ++i)
        if (fromFsPath(found[i]) != positional[static_cast<qsizetype>(i)])
            return {};
    return found;
}

QString usage(const QString& program) {
    return QStringLiteral("Usage: %1 [FILE]\n"
                          "       %1 --export-values CONDITIONS --columns LABELS [--separator ,] [--shape 2] DB "
                          "OUT.csv\n"
                          "       %1 --import-log LOG DB [--encoding ENC] [--shape 2] [--dry-run]\n"
                          "Hoardex shows and searches a database of item lore texts.\n"
                          "\n"
                          "  FILE           the database to open (as «Открыть» does) instead of the default one\n"
                          "  -h, --help     prints this and exits\n"
                          "  -v, --version  prints the version and exits\n"
                          "  --export-values CONDITIONS\n"
                          "                 writes the values of the objects of DB that meet the conditions\n"
                          "                 («тип = КОЛЬЦО, Вес <= 5»; \"\" for every object) to OUT.csv, as\n"
                          "                 «Таблица значений» saves them, without a display; DB is only read\n"
                          "  --columns LABELS  the labels of the columns after the conditions' own: «к силе, Вес»\n"
                          "  --separator ,  cells separated by commas with decimal points (default: ; and\n"
                          "                 decimal commas)\n"
                          "  --shape 1|2    how DB's lines name their objects: 1 «Объект '…', Тип предмета: …»\n"
                          "                 (the default), 2 «Предмет \"…\", тип : …»\n"
                          "  --import-log LOG DB\n"
                          "                 adds the items a client's log LOG identifies to DB (made when it does\n"
                          "                 not exist), as «Импорт из журнала...» does, without a display: new\n"
                          "                 names are added, the same texts left, other texts counted, not added\n"
                          "  --encoding ENC the log's encoding: UTF-8, KOI8-R or Windows-1251 (default: told\n"
                          "                 from its byte order mark or its bytes)\n"
                          "  --dry-run      counts what --import-log would add; DB is not written\n"
                          "OUT.csv is never DB, the default database or anything but a regular file; - writes the\n"
                          "CSV to standard output.\n"
                          "Exit status of --export-values: 0 written, 2 a condition or label not understood,\n"
                          "3 DB cannot be read, 4 OUT.csv cannot be written or is refused.\n"
                          "Exit status of --import-log: 0 done, 2 a usage error, 3 LOG cannot be read,\n"
                          "4 DB cannot be read or written.\n")
        .arg(program);
}
} // namespace

CommandLine CommandLine::parse(const QStringList& arguments, const std::vector<std::filesystem::path>& raw) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    const QCommandLineOption exportValues(QStringLiteral("export-values"), QString(), QStringLiteral("CONDITIONS"));
    const QCommandLineOption columns(QStringLiteral("columns"), QString(), QStringLiteral("LABELS"));
    const QCommandLineOption separator(QStringLiteral("separator"), QString(), QStringLiteral("SEPARATOR"));
    const QCommandLineOption shape(QStringLiteral("shape"), QString(), QStringLiteral("SHAPE"));
    const QCommandLineOption importLog(QStringLiteral("import-log"), QString(), QStringLiteral("LOG"));
    const QCommandLineOption encoding(QStringLiteral("encoding"), QString(), QStringLiteral("ENC"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(exportValues);
    parser.addOption(columns);
    parser.addOption(separator);
    parser.addOption(shape);
    parser.addOption(importLog);
    parser.addOption(encoding);
    parser.addOption(dryRun);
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
    } else if (parser.isSet(importLog)) {
        if (parser.isSet(exportValues) || parser.isSet(columns) || parser.isSet(separator)) {
            line.action = Action::Refuse;
            line.text = QStringLiteral("%1: --import-log goes with neither --export-values, --columns nor --separator"
                                       "\n\n")
                            .arg(program) +
                        usage(program);
        } else if (parser.positionalArguments().size() != 1) {
            line.action = Action::Refuse;
            line.text = QStringLiteral("%1: --import-log needs LOG and DB\n\n").arg(program) + usage(program);
        } else if (parser.isSet(shape) && parser.value(shape) != QStringLiteral("1") &&
                   parser.value(shape) != QStringLiteral("2")) {
            line.action = Action::Refuse;
            line.text = QStringLiteral("%1: --shape takes 1 or 2\n\n").arg(program) + usage(program);
        } else {
            line.action = Action::ImportLog;
            line.shape = parser.value(shape) == QStringLiteral("2") ? 2 : 1;
            line.log = parser.value(importLog);
            line.file = parser.positionalArguments().at(0);
            line.encoding = parser.value(encoding);
            line.dryRun = parser.isSet(dryRun);
            if (const auto paths = positionalOf(raw, parser.positionalArguments()); !paths.empty())
                line.filePath = paths[0];
        }
    } else if (parser.isSet(encoding) || parser.isSet(dryRun)) {
        line.action = Action::Refuse;
        line.text =
            QStringLiteral("%1: --encoding and --dry-run go with --import-log\n\n").arg(program) + usage(program);
    } else if (parser.isSet(exportValues)) {
        const QString sign = parser.value(separator);
        if (parser.positionalArguments().size() != 2) {
            line.action = Action::Refuse;
            line.text = QStringLiteral("%1: --export-values needs DB and OUT.csv\n\n").arg(program) + usage(program);
        } else if (parser.isSet(separator) && sign != QStringLiteral(",") && sign != QStringLiteral(";")) {
            line.action = Action::Refuse;
            line.text = QStringLiteral("%1: --separator takes , or ;\n\n").arg(program) + usage(program);
        } else if (parser.isSet(shape) && parser.value(shape) != QStringLiteral("1") &&
                   parser.value(shape) != QStringLiteral("2")) {
            line.action = Action::Refuse;
            line.text = QStringLiteral("%1: --shape takes 1 or 2\n\n").arg(program) + usage(program);
        } else {
            line.shape = parser.value(shape) == QStringLiteral("2") ? 2 : 1;
            line.action = Action::ExportValues;
            line.conditions = parser.value(exportValues);
            line.columns = parser.value(columns);
            line.comma = sign == QStringLiteral(",");
            line.file = parser.positionalArguments().at(0);
            line.out = parser.positionalArguments().at(1);
            if (const auto paths = positionalOf(raw, parser.positionalArguments()); !paths.empty()) {
                line.filePath = paths[0];
                line.outPath = paths[1];
            }
        }
    } else if (parser.isSet(columns) || parser.isSet(separator) || parser.isSet(shape)) {
        line.action = Action::Refuse;
        line.text = QStringLiteral("%1: --columns and --separator go with --export-values, --shape with it or "
                                   "--import-log\n\n")
                        .arg(program) +
                    usage(program);
    } else if (parser.positionalArguments().size() > 1) {
        line.action = Action::Refuse;
        line.text = QStringLiteral("%1: only one FILE can be opened\n\n").arg(program) + usage(program);
    } else if (!parser.positionalArguments().isEmpty()) {
        line.file = parser.positionalArguments().first();
        if (const auto paths = positionalOf(raw, parser.positionalArguments()); !paths.empty())
            line.filePath = paths[0];
    }
    return line;
}

std::vector<std::filesystem::path> rawArguments([[maybe_unused]] int argc, [[maybe_unused]] char* argv[]) {
    std::vector<std::filesystem::path> raw;
#ifdef Q_OS_WIN
    // argv is in the system's code page, which lacks most names: the wide command line has them all.
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i)
            raw.emplace_back(std::wstring(wide[i]));
        LocalFree(wide);
    }
#else
    raw.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i)
        raw.emplace_back(std::string(argv[i]));
#endif
    return raw;
}

void printToConsole(const QString& text, bool toError) {
#ifdef Q_OS_WIN
    // A window program has no console of its own: write to the one it was started from, if any.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        const HANDLE out = GetStdHandle(toError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
        const std::wstring wide = text.toStdWString();
        DWORD written = 0;
        if (!WriteConsoleW(out, wide.data(), DWORD(wide.size()), &written, nullptr)) {
            const QByteArray bytes = text.toLocal8Bit();
            WriteFile(out, bytes.constData(), DWORD(bytes.size()), &written, nullptr);
        }
        return;
    }
#endif
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), toError ? stderr : stdout);
    std::fflush(toError ? stderr : stdout);
}
