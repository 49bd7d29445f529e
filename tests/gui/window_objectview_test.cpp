// The object view: selecting an object name in the tree shows its formatted lore in the text pane.
#include "GuiTestSupport.h"
#include "app/session/Profile.h"
#include "app/widgets/CLoreView.h"
#include "app/window/CHoardexDlg.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

// Types Russian letters, which QTest::keyClicks cannot send.
void type(QWidget* widget, const QString& text) {
    // The letter travels as the event's text, with no key code of its own. The events follow one
    // another without a delay, so the letters of one call count as one word for the tree's
    // type-ahead.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Moves the tree's current item by code, arrow keys, typing or the mouse, and reads the result
// from the text pane. Most slots share kContent, so a changed line there shifts the expectations
// of several of them.
class ObjectViewTest : public QObject {
    Q_OBJECT

    struct Window : TestWindow {
        // The roots are opened after loading, since a child of a collapsed root has no rectangle
        // to click and the arrow keys pass it by.
        explicit Window(const QString& content) {
            openText(content);
            tree()->expandAll();
        }
    };

    // The lines cover different cases: меч has keywords, кольцо has none, and топор has a space
    // before its colon. The order matters too: меч as ОРУЖИЕ must come before меч as КОЛЬЦО.
    const QString kContent = QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ Флаги: A Вес: 3, +2 к силе\n"
                                            "Объект 'кольцо', Тип предмета: КОЛЬЦО просто кольцо\n"
                                            "Объект 'меч', Тип предмета: КОЛЬЦО Вес: 9\n"
                                            "Объект 'топор', Тип предмета: ОРУЖИЕ Аффекты : нет\n");
    // A break goes in before Флаги, Вес and +2, and the space that stood there stays at the end of
    // the line before.
    const QString kSword = QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ \r\nФлаги: A \r\nВес: 3, \r\n+2 к силе");

private slots:
    void selectingAnObjectShowsItsFormattedText() {
        Window w(kContent);
        w.tree()->setCurrentIndex(w.item(QStringLiteral("ОРУЖИЕ"), QStringLiteral("меч")));
        QCOMPARE(w.pane(), kSword);
        // A line without keywords shows the notice.
        w.tree()->setCurrentIndex(w.item(QStringLiteral("КОЛЬЦО"), QStringLiteral("кольцо")));
        QCOMPARE(w.pane(), QStringLiteral("Объект не соответствует формату лоров."));
    }

    void aTypeRootChangesNothing() {
        Window w(kContent);
        w.tree()->setCurrentIndex(w.item(QStringLiteral("ОРУЖИЕ"), QStringLiteral("меч")));
        // An empty name picks the root of the type, and the pane must keep the object shown
        // before.
        w.tree()->setCurrentIndex(w.item(QStringLiteral("КОЛЬЦО"), QString()));
        QCOMPARE(w.pane(), kSword);
    }

    void aNameUnderTwoTypesShowsTheFirstLine() {
        Window w(kContent);
        w.tree()->setCurrentIndex(w.item(QStringLiteral("КОЛЬЦО"), QStringLiteral("меч")));
        // The text is found by name alone. КОЛЬЦО stands first in the tree, yet the earlier line
        // of the file wins, so its Вес: 9 does not appear.
        QCOMPARE(w.pane(), kSword);
    }

    void arrowKeysWalkTheObjects() {
        Window w(kContent);
        w.tree()->setFocus();
        w.tree()->setCurrentIndex(w.item(QStringLiteral("ОРУЖИЕ"), QString()));
        // The walk begins on a root, which puts nothing in the pane; each Down then reaches the
        // next child.
        QCOMPARE(w.pane(), QString());
        QTest::keyClick(w.tree(), Qt::Key_Down);
        QCOMPARE(w.pane(), kSword);
        QTest::keyClick(w.tree(), Qt::Key_Down);
        QCOMPARE(w.pane(), QStringLiteral("Объект 'топор', Тип предмета: ОРУЖИЕ \r\nАффекты : нет"));
    }

    void typingTheStartOfANameJumpsToIt() {
        TestWindow w;
        w.openText(kContent); // nothing expanded: typing finds the roots
        w.tree()->setFocus();
        type(w.tree(), QStringLiteral("о"));
        // The lower-case letter must find the upper-case root, as type-ahead ignores case.
        QCOMPARE(w.tree()->currentIndex(), w.item(QStringLiteral("ОРУЖИЕ")));
        w.tree()->expandAll();
        QTest::qWait(QApplication::keyboardInputInterval() + 100); // a new word, not "ото"
        type(w.tree(), QStringLiteral("то"));
        QCOMPARE(w.tree()->currentIndex(), w.item(QStringLiteral("ОРУЖИЕ"), QStringLiteral("топор")));
        QCOMPARE(w.pane(), QStringLiteral("Объект 'топор', Тип предмета: ОРУЖИЕ \r\nАффекты : нет"));
    }

    void clickingTheSelectedItemKeepsTheSearchHits() {
        Window w(kContent);
        const QModelIndex sword = w.item(QStringLiteral("ОРУЖИЕ"), QStringLiteral("меч"));
        w.tree()->setCurrentIndex(sword);
        w.dialog.findChild<QLineEdit*>(QStringLiteral("editSearch"))->setText(QStringLiteral("топор"));
        w.dialog.OnSearch();
        const QString hits = w.pane();
        QVERIFY(hits.contains(QStringLiteral("топор")));
        // Item views take mouse events on their viewport, and visualRect gives viewport
        // coordinates. The current item stays the same, so this click must not bring the sword's
        // own text back over the hits.
        QTest::mouseClick(w.tree()->viewport(), Qt::LeftButton, {}, w.tree()->visualRect(sword).center());
        QCOMPARE(w.pane(), hits);
    }

    void oddBytesInANameStillFindTheObject() {
        // Bytes that look odd on screen (0x98 has no letter, 0x01 is a control) survive the round trip.
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("odd.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The three bytes are written raw between the converted parts, with their length given, so
        // they reach the file exactly as listed.
        f.write(toCp1251(QStringLiteral("Объект 'a")) + QByteArray("\x98\x01\xff", 3) +
                toCp1251(QStringLiteral("', Тип предмета: ОРУЖИЕ Вес: 1\n")));
        // Closing writes out the buffered bytes before the dialog opens the file by name.
        f.close();
        // The dialog is declared last, so it is destroyed before the prompts and the profile it
        // was given.
        TemporaryProfile profileDir;
        ScriptedPrompts prompts;
        Profile profile{QStringLiteral("HoardexTest")};
        CHoardexDlg dialog{prompts, profile};
        dialog.show();
        prompts.fileAnswers = {f.fileName()};
        dialog.OnFileOpen();
        auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("tree"));
        tree->setCurrentIndex(tree->model()->index(0, 0, tree->model()->index(0, 0)));
        // Only the end is compared, so the test need not say how the odd bytes look on screen.
        QVERIFY(dialog.findChild<CLoreView*>(QStringLiteral("editText"))
                    ->displayText()
                    .endsWith(QStringLiteral("\r\nВес: 1")));
    }
};

QTEST_MAIN(ObjectViewTest)
#include "window_objectview_test.moc"
