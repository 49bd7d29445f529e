// Adding objects: the add dialog itself, and the command on the real window with real files.
#include "GuiTestSupport.h"
#include "app/dialogs/CAddDialog.h"
#include "app/session/Profile.h"
#include "app/window/CHoardexDlg.h"
#include "db/DatabaseFile.h"
#include "db/UnfinishedAdd.h"
#include "support/ShortLockWait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

class AddObjectsTest : public QObject {
    Q_OBJECT

    struct Window : TestWindow {
        // Opens the file and forgets what loading said, so a test sees only what the add says.
        void openQuietly(const QString& path) {
            // The load runs first because its messages are the ones to be dropped.
            open(path);
            prompts.messages.clear();
        }
    };

    // Runs the dialog modally while `act` drives it; returns exec()'s result.
    static int runDialog(CAddDialog& dialog, std::function<void(QPlainTextEdit*)> act) {
        // A zero timer fires only when an event loop runs, which is the one inside exec(), so
        // `act` finds the dialog already shown. Capturing by reference is sound because exec() has
        // not returned yet at that point.
        QTimer::singleShot(0, &dialog, [&] {
            auto* edit = dialog.findChild<QPlainTextEdit*>(QStringLiteral("editObjects"));
            act(edit);
            // If `act` left the dialog open, exec() would never return; if it closed it, the
            // result it chose is kept.
            if (dialog.isVisible())
                dialog.reject();
        });
        return dialog.exec();
    }

private slots:
    void dialogOpensWithThePromptSelected() {
        CAddDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Добавление объекта"));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("labelWarning"))->text(),
                 QStringLiteral("Внимание! Объекты будут добавлены в текущий используемый файл."));
        QVERIFY(dialog.findChild<QPushButton*>(QStringLiteral("buttonOk"))->isDefault());
        QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("buttonCancel"))->text(), QStringLiteral("Cancel"));
        // Read while the dialog runs and compared after it, since a failed check inside the lambda
        // would only leave the lambda.
        QString selected;
        bool hasFocus = false;
        // These start at values other than the expected ones, so the checks fail if the lambda
        // never ran.
        QPlainTextEdit::LineWrapMode wrap = QPlainTextEdit::WidgetWidth;
        Qt::ScrollBarPolicy vertical = Qt::ScrollBarAsNeeded, horizontal = Qt::ScrollBarAsNeeded;
        runDialog(dialog, [&](QPlainTextEdit* edit) {
            selected = edit->textCursor().selectedText();
            // Asks the dialog which child holds its focus, which is answered even when the window
            // system has not made the window active.
            hasFocus = dialog.focusWidget() == edit;
            wrap = edit->lineWrapMode();
            vertical = edit->verticalScrollBarPolicy();
            horizontal = edit->horizontalScrollBarPolicy();
        });
        QCOMPARE(wrap, QPlainTextEdit::NoWrap);
        QCOMPARE(vertical, Qt::ScrollBarAlwaysOn);
        QCOMPARE(horizontal, Qt::ScrollBarAlwaysOn);
        // The selection shows the line break as U+2029; all of the prompt is selected, so a paste replaces it.
        QCOMPARE(selected.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n")), CAddDialog::prompt());
        QVERIFY(hasFocus);
    }

    void enterConfirmsAndCtrlEnterBreaksTheLine() {
        CAddDialog dialog;
        const int result = runDialog(dialog, [](QPlainTextEdit* edit) {
            // The prompt is selected when the dialog opens, so the first typed letter replaces it
            // and the result holds only "A", the break and "B".
            QTest::keyClicks(edit, QStringLiteral("A"));
            QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
            QTest::keyClicks(edit, QStringLiteral("B"));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        // The editor's line break reaches the caller as CRLF.
        QCOMPARE(dialog.m_strText, QStringLiteral("A\r\nB"));
    }

    void cancelAndEscapeReject() {
        CAddDialog dialog;
        QCOMPARE(runDialog(dialog, [](QPlainTextEdit* edit) { QTest::keyClick(edit, Qt::Key_Escape); }),
                 int(QDialog::Rejected));
        // A fresh dialog, so the button is tried on one that has not been rejected before.
        CAddDialog other;
        QCOMPARE(
            runDialog(other,
                      [&](QPlainTextEdit*) { other.findChild<QPushButton*>(QStringLiteral("buttonCancel"))->click(); }),
            int(QDialog::Rejected));
    }

    void noFileInUseAsksForOne() {
        Window w;
        w.dialog.OnAddObjects();
        QCOMPARE(w.prompts.messages.size(), 1);
        QCOMPARE(w.prompts.messages[0].text, QStringLiteral("Откройте файл с базой вещей"));
        QCOMPARE(w.prompts.messages[0].caption, QStringLiteral("Внимание"));
        QCOMPARE(w.prompts.messages[0].icon, IPrompts::Icon::Exclamation);
        // The command stops at the message, before any dialog is shown.
        QVERIFY(w.prompts.addDialogTexts.isEmpty());
    }

    void confirmedTextIsAppendedAndLoaded() {
        Window w;
        QTemporaryDir dir;
        const QString file = writeCp1251File(dir.filePath(QStringLiteral("db.txt")),
                                             QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ x\n"));
        w.openQuietly(file);
        // The first object spans two lines, and the "---" line separates it from the second.
        w.prompts.addAnswers = {QStringLiteral("Объект 'щит', Тип предмета: БРОНЯ\r\nВес: 3 \r\n---\r\n"
                                               "Объект 'меч', Тип предмета: КОЛЬЦО y")};
        // Goes through the menu action and not the handler, so the connection between them is
        // tested as well.
        w.dialog.findChild<QAction*>(QStringLiteral("actionAdd"))->trigger();
        QCOMPARE(w.prompts.addDialogTexts, QStringList{CAddDialog::prompt()});
        QVERIFY(w.prompts.messages.isEmpty());
        // Each pasted break becomes a space and "---" becomes the line end. "Вес: 3 " keeps its
        // own space and gains one from its break, giving two before the newline; the break after
        // "---" gives the space that starts the next line.
        QCOMPARE(readAll(file), toCp1251(QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ x\n"
                                                        "Объект 'щит', Тип предмета: БРОНЯ Вес: 3  \n"
                                                        " Объект 'меч', Тип предмета: КОЛЬЦО y\n")));
        // Types and names come out sorted, and the two objects named "меч" stay apart under their
        // types.
        QCOMPARE(w.treeText(), QStringLiteral("БРОНЯ\n  щит\nКОЛЬЦО\n  меч\nОРУЖИЕ\n  меч\n"));
        QCOMPARE(w.dialog.findChild<QLabel*>(QStringLiteral("status"))->text(),
                 QStringLiteral("Данные успешно загружены. Всего объектов: 3"));
    }

    // OK on the prompt as it stands, or on blanks only, writes nothing and says so; the dialog does not come back.
    void thePromptOrBlanksAddNothing_data() {
        QTest::addColumn<QString>("answer");
        QTest::newRow("prompt") << CAddDialog::prompt();
        QTest::newRow("blanks") << QStringLiteral("  \r\n\t\r\n");
        QTest::newRow("empty") << QStringLiteral("");
    }
    void thePromptOrBlanksAddNothing() {
        QFETCH(QString, answer);
        Window w;
        QTemporaryDir dir;
        const QString file = writeCp1251File(dir.filePath(QStringLiteral("db.txt")),
                                             QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ x\n"));
        w.openQuietly(file);
        w.prompts.addAnswers = {answer};
        w.dialog.OnAddObjects();
        QCOMPARE(w.prompts.addDialogTexts, QStringList{CAddDialog::prompt()});
        QVERIFY(w.prompts.messages.isEmpty());
        QCOMPARE(readAll(file), toCp1251(QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ x\n")));
        QCOMPARE(w.dialog.findChild<QLabel*>(QStringLiteral("status"))->text(),
                 QStringLiteral("Ничего не добавлено: в окне нет текста объекта."));
    }

    // Object lines pasted without "---": the user is asked, and the answer decides how many objects there are.
    void objectsPastedWithoutSeparatorsAreSplitOnRequest_data() {
        QTest::addColumn<int>("answer"); // 1 «Разделить», 0 «Как есть», -1 «Отмена»
        QTest::addColumn<QString>("appended");
        // Splitting gives the same spaces as a typed "---" would: one before the newline, from the
        // break after "Вес: 3", and one after it.
        QTest::newRow("split") << 1
                               << QStringLiteral("Объект 'щит', Тип предмета: БРОНЯ Вес: 3 \n"
                                                 " Объект 'меч', Тип предмета: КОЛЬЦО y\n");
        // Without a separator the breaks still turn into spaces, so both objects end up on one
        // line of the file.
        QTest::newRow("as pasted") << 0
                                   << QStringLiteral("Объект 'щит', Тип предмета: БРОНЯ Вес: 3 "
                                                     "Объект 'меч', Тип предмета: КОЛЬЦО y\n");
        QTest::newRow("cancel") << -1 << QString();
    }
    void objectsPastedWithoutSeparatorsAreSplitOnRequest() {
        QFETCH(int, answer);
        QFETCH(QString, appended);
        Window w;
        QTemporaryDir dir;
        const QString old = QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ x\n");
        const QString file = writeCp1251File(dir.filePath(QStringLiteral("db.txt")), old);
        w.openQuietly(file);
        const QString typed = QStringLiteral("Объект 'щит', Тип предмета: БРОНЯ\r\nВес: 3\r\n"
                                             "Объект 'меч', Тип предмета: КОЛЬЦО y");
        // The null second answer cancels the dialog; it is needed only when «Отмена» brings the
        // dialog back.
        w.prompts.addAnswers = {typed, QString()};
        // Three outcomes in one optional: no value is «Отмена», true is splitting, false is
        // leaving the text as pasted.
        w.prompts.splitAnswers = {answer < 0 ? std::nullopt : std::optional<bool>(answer == 1)};
        w.dialog.OnAddObjects();
        QCOMPARE(w.prompts.splitAsked, QList<int>{1});
        // On cancel `appended` is empty, so this requires the file to be unchanged.
        QCOMPARE(readAll(file), toCp1251(old + appended));
        // «Отмена» goes back to the text as typed; the other answers add it.
        QCOMPARE(w.prompts.addDialogTexts.size(), answer < 0 ? 2 : 1);
        if (answer < 0)
            QCOMPARE(w.prompts.addDialogTexts[1], typed);
    }

    void cancelAppendsNothing() {
        Window w;
        QTemporaryDir dir;
        const QString file = writeCp1251File(dir.filePath(QStringLiteral("db.txt")),
                                             QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ x\n"));
        w.openQuietly(file);
        // A null string stands for a cancelled dialog.
        w.prompts.addAnswers = {QString()};
        w.dialog.OnAddObjects();
        QCOMPARE(readAll(file), toCp1251(QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ x\n")));
    }

    void aFailedWriteKeepsTheText() {
        Window w;
        QTemporaryDir dir;
        // A path below a plain file cannot be created by any user, whereas a read-only directory
        // would not stop root.
        QFile blocker(dir.filePath(QStringLiteral("plain-file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString impossible = blocker.fileName() + QStringLiteral("/db.txt"); // fails for root too
        // Loading this path cannot succeed either; whatever it reports is cleared, so the single
        // message counted below comes from the add.
        w.openQuietly(impossible);
        const QString typed = QStringLiteral("Объект 'щит', Тип предмета: БРОНЯ x");
        w.prompts.addAnswers = {typed, QString()}; // the second showing is cancelled
        w.dialog.OnAddObjects();
        QCOMPARE(w.prompts.messages.size(), 1);
        QCOMPARE(w.prompts.messages[0].caption, QStringLiteral("Ошибка"));
        QVERIFY(w.prompts.messages[0].text.contains(impossible));
        // The second showing starts from the typed text and not from the prompt, so nothing has to
        // be typed again.
        QCOMPARE(w.prompts.addDialogTexts, (QStringList{CAddDialog::prompt(), typed}));
    }

    void textOutsideTheCodePageIsRefused() {
        Window w;
        QTemporaryDir dir;
        const QString file = writeCp1251File(dir.filePath(QStringLiteral("db.txt")), QString());
        w.openQuietly(file);
        const QString typed = QStringLiteral("Объект 'меч ☂', Тип предмета: ОРУЖИЕ x");
        w.prompts.addAnswers = {typed, QString()};
        w.dialog.OnAddObjects();
        QCOMPARE(w.prompts.messages.size(), 1);
        QVERIFY(w.prompts.messages[0].text.contains(QStringLiteral("«☂» (U+2602)")));
        // value(1) gives an empty string if the dialog was not shown again, so the check fails
        // where plain indexing would go out of range.
        QCOMPARE(w.prompts.addDialogTexts.value(1), typed);
        // The whole text is refused before anything is written, including the characters that
        // could have been encoded.
        QCOMPARE(readAll(file), QByteArray());
    }

    // Another Hoardex is adding: this one waits for the lock (two seconds; shorter here), then says so and keeps
    // the text.
    void aBusyFileWaitsThenKeepsTheText() {
        Window w;
        QTemporaryDir dir;
        const QString file = writeCp1251File(dir.filePath(QStringLiteral("db.txt")),
                                             QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ x\n"));
        w.openQuietly(file);
        // Holds the file open until the end of the test, in the place of the other program.
        hoardex::SystemFile other;
        QCOMPARE(other.open(QFile::encodeName(file).toStdString()), 0);
        const QString typed = QStringLiteral("Объект 'щит', Тип предмета: БРОНЯ x");
        w.prompts.addAnswers = {typed, QString()};
        // A named object, so it lives to the end of the test; a temporary would be gone before the
        // add starts.
        const testfiles::ShortLockWait wait(std::chrono::milliseconds(300));
        QElapsedTimer waited;
        waited.start();
        w.dialog.OnAddObjects();
        // The lower bound shows that the add kept trying for the full wait and did not give up on
        // its first attempt.
        QVERIFY(waited.elapsed() >= 300);
        QCOMPARE(w.prompts.messages.size(), 1);
        QCOMPARE(w.prompts.messages[0].caption, QStringLiteral("Ошибка"));
        QVERIFY(w.prompts.messages[0].text.startsWith(QStringLiteral("Файл %1 занят").arg(file)));
        QCOMPARE(w.prompts.addDialogTexts, (QStringList{CAddDialog::prompt(), typed}));
        QCOMPARE(readAll(file), toCp1251(QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ x\n")));
    }

    // An add cut short by a crash is finished when the file is loaded next, and the user is told.
    void anInterruptedAddIsFinishedOnTheNextLoad() {
        Window w;
        QTemporaryDir dir;
        const QByteArray old = toCp1251(QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ x\n"));
        const QString file = writeCp1251File(dir.filePath(QStringLiteral("db.txt")),
                                             QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ x\n"));
        const QByteArray added = toCp1251(QStringLiteral("Объект 'щит', Тип предмета: БРОНЯ y\n"
                                                         "Объект 'лук', Тип предмета: ОРУЖИЕ z"));
        // The record holds the length of the file before the add and the text to append. The last
        // two fields, the file's identity and the checksum of its tail, are left empty here, and
        // the add is still finished.
        const std::string side =
            hoardex::encodeUnfinishedAdd({static_cast<std::uint64_t>(old.size()), added.toStdString(), {}, {}});
        QFile sideFile(file + QStringLiteral(".hoardex-add"));
        QVERIFY(sideFile.open(QIODevice::WriteOnly));
        sideFile.write(side.data(), static_cast<qint64>(side.size()));
        // Closing flushes the record to disk before the window looks for it.
        sideFile.close();

        // Plain open() and not openQuietly(), because the message from loading is what is being
        // tested.
        w.open(file);
        QCOMPARE(w.prompts.messages.size(), 1);
        QCOMPARE(w.prompts.messages[0].text, QStringLiteral("Незавершённое добавление восстановлено: 2 объекта"));
        // The recorded text has no newline at its end, so finishing the add must supply one.
        QCOMPARE(readAll(file), old + added + "\n");
        // The side file has to go once its text is in, or the next load would find it again.
        QVERIFY(!sideFile.exists());
        QCOMPARE(w.treeText(), QStringLiteral("БРОНЯ\n  щит\nОРУЖИЕ\n  лук\n  меч\n"));
    }

    // A side file that another file left, or this one before it was changed, adds nothing, and the box says so. The
    // line its add had cut is no object of that load, and stays in the file.
    void aSideFileOfAnotherFileIsSetAside() {
        Window w;
        QTemporaryDir dir;
        const QByteArray whole = toCp1251(QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ x\n"));
        const QString file = writeCp1251File(dir.filePath(QStringLiteral("db.txt")),
                                             QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ x\n"
                                                            "Объект 'щит', Тип предмета: БРОНЯ"));
        const QByteArray before = readAll(file);
        const std::string side = hoardex::encodeUnfinishedAdd(
            {static_cast<std::uint64_t>(whole.size()),
             toCp1251(QStringLiteral("Объект 'щит', Тип предмета: БРОНЯ y")).toStdString(),
             hoardex::platform::FileIdentity{1, 2}, hoardex::tailChecksum("another file")});
        QFile sideFile(file + QStringLiteral(".hoardex-add"));
        QVERIFY(sideFile.open(QIODevice::WriteOnly));
        sideFile.write(side.data(), static_cast<qint64>(side.size()));
        sideFile.close();

        w.open(file);
        QCOMPARE(w.prompts.messages.size(), 1);
        QCOMPARE(w.prompts.messages[0].text,
                 QStringLiteral("Рядом с файлом %1 найден файл незавершённого добавления, который не подходит к "
                                "этому файлу, а последняя строка файла оборвана при сбое. Эта строка не загружена, и "
                                "файл не изменён. Удалите её из файла сами: пока она там, в файл ничего не "
                                "добавляется, а файл %2 остаётся рядом.")
                     .arg(file, QDir::toNativeSeparators(QFileInfo(file).canonicalFilePath() +
                                                         QStringLiteral(".hoardex-add"))));
        QCOMPARE(readAll(file), before);
        QVERIFY(sideFile.exists());
        QCOMPARE(w.treeText(), QStringLiteral("ОРУЖИЕ\n  меч\n"));

        // With the cut line gone the side file is set aside, as any side file of another file is.
        writeCp1251File(file, QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ x\n"));
        w.prompts.messages.clear();
        w.open(file);
        QCOMPARE(w.prompts.messages.size(), 1);
        QCOMPARE(w.prompts.messages[0].text,
                 QStringLiteral("Рядом с файлом %1 найден файл незавершённого добавления, который относится к "
                                "другому файлу или к этому файлу до его замены или восстановления. Его текст не "
                                "добавлен, и база не изменена. Файл отложен как %2.")
                     .arg(file, QDir::toNativeSeparators(QFileInfo(file).canonicalFilePath() +
                                                         QStringLiteral(".hoardex-add.broken"))));
        QCOMPARE(readAll(file), whole);
        QVERIFY(!sideFile.exists());
    }
};

QTEST_MAIN(AddObjectsTest)
#include "window_addobjects_test.moc"
