// The hits in the pane on the real window: their marks, F3 and Shift+F3, Alt+Left, Ctrl+F, and the
// «Поиск» menu with its option.
#include "GuiTestSupport.h"
#include "app/widgets/CLoreView.h"
#include "app/window/CHoardexDlg.h"
#include "search/MatchMarks.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTest>
#include <QTreeView>

class HitsWindowTest : public QObject {
    Q_OBJECT

    // Twenty objects of four display lines each with their empty line: more hits than the pane holds.
    struct Window : TestWindow {
        Window() {
            QString text;
            // The index gives both the letter and the weight: «меч А» has Вес: 0, «меч Б» Вес: 1,
            // and so on to «меч У» with Вес: 19. The expected names and counts below are worked
            // out from this.
            for (int i = 0; i < 20; ++i)
                text += QStringLiteral("Объект 'меч %1', Тип предмета: ОРУЖИЕ Вес: %2 +1 к силе\n")
                            .arg(QChar(u'А' + i))
                            .arg(i);
            // Loaded last, yet its root «БРОНЯ» comes first in the tree. So root 0 holds «щит» and
            // root 1 the swords.
            text += QStringLiteral("Объект 'щит', Тип предмета: БРОНЯ Вес: 5\n");
            openText(text);
            // Shortcuts reach the active window only.
            dialog.activateWindow();
            // Ends the whole run, because the key presses would otherwise miss the window and make
            // the later checks fail for a reason that has nothing to do with them.
            if (!QTest::qWaitForWindowActive(&dialog))
                qFatal("the window did not become active");
        }
        CLoreView* pane() { return get<CLoreView>("editText"); }
        void search(const QString& text) {
            field()->setFocus();
            field()->setText(text);
            // The search is started by the Return key in the field, as a user would do it, and not
            // by a call to the handler.
            QTest::keyClick(field(), Qt::Key_Return);
        }
        // The marked texts of every line on screen, as "line:text".
        QStringList marksOnScreen() {
            QStringList out;
            CLoreView* view = pane();
            const QStringList lines = view->displayText().split(QStringLiteral("\r\n"));
            // Starts at the first visible line and goes on to the end of the text. The position of
            // the first entries therefore depends on how far the pane is scrolled.
            for (int line = view->firstVisibleLine(); line < view->lineCount() && line < lines.size(); ++line)
                for (const auto& [from, to] : view->marksOnLine(line))
                    out << QStringLiteral("%1:%2").arg(line).arg(lines[line].mid(from, to - from));
            return out;
        }
        // The object whose display text is at the top of the pane.
        QString topObject() {
            const QStringList lines = pane()->displayText().split(QStringLiteral("\r\n"));
            // Takes what stands between the first two apostrophes: "Объект 'меч А', ..." gives
            // «меч А». If the top line is not the first line of an object, the result is empty.
            return lines.value(pane()->firstVisibleLine()).section(QLatin1Char('\''), 1, 1);
        }
        QStringList roots() {
            QStringList out;
            const QAbstractItemModel* model = tree()->model();
            for (int root = 0; root < model->rowCount(); ++root)
                out << model->index(root, 0).data().toString();
            return out;
        }
        // The names shown in bold, as "root/row".
        QStringList boldNames() {
            QStringList out;
            const QAbstractItemModel* model = tree()->model();
            for (int root = 0; root < model->rowCount(); ++root)
                for (int row = 0; row < model->rowCount(model->index(root, 0)); ++row)
                    if (model->index(row, 0, model->index(root, 0)).data(Qt::FontRole).value<QFont>().bold())
                        out << model->index(row, 0, model->index(root, 0)).data().toString();
            return out;
        }
        void press(QKeyCombination keys) {
            // Sent to the focused widget and not to the dialog, so a test can show that a key
            // works from the tree as well as from the pane.
            QTest::keyClick(dialog.focusWidget(), keys.key(), keys.keyboardModifiers());
        }
    };

private slots:
    void matchesAreMarkedAcrossKeywordBreaks() {
        Window w;
        w.search(QStringLiteral("ОРУЖИЕ Вес"));
        QCOMPARE(w.status(), QStringLiteral("Найдено: 20 объектов"));
        const QStringList marks = w.marksOnScreen();
        // «ОРУЖИЕ » ends the first display line, «Вес» starts the second.
        QCOMPARE(marks.value(0), QStringLiteral("0:ОРУЖИЕ "));
        QCOMPARE(marks.value(1), QStringLiteral("1:Вес"));
        QCOMPARE(marks.value(2), QStringLiteral("4:ОРУЖИЕ "));

        // Within the hits the marks are the new pattern's.
        w.check()->setChecked(true);
        w.search(QStringLiteral("к силе"));
        QCOMPARE(w.marksOnScreen().value(0), QStringLiteral("2:к силе"));

        // An object on its own shows unmarked.
        w.tree()->expandAll();
        // Row 0 under root 1 is «меч А». Choosing it puts one object in the pane in place of the
        // hits.
        w.tree()->setCurrentIndex(w.tree()->model()->index(0, 0, w.tree()->model()->index(1, 0)));
        QVERIFY(w.pane()->displayText().startsWith(QStringLiteral("Объект 'меч А'")));
        QCOMPARE(w.marksOnScreen(), QStringList());
    }

