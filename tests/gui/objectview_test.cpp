// The object view: selecting an object name in the tree shows its formatted lore in the text pane.
#include "GuiTestSupport.h"
#include "app/CHoardexDlg.h"
#include "app/CLoreView.h"
#include "app/Profile.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

// Drives the real main window offscreen: a slot loads lore text, moves the tree's current item by
// call, key or mouse, and checks what the text pane then holds. Most slots build a Window, which
// opens kContent and expands the tree; the last one assembles the dialog by hand because its file
// needs raw bytes. Every slot starts with its own window and profile, so none depends on another
// having run.
class ObjectViewTest : public QObject {
    Q_OBJECT

    struct Window : TestWindow {
        explicit Window(const QString& content) {
            openText(content);
            // Key and mouse tests need the object rows laid out: Down can't step onto a child of a
            // collapsed root, and such a child has no rectangle to click.
            tree()->expandAll();
        }
        // Matches labels exactly; an empty name returns the type's root. A missing item aborts the
        // run through qFatal, so callers never check for null.
        QTreeWidgetItem* item(const QString& type, const QString& name) {
            for (int i = 0; i < tree()->topLevelItemCount(); ++i) {
                QTreeWidgetItem* root = tree()->topLevelItem(i);
                if (root->text(0) != type)
                    continue;
                if (name.isEmpty())
                    return root;
                for (int j = 0; j < root->childCount(); ++j)
                    if (root->child(j)->text(0) == name)
                        return root->child(j);
            }
            qFatal("no item %s/%s", qPrintable(type), qPrintable(name));
        }
    };

    // «меч» stands under two types, and its ОРУЖИЕ line must stay ahead of the КОЛЬЦО one. The
    // «кольцо» line must stay free of keywords.
    const QString kContent = QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ Флаги: A Вес: 3, +2 к силе\n"
                                            "Объект 'кольцо', Тип предмета: КОЛЬЦО просто кольцо\n"
                                            "Объект 'меч', Тип предмета: КОЛЬЦО Вес: 9\n"
                                            "Объект 'топор', Тип предмета: ОРУЖИЕ Аффекты : нет\n");
    // Breaks fall before each keyword and before «+2», and the space ahead of each break is kept.
    const QString kSword = QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ \r\nФлаги: A \r\nВес: 3, \r\n+2 к силе");

private slots:
    void selectingAnObjectShowsItsFormattedText() {
        Window w(kContent);
        w.tree()->setCurrentItem(w.item(QStringLiteral("ОРУЖИЕ"), QStringLiteral("меч")));
        QCOMPARE(w.pane(), kSword);
        // A line without keywords shows the notice.
        w.tree()->setCurrentItem(w.item(QStringLiteral("КОЛЬЦО"), QStringLiteral("кольцо")));
        QCOMPARE(w.pane(), QStringLiteral("Объект не соответствует формату лоров."));
    }

    void aTypeRootChangesNothing() {
        Window w(kContent);
        w.tree()->setCurrentItem(w.item(QStringLiteral("ОРУЖИЕ"), QStringLiteral("меч")));
        w.tree()->setCurrentItem(w.item(QStringLiteral("КОЛЬЦО"), QString()));
        QCOMPARE(w.pane(), kSword);
    }

    void aNameUnderTwoTypesShowsTheFirstLine() {
        Window w(kContent);
        // The item picked is the КОЛЬЦО one, whose own line has weight 9, yet the earlier line
        // with weight 3 is expected.
        w.tree()->setCurrentItem(w.item(QStringLiteral("КОЛЬЦО"), QStringLiteral("меч")));
        QCOMPARE(w.pane(), kSword);
    }

    void arrowKeysWalkTheObjects() {
        Window w(kContent);
        w.tree()->setFocus();
        w.tree()->setCurrentItem(w.item(QStringLiteral("ОРУЖИЕ"), QString()));
        QCOMPARE(w.pane(), QString());
        QTest::keyClick(w.tree(), Qt::Key_Down);
        QCOMPARE(w.pane(), kSword);
        QTest::keyClick(w.tree(), Qt::Key_Down);
        QCOMPARE(w.pane(), QStringLiteral("Объект 'топор', Тип предмета: ОРУЖИЕ \r\nАффекты : нет"));
    }

    void clickingTheSelectedItemKeepsTheSearchHits() {
        Window w(kContent);
        QTreeWidgetItem* sword = w.item(QStringLiteral("ОРУЖИЕ"), QStringLiteral("меч"));
        w.tree()->setCurrentItem(sword);
        w.dialog.findChild<QLineEdit*>(QStringLiteral("editSearch"))->setText(QStringLiteral("топор"));
        w.dialog.OnSearch();
        const QString hits = w.pane();
        // The sword's text has no «топор», so this proves the search replaced the pane before the
        // click is tried.
        QVERIFY(hits.contains(QStringLiteral("топор")));
        QTest::mouseClick(w.tree()->viewport(), Qt::LeftButton, {}, w.tree()->visualItemRect(sword).center());
        QCOMPARE(w.pane(), hits);
    }

    void oddBytesInANameStillFindTheObject() {
        // Bytes that look odd on screen (0x98 has no letter, 0x01 is a control) survive the round trip.
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("odd.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(toCp1251(QStringLiteral("Объект 'a")) + QByteArray("\x98\x01\xff", 3) +
                toCp1251(QStringLiteral("', Тип предмета: ОРУЖИЕ Вес: 1\n")));
        f.close();
        // The profile folder is redirected before Profile is built, and the dialog, declared last,
        // is destroyed first.
        TemporaryProfile profileDir;
        ScriptedPrompts prompts;
        Profile profile{QStringLiteral("HoardexTest")};
        CHoardexDlg dialog{prompts, profile};
        dialog.show();
        // Set before the command runs, since an open dialog with no answer left counts as
        // cancelled.
        prompts.fileAnswers = {f.fileName()};
        dialog.OnFileOpen();
        auto* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("tree"));
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        // Only the ending is compared, so the check doesn't hinge on how the odd bytes are
        // displayed.
        QVERIFY(dialog.findChild<CLoreView*>(QStringLiteral("editText"))
                    ->displayText()
                    .endsWith(QStringLiteral("\r\nВес: 1")));
    }
};

QTEST_MAIN(ObjectViewTest)
#include "objectview_test.moc"
