// The search on the real window: Enter runs it, the hits fill the pane, failures change nothing.
#include "GuiTestSupport.h"
#include "app/session/Profile.h"
#include "app/widgets/CLoreView.h"
#include "app/window/CHoardexDlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

// Each slot loads the same three objects, runs patterns from the search field and compares the
// pane, the status, the found set and the check box. A successful search replaces the hits and
// clears the box; a refused one raises a single message and leaves the earlier results alone. The
// box limits the next search to the current hits, so a plain search has to come before it is
// ticked.
class SearchWindowTest : public QObject {
    Q_OBJECT

    struct Window : TestWindow {
        Window() {
            // The expected counts rest on these lines: Вес occurs in меч and щит, ОРУЖИЕ in меч
            // and посох, and only меч has both.
            openText(QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 3 +1 к силе\n"
                                    "Объект 'щит', Тип предмета: БРОНЯ Вес: 5\n"
                                    "Объект 'посох', Тип предмета: ОРУЖИЕ Сила 2\n"));
        }
        void search(const QString& text) {
            field()->setFocus();
            field()->setText(text);
            // Return is sent to the field itself, so the test covers the way from the key to the
            // search and not just OnSearch.
            QTest::keyClick(field(), Qt::Key_Return);
        }
    };

private slots:
    void enterInTheFieldSearches() {
        Window w;
        // A leading + has nothing to repeat in a regular expression, yet it must be taken as plain
        // text and find +1 in меч.
        w.search(QStringLiteral("+1"));
        QCOMPARE(w.status(), QStringLiteral("Найдено: 1 объектов"));
        // A hit is followed by an empty line, which the text of a selected object does not have.
        QCOMPARE(w.pane(), QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ \r\nВес: 3 \r\n+1 к силе\r\n\r\n"));
        QCOMPARE(int(w.dialog.found().size()), 1);
    }

    void enterInTheTreeSearchesToo() {
        Window w;
        w.field()->setText(QStringLiteral("Вес"));
        w.tree()->setFocus();
        w.tree()->setCurrentIndex(w.tree()->model()->index(0, 0));
        // The tree has the focus and a current item, and must still pass Return on to the dialog.
        QTest::keyClick(w.tree(), Qt::Key_Return);
        QCOMPARE(w.status(), QStringLiteral("Найдено: 2 объектов"));
    }

    void searchWithinTheHitsClearsTheCheckBox() {
        Window w;
        w.search(QStringLiteral("ОРУЖИЕ"));
        QCOMPARE(w.status(), QStringLiteral("Найдено: 2 объектов"));
        w.check()->setChecked(true);
        w.search(QStringLiteral("Вес"));
        // Of the two hits меч and посох, only меч contains Вес.
        QCOMPARE(w.status(), QStringLiteral("Найдено: 1 объектов"));
        QVERIFY(!w.check()->isChecked());
        // Unchecked again, the next search covers every object.
        w.search(QStringLiteral("Вес"));
        QCOMPARE(w.status(), QStringLiteral("Найдено: 2 объектов"));
    }

    void aMalformedPatternShowsTheBoxAndChangesNothing() {
        Window w;
        w.search(QStringLiteral("щит"));
        // A successful search would clear the box, so finding it still ticked shows that the
        // failed one stopped early.
        w.check()->setChecked(true);
        const QString pane = w.pane(), status = w.status();
        w.search(QStringLiteral("(щит"));
        QCOMPARE(w.prompts.messages.size(), 1);
        QCOMPARE(w.prompts.messages[0].caption, QStringLiteral("PCRE Error"));
        QCOMPARE(w.prompts.messages[0].icon, IPrompts::Icon::Error);
        // The offset counts one byte a letter: the bracket and three Cyrillic letters make 4. In
        // UTF-8 it would be 7.
        QVERIFY(w.prompts.messages[0].text.startsWith(QStringLiteral("Compilation failed at offset 4: ")));
        QCOMPARE(w.pane(), pane);
        QCOMPARE(w.status(), status);
        QVERIFY(w.check()->isChecked());
        QCOMPARE(int(w.dialog.found().size()), 1);
    }

    void aRunawayPatternIsReportedNotShown() {
        Window w;
        // A long line on which this pattern exceeds PCRE's limits: reported, never a cut result or a crash.
        w.prompts.fileAnswers = {writeCp1251File(w.dir.filePath(QStringLiteral("long.txt")),
                                                 QStringLiteral("Объект 'щит2', Тип предмета: БРОНЯ ") +
                                                     QString(100000, QLatin1Char('a')) + QStringLiteral("\n"))};
        w.dialog.OnFileOpen();
        w.check()->setChecked(false);
        // This finds щит and the newly loaded щит2, the two hits that must still be there at the
        // end.
        w.search(QStringLiteral("щит"));
        w.check()->setChecked(true);
        const QString before = w.pane();
        // The run of 100000 letters fits (a|b)*, but no c or d follows it, so the matcher has to
        // keep and undo a step for each letter.
        w.search(QStringLiteral("(a|b)*(c|d)"));
        QCOMPARE(w.prompts.messages.size(), 1);
        QCOMPARE(w.prompts.messages[0].caption, QStringLiteral("PCRE Error"));
        QCOMPARE(w.pane(), before);
        QVERIFY(w.check()->isChecked());
        QCOMPARE(int(w.dialog.found().size()), 2);
    }

    void textOutsideTheCodePageIsRefused() {
        Window w;
        w.search(QStringLiteral("щит"));
        const QString pane = w.pane();
        // The umbrella has no place in Windows-1251. Replaced by a question mark, it would make
        // щит?, a valid pattern with another meaning.
        w.search(QStringLiteral("щит☂"));
        QCOMPARE(w.prompts.messages.size(), 1);
        QVERIFY(w.prompts.messages[0].text.contains(QStringLiteral("«☂» (U+2602)")));
        QCOMPARE(w.pane(), pane);
    }

    // The pattern library reads a C string: a NUL would end the pattern there without a word.
    void aNulInThePatternIsRefused() {
        Window w;
        w.search(QStringLiteral("щит"));
        const QString pane = w.pane();
        // QString carries its length, so the NUL stays inside the text and reaches the check.
        w.search(QStringLiteral("меч") + QChar(u'\0') + QStringLiteral("щит"));
        QCOMPARE(w.prompts.messages.size(), 1);
        QVERIFY(w.prompts.messages[0].text.contains(QStringLiteral("NUL (U+0000)")));
        QCOMPARE(w.prompts.messages[0].caption, QStringLiteral("Внимание"));
        // A pattern cut at the NUL would find меч, also one hit, so the count alone could not tell
        // the difference; the unchanged pane does.
        QCOMPARE(w.pane(), pane);
        QCOMPARE(int(w.dialog.found().size()), 1);
    }

    void selectingAnObjectReplacesTheHits() {
        Window w;
        // An empty pattern matches every object, which gives all three.
        w.search(QString());
        QCOMPARE(w.status(), QStringLiteral("Найдено: 3 объектов"));
        w.tree()->expandAll();
        // Types are sorted, so the first child of the first root is щит under БРОНЯ.
        w.tree()->setCurrentIndex(w.tree()->model()->index(0, 0, w.tree()->model()->index(0, 0)));
        QCOMPARE(w.pane(), QStringLiteral("Объект 'щит', Тип предмета: БРОНЯ \r\nВес: 5"));
    }
};

QTEST_MAIN(SearchWindowTest)
#include "window_search_test.moc"
