// The main window on the real widgets, offscreen: its controls, the Open command and loading, the exits.
#include "GuiTestSupport.h"
#include "app/dialogs/CAboutDlg.h"
#include "app/session/Profile.h"
#include "app/widgets/CLoreView.h"
#include "app/window/CHoardexDlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

class MainWindowTest : public QObject {
    Q_OBJECT

    using Window = TestWindow;

private slots:
    // Qt Test pairs this slot with controlsHaveTheirTexts by the _data suffix and runs that slot
    // once for each row. The two rows with a null string expect an empty text, since QString
    // compares null and empty as equal.
    void controlsHaveTheirTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("buttonOpen") << QStringLiteral("Открыть");
        QTest::newRow("buttonExit") << QStringLiteral("Выход");
        QTest::newRow("buttonSearch") << QStringLiteral(">>");
        QTest::newRow("buttonDefaultDb") << QStringLiteral("База по умолчанию");
        QTest::newRow("checkSearchInFound") << QStringLiteral("Искать в найденном");
        QTest::newRow("labelTree") << QStringLiteral("Список вещей");
        QTest::newRow("labelSearch") << QStringLiteral("Поиск");
        QTest::newRow("status") << QString();
        QTest::newRow("defaultDbLabel") << QString();
    }
    // Each row names a control by its object name; buttons, the check box and labels all have a text.
    void controlsHaveTheirTexts() {
        QFETCH(QString, text);
        Window w;
        // The text is read as a Qt property because these widget classes share no base class with
        // a text() method.
        QCOMPARE(w.get<QWidget>(QTest::currentDataTag())->property("text").toString(), text);
    }

    void controlsStartAsDrawnInTabOrder() {
        Window w;
        QCOMPARE(w.dialog.windowTitle(), QStringLiteral("Hoardex"));
        // QIcon does not enlarge its bitmap images, so a width equal to the requested one shows
        // that the icon carries an image at least that large.
        for (int size : {16, 32, 48})
            QCOMPARE(w.dialog.windowIcon().pixmap(size).width(), size);
        QVERIFY(w.get<QPushButton>("buttonSearch")->isDefault());
        QVERIFY(!w.get<QCheckBox>("checkSearchInFound")->isChecked());
        QCOMPARE(w.tree()->model()->rowCount(), 0);

        // Template order is the tab order.
        const QStringList order = {
            QStringLiteral("tree"),         QStringLiteral("editSearch"),     QStringLiteral("checkSearchInFound"),
            QStringLiteral("buttonSearch"), QStringLiteral("editText"),       QStringLiteral("buttonOpen"),
            QStringLiteral("buttonExit"),   QStringLiteral("buttonDefaultDb")};
        // The walk starts on order[0], so the loop begins at 1 and each pass must land on the next
        // name.
        QWidget* at = w.tree();
        for (int i = 1; i < order.size(); ++i) {
            at = at->nextInFocusChain();
            // The focus chain links all widgets of the window, also those the Tab key skips, so
            // they are stepped over here. isVisibleTo tells whether a widget would show together
            // with the dialog, whatever the dialog's own state.
            while (at->focusPolicy() == Qt::NoFocus || !at->isVisibleTo(&w.dialog))
                at = at->nextInFocusChain();
            QCOMPARE(at->objectName(), order[i]);
        }

        // A fixed-size window with no maximise box; the text pane sits right of the tree, as drawn.
        QCOMPARE(w.dialog.minimumSize(), w.dialog.maximumSize());
        QVERIFY(!(w.dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(w.dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
        const QRect tree = w.tree()->geometry(), pane = w.get<CLoreView>("editText")->geometry();
        QCOMPARE(tree.top(), pane.top());
        QCOMPARE(tree.height(), pane.height());
        // QRect::right() is left + width - 1, so a strictly greater left edge means the two do not
        // share a pixel column.
        QVERIFY(pane.left() > tree.right());
        // Checks the width ratio 396:167 by cross-multiplying, without division. With a pane 396
        // wide the tree may be 166 to 168: at 165 the difference is 396 * 2, which already fails.
        // The slack leaves room for rounding.
        QVERIFY(qAbs(pane.width() * 167 - tree.width() * 396) < 396 * 2);
    }

    void menuHoldsItsItems() {
        Window w;
        auto* menuBar = w.get<QMenuBar>("menuBar");
        const QList<QAction*> menus = menuBar->actions();
        QVERIFY(menus.size() >= 1);
        QCOMPARE(menus[0]->text(), QStringLiteral("Файл"));
        QStringList items;
        for (QAction* a : menus[0]->menu()->actions())
            items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(items, (QStringList{QStringLiteral("Открыть..."), QStringLiteral("Добавить..."),
                                     QStringLiteral("Импорт..."), QStringLiteral("-"),
                                     QStringLiteral("Следить за журналом..."), QStringLiteral("Добавлять новые сразу"),
                                     QStringLiteral("Новые предметы"), QStringLiteral("Импорт из журнала..."),
                                     QStringLiteral("Форма опознания"), QStringLiteral("-"), QStringLiteral("Выход")}));
        QVERIFY(menus.size() >= 2);
        QCOMPARE(menus[1]->text(), QStringLiteral("Поиск"));
#ifndef Q_OS_WIN
        QCOMPARE(menus.size(), 3);
        QCOMPARE(menus[2]->menu()->actions().value(0)->text(), QStringLiteral("&About Hoardex..."));
#endif
    }

    void aboutBoxGivesNameAndVersion() {
        // Braces are needed: with round brackets this line would declare a function instead of
        // creating a dialog.
        CAboutDlg about{QIcon()};
        QCOMPARE(about.windowTitle(), QStringLiteral("About Hoardex"));
        QVERIFY(about.findChild<QLabel*>(QStringLiteral("aboutText"))->text().contains(QStringLiteral("1.0")));
        auto* ok = about.findChild<QPushButton*>(QStringLiteral("aboutOk"));
        QVERIFY(ok->isDefault());
        // The box is shown first, or the last check would pass without Escape having done
        // anything.
        about.show();
        QTest::keyClick(&about, Qt::Key_Escape);
        QVERIFY(!about.isVisible());
    }

    void openLoadsTheFileWithItsStatusTexts() {
        Window w;
        // HOARDEX_EXAMPLES has to be a string literal, because it is joined to the file name at
        // compile time.
        const QString file = QStringLiteral(HOARDEX_EXAMPLES "/items.txt");
        // The answer must be queued before the click, since the whole load runs inside click().
        w.prompts.fileAnswers.append(file);
        w.get<QPushButton>("buttonOpen")->click();

        // The record keeps its parts separated by |, and the first part is expected to be the bare
        // mask. value(0) gives an empty string when no dialog was recorded, so the comparison
        // fails instead of reading past the list.
        QCOMPARE(w.prompts.fileDialogs.value(0).section(QLatin1Char('|'), 0, 0), QStringLiteral("*.txt"));
        QVERIFY(w.prompts.fileDialogs.value(0).contains(QStringLiteral("Text Files (*.txt)")));
        // The two passing status texts are gone once loading ends, so they are compared as
        // captured at each pause.
        QCOMPARE(w.prompts.pauses, (QList<int>{200, 200}));
        QCOMPARE(w.prompts.statusAtPause,
                 (QStringList{QStringLiteral("Загрузка файла: ") + file + QStringLiteral("..."),
                              QStringLiteral("Компиляции регулярных выражений прошла успешно.")}));
        // The status counts 16 objects while the tree below lists 15 names under eight types, so
        // the two numbers are not interchangeable.
        QCOMPARE(w.status(), QStringLiteral("Данные успешно загружены. Всего объектов: 16"));
        QVERIFY(w.prompts.messages.isEmpty());
        QCOMPARE(w.dialog.dbPath(), file);
        QCOMPARE(printTree(w.tree()), QStringLiteral("АМУЛЕТ\n  амулет стихий\n"
                                                     "БРОНЯ\n  мифриловая кольчуга\n  шлем дружинника\n"
                                                     "КОЛЬЦО\n  кольцо ясного разума\n  перстень ловкача\n"
                                                     "ЛЕГКАЯ\n  кожаная куртка\n  кожаные сапоги\n"
                                                     "НАПИТОК\n  зелье исцеления\n  зелье силы\n"
                                                     "ОДЕЖДА\n  плащ странника\n"
                                                     "ОРУЖИЕ\n  боевой топор\n  дубовый посох\n  стальной меч\n"
                                                     "СВИТОК\n  свиток возврата\n  свиток опознания\n"));
        // The tree contents above were complete although loading leaves every root collapsed.
        for (int i = 0; i < w.tree()->model()->rowCount(); ++i)
            QVERIFY(!w.tree()->isExpanded(w.tree()->model()->index(i, 0)));
        QVERIFY(!w.tree()->currentIndex().isValid());
    }

    void childrenSortAsARussianReaderExpects() {
        Window w;
        QTemporaryDir dir;
        // Byte order would put every capital first and ё before а; a reader's dictionary order folds case
        // and files ё with е.
        const QString file = writeCp1251File(dir.filePath(QStringLiteral("sort.txt")),
                                             QStringLiteral("Объект 'ёж', Тип предмета: ОРУЖИЕ x\n"
                                                            "Объект 'Яблоко', Тип предмета: ОРУЖИЕ x\n"
                                                            "Объект 'ель', Тип предмета: ОРУЖИЕ x\n"
                                                            "Объект 'Ель2', Тип предмета: ОРУЖИЕ x\n"
                                                            "Объект 'жук', Тип предмета: ОРУЖИЕ x\n"));
        w.prompts.fileAnswers.append(file);
        w.dialog.OnFileOpen();
        // ёж is filed as еж and precedes ель, because ж comes before л. Ель2 follows ель as the
        // longer word, and Яблоко comes last in spite of its capital.
        QCOMPARE(printTree(w.tree()), QStringLiteral("ОРУЖИЕ\n  ёж\n  ель\n  Ель2\n  жук\n  Яблоко\n"));
    }

    void aVeryLongTypeIsCutInTheTreeOnly() {
        Window w;
        const QString type(300, QChar(0x0416)); // Ж
        w.openText(QStringLiteral("Объект 'меч', Тип предмета: ") + type + QStringLiteral(" x\n"));
        // The tree shows the first 254 characters of the 300 and drops the other 46.
        QCOMPARE(w.tree()->model()->index(0, 0).data().toString(), type.left(254));
        // The stored type keeps its full length, with one unit a letter; in UTF-8 these 300
        // letters would count as 600.
        QCOMPARE(int(w.dialog.store().byType().begin()->first.size()), 300);
    }

    void failedOpenShowsTheBoxAndKeepsThePath() {
        Window w;
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("new-database.txt"));
        w.prompts.fileAnswers.append(missing);
        w.dialog.OnFileOpen();
        QCOMPARE(w.prompts.messages.size(), 1);
        QCOMPARE(w.prompts.messages[0].text,
                 QStringLiteral("Не могу загрузить файл: ") + missing + QStringLiteral("\nТакого файла нет."));
        QCOMPARE(w.prompts.messages[0].caption, QStringLiteral("Ошибка"));
        QCOMPARE(w.prompts.messages[0].icon, IPrompts::Icon::Warning);
        QCOMPARE(w.status(), QStringLiteral("Не могу загрузить файл: ") + missing);
        QCOMPARE(w.dialog.dbPath(), missing); // the name is the file in use: adding creates it
    }

    void aFolderIsAFailedLoadNotAHang() {
        Window w;
        QTemporaryDir dir;
        // Some systems let a folder be opened like a file and fail only when it is read, so a loop
        // that waits just for the end of the file would never finish.
        w.prompts.fileAnswers.append(dir.path());
        w.dialog.OnFileOpen();
        QCOMPARE(w.prompts.messages.size(), 1);
        QCOMPARE(w.prompts.messages[0].caption, QStringLiteral("Ошибка"));
    }

    void secondFileAddsToTheTree() {
        Window w;
        QTemporaryDir dir;
        const QString a = writeCp1251File(dir.filePath(QStringLiteral("a.txt")),
                                          QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ x\n"));
        // The second file uses CRLF line ends where the first has LF, and it repeats меч with a
        // different text.
        const QString b = writeCp1251File(dir.filePath(QStringLiteral("b.txt")),
                                          QStringLiteral("Объект 'щит', Тип предмета: БРОНЯ x\r\n"
                                                         "Объект 'меч', Тип предмета: ОРУЖИЕ другой\r\n"));
        // The answers are used up in order, one for each OnFileOpen.
        w.prompts.fileAnswers = {a, b};
        w.dialog.OnFileOpen();
        w.dialog.OnFileOpen();
        // Three lines were read, but меч under ОРУЖИЕ occurs in both files, so the total is 2 and
        // the tree shows it once.
        QCOMPARE(w.status(), QStringLiteral("Данные успешно загружены. Всего объектов: 2"));
        QCOMPARE(printTree(w.tree()), QStringLiteral("БРОНЯ\n  щит\nОРУЖИЕ\n  меч\n"));
        QCOMPARE(w.dialog.dbPath(), b);
    }

    void cancelChangesNothing() {
        Window w;
        w.prompts.fileAnswers.append(QStringLiteral(HOARDEX_EXAMPLES "/items.txt"));
        w.dialog.OnFileOpen();
        const QString tree = printTree(w.tree()), status = w.status();
        // An empty file name stands for a cancelled dialog. A file was loaded first so that there
        // is a tree, a status and a path to lose.
        w.prompts.fileAnswers.append(QString());
        w.get<QPushButton>("buttonOpen")->click();
        QCOMPARE(printTree(w.tree()), tree);
        QCOMPARE(w.status(), status);
        QCOMPARE(w.dialog.dbPath(), QStringLiteral(HOARDEX_EXAMPLES "/items.txt"));
        QVERIFY(w.prompts.messages.isEmpty());
    }

    void escapeClosesTheWindow() {
        Window w;
        QSignalSpy rejected(&w.dialog, &QDialog::rejected);
        // The key is sent to the tree, so the tree must let Escape through to the dialog, which
        // then rejects.
        QTest::keyClick(w.tree(), Qt::Key_Escape);
        QCOMPARE(rejected.count(), 1);
        QVERIFY(!w.dialog.isVisible());
    }

    // Each way out gets a window of its own, because the first one leaves its window closed.
    void exitButtonAndMenuItemClose() {
        {
            Window w;
            QSignalSpy accepted(&w.dialog, &QDialog::accepted);
            w.get<QPushButton>("buttonExit")->click();
            // The button accepts the dialog, whereas Escape rejects it.
            QCOMPARE(accepted.count(), 1);
            QVERIFY(!w.dialog.isVisible());
        }
        {
            Window w;
            w.dialog.findChild<QAction*>(QStringLiteral("actionExit"))->trigger();
            QVERIFY(!w.dialog.isVisible());
        }
    }
};

// The macro supplies main() with the application object and runs the slots. The .moc file is
// included after it because a Q_OBJECT class defined in a .cpp file needs its generated code in
// the same file.
QTEST_MAIN(MainWindowTest)
#include "window_main_test.moc"
