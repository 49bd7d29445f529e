// «Следить за журналом...» on the real window: blocks appended to a client's log reach the database
// (or wait in «Новые предметы»), each name once, and a restart adds nothing twice.
#include "GuiTestSupport.h"
#include "app/dialogs/CNewItemsDlg.h"
#include "app/follow/FollowController.h"
#include "app/follow/LogFollow.h"
#include "app/session/Profile.h"
#include "app/window/CHoardexDlg.h"
#include "app/work/LongWork.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <memory>

class FollowLogTest : public QObject {
    Q_OBJECT

    // One run of the program against the shared profile folder, its clock in the test's hands.
    struct Run {
        // The dialog is built from prompts and profile, so these are declared before it: members
        // are destroyed in reverse order, and the dialog goes while both still exist.
        ScriptedPrompts prompts;
        Profile profile{QStringLiteral("HoardexTest")};
        std::unique_ptr<CHoardexDlg> dialog;
        LogFollow::Clock::time_point now = LogFollow::Clock::now();
        Run() {
            dialog = std::make_unique<CHoardexDlg>(prompts, profile);
            // The lambda reads this Run's own field, so the Run has to stay at its address. The
            // clock is set before OnInitDialog, so following has the test's time from its start.
            dialog->follow().logFollow().setClock([this] { return now; });
            prompts.status = dialog->findChild<QLabel*>(QStringLiteral("status"));
            dialog->show();
            dialog->OnInitDialog();
        }
        QString tree() const { return printTree(dialog->findChild<QTreeView*>(QStringLiteral("tree"))); }
        QTreeWidget* list() const {
            return dialog->follow().newItemsWindow()->findChild<QTreeWidget*>(QStringLiteral("listNewItems"));
        }
    };

    // The file is closed on return, which flushes the bytes, so the next poll can see the whole
    // text. Text is encoded to Windows-1251, the encoding that the settings name for the log.
    static void append(const QString& log, const QString& utf8Text) {
        QFile file(log);
        QVERIFY(file.open(QIODevice::Append));
        file.write(toCp1251(utf8Text));
    }
    // Counts in the raw bytes of the file, so it tells what was written to disk and not what the
    // window holds in memory.
    static int count(const QString& file, const QString& utf8Text) {
        return static_cast<int>(readAll(file).count(toCp1251(utf8Text)));
    }

    // One folder serves the tests of this class and is removed with the test object. The database
    // and the log are written anew by setUpFollowing.
    QTemporaryDir m_dir;
    QString m_db;
    QString m_log;

