// The real open-file dialog behind Open and «База по умолчанию»: a name with a wildcard is a filter.
#include "GuiTestSupport.h"
#include "app/dialogs/Prompts.h"
#include "app/session/Profile.h"
#include "app/window/CHoardexDlg.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class FileDialogTest : public QObject {
    Q_OBJECT

    // What the dialog showed while the test typed into it; compared after it closed.
    struct Seen {
        QString initialName;
        // False until the steps have run, so a dialog that was never found fails the checks.
        bool openAfterInitial = false;
        QString filterAfterInitial;
        bool openAfterTyped = false;
        QString filterAfterTyped;
    };

    // Presses Enter on the name the dialog opened with, then on a pattern of the test's own, then
    // on a real name, as a user would.
    static void drive(const QString& folder, Seen& seen) {
        // The folder is captured by copy, since drive() has returned by the time this runs; seen
        // is captured by reference and must outlive the dialog.
        QTimer::singleShot(0, [&seen, folder] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialog->setDirectory(folder);
            // The object name inside Qt's own dialog; a native one has no such child.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            seen.initialName = name->text();
            QTest::keyClick(name, Qt::Key_Return);
            seen.openAfterInitial = dialog->isVisible();
            seen.filterAfterInitial = dialog->selectedNameFilter();
            // The dialog offers no filter for this pattern, so the pattern itself has to become
            // the selected filter.
            name->setText(QStringLiteral("*.log"));
            QTest::keyClick(name, Qt::Key_Return);
            seen.openAfterTyped = dialog->isVisible();
            seen.filterAfterTyped = dialog->selectedNameFilter();
            // Without a wildcard Enter accepts the name, taken relative to the folder set above.
            name->setText(QStringLiteral("db.txt"));
            QTest::keyClick(name, Qt::Key_Return);
            // If the name was not accepted, the dialog is closed anyway; otherwise the click would
            // never return and the test would hang instead of failing.
            if (dialog->isVisible())
                dialog->reject();
        });
    }

private slots:
    void wildcardNameIsAFilter_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("textFilter");
        QTest::newRow("open") << QStringLiteral("buttonOpen") << QStringLiteral("Text Files (*.txt)");
        QTest::newRow("default_database") << QStringLiteral("buttonDefaultDb") << QStringLiteral("Text files (*.txt)");
    }
    void wildcardNameIsAFilter() {
        QFETCH(QString, button);
        QFETCH(QString, textFilter);
        TemporaryProfile profileDir;
        QTemporaryDir dir;
        const QString db = writeCp1251File(dir.filePath(QStringLiteral("db.txt")),
                                           QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ x\n"));
        RealPrompts prompts;
        Profile profile{QStringLiteral("HoardexTest")};
        CHoardexDlg window{prompts, profile};
        window.show();
        window.OnInitDialog();

        Seen seen;
        drive(dir.path(), seen);
        window.findChild<QPushButton*>(button)->click();

        QCOMPARE(seen.initialName, QStringLiteral("*.txt"));
        QVERIFY(seen.openAfterInitial);
        QCOMPARE(seen.filterAfterInitial, textFilter);
        QVERIFY(seen.openAfterTyped);
        QCOMPARE(seen.filterAfterTyped, QStringLiteral("*.log"));
        QCOMPARE(button == QLatin1String("buttonOpen") ? window.dbPath() : window.defaultDb(),
                 QDir::toNativeSeparators(db));
    }
};

QTEST_MAIN(FileDialogTest)
#include "window_filedialog_test.moc"