    void theTreeCountsAndMarksTheHitsOfEachSearch() {
        Window w;
        w.search(QStringLiteral("Вес: 1"));
        // «Вес: 1» is also the start of «Вес: 10» to «Вес: 19», so 1 + 10 = 11 swords match. «меч
        // А» has Вес: 0 and stays plain.
        QCOMPARE(w.roots(), (QStringList{QStringLiteral("БРОНЯ"), QStringLiteral("ОРУЖИЕ (11)")}));
        QVERIFY(w.boldNames().contains(QStringLiteral("меч Б")));
        QVERIFY(!w.boldNames().contains(QStringLiteral("меч А")));
        QCOMPARE(w.boldNames().size(), 11);

        w.check()->setChecked(true);
        // Of the eleven hits only the weights 10 to 14 match, which are the letters К to О.
        w.search(QStringLiteral("Вес: 1[01234]"));
        QCOMPARE(w.roots(), (QStringList{QStringLiteral("БРОНЯ"), QStringLiteral("ОРУЖИЕ (5)")}));
        QCOMPARE(w.boldNames(), (QStringList{QStringLiteral("меч К"), QStringLiteral("меч Л"), QStringLiteral("меч М"),
                                             QStringLiteral("меч Н"), QStringLiteral("меч О")}));

        // «щит» and «меч Е» have this weight, and neither was among the last five hits, so this
        // search covers the whole store again.
        w.search(QStringLiteral("Вес: 5"));
        QCOMPARE(w.roots(), (QStringList{QStringLiteral("БРОНЯ (1)"), QStringLiteral("ОРУЖИЕ (1)")}));
        // A load rebuilds the tree; the hits still in the pane keep their marks.
        w.openText(QStringLiteral("Объект 'кольцо', Тип предмета: КОЛЬЦО Вес: 5\n"), QStringLiteral("more.txt"));
        QCOMPARE(w.roots(),
                 (QStringList{QStringLiteral("БРОНЯ (1)"), QStringLiteral("КОЛЬЦО"), QStringLiteral("ОРУЖИЕ (1)")}));

        // A search that finds nothing takes the counts and the bold type of the one before with
        // it.
        w.search(QStringLiteral("нет такого"));
        QCOMPARE(w.roots(), (QStringList{QStringLiteral("БРОНЯ"), QStringLiteral("КОЛЬЦО"), QStringLiteral("ОРУЖИЕ")}));
        QCOMPARE(w.boldNames(), QStringList());
    }

    void theMarkIsNeverTheSelectionsColour() {
        for (const bool dark : {false, true}) {
            CLoreView view;
            QPalette palette = view.palette();
            palette.setColor(QPalette::Base, dark ? QColor(0x20, 0x20, 0x20) : QColor(Qt::white));
            palette.setColor(QPalette::Text, dark ? QColor(0xe0, 0xe0, 0xe0) : QColor(Qt::black));
            // One blue and one yellow selection, with hues of about 203 and 48, so a single fixed
            // hue near either of them would fail.
            for (const QColor& selection : {QColor(0x30, 0x8c, 0xc6), QColor(0xf0, 0xc0, 0x00)}) {
                palette.setColor(QPalette::Highlight, selection);
                view.setPalette(palette);
                const QColor mark = view.markFormat().background().color();
                const QColor text = view.markFormat().foreground().color();
                QVERIFY(mark != selection);
                const int apart = qAbs(mark.hslHue() - selection.hslHue());
                // Hue is an angle, so the shorter way round counts: 350 and 10 differ by 340 as
                // numbers but by only 20 on the circle.
                QVERIFY2(qMin(apart, 360 - apart) >= 45, qPrintable(mark.name()));
                // Text on the mark keeps a strong contrast of lightness.
                QVERIFY2(qAbs(mark.lightness() - text.lightness()) >= 120, qPrintable(mark.name()));
            }
        }
    }

