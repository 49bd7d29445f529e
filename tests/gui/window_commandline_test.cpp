// The command line: a file to open instead of the default database, and --help and --version without a display.
#include "GuiTestSupport.h"
#include "app/cli/CommandLine.h"
#include "app/session/Profile.h"
#include "app/text/FileNames.h"
#include "app/window/CHoardexDlg.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <filesystem>

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void parse_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("file");
        using A = CommandLine::Action;
        const QString p = QStringLiteral("Hoardex");
        QTest::newRow("nothing") << QStringList{p} << int(A::Run) << QString();
        QTest::newRow("a file") << QStringList{p, QStringLiteral("/x/база вещей.txt")} << int(A::Run)
                                << QStringLiteral("/x/база вещей.txt");
        QTest::newRow("a file after --") << QStringList{p, QStringLiteral("--"), QStringLiteral("--help")}
                                         << int(A::Run) << QStringLiteral("--help");
        QTest::newRow("--help") << QStringList{p, QStringLiteral("--help")} << int(A::PrintHelp) << QString();
        QTest::newRow("-h") << QStringList{p, QStringLiteral("-h")} << int(A::PrintHelp) << QString();
        QTest::newRow("--version") << QStringList{p, QStringLiteral("--version")} << int(A::PrintVersion) << QString();
        QTest::newRow("an unknown option") << QStringList{p, QStringLiteral("--bogus")} << int(A::Refuse) << QString();
        QTest::newRow("export") << QStringList{p, QStringLiteral("--export-values"), QStringLiteral("Вес < 5"),
                                               QStringLiteral("db.txt"), QStringLiteral("out.csv")}
                                << int(A::ExportValues) << QStringLiteral("db.txt");
        QTest::newRow("export, separator ;") << QStringList{p,
                                                            QStringLiteral("--export-values"),
                                                            QString(),
                                                            QStringLiteral("--separator"),
                                                            QStringLiteral(";"),
                                                            QStringLiteral("db.txt"),
                                                            QStringLiteral("out.csv")}
                                             << int(A::ExportValues) << QStringLiteral("db.txt");
        QTest::newRow("export with a path too many") << QStringList{p,
                                                                    QStringLiteral("--export-values"),
                                                                    QString(),
                                                                    QStringLiteral("db.txt"),
                                                                    QStringLiteral("out.csv"),
                                                                    QStringLiteral("more.csv")}
                                                     << int(A::Refuse) << QString();
        QTest::newRow("export without OUT")
            << QStringList{p, QStringLiteral("--export-values"), QString(), QStringLiteral("db.txt")} << int(A::Refuse)
            << QString();
        QTest::newRow("export, another separator") << QStringList{p,
                                                                  QStringLiteral("--export-values"),
                                                                  QString(),
                                                                  QStringLiteral("--separator"),
                                                                  QStringLiteral("\t"),
                                                                  QStringLiteral("db.txt"),
                                                                  QStringLiteral("out.csv")}
                                                   << int(A::Refuse) << QString();
        QTest::newRow("export, shape 2") << QStringList{p,
                                                        QStringLiteral("--export-values"),
                                                        QString(),
                                                        QStringLiteral("--shape"),
                                                        QStringLiteral("2"),
                                                        QStringLiteral("db.txt"),
                                                        QStringLiteral("out.csv")}
                                         << int(A::ExportValues) << QStringLiteral("db.txt");
        QTest::newRow("export, shape 3") << QStringList{p,
                                                        QStringLiteral("--export-values"),
                                                        QString(),
                                                        QStringLiteral("--shape"),
                                                        QStringLiteral("3"),
                                                        QStringLiteral("db.txt"),
                                                        QStringLiteral("out.csv")}
                                         << int(A::Refuse) << QString();
        QTest::newRow("shape alone") << QStringList{p, QStringLiteral("--shape"), QStringLiteral("2")} << int(A::Refuse)
                                     << QString();
        QTest::newRow("columns alone") << QStringList{p, QStringLiteral("--columns"), QStringLiteral("Вес")}
                                       << int(A::Refuse) << QString();
        QTest::newRow("two files") << QStringList{p, QStringLiteral("a.txt"), QStringLiteral("b.txt")} << int(A::Refuse)
                                   << QString();
        const QString importLog = QStringLiteral("--import-log");
        QTest::newRow("import") << QStringList{p,
                                               importLog,
                                               QStringLiteral("c.log"),
                                               QStringLiteral("db.txt"),
                                               QStringLiteral("--encoding"),
                                               QStringLiteral("UTF-8"),
                                               QStringLiteral("--dry-run")}
                                << int(A::ImportLog) << QStringLiteral("db.txt");
        QTest::newRow("import without DB")
            << QStringList{p, importLog, QStringLiteral("c.log")} << int(A::Refuse) << QString();
        QTest::newRow("import and export") << QStringList{p,
                                                          importLog,
                                                          QStringLiteral("c.log"),
                                                          QStringLiteral("--export-values"),
                                                          QString(),
                                                          QStringLiteral("db.txt")}
                                           << int(A::Refuse) << QString();
        QTest::newRow("dry run alone") << QStringList{p, QStringLiteral("--dry-run"), QStringLiteral("db.txt")}
                                       << int(A::Refuse) << QString();
    }
    void parse() {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(QString, file);
        const CommandLine line = CommandLine::parse(arguments);
        QCOMPARE(int(line.action), action);
        QCOMPARE(line.file, file);
        if (line.action == CommandLine::Action::Refuse)
            QVERIFY2(line.text.contains(QStringLiteral("Использование: Hoardex [ФАЙЛ]")), qPrintable(line.text));
    }

    // What the command line says is Russian: the help and every refusal, the option names aside.
    void itsTextsAreRussian_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("first");
        const QString p = QStringLiteral("Hoardex");
        QTest::newRow("help") << QStringList{p, QStringLiteral("--help")}
                              << QStringLiteral("Использование: Hoardex [ФАЙЛ]");
        QTest::newRow("unknown") << QStringList{p, QStringLiteral("--bogus")}
                                 << QStringLiteral("Hoardex: неизвестный параметр --bogus");
        QTest::newRow("unknown short") << QStringList{p, QStringLiteral("-x")}
                                       << QStringLiteral("Hoardex: неизвестный параметр -x");
        QTest::newRow("no value") << QStringList{p, QStringLiteral("--export-values")}
                                  << QStringLiteral("Hoardex: после --export-values нужно значение");
        QTest::newRow("export without OUT") << QStringList{p, QStringLiteral("--export-values="), QStringLiteral("db")}
                                            << QStringLiteral("Hoardex: для --export-values нужны БАЗА и ВЫХОД.csv");
        QTest::newRow("separator") << QStringList{p,
                                                  QStringLiteral("--export-values="),
                                                  QStringLiteral("--separator"),
                                                  QStringLiteral("x"),
                                                  QStringLiteral("a"),
                                                  QStringLiteral("b")}
                                   << QStringLiteral("Hoardex: --separator принимает , или ;");
        QTest::newRow("columns alone") << QStringList{p, QStringLiteral("--columns"), QStringLiteral("Вес")}
                                       << QStringLiteral("Hoardex: --columns и --separator идут только с "
                                                         "--export-values, --shape — с ним или с --import-log");
        QTest::newRow("two files") << QStringList{p, QStringLiteral("a"), QStringLiteral("b")}
                                   << QStringLiteral("Hoardex: открыть можно только один ФАЙЛ");
        QTest::newRow("import without DB") << QStringList{p, QStringLiteral("--import-log"), QStringLiteral("x.log")}
                                           << QStringLiteral("Hoardex: для --import-log нужны ЖУРНАЛ и БАЗА");
        QTest::newRow("dry run alone") << QStringList{p, QStringLiteral("--dry-run")}
                                       << QStringLiteral("Hoardex: --encoding и --dry-run идут только с --import-log");
    }
    void itsTextsAreRussian() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, first);
        const CommandLine line = CommandLine::parse(arguments);
        QCOMPARE(line.text.section(QLatin1Char('\n'), 0, 0), first);
        // Latin words only where they are names: the program's, the options' and their values'.
        QString rest = line.text;
        for (const QString& name : {QStringLiteral("Hoardex"), QStringLiteral("CSV"), QStringLiteral(".csv"),
                                    QStringLiteral("UTF-8"), QStringLiteral("KOI8-R"), QStringLiteral("Windows-1251")})
            rest.remove(name);
        static const QRegularExpression option(QStringLiteral("--?[a-z-]+"));
        rest.remove(option);
        static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
        QVERIFY2(!latinWord.match(rest).hasMatch(), qPrintable(latinWord.match(rest).captured()));
    }

    // The manual page beside the command line names every option the help prints, and every exit status.
    void theManualPageHasEveryOption() {
        QFile page(QStringLiteral(HOARDEX_EXAMPLES "/../src/app/cli/Hoardex.1"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString manual = QString::fromUtf8(page.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
        const QString help = CommandLine::parse({QStringLiteral("Hoardex"), QStringLiteral("--help")}).text;
        static const QRegularExpression option(QStringLiteral("(?<![\\w-])--?[a-z][a-z-]*"));
        QStringList options;
        for (auto it = option.globalMatch(help); it.hasNext();)
            options.append(it.next().captured());
        options.removeDuplicates();
        QVERIFY2(options.size() >= 10, qPrintable(options.join(QLatin1Char(' '))));
        for (const QString& name : options)
            QVERIFY2(manual.contains(name), qPrintable(name));
        static const QRegularExpression status(
            QStringLiteral("(?:^|[ ,:])([0-9]) (?:записано|сделано|условие|параметры|"
                           "БАЗУ|ВЫХОД|ЖУРНАЛ)"));
        for (auto it = status.globalMatch(help); it.hasNext();) {
            const QString code = it.next().captured(1);
            QVERIFY2(manual.contains(QStringLiteral(".B ") + code + QLatin1Char('\n')), qPrintable(code));
        }
    }

    // The file given is the one in use, as after «Открыть»; the default database stays in its label, unloaded.
    void aFileGivenIsOpenedInPlaceOfTheDefault() {
        TemporaryProfile profileDir;
        QTemporaryDir dir;
        const QString defaultDb = writeCp1251File(dir.filePath(QStringLiteral("default.txt")),
                                                  QStringLiteral("Объект 'щит', Тип предмета: БРОНЯ Вес: 5\n"));
        const QString given = writeCp1251File(dir.filePath(QStringLiteral("моя база.txt")),
                                              QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 3\n"));
        Profile profile{QStringLiteral("HoardexTest")};
        QVERIFY(profile.writeDefaultDb(defaultDb, nullptr));
        ScriptedPrompts prompts;
        CHoardexDlg dialog(prompts, profile);
        dialog.show();
        dialog.OnInitDialog(given);
        QCOMPARE(dialog.dbPath(), QDir::toNativeSeparators(given));
        QCOMPARE(printTree(dialog.findChild<QTreeView*>(QStringLiteral("tree"))), QStringLiteral("ОРУЖИЕ\n  меч\n"));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("defaultDbLabel"))->text(),
                 QDir::toNativeSeparators(defaultDb));
        QVERIFY(prompts.messages.isEmpty());
    }

#ifndef Q_OS_WIN // Linux names are bytes; Windows gives the wide command line whole
    // A name that is not valid UTF-8, as a shell gives it: opened by main's own bytes, shown with U+FFFD. Options
    // with values are passed over, also one that reads as a file name.
    void aFileNamedByBytesThatAreNoUtf8Opens() {
        TemporaryProfile profileDir;
        QTemporaryDir dir;
        const QString text = writeCp1251File(dir.filePath(QStringLiteral("db.txt")),
                                             QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 3\n"));
        const std::filesystem::path bad = QFile::encodeName(dir.path()).toStdString() + "/bad\xFF.txt";
        std::filesystem::copy_file(QFile::encodeName(text).toStdString(), bad);
        const std::vector<std::filesystem::path> raw = {"Hoardex", "--columns", "db.txt", "--export-values",
                                                        "Вес > 0", "db.txt",    bad};
        QStringList arguments;
        for (const std::filesystem::path& argument : raw)
            arguments << QString::fromLocal8Bit(QByteArray::fromStdString(argument.native()));
        const CommandLine exporting = CommandLine::parse(arguments, raw);
        QVERIFY2(exporting.action == CommandLine::Action::ExportValues, qPrintable(exporting.text));
        QCOMPARE(exporting.filePath, std::filesystem::path("db.txt"));
        QCOMPARE(exporting.outPath, bad);

        const CommandLine line = CommandLine::parse({QStringLiteral("Hoardex"), arguments[6]}, {"Hoardex", bad});
        QCOMPARE(line.filePath, bad);
        rememberPath(line.filePath);
        Profile profile{QStringLiteral("HoardexTest")};
        ScriptedPrompts prompts;
        CHoardexDlg dialog(prompts, profile);
        dialog.show();
        dialog.OnInitDialog(line.file);
        QCOMPARE(printTree(dialog.findChild<QTreeView*>(QStringLiteral("tree"))), QStringLiteral("ОРУЖИЕ\n  меч\n"));
        QVERIFY(prompts.messages.isEmpty());
    }
#endif

    void aFileGivenThatCannotBeReadSaysSoAsOpenDoes() {
        TemporaryProfile profileDir;
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("нет такого.txt"));
        Profile profile{QStringLiteral("HoardexTest")};
        ScriptedPrompts prompts;
        CHoardexDlg dialog(prompts, profile);
        dialog.show();
        dialog.OnInitDialog(missing);
        QCOMPARE(dialog.dbPath(), QDir::toNativeSeparators(missing));
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(prompts.messages[0].text, QStringLiteral("Не могу загрузить файл: ") +
                                               QDir::toNativeSeparators(missing) +
                                               QStringLiteral("\nТакого файла нет."));
        QCOMPARE(prompts.messages[0].caption, QStringLiteral("Ошибка"));
    }

    // The real program imports a client's log with no display: a database that does not exist is made, and each
    // failure has its exit status and says why.
    void importLogNeedsNoDisplay_data() {
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("db");
        QTest::addColumn<QStringList>("more");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("printed");
        const QString mudlet = QStringLiteral(HOARDEX_FIXTURES "/logs/mudlet.txt");
        QTest::newRow("done") << mudlet << QStringLiteral("new.txt") << QStringList() << 0
                              << QStringLiteral("Опознаний в журнале: 2. Добавлено: 2,");
        QTest::newRow("dry run") << mudlet << QStringLiteral("dry.txt") << QStringList{QStringLiteral("--dry-run")} << 0
                                 << QStringLiteral("Будет добавлено: 2,");
        QTest::newRow("unknown encoding")
            << mudlet << QStringLiteral("x.txt") << QStringList{QStringLiteral("--encoding"), QStringLiteral("cp866")}
            << 2 << QStringLiteral("Кодировка cp866 неизвестна");
        QTest::newRow("no log") << QStringLiteral("нет.log") << QStringLiteral("x.txt") << QStringList() << 3
                                << QStringLiteral("Не удалось прочитать журнал");
        QTest::newRow("no folder for DB") << mudlet << QStringLiteral("нет/x.txt") << QStringList() << 4
                                          << QStringLiteral("Не удалось прочитать или дописать файл");
    }
    void importLogNeedsNoDisplay() {
        QFETCH(QString, log);
        QFETCH(QString, db);
        QFETCH(QStringList, more);
        QFETCH(int, exitCode);
        QFETCH(QString, printed);
        QTemporaryDir dir;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(dir.path());
        program.start(QStringLiteral(HOARDEX_EXE), QStringList{QStringLiteral("--import-log"), log, db} + more);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), exitCode);
        const QString output = QString::fromLocal8Bit(program.readAllStandardOutput() + program.readAllStandardError());
        QVERIFY2(output.contains(printed), qPrintable(output));
        const bool written = exitCode == 0 && !more.contains(QStringLiteral("--dry-run"));
        QCOMPARE(QFile::exists(dir.filePath(db)), written);
        if (written)
            QCOMPARE(readAll(dir.filePath(db)).count(toCp1251(QStringLiteral("Объект '"))), 2);
    }

    // The real program, with no display at all.
    void optionsNeedNoDisplay_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("printed");
        QTest::newRow("--version") << QStringLiteral("--version") << 0
                                   << QStringLiteral("Hoardex " HOARDEX_VERSION "\n");
        QTest::newRow("--help") << QStringLiteral("--help") << 0 << QStringLiteral("Использование: ");
        QTest::newRow("--bogus") << QStringLiteral("--bogus") << 2 << QStringLiteral("Использование: ");
    }
    void optionsNeedNoDisplay() {
        QFETCH(QString, option);
        QFETCH(int, exitCode);
        QFETCH(QString, printed);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(HOARDEX_EXE), {option});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), exitCode);
        const QString out =
            QString::fromLocal8Bit(exitCode == 0 ? program.readAllStandardOutput() : program.readAllStandardError())
                .remove(QLatin1Char('\r')); // Windows' line ends
        QVERIFY2(out.startsWith(printed) || out.contains(QStringLiteral("\n") + printed), qPrintable(out));
    }

