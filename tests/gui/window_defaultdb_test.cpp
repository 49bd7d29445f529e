// The default database: chosen with its button, kept in the real per-user settings, loaded at the next start.
#include "GuiTestSupport.h"
#include "app/session/Profile.h"
#include "app/window/CHoardexDlg.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTreeView>
#include <memory>

class DefaultDbTest : public QObject {
    Q_OBJECT

    // One run of the program against the shared profile folder.
    struct Run {
        ScriptedPrompts prompts;
        Profile profile;
        std::unique_ptr<CHoardexDlg> dialog;
        explicit Run(QString portableFile = {}) : profile(QStringLiteral("HoardexTest"), std::move(portableFile)) {
            dialog = std::make_unique<CHoardexDlg>(prompts, profile);
            prompts.status = dialog->findChild<QLabel*>(QStringLiteral("status"));
            dialog->show();
            dialog->OnInitDialog();
        }
        QString label() const { return dialog->findChild<QLabel*>(QStringLiteral("defaultDbLabel"))->text(); }
        QString status() const { return dialog->findChild<QLabel*>(QStringLiteral("status"))->text(); }
        QString tree() const { return printTree(dialog->findChild<QTreeView*>(QStringLiteral("tree"))); }
        void clickDefaultDb() { dialog->findChild<QPushButton*>(QStringLiteral("buttonDefaultDb"))->click(); }
    };

private slots:
    void firstStartLoadsNothing() {
        TemporaryProfile profile;
        Run run;
        QCOMPARE(run.label(), QString());
        QCOMPARE(run.tree(), QString());
        QCOMPARE(run.status(), QString());
        // With nothing to load, the start makes no pause either.
        QVERIFY(run.prompts.pauses.isEmpty());
    }

    void choosingShowsThePathAndChangesNothingElse() {
        TemporaryProfile profile;
        const QString items = QStringLiteral(HOARDEX_EXAMPLES "/items.txt");
        {
            Run run;
            run.prompts.fileAnswers = {items};
            run.clickDefaultDb();
            QCOMPARE(run.label(), QDir::toNativeSeparators(items));
            QCOMPARE(run.tree(), QString());
            QCOMPARE(run.status(), QString());
            QCOMPARE(run.dialog->dbPath(), QString());
            QVERIFY(run.prompts.messages.isEmpty());
            QVERIFY(run.prompts.fileDialogs.value(0).startsWith(QStringLiteral("*.txt|Text files (*.txt);")));

            // Cancelling a second choice keeps the first.
            run.prompts.fileAnswers = {QString()};
            run.clickDefaultDb();
            QCOMPARE(run.label(), QDir::toNativeSeparators(items));
        }
        // The next start loads it, shows the path, and still has no file in use.
        Run next;
        QCOMPARE(next.label(), QDir::toNativeSeparators(items));
        QCOMPARE(next.status(), QStringLiteral("Данные успешно загружены. Всего объектов: 16"));
        QVERIFY(next.tree().startsWith(QStringLiteral("АМУЛЕТ\n")));
        QCOMPARE(next.dialog->dbPath(), QString());

        next.dialog->OnAddObjects();
        QCOMPARE(next.prompts.messages.size(), 1);
        QCOMPARE(next.prompts.messages[0].text, QStringLiteral("Откройте файл с базой вещей"));
        QCOMPARE(next.prompts.messages[0].caption, QStringLiteral("Внимание"));
        QVERIFY(next.prompts.addDialogTexts.isEmpty());
    }

    void cancelStoresNothing() {
        TemporaryProfile profile;
        {
            Run run;
            run.prompts.fileAnswers = {QString()};
            run.clickDefaultDb();
            QCOMPARE(run.label(), QString());
        }
        // The label of the first run could be empty while something was stored all the same; only
        // a second start shows that nothing was.
        Run next;
        QCOMPARE(next.label(), QString());
        QCOMPARE(next.dialog->defaultDb(), QString());
    }

    void aMissingDefaultFailsQuietly() {
        TemporaryProfile profile;
        const QString gone = profile.path() + QStringLiteral("/gone.txt");
        {
            Run run;
            run.prompts.fileAnswers = {gone};
            run.clickDefaultDb();
        }
        Run next;
        QVERIFY(next.prompts.messages.isEmpty());
        QCOMPARE(next.label(), QDir::toNativeSeparators(gone));
        QCOMPARE(next.tree(), QString());
    }

    // A path too long for its label is cut in the middle, so its start and its file name both show;
    // the tooltip holds it whole, at once and at the next start.
    void aLongPathIsCutInTheMiddleAndWholeInTheTooltip() {
        TemporaryProfile profile;
        const QString deep = profile.path() + QStringLiteral("/") + QString(40, QLatin1Char('a')) +
                             QStringLiteral("/") + QString(200, QLatin1Char('b')) + QStringLiteral("/база.txt");
        const auto tooltip = [](const Run& run) {
            return run.dialog->findChild<QLabel*>(QStringLiteral("defaultDbLabel"))->toolTip();
        };
        {
            Run run;
            run.prompts.fileAnswers = {deep};
            run.clickDefaultDb();
            QCOMPARE(tooltip(run), QDir::toNativeSeparators(deep));
            QVERIFY(run.label().size() < deep.size());
            QVERIFY(run.label().startsWith(QDir::toNativeSeparators(profile.path()).left(4)));
            QVERIFY(run.label().endsWith(QDir::toNativeSeparators(QStringLiteral("/база.txt"))));
            QVERIFY(run.label().contains(QChar(0x2026))); // …
        }
        Run next;
        QCOMPARE(tooltip(next), QDir::toNativeSeparators(deep));
        QVERIFY(next.label().endsWith(QDir::toNativeSeparators(QStringLiteral("/база.txt"))));
    }

