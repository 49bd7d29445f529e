// The checks made inside a dialog's callback: a failure is kept with its place and the values, and the
// callback goes on to close the dialog, so exec() returns and the test can fail after it.
#include "support/CallbackChecks.h"

#include <QDialog>
#include <QTest>
#include <QTimer>

class CallbackChecksTest : public QObject {
    Q_OBJECT
private slots:
    void aFailureInsideTheCallbackIsKeptAndTheDialogStillCloses() {
        QDialog dialog;
        CallbackChecks checks;
        bool wentOn = false;
        QTimer::singleShot(0, &dialog, [&] {
            CALLBACK_VERIFY(checks, dialog.isVisible());
            CALLBACK_COMPARE(checks, dialog.windowTitle(), QString());
            CALLBACK_COMPARE(checks, 2 + 2, 5);
            CALLBACK_VERIFY(checks, dialog.isHidden());
            wentOn = true;
            dialog.reject();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QVERIFY(wentOn);
        QVERIFY(!checks.passed());
        const QStringList failures = checks.report().split(QLatin1Char('\n'));
        QCOMPARE(failures.size(), 2);
        QVERIFY2(failures[0].contains(QStringLiteral("2 + 2 is 4, not 5 (5)")), qPrintable(failures[0]));
        QVERIFY2(failures[0].contains(QStringLiteral("support_callbackchecks_test.cpp:")), qPrintable(failures[0]));
        QVERIFY2(failures[1].contains(QStringLiteral("dialog.isHidden() is false")), qPrintable(failures[1]));
    }
};

QTEST_MAIN(CallbackChecksTest)
#include "support_callbackchecks_test.moc"
