// File faults on the real window: what is no regular file chosen as the database, and a file in
// use that was deleted or replaced before the add.
#include "GuiTestSupport.h"
#include "app/session/Profile.h"
#include "app/window/CHoardexDlg.h"
#include "support/Watchdog.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

class FaultsTest : public QObject {
    Q_OBJECT

    using Window = TestWindow;

private slots:
#ifndef Q_OS_WIN
    // FIFOs and devices are POSIX's.
    void noRegularFileIsAFailedLoad_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("writer"); // a FIFO with a writer at its other end
        QTest::newRow("fifo") << QStringLiteral("fifo") << false;
        QTest::newRow("fifo_with_a_writer") << QStringLiteral("fifo") << true;
        QTest::newRow("dev_null") << QStringLiteral("/dev/null") << false;
        QTest::newRow("dev_zero_never_ends") << QStringLiteral("/dev/zero") << false;
    }
    void noRegularFileIsAFailedLoad() {
        QFETCH(QString, path);
        QFETCH(bool, writer);
        // A hang is the fault to catch here.
        const Watchdog watchdog(30);
        Window w;
        w.open(writeCp1251File(w.dir.filePath(QStringLiteral("db.txt")),
                               QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ x\n")));
        const QString before = w.treeText();
        w.prompts.messages.clear();

        if (QDir::isRelativePath(path)) {
            path = w.dir.filePath(path);
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        }
        int ends[2] = {-1, -1};
        if (writer) {
            ends[0] = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
            ends[1] = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            QVERIFY(ends[1] >= 0);
            QVERIFY(::write(ends[1], "x\n", 2) == 2);
        }
        w.open(path);
        for (const int end : ends)
            if (end >= 0)
                ::close(end);

        QCOMPARE(w.prompts.messages.size(), 1);
        QCOMPARE(w.prompts.messages[0].text,
                 QStringLiteral("Не могу загрузить файл: ") + path +
                     QStringLiteral("\nЭто не обычный файл, а устройство, канал или сокет."));
        QCOMPARE(w.prompts.messages[0].caption, QStringLiteral("Ошибка"));
        QCOMPARE(w.prompts.messages[0].icon, IPrompts::Icon::Warning);
        QCOMPARE(w.status(), QStringLiteral("Не могу загрузить файл: ") + path);
        // The status line may cut a long path; its tooltip holds it whole.
        QCOMPARE(w.get<QLabel>("status")->toolTip(), w.status());
        QCOMPARE(w.treeText(), before);
    }
#endif

    // The box's first line is the path; the reason under it is the program's own, told from the file.
    void theReasonAFileCannotBeLoadedIsNamed_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral("Такого файла нет.");
        QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("Это папка, а не файл.");
#ifndef Q_OS_WIN
        // Windows' QFile::link() makes a shortcut, a regular file; and no permission keeps its owner out.
        QTest::newRow("dangling_link") << QStringLiteral("link")
                                       << QStringLiteral("Ссылка ведёт на файл, которого нет.");
        QTest::newRow("no_permission") << QStringLiteral("unreadable")
                                       << QStringLiteral("Нет прав на чтение этого файла.");
#endif
    }
    void theReasonAFileCannotBeLoadedIsNamed() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        Window w;
        const QString path = w.dir.filePath(QStringLiteral("база"));
        if (kind == QStringLiteral("folder"))
            QVERIFY(QDir().mkpath(path));
        if (kind == QStringLiteral("link"))
            QVERIFY(QFile::link(w.dir.filePath(QStringLiteral("нет")), path));
        if (kind == QStringLiteral("unreadable")) {
#ifndef Q_OS_WIN
            if (::geteuid() == 0)
                QSKIP("root reads every file");
#endif
            writeCp1251File(path, QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ x\n"));
            QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
        }
        w.open(path);
        QCOMPARE(w.prompts.messages.size(), 1);
        QCOMPARE(w.prompts.messages[0].text,
                 QStringLiteral("Не могу загрузить файл: ") + path + QLatin1Char('\n') + reason);
        QCOMPARE(w.status(), QStringLiteral("Не могу загрузить файл: ") + path);
    }

    void fileChangedBeforeTheAdd_data() {
        QTest::addColumn<bool>("replaced"); // else deleted
        QTest::newRow("deleted") << false;
        QTest::newRow("replaced_by_a_larger_one") << true;
    }
    // The add writes where the file in use is now and loads what is there; what was loaded before stays.
    void fileChangedBeforeTheAdd() {
        QFETCH(bool, replaced);
        Window w;
        const QString file = writeCp1251File(w.dir.filePath(QStringLiteral("db.txt")),
                                             QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ x\n"));
        w.open(file);
        const QString larger = QStringLiteral("Объект 'щит', Тип предмета: БРОНЯ x\r\n"
                                              "Объект 'лук', Тип предмета: ОРУЖИЕ y\r\n"
                                              "Объект 'меч', Тип предмета: КОЛЬЦО z\r\n");
        QVERIFY(QFile::remove(file));
        if (replaced) {
            const QString next = writeCp1251File(w.dir.filePath(QStringLiteral("next.txt")), larger);
            QVERIFY(QFile::rename(next, file));
        }
        w.prompts.messages.clear();
        w.prompts.addAnswers = {QStringLiteral("Объект 'шлем', Тип предмета: БРОНЯ w")};
        w.dialog.OnAddObjects();

        QVERIFY(w.prompts.messages.isEmpty());
        if (replaced) {
            QCOMPARE(readAll(file), toCp1251(larger + QStringLiteral("Объект 'шлем', Тип предмета: БРОНЯ w\r\n")));
            QCOMPARE(w.treeText(), QStringLiteral("БРОНЯ\n  шлем\n  щит\nКОЛЬЦО\n  меч\nОРУЖИЕ\n  лук\n  меч\n"));
            QCOMPARE(w.status(), QStringLiteral("Данные успешно загружены. Всего объектов: 4"));
        } else {
            // A file made afresh takes the platform's line ends.
#ifdef Q_OS_WIN
            const QString lineEnd = QStringLiteral("\r\n");
#else
            const QString lineEnd = QStringLiteral("\n");
#endif
            QCOMPARE(readAll(file), toCp1251(QStringLiteral("Объект 'шлем', Тип предмета: БРОНЯ w") + lineEnd));
            QCOMPARE(w.treeText(), QStringLiteral("БРОНЯ\n  шлем\nОРУЖИЕ\n  меч\n"));
            QCOMPARE(w.status(), QStringLiteral("Данные успешно загружены. Всего объектов: 1"));
        }
    }
};

QTEST_MAIN(FaultsTest)
#include "window_faults_test.moc"