    // A default database holding «щит», and a log with some chatter, followed with «Добавлять новые сразу».
    void setUpFollowing(bool autoAdd) {
        m_db = writeCp1251File(m_dir.filePath(QStringLiteral("db.txt")),
                               QStringLiteral("Объект 'щит', Тип предмета: БРОНЯ Вес: 5\n"));
        m_log = writeCp1251File(m_dir.filePath(QStringLiteral("client.log")), QStringLiteral("болтовня\r\n"));
        // The name must be the one Run uses, or the window would read other settings. They are
        // written before a Run exists because the window takes them up as it starts.
        const Profile profile(QStringLiteral("HoardexTest"));
        profile.writeDefaultDb(m_db, nullptr);
        profile.writeOption(QStringLiteral("FollowLog"), m_log);
        profile.writeOption(QStringLiteral("FollowAutoAdd"), autoAdd);
        profile.writeOption(QStringLiteral("FollowLogEncoding"), QStringLiteral("Windows-1251"));
    }

private slots:
    void newNamesAreAddedAtOnceAndARestartAddsNothingTwice() {
        TemporaryProfile profile;
        setUpFollowing(true);
        QString before;
        {
            Run run;
            QVERIFY(run.dialog->findChild<QAction*>(QStringLiteral("actionFollowLog"))->isChecked());
            before = run.profile.readOption(QStringLiteral("FollowLogPosition")).toString();
            QVERIFY(!before.isEmpty());
            // The same text of a held name, a new name, and that name again with another text, in one write.
            append(m_log, QStringLiteral("[12:00:00] Объект 'щит', Тип предмета: БРОНЯ\r\nВес: 5\r\n\r\n"
                                         "\x1b[33mОбъект 'меч', Тип предмета: ОРУЖИЕ\x1b[0m\r\nВес: 1\r\n\r\n"
                                         "Объект 'меч', Тип предмета: ОРУЖИЕ\r\nВес: 2\r\n123H 45M 678V> \r\n"));
            QTRY_COMPARE_WITH_TIMEOUT(count(m_db, QStringLiteral("Объект 'меч'")), 1, 10000);
            QVERIFY(run.tree().contains(QStringLiteral("меч")));
            QCOMPARE(count(m_db, QStringLiteral("Объект 'щит'")), 1);
            QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(run.dialog->follow().capturedItems().size()), 1, 10000);
            QCOMPARE(run.list()->topLevelItem(0)->text(2), QStringLiteral("другой текст"));

            // A block with nothing after it is listed after its quiet spell, and never added by itself: a
            // client that writes in batches sends the rest later, and its end adds it whole.
            append(m_log, QStringLiteral("Объект 'посох', Тип предмета: ПОСОХ\r\nВес: 3\r\n"));
            QTest::qWait(2 * LogFollow::kPollMs);
            QCOMPARE(count(m_db, QStringLiteral("Объект 'посох'")), 0);
            run.now += std::chrono::seconds(3);
            QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(run.dialog->follow().capturedItems().size()), 2, 10000);
            QCOMPARE(run.list()->topLevelItem(1)->text(2), QStringLiteral("новый, не закончен"));
            QCOMPARE(count(m_db, QStringLiteral("Объект 'посох'")), 0);
            append(m_log, QStringLiteral("Цена: 7\r\n\r\n"));
            QTRY_COMPARE_WITH_TIMEOUT(count(m_db, QStringLiteral("Объект 'посох', Тип предмета: ПОСОХ Вес: 3 Цена: 7")),
                                      1, 10000);
            QCOMPARE(static_cast<int>(run.dialog->follow().capturedItems().size()), 1);
            QCOMPARE(run.prompts.status->text(), QStringLiteral("Добавлено 1"));
        }
        const QByteArray added = readAll(m_db);
        // Killed before the place in the log moved: everything is read again, and nothing is added twice.
        Profile(QStringLiteral("HoardexTest")).writeOption(QStringLiteral("FollowLogPosition"), before);
        {
            Run run;
            run.now += std::chrono::seconds(3);
            QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(run.dialog->follow().capturedItems().size()), 1, 10000);
            QTest::qWait(LogFollow::kPollMs);
            QCOMPARE(readAll(m_db), added);
        }
    }

    void withoutAutoAddTheItemsWaitUntilAdded() {
        TemporaryProfile profile;
        setUpFollowing(false);
        Run run;
        append(m_log, QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ\r\nВес: 1\r\n\r\n"
                                     "Объект 'щит', Тип предмета: БРОНЯ\r\nВес: 6\r\n\r\n"));
        // «меч» is a new name and «щит» has Вес: 6 against the held 5. Both wait, in the order of
        // the log, which the row numbers below rely on.
        QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(run.dialog->follow().capturedItems().size()), 2, 10000);
        CNewItemsDlg* window = run.dialog->follow().newItemsWindow();
        QVERIFY(window && window->isVisible());
        QCOMPARE(run.list()->topLevelItem(0)->text(0), QStringLiteral("меч"));
        QCOMPARE(run.list()->topLevelItem(0)->text(2), QStringLiteral("новый"));
        QCOMPARE(run.list()->topLevelItem(1)->text(2), QStringLiteral("другой текст"));
        QCOMPARE(count(m_db, QStringLiteral("меч")), 0);

        // A changed one shows beside the held text.
        window->showItem(1);
        QVERIFY(window->findChild<QDialog*>(QStringLiteral("compareNewItem")));

        run.list()->topLevelItem(0)->setSelected(true);
        window->findChild<QPushButton*>(QStringLiteral("buttonAddNewItems"))->click();
        QCOMPARE(count(m_db, QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1")), 1);
        QVERIFY(run.tree().contains(QStringLiteral("меч")));
        QCOMPARE(static_cast<int>(run.dialog->follow().capturedItems().size()), 1);

        // With «меч» added and gone from the list, «щит» has moved up to row 0.
        run.list()->topLevelItem(0)->setSelected(true);
        window->findChild<QPushButton*>(QStringLiteral("buttonDismissNewItems"))->click();
        QVERIFY(run.dialog->follow().capturedItems().empty());
        // Dismissing takes the item off the list without writing its text.
        QCOMPARE(count(m_db, QStringLiteral("Вес: 6")), 0);
    }

    // «Импорт из журнала...» reads an old log whole into the base: the new items are added, another text waits in
    // the list, and the status line counts them.
    void anOldLogIsImportedAtOnce() {
        TemporaryProfile profile;
        setUpFollowing(false);
        Profile(QStringLiteral("HoardexTest")).removeOption(QStringLiteral("FollowLog"));
        Run run;
        const QString old = writeCp1251File(m_dir.filePath(QStringLiteral("old.log")),
                                            QStringLiteral("Объект 'щит', Тип предмета: БРОНЯ\r\nВес: 6\r\n\r\n"
                                                           "Ярополк: 'кто в Киев?'\r\n"
                                                           "Объект 'меч', Тип предмета: ОРУЖИЕ\r\nВес: 1\r\n"));
        run.prompts.fileAnswers = {old};
        run.dialog->findChild<QAction*>(QStringLiteral("actionImportLog"))->trigger();
        QCOMPARE(count(m_db, QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1")), 1);
        QCOMPARE(count(m_db, QStringLiteral("Вес: 6")), 0);
        QVERIFY(run.tree().contains(QStringLiteral("меч")));
        QCOMPARE(static_cast<int>(run.dialog->follow().capturedItems().size()), 1);
        QCOMPARE(run.list()->topLevelItem(0)->text(2), QStringLiteral("другой текст"));
        QVERIFY(run.prompts.status->text().startsWith(QStringLiteral("Опознаний в журнале: 2. Добавлено: 1,")));
    }

    // «Заменить старые» puts the log's text in place of the held one, as the add's replace does; the list says
    // how many wait; asked for, the list takes the focus, and Esc in it closes only the list.
    void anotherTextReplacesTheHeldOneAndEscClosesOnlyTheList() {
        TemporaryProfile profile;
        setUpFollowing(false);
        Run run;
        append(m_log, QStringLiteral("Объект 'щит', Тип предмета: БРОНЯ\r\nВес: 6\r\n\r\n"
                                     "Объект 'меч', Тип предмета: ОРУЖИЕ\r\nВес: 1\r\n\r\n"));
        QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(run.dialog->follow().capturedItems().size()), 2, 10000);
        CNewItemsDlg* window = run.dialog->follow().newItemsWindow();
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("labelNewItemsCount"))->text(),
                 QStringLiteral("В списке: 2 предмета"));
        auto* replace = window->findChild<QPushButton*>(QStringLiteral("buttonReplaceNewItems"));
        run.list()->topLevelItem(1)->setSelected(true);
        QVERIFY(!replace->isEnabled()); // a new name has nothing to replace
        run.list()->topLevelItem(1)->setSelected(false);
        run.list()->topLevelItem(0)->setSelected(true);
        QVERIFY(replace->isEnabled());
        replace->click();
        QCOMPARE(count(m_db, QStringLiteral("Объект 'щит', Тип предмета: БРОНЯ Вес: 6")), 1);
        QCOMPARE(count(m_db, QStringLiteral("Вес: 5")), 0);
        QCOMPARE(count(m_db + QStringLiteral(".bak"), QStringLiteral("Вес: 5")), 1);
        QCOMPARE(run.prompts.status->text(), QStringLiteral("Заменено 1"));
        QCOMPARE(static_cast<int>(run.dialog->follow().capturedItems().size()), 1);
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("labelNewItemsCount"))->text(),
                 QStringLiteral("В списке: 1 предмет"));

        window->hide();
        run.dialog->activateWindow();
        run.dialog->follow().OnShowNewItems();
        QTRY_VERIFY(window->isActiveWindow());
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(!window->isVisible());
        QVERIFY(run.dialog->isVisible());
    }

    void withNoDatabaseTheItemsWaitForOne() {
        TemporaryProfile profile;
        setUpFollowing(true);
        // Overwrites the default database that setUpFollowing has just named. The file itself
        // stays on disk, so the last check can show that it was left alone.
        Profile(QStringLiteral("HoardexTest")).writeDefaultDb(QString(), nullptr);
        Run run;
        append(m_log, QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ\r\nВес: 1\r\n\r\n"));
        QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(run.dialog->follow().capturedItems().size()), 1, 10000);
        QCOMPARE(
            run.dialog->follow().newItemsWindow()->findChild<QLabel*>(QStringLiteral("labelNewItemsTarget"))->text(),
            QStringLiteral("Откройте файл с базой вещей"));
        QCOMPARE(count(m_db, QStringLiteral("меч")), 0);
    }

    void blocksFoundDuringLongWorkWaitUntilItEnds() {
        TemporaryProfile profile;
        setUpFollowing(true);
        Run run;
        {
            // The work lasts as long as this object, so the closing brace of the block ends it.
            LongWork work(run.dialog.get(), QStringLiteral("работа"));
            append(m_log, QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ\r\nВес: 1\r\n\r\n"));
            // Polling by hand makes sure that the log is read while the work is on. The three
            // further intervals give the timer its chance to write too early.
            run.dialog->follow().logFollow().poll();
            QTest::qWait(3 * LogFollow::kPollMs);
            QCOMPARE(count(m_db, QStringLiteral("меч")), 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(count(m_db, QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1")), 1, 10000);
    }

    void fromItsStartTheLogGivesTheItemsItHoldsAlready() {
        TemporaryProfile profile;
        setUpFollowing(true);
        append(m_log, QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ\r\nВес: 1\r\n\r\n"));
        // Without this option the window does not start following by itself, so the menu item
        // below starts it and asks where to begin. The block is in the log already, and following
        // from the end would pass it by.
        Profile(QStringLiteral("HoardexTest")).removeOption(QStringLiteral("FollowLog"));
        // A prompter that answers «С начала».
        struct FromStart : ScriptedPrompts {
            std::optional<bool> followLogFromStart(QWidget*, const QString&) override { return true; }
        };
        // Both are declared before the dialog that uses them, so they outlive it.
        FromStart prompts;
        const Profile settings(QStringLiteral("HoardexTest"));
        CHoardexDlg dialog(prompts, settings);
        dialog.show();
        dialog.OnInitDialog();
        prompts.fileAnswers = {m_log};
        dialog.findChild<QAction*>(QStringLiteral("actionFollowLog"))->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(count(m_db, QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1")), 1, 10000);
    }

    void theMenuItemStartsAndStopsFollowing() {
        TemporaryProfile profile;
        // setUpFollowing is left out, so the profile names no log and the menu item starts
        // unchecked.
        m_log = writeCp1251File(m_dir.filePath(QStringLiteral("other.log")), QStringLiteral("болтовня\r\n"));
        Run run;
        QAction* follow = run.dialog->findChild<QAction*>(QStringLiteral("actionFollowLog"));
        QVERIFY(!follow->isChecked());
        run.prompts.fileAnswers = {m_log};
        follow->trigger();
        QVERIFY(follow->isChecked());
        QCOMPARE(run.profile.readOption(QStringLiteral("FollowLog")).toString(), m_log);
        // The settings name no encoding here, so starting to follow asks for it once.
        QCOMPARE(run.prompts.encodingsDetected.size(), 1);
        follow->trigger();
        QVERIFY(!follow->isChecked());
        QVERIFY(!run.dialog->follow().logFollow().following());
        // Stopping also removes the option, and with it what a later start would follow.
        QVERIFY(!run.profile.hasOption(QStringLiteral("FollowLog")));
    }

    // Blocks the window has not taken yet stay behind the kept place, so that a restart reads them again.
    void blocksNotTakenYetHoldTheKeptPlace() {
        const QString chatter = QStringLiteral("болтовня\r\n");
        const QString log =
            writeCp1251File(m_dir.filePath(QStringLiteral("queued.log")),
                            chatter + QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ\r\nВес: 1\r\n\r\n"
                                                     "Объект 'щит', Тип предмета: БРОНЯ\r\nВес: 5\r\n\r\n"
                                                     "123H 45M 678V> \r\n"));
        LogFollow follow;
        follow.start(log, hoardex::TextEncoding::Cp1251, hoardex::LogForm::Text, hoardex::defaultLogPatterns(),
                     hoardex::LogTail::Start::FromStart);
        QVERIFY(follow.readAvailable());
        QVERIFY(follow.hasBlocks());
        QCOMPARE(follow.positionToKeep({}).offset, std::uint64_t(toCp1251(chatter).size()));
    }

    // A block read again after the log was replaced is listed once beside the same one waiting.
    void aWaitingItemReadAgainIsListedOnce() {
        TemporaryProfile profile;
        setUpFollowing(false);
        Run run;
        const QString other = QStringLiteral("Объект 'щит', Тип предмета: БРОНЯ\r\nВес: 6\r\n\r\n");
        const QString prompt = QStringLiteral("123H 45M 678V> \r\n");
        append(m_log, other + prompt);
        QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(run.dialog->follow().capturedItems().size()), 1, 10000);
        // Another file under the log's name, which is read from its start: the same block, and a new one.
        const QString next = writeCp1251File(m_dir.filePath(QStringLiteral("next.log")),
                                             other +
                                                 QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ\r\nВес: "
                                                                "1\r\n\r\n") +
                                                 prompt);
        QVERIFY(QFile::remove(m_log));
        QVERIFY(QFile::rename(next, m_log));
        // Both come in one take: listed twice, the same block would make three at once.
        QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(run.dialog->follow().capturedItems().size()), 2, 10000);
    }
};

QTEST_MAIN(FollowLogTest)
#include "window_followlog_test.moc"