    void aFailedWriteIsReported() {
        TemporaryProfile profile;
        // A settings folder below a regular file cannot be made, even by root.
        QFile blocker(profile.path() + QStringLiteral("/not-a-folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, blocker.fileName() + QStringLiteral("/cfg"));

        Run run;
        const QString items = QStringLiteral(HOARDEX_EXAMPLES "/items.txt");
        run.prompts.fileAnswers = {items};
        run.clickDefaultDb();
        QCOMPARE(run.prompts.messages.size(), 1);
        QCOMPARE(run.prompts.messages[0].caption, QStringLiteral("Ошибка"));
        QCOMPARE(run.prompts.messages[0].icon, IPrompts::Icon::Warning);
        QVERIFY(run.prompts.messages[0].text.contains(blocker.fileName()));
        QCOMPARE(run.label(), QDir::toNativeSeparators(items)); // in force for this run
    }

    // A path stored with forward slashes (by an older version, or by hand) loads, is shown with the
    // platform's separators, and stays as stored until another is chosen.
    void aStoredForwardSlashPathLoadsAndIsNotRewritten() {
        TemporaryProfile profile;
        const QString items = QStringLiteral(HOARDEX_EXAMPLES "/items.txt");
        QVERIFY(Profile(QStringLiteral("HoardexTest")).writeDefaultDb(items, nullptr));
        {
            Run run;
            QCOMPARE(run.label(), QDir::toNativeSeparators(items));
            QVERIFY(run.tree().startsWith(QStringLiteral("АМУЛЕТ\n")));
            QVERIFY(run.prompts.messages.isEmpty());
        }
        QCOMPARE(Profile(QStringLiteral("HoardexTest")).readDefaultDb(), items);
    }

    // With an ini file beside the program its settings go there, under the same names, and the
    // user's own store is left alone.
    void aPortableFileTakesTheSettings() {
        TemporaryProfile profile;
        const QString ini = profile.path() + QStringLiteral("/stick/Hoardex.ini");
        QVERIFY(QDir().mkpath(profile.path() + QStringLiteral("/stick")));
        QFile empty(ini);
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        const QString items = QStringLiteral(HOARDEX_EXAMPLES "/items.txt");
        {
            Run run(ini);
            QVERIFY(run.profile.portable());
            run.prompts.fileAnswers = {items};
            run.clickDefaultDb();
            run.dialog->findChild<QAction*>(QStringLiteral("actionCaseless"))->trigger();
            QVERIFY(run.prompts.messages.isEmpty());
        }
        const QSettings file(ini, QSettings::IniFormat);
        QCOMPARE(file.value(QStringLiteral("Options/DefaultDB")).toString(), QDir::toNativeSeparators(items));
        QCOMPARE(file.value(QStringLiteral("Options/Caseless")).toBool(), true);
        QCOMPARE(Profile(QStringLiteral("HoardexTest")).readDefaultDb(), QString());

        Run next(ini);
        QCOMPARE(next.label(), QDir::toNativeSeparators(items));
        QVERIFY(next.tree().startsWith(QStringLiteral("АМУЛЕТ\n")));
        QVERIFY(next.dialog->caseless());
    }

    // A portable file whose folder cannot be written: said once, at start; every change then holds
    // until the program ends and none reaches a file.
    void anUnwritablePortableFolderIsSaidOnce() {
        TemporaryProfile profile;
        // A folder below a regular file cannot be written, even by root.
        QFile blocker(profile.path() + QStringLiteral("/not-a-folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString ini = blocker.fileName() + QStringLiteral("/Hoardex.ini");
        const QString items = QStringLiteral(HOARDEX_EXAMPLES "/items.txt");
        Run run(ini);
        QCOMPARE(run.prompts.messages.size(), 1);
        QCOMPARE(run.prompts.messages[0].caption, QStringLiteral("Внимание"));
        QVERIFY(run.prompts.messages[0].text.contains(QDir::toNativeSeparators(ini)));
        QVERIFY(run.prompts.messages[0].text.contains(QStringLiteral("до закрытия программы")));

        run.prompts.fileAnswers = {items};
        run.clickDefaultDb();
        run.dialog->findChild<QAction*>(QStringLiteral("actionCaseless"))->trigger();
        QCOMPARE(run.prompts.messages.size(), 1);
        QCOMPARE(run.label(), QDir::toNativeSeparators(items));
        QCOMPARE(run.profile.readDefaultDb(), QDir::toNativeSeparators(items));
        QVERIFY(run.profile.readCaseless());
        QCOMPARE(Profile(QStringLiteral("HoardexTest"), ini).readDefaultDb(), QString());
        QCOMPARE(Profile(QStringLiteral("HoardexTest")).readDefaultDb(), QString());
    }
};

QTEST_MAIN(DefaultDbTest)
#include "window_defaultdb_test.moc"