    void f3StepsFromHitToHitAndWraps() {
        Window w;
        w.search(QStringLiteral("меч"));
        QCOMPARE(w.topObject(), QStringLiteral("меч А"));
        // The focus is outside the pane, so F3 has to work for the window as a whole.
        w.tree()->setFocus();
        w.press(Qt::Key_F3);
        QCOMPARE(w.topObject(), QStringLiteral("меч Б"));
        QCOMPARE(w.pane()->firstVisibleLine(), 4);
        w.press(Qt::SHIFT | Qt::Key_F3);
        QCOMPARE(w.topObject(), QStringLiteral("меч А"));
        // Before the first comes the last, which reaches the top although the text ends below it.
        w.press(Qt::SHIFT | Qt::Key_F3);
        QCOMPARE(w.topObject(), QStringLiteral("меч У"));
        QCOMPARE(w.pane()->firstVisibleLine(), 19 * 4);
        w.pane()->setFocus();
        // From the last hit F3 goes round to the first, this time with the focus in the pane.
        w.press(Qt::Key_F3);
        QCOMPARE(w.topObject(), QStringLiteral("меч А"));
        // The caret stands at the hit, so the keys of the pane go on from there.
        QCOMPARE(w.pane()->caretPosition(), 0);
    }

    void f3FollowsTheOrderOfShownHits() {
        Window w;
        const hoardex::ObjectMap& all = w.dialog.store().allObjects();
        // щит, then меч В: an order of the caller's own, not the names'.
        std::vector<hoardex::ObjectEntry> ranked;
        for (const hoardex::ObjectEntry& e : all)
            if (e.name == "\xF9\xE8\xF2" || e.name == "\xEC\xE5\xF7 \xC2")
                ranked.insert(e.name == "\xF9\xE8\xF2" ? ranked.begin() : ranked.end(), e);
        w.dialog.hits().showObjects(ranked, QStringLiteral("Отобрано: 2"), std::make_shared<hoardex::MatchMarker>("5"));
        QCOMPARE(w.status(), QStringLiteral("Отобрано: 2"));
        QCOMPARE(w.roots(), (QStringList{QStringLiteral("БРОНЯ (1)"), QStringLiteral("ОРУЖИЕ (1)")}));
        QCOMPARE(w.topObject(), QStringLiteral("щит"));
        QCOMPARE(w.marksOnScreen(), QStringList{QStringLiteral("1:5")});
        w.press(Qt::Key_F3);
        QCOMPARE(w.topObject(), QStringLiteral("меч В"));
        // There are only two hits, so the second step is already back at the first.
        w.press(Qt::Key_F3);
        QCOMPARE(w.topObject(), QStringLiteral("щит"));
    }

    void altLeftBringsTheHitsBackWhereTheyWere() {
        Window w;
        w.search(QStringLiteral("к силе"));
        w.press(Qt::Key_F3);
        // Two steps from «меч А» lead to «меч В», the place that has to come back.
        w.press(Qt::Key_F3);
        const QString hits = w.pane()->displayText();
        const QStringList marks = w.marksOnScreen();
        // Keeps the address of the entry, not its text. An equal address later shows that the
        // result set is the same one, where an equal text could come from a new search.
        const hoardex::ObjectEntry* firstFound = &*w.dialog.found().begin();

        w.tree()->setFocus();
        w.tree()->expandAll();
        w.tree()->setCurrentIndex(w.tree()->model()->index(0, 0, w.tree()->model()->index(0, 0)));
        QCOMPARE(w.pane()->displayText(), QStringLiteral("Объект 'щит', Тип предмета: БРОНЯ \r\nВес: 5"));
        // The field is changed without searching. Going back must use the kept hits, not whatever
        // the field now says.
        w.field()->setText(QStringLiteral("something else"));

        w.press(Qt::ALT | Qt::Key_Left);
        QCOMPARE(w.pane()->displayText(), hits);
        QCOMPARE(w.topObject(), QStringLiteral("меч В"));
        QCOMPARE(w.marksOnScreen(), marks);
        QCOMPARE(w.status(), QStringLiteral("Найдено: 20 объектов"));
        QCOMPARE(&*w.dialog.found().begin(), firstFound); // not searched again
        // The step goes on from the restored hit, so the current position came back together with
        // the text.
        w.press(Qt::Key_F3);
        QCOMPARE(w.topObject(), QStringLiteral("меч Г"));
    }

    void ctrlFSelectsTheSearchText() {
        Window w;
        w.field()->setText(QStringLiteral("к силе"));
        w.tree()->setFocus();
        w.press(Qt::CTRL | Qt::Key_F);
        QCOMPARE(QApplication::focusWidget(), w.field());
        QCOMPARE(w.field()->selectedText(), QStringLiteral("к силе"));
    }