#ifndef Q_OS_WIN
    // A display that is not there, or one that cannot be opened: a Russian message and exit 2 instead of Qt's
    // abort, and a command that starts the program again with the very arguments given.
    void noDisplaySaysHowToRunWithTheSameArguments_data() {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("platform");
        QTest::newRow("DISPLAY unset") << QString() << QString();
        QTest::newRow("a display nobody serves") << QStringLiteral(":64999") << QString();
        QTest::newRow("xcb asked, nobody serves") << QStringLiteral(":64999") << QStringLiteral("xcb");
    }
    void noDisplaySaysHowToRunWithTheSameArguments() {
        QFETCH(QString, display);
        QFETCH(QString, platform);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        if (!platform.isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("hoardex-no-such-wayland-socket"));
        const QStringList arguments{QStringLiteral("--"), QStringLiteral("моя база; it's $HOME `x`.txt")};
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(HOARDEX_EXE), arguments);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 2);
        const QString err = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(err.startsWith(QStringLiteral("Hoardex: нет графического дисплея")), qPrintable(err));
        QVERIFY2(!err.contains(QStringLiteral("Reinstalling")), qPrintable(err));

        // The suggested command, read back by a shell, gives the program the same arguments.
        const qsizetype at = err.indexOf(QStringLiteral("xvfb-run -a "));
        QVERIFY2(at >= 0, qPrintable(err));
        const QString command = err.mid(at + 12).trimmed();
        QProcess shell;
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s\\n' ") + command});
        QVERIFY(shell.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()),
                 QStringLiteral(HOARDEX_EXE "\n") + arguments.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }
#endif
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included after it,
// or the meta-object functions are missing at link time.
QTEST_MAIN(CommandLineTest)
#include "window_commandline_test.moc"
