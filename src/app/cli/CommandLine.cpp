#include "app/cli/CommandLine.h"

#include "app/text/FileNames.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>

#ifdef Q_OS_WIN
#include "base/WindowsApi.h"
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
            const std::size_t from = std::min(text.find_first_not_of('-'), text.size());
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
    return QStringLiteral("Использование: %1 [ФАЙЛ]\n"
                          "               %1 --export-values УСЛОВИЯ --columns МЕТКИ [--separator ,] [--shape 2] "
                          "БАЗА ВЫХОД.csv\n"
                          "               %1 --import-log ЖУРНАЛ БАЗА [--encoding КОДИРОВКА] [--shape 2] [--dry-run]\n"
                          "Hoardex показывает базу лоров предметов и ищет в ней.\n"
                          "\n"
                          "  ФАЙЛ           открыть эту базу (как «Открыть») вместо базы по умолчанию\n"
                          "  -h, --help     вывести эту справку и выйти\n"
                          "  -v, --version  вывести версию и выйти\n"
                          "  --export-values УСЛОВИЯ\n"
                          "                 записать в ВЫХОД.csv значения объектов БАЗЫ, отвечающих условиям\n"
                          "                 («тип = КОЛЬЦО, Вес <= 5»; \"\" — все объекты), как их сохраняет\n"
                          "                 «Таблица значений», без дисплея; БАЗА только читается\n"
                          "  --columns МЕТКИ  метки столбцов после меток условий: «к силе, Вес»\n"
                          "  --separator ,  ячейки через запятую, дробная часть через точку (без него: через ;\n"
                          "                 и дробная часть через запятую)\n"
                          "  --shape 1|2    как строки БАЗЫ называют объекты: 1 «Объект '…', Тип предмета: …»\n"
                          "                 (без него), 2 «Предмет \"…\", тип : …»\n"
                          "  --import-log ЖУРНАЛ БАЗА\n"
                          "                 добавить в БАЗУ (создав её, если её нет) предметы, опознанные в журнале\n"
                          "                 клиента, как «Импорт из журнала...», без дисплея: новые имена\n"
                          "                 добавляются, те же тексты пропускаются, другие тексты считаются, но не\n"
                          "                 добавляются\n"
                          "  --encoding КОДИРОВКА\n"
                          "                 кодировка журнала: UTF-8, KOI8-R или Windows-1251 (без него: по метке\n"
                          "                 порядка байтов или по самим байтам)\n"
                          "  --dry-run      только сосчитать, что добавил бы --import-log; БАЗА не меняется\n"
                          "ВЫХОД.csv не может быть БАЗОЙ, базой по умолчанию или чем-то кроме обычного файла;\n"
                          "- вместо него пишет CSV в стандартный вывод.\n"
                          "Код выхода --export-values: 0 записано, 2 условие или метка не поняты,\n"
                          "3 БАЗУ не прочитать, 4 ВЫХОД.csv не записать или он отвергнут.\n"
                          "Код выхода --import-log: 0 сделано, 2 параметры не поняты, 3 ЖУРНАЛ не прочитать,\n"
                          "4 БАЗУ не прочитать или не записать.\n")
        .arg(program);
}

// Qt's own words for an option it cannot take are English.
QString parseError(const QCommandLineParser& parser) {
    if (const QStringList unknown = parser.unknownOptionNames(); !unknown.isEmpty()) {
        const QString& name = unknown.first();
        return QStringLiteral("неизвестный параметр %1")
            .arg((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
    }
    // "Missing value after '--columns'."
    const QString text = parser.errorText();
    const qsizetype open = text.indexOf(QLatin1Char('\''));
    const qsizetype close = text.lastIndexOf(QLatin1Char('\''));
    if (open >= 0 && close > open)
        return QStringLiteral("после %1 нужно значение").arg(text.mid(open + 1, close - open - 1));
    return QStringLiteral("параметры не поняты");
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
        line.text = QStringLiteral("%1: %2\n\n").arg(program, parseError(parser)) + usage(program);
    } else if (parser.isSet(help)) {
        line.action = Action::PrintHelp;
        line.text = usage(program);
    } else if (parser.isSet(version)) {
        line.action = Action::PrintVersion;
        line.text = QStringLiteral("Hoardex %1\n").arg(QStringLiteral(HOARDEX_VERSION));
    } else if (parser.isSet(importLog)) {
        if (parser.isSet(exportValues) || parser.isSet(columns) || parser.isSet(separator)) {
            line.action = Action::Refuse;
            line.text = QStringLiteral("%1: --import-log не идёт ни с --export-values, ни с --columns, ни с --separator"
                                       "\n\n")
                            .arg(program) +
                        usage(program);
        } else if (parser.positionalArguments().size() != 1) {
            line.action = Action::Refuse;
            line.text = QStringLiteral("%1: для --import-log нужны ЖУРНАЛ и БАЗА\n\n").arg(program) + usage(program);
        } else if (parser.isSet(shape) && parser.value(shape) != QStringLiteral("1") &&
                   parser.value(shape) != QStringLiteral("2")) {
            line.action = Action::Refuse;
            line.text = QStringLiteral("%1: --shape принимает 1 или 2\n\n").arg(program) + usage(program);
        } else {
            line.action = Action::ImportLog;
            line.shape =
                parser.value(shape) == QStringLiteral("2") ? hoardex::GameShapeId::Second : hoardex::GameShapeId::First;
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
            QStringLiteral("%1: --encoding и --dry-run идут только с --import-log\n\n").arg(program) + usage(program);
    } else if (parser.isSet(exportValues)) {
        const QString sign = parser.value(separator);
        if (parser.positionalArguments().size() != 2) {
            line.action = Action::Refuse;
            line.text =
                QStringLiteral("%1: для --export-values нужны БАЗА и ВЫХОД.csv\n\n").arg(program) + usage(program);
        } else if (parser.isSet(separator) && sign != QStringLiteral(",") && sign != QStringLiteral(";")) {
            line.action = Action::Refuse;
            line.text = QStringLiteral("%1: --separator принимает , или ;\n\n").arg(program) + usage(program);
        } else if (parser.isSet(shape) && parser.value(shape) != QStringLiteral("1") &&
                   parser.value(shape) != QStringLiteral("2")) {
            line.action = Action::Refuse;
            line.text = QStringLiteral("%1: --shape принимает 1 или 2\n\n").arg(program) + usage(program);
        } else {
            line.shape =
                parser.value(shape) == QStringLiteral("2") ? hoardex::GameShapeId::Second : hoardex::GameShapeId::First;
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
        line.text = QStringLiteral("%1: --columns и --separator идут только с --export-values, --shape — с ним или "
                                   "с --import-log\n\n")
                        .arg(program) +
                    usage(program);
    } else if (parser.positionalArguments().size() > 1) {
        line.action = Action::Refuse;
        line.text = QStringLiteral("%1: открыть можно только один ФАЙЛ\n\n").arg(program) + usage(program);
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