    void theOptionSearchesAndMarksWithoutCase_data() {
        QTest::addColumn<bool>("caseless");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("marked"); // the marked texts of all hits, in order
        const auto row = [](const char* name, bool caseless, const char* search, QStringList marked) {
            QTest::newRow(name) << caseless << QString::fromUtf8(search) << marked;
        };
        row("off: exactly as typed", false, "сила", {QStringLiteral("сила")});
        // The marks keep the spelling of the text and not that of the search, which is why three
        // different forms are expected.
        row("on: either case", true, "сила", {QStringLiteral("СИЛА"), QStringLiteral("Сила"), QStringLiteral("сила")});
        row("on: ё and Ё", true, "ёж", {QStringLiteral("Ёж")});
        // «ОРУЖИЕ» has a Ж followed by two letters in every object, and only \b keeps it out,
        // because the У before it counts as a letter. «жук» starts a word and matches.
        row("on: \\w knows Russian letters", true, "\\bж\\w{2}", {QStringLiteral("жук")});
        row("off: Latin too", false, "hitroll", {});
        row("on: Latin too", true, "hitroll", {QStringLiteral("HITROLL")});
    }
    void theOptionSearchesAndMarksWithoutCase() {
        QFETCH(bool, caseless);
        QFETCH(QString, search);
        QFETCH(QStringList, marked);
        TestWindow w;
        w.openText(QStringLiteral("Объект 'а1', Тип предмета: ОРУЖИЕ Вес: 1 СИЛА\n"
                                  "Объект 'а2', Тип предмета: ОРУЖИЕ Вес: 2 Сила\n"
                                  "Объект 'а3', Тип предмета: ОРУЖИЕ Вес: 3 сила\n"
                                  "Объект 'а4', Тип предмета: ОРУЖИЕ Вес: 4 HITROLL Ёж\n"
                                  "Объект 'а5', Тип предмета: ОРУЖИЕ Вес: 5 мой жук\n"));
        // The option is off in a new profile, so one trigger turns it on.
        if (caseless)
            w.get<QAction>("actionCaseless")->trigger();
        QCOMPARE(w.dialog.caseless(), caseless);
        w.field()->setText(search);
        // The handler is called directly, so this test does not need an active window.
        w.dialog.OnSearch();
        // The expected marks lie in different objects, one in each, so their number is also the
        // number of objects found.
        QCOMPARE(w.status(), QStringLiteral("Найдено: %1 объектов").arg(marked.size()));
        auto* pane = w.get<CLoreView>("editText");
        const QStringList lines = pane->displayText().split(QStringLiteral("\r\n"));
        QStringList found;
        for (int line = 0; line < pane->lineCount() && line < lines.size(); ++line)
            for (const auto& [from, to] : pane->marksOnLine(line))
                found << lines[line].mid(from, to - from);
        QCOMPARE(found, marked);
    }

    void theSearchMenuHoldsItsCommandsAndKeepsTheOption() {
        QStringList items;
        {
            Window w;
            auto* menu = w.get<QMenu>("menuSearch");
            for (QAction* a : menu->actions())
                items << (a->isSeparator() ? QStringLiteral("-")
                                           : a->text() + QLatin1Char('|') + a->shortcut().toString());
            auto* caseless = w.get<QAction>("actionCaseless");
            QVERIFY(caseless->isCheckable());
            QVERIFY(!caseless->isChecked());
            QVERIFY(!w.dialog.caseless());
            caseless->trigger();
            QVERIFY(w.dialog.caseless());
            QSettings settings(QSettings::IniFormat, QSettings::UserScope, QString::fromLatin1(Profile::kOrganization),
                               QStringLiteral("HoardexTest"));
            QCOMPARE(settings.value(QStringLiteral("Options/Caseless")).toBool(), true);
            QCOMPARE(w.prompts.messages.size(), 0);
            CHoardexDlg again(w.prompts, w.profile);
            QVERIFY(again.caseless());
            QVERIFY(again.findChild<QAction*>(QStringLiteral("actionCaseless"))->isChecked());
        }
        QCOMPARE(items, (QStringList{QStringLiteral("Строка поиска|Ctrl+F"), QStringLiteral("Следующий найденный|F3"),
                                     QStringLiteral("Предыдущий найденный|Shift+F3"),
                                     QStringLiteral("Назад к найденному|Alt+Left"),
                                     QStringLiteral("Отбор по значениям...|Ctrl+Shift+F"),
                                     QStringLiteral("Таблица значений|Ctrl+T"), QStringLiteral("-"),
                                     QStringLiteral("Без учёта регистра|")}));
    }
};

QTEST_MAIN(HitsWindowTest)
#include "window_hits_test.moc"
