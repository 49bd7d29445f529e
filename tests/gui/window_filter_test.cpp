// «Отбор по значениям...» on the real window: the ranked pane, the status, narrowing in both directions, and
// the box for a condition it cannot read.
#include "GuiTestSupport.h"
#include "app/dialogs/CValueFilterDlg.h"
#include "app/window/CHoardexDlg.h"
#include "support/CallbackChecks.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class FilterWindowTest : public QObject {
    Q_OBJECT

    struct Window : TestWindow {
        Window() { open(QStringLiteral(HOARDEX_EXAMPLES "/items.txt")); }
        void filter(const QString& conditions, bool inFound = false) {
            prompts.filterAnswers.append({conditions, inFound});
            dialog.OnFilterByValues();
        }
        void search(const QString& text) {
            field()->setText(text);
            dialog.OnSearch();
        }
        // The names of the objects in the pane, in the pane's order.
        QStringList paneNames() {
            QStringList names;
            for (const QString& line : pane().split(QStringLiteral("\r\n")))
                if (line.startsWith(QStringLiteral("Объект '")))
                    names.append(line.section(QLatin1Char('\''), 1, 1));
            return names;
        }
    };

private slots:
    void ranksTheHitsByTheFirstCondition() {
        Window w;
        w.filter(QStringLiteral("к силе >= 1"));
        QCOMPARE(w.status(), QStringLiteral("Отобрано: 3 объекта"));
        QCOMPARE(w.paneNames(), (QStringList{QStringLiteral("боевой топор"), QStringLiteral("стальной меч"),
                                             QStringLiteral("дубовый посох")}));
        QCOMPARE(int(w.dialog.found().size()), 3);

        // The smallest first for «<=»; the type condition and a second label narrow.
        w.filter(QStringLiteral("Вес <= 5, тип != ОРУЖИЕ, Рента > 50"));
        // All three weigh 1: ties go by name, in byte order.
        QCOMPARE(w.paneNames(), (QStringList{QStringLiteral("амулет стихий"), QStringLiteral("кольцо ясного разума"),
                                             QStringLiteral("перстень ловкача")}));
        QCOMPARE(w.status(), QStringLiteral("Отобрано: 3 объекта"));
    }

    void theShortcutRunsItAndTheTreeCountsTheChoice() {
        Window w;
        w.dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.dialog));
        w.prompts.filterAnswers.append({QStringLiteral("к силе > 0"), false});
        QTest::keyClick(w.dialog.focusWidget(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(w.status(), QStringLiteral("Отобрано: 3 объекта"));
        QCOMPARE(w.paneNames().first(), QStringLiteral("боевой топор"));
        auto* menu = w.get<QMenu>("menuSearch");
        QVERIFY(menu->actions().contains(w.get<QAction>("actionFilterByValues")));
        // The tree counts the hits of a choice as it does those of a search.
        QVERIFY(w.treeText().contains(QStringLiteral("ОРУЖИЕ (3)")));
    }

    void chainsWithTheSearchBothWays() {
        Window w;
        w.filter(QStringLiteral("к силе >= 1"));
        w.check()->setChecked(true);
        w.search(QStringLiteral("Сила 1[04]"));
        QCOMPARE(w.status(), QStringLiteral("Найдено: 2 объектов"));
        QCOMPARE(w.paneNames(), (QStringList{QStringLiteral("дубовый посох"), QStringLiteral("стальной меч")}));

        w.search(QStringLiteral("ОРУЖИЕ"));
        QCOMPARE(w.status(), QStringLiteral("Найдено: 3 объектов"));
        w.filter(QStringLiteral("Вес <= 7"), true);
        QCOMPARE(w.paneNames(), (QStringList{QStringLiteral("дубовый посох"), QStringLiteral("стальной меч")}));
        QCOMPARE(int(w.dialog.found().size()), 2);
        // «В найденном» clears itself after a narrowing, as the search's check box does.
        w.filter(QStringLiteral("Вес <= 7"));
        QCOMPARE(w.prompts.filterDialogsShown.last().inFound, false);
        QCOMPARE(w.status(), QStringLiteral("Отобрано: 13 объектов"));
    }

    void aConditionItCannotReadChangesNothing() {
        Window w;
        w.search(QStringLiteral("КОЛЬЦО"));
        const QString pane = w.pane();
        w.prompts.filterAnswers = {{QStringLiteral("тип = КОЛЬЦО, к силе 2"), false}};
        w.dialog.OnFilterByValues();
        QCOMPARE(w.prompts.messages.size(), 1);
        QVERIFY(w.prompts.messages[0].text.contains(QStringLiteral("«к силе 2»")));
        QVERIFY(w.prompts.messages[0].text.contains(QStringLiteral("тип = КОЛЬЦО, к силе >= 2, Вес <= 5")));
        QCOMPARE(w.prompts.messages[0].caption, QStringLiteral("Внимание"));
        // The dialog comes back with the text as typed; cancelling it leaves the last hits.
        QCOMPARE(w.prompts.filterDialogsShown.size(), 2);
        QCOMPARE(w.prompts.filterDialogsShown[1].conditions, QStringLiteral("тип = КОЛЬЦО, к силе 2"));
        QCOMPARE(w.pane(), pane);
        QCOMPARE(w.status(), QStringLiteral("Найдено: 2 объектов"));
        QCOMPARE(int(w.dialog.found().size()), 2);
    }

    void aNulInTheConditionsIsRefused() {
        Window w;
        w.search(QStringLiteral("КОЛЬЦО"));
        const QString pane = w.pane();
        const QString typed = QStringLiteral("Вес <= 5") + QChar(u'\0') + QStringLiteral(", к силе >= 2");
        w.prompts.filterAnswers = {{typed, false}};
        w.dialog.OnFilterByValues();
        QCOMPARE(w.prompts.messages.size(), 1);
        QVERIFY(w.prompts.messages[0].text.contains(QStringLiteral("NUL (U+0000)")));
        QCOMPARE(w.prompts.messages[0].caption, QStringLiteral("Внимание"));
        // The dialog comes back with the text as typed; cancelling it leaves the last hits.
        QCOMPARE(w.prompts.filterDialogsShown.size(), 2);
        QCOMPARE(w.prompts.filterDialogsShown[1].conditions, typed);
        QCOMPARE(w.pane(), pane);
        QCOMPARE(int(w.dialog.found().size()), 2);
    }

    void theDialogHandsBackWhatWasTyped() {
        CValueFilterDlg dialog;
        dialog.m_conditions = QStringLiteral("Вес <= 5");
        CallbackChecks checks;
        QTimer::singleShot(0, &dialog, [&dialog, &checks] {
            auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("editConditions"));
            CALLBACK_COMPARE(checks, edit->selectedText(), QStringLiteral("Вес <= 5"));
            edit->insert(QStringLiteral("к силе > 1")); // replaces the selection, as typing would
            dialog.findChild<QCheckBox*>(QStringLiteral("checkFilterInFound"))->setChecked(true);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        CHECKS_PASSED(checks);
        QCOMPARE(dialog.m_conditions, QStringLiteral("к силе > 1"));
        QVERIFY(dialog.m_inFound);
    }
};

QTEST_MAIN(FilterWindowTest)
#include "window_filter_test.moc"
