// Qt's own texts follow the user's language; the program's own texts stay as they are.
#include "app/dialogs/CAddDialog.h"
#include "app/window/CHoardexApp.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>

class TranslationTest : public QObject {
    Q_OBJECT
private slots:
    // The tests run under C.UTF-8, so the test names the Russian locale itself.
    void russianDesktopGetsRussianQtTexts() {
        CHoardexApp app;
        QVERIFY(app.loadQtTranslations(QLocale(QLocale::Russian, QLocale::Russia)));

        const QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
        QFileDialog files;
        files.setOption(QFileDialog::DontUseNativeDialog);
        QCOMPARE(files.findChild<QLabel*>(QStringLiteral("fileNameLabel"))->text(), QStringLiteral("&Имя файла:"));

        const CAddDialog add;
        QCOMPARE(add.findChild<QPushButton*>(QStringLiteral("buttonOk"))->text(), QStringLiteral("OK"));
        QCOMPARE(add.findChild<QPushButton*>(QStringLiteral("buttonCancel"))->text(), QStringLiteral("Cancel"));
    }
};

QTEST_MAIN(TranslationTest)
#include "window_translation_test.moc"
