// Names already held when adding: the dialog's four choices, the comparison view, and importing
// a file in another encoding, on the real window with real files.
#include "GuiTestSupport.h"
#include "app/dialogs/CAddDialog.h"
#include "app/dialogs/CCompareDlg.h"
#include "app/dialogs/CImportDlg.h"
#include "app/dialogs/CKnownNamesDlg.h"
#include "app/text/Cp1251.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <system_error>

namespace {

// The two swords differ in the value of «Сила» alone, 2 against 5, so a comparison has exactly one
// differing line.
const QString kSword = QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1 Сила: 2");
const QString kSwordNew = QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1 Сила: 5");
const QString kShield = QStringLiteral("Объект 'щит', Тип предмета: БРОНЯ Вес: 3");

hoardex::PastedLine pasted(const QString& line, const QString& name, hoardex::NameKind kind, const QString& held,
                           bool elsewhere = false) {
    // encode gives an optional that is dereferenced unchecked, so the texts passed in must be
    // expressible in Windows-1251. The held text stays empty for a new name.
    return {*cp1251::encode(line), *cp1251::encode(name), {}, kind, *cp1251::encode(held), elsewhere};
}

} // namespace

// Lets the type be used as a column of test data and in QFETCH. It has to stand outside any
// namespace and before the first use.
Q_DECLARE_METATYPE(std::optional<hoardex::AddChoice>)

class KnownNamesTest : public QObject {
    Q_OBJECT

private slots:
    void eachButtonGivesItsChoice_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<std::optional<hoardex::AddChoice>>("choice");
        QTest::newRow("add_all") << QStringLiteral("buttonAddAll") << std::optional(hoardex::AddChoice::AddAll);
        QTest::newRow("skip_same") << QStringLiteral("buttonSkipSame") << std::optional(hoardex::AddChoice::SkipSame);
        QTest::newRow("replace_old") << QStringLiteral("buttonReplaceOld")
                                     << std::optional(hoardex::AddChoice::ReplaceOld);
        QTest::newRow("cancel") << QStringLiteral("buttonCancel") << std::optional<hoardex::AddChoice>();
    }
    void eachButtonGivesItsChoice() {
        QFETCH(QString, button);
        QFETCH(std::optional<hoardex::AddChoice>, choice);
        CKnownNamesDlg dialog({pasted(kSwordNew, QStringLiteral("меч"), hoardex::NameKind::Different, kSword),
                               pasted(kShield, QStringLiteral("щит"), hoardex::NameKind::New, {})});
        QVERIFY(dialog.findChild<QPushButton*>(QStringLiteral("buttonAddAll"))->isDefault());
        auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("knownNamesList"));
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("уже есть, другой текст"));
        QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("новый"));
        // A name too long for its column is read whole in its tooltip.
        QCOMPARE(list->topLevelItem(0)->toolTip(0), QStringLiteral("меч"));
        QVERIFY(dialog.findChild<QPushButton*>(QStringLiteral("buttonReplaceOld"))
                    ->toolTip()
                    .startsWith(QStringLiteral("Все строки объекта с тем же именем и типом")));
        QTimer::singleShot(0, &dialog, [&] { dialog.findChild<QPushButton*>(button)->click(); });
        dialog.exec();
        QCOMPARE(dialog.choice(), choice);
    }

    void aNameFromAnotherFileCanBeAddedNotReplaced() {
        // The last argument says that the held text comes from another file than the one being
        // added to, which rules out replacing it here.
        CKnownNamesDlg dialog({pasted(kSwordNew, QStringLiteral("меч"), hoardex::NameKind::Different, kSword, true)});
        QVERIFY(!dialog.findChild<QPushButton*>(QStringLiteral("buttonReplaceOld"))->isEnabled());
        QVERIFY(dialog.findChild<QWidget*>(QStringLiteral("labelElsewhere")));
    }

    void theComparisonShowsBothSidesWithTheDifferingLineMarked() {
        CKnownNamesDlg dialog({pasted(kSwordNew, QStringLiteral("меч"), hoardex::NameKind::Different, kSword)});
        // The comparison opens without blocking and becomes a child of the dialog, which is how it
        // is found on the next lines.
        dialog.compare(0);
        auto* view = dialog.findChild<CCompareDlg*>();
        QVERIFY(view);
        // Broken at the keywords as in the pane: only the «Сила» line differs.
        QCOMPARE(view->leftText(), QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ \nВес: 1 \nСила: 2"));
        QCOMPARE(view->rightText(), QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ \nВес: 1 \nСила: 5"));
        QCOMPARE(view->differingRows(), QList<int>{2});
    }

    // The window: a pasted «меч» with a new text and a new «щит», for each answer.
    void theWindowDoesWhatWasChosen_data() {
        QTest::addColumn<std::optional<hoardex::AddChoice>>("choice");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("shown"); // the pane after the add
        QTest::addColumn<bool>("backup");
        const QString old = kSword + QLatin1Char('\n');
        // The old line stays and both pasted ones follow it, so the file has «меч» twice. Nothing
        // is taken out of the file and no backup is made.
        QTest::newRow("add_all") << std::optional(hoardex::AddChoice::AddAll)
                                 << old + kSwordNew + QStringLiteral("\n") + kShield + QStringLiteral("\n") << QString()
                                 << false;
        // The new text takes the place of the old line and «щит» is appended. The old file is kept
        // as a backup, and the pane shows the new text.
        QTest::newRow("replace_old") << std::optional(hoardex::AddChoice::ReplaceOld)
                                     << kSwordNew + QStringLiteral("\n") + kShield + QStringLiteral("\n")
                                     << QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ \r\nВес: 1 \r\nСила: 5")
                                     << true;
        QTest::newRow("cancel") << std::optional<hoardex::AddChoice>() << old << QString() << false;
    }
    void theWindowDoesWhatWasChosen() {
        QFETCH(std::optional<hoardex::AddChoice>, choice);
        QFETCH(QString, file);
        QFETCH(QString, shown);
        QFETCH(bool, backup);
        TestWindow w;
        w.openText(kSword + QLatin1Char('\n'));
        const QString path = w.dialog.dbPath();
        // Opening may have left messages of its own; only those of the add are to be judged below.
        w.prompts.messages.clear();
        const QString typed = kSwordNew + QStringLiteral("---") + kShield;
        // The second, empty answer is for cancel: the add dialog comes up again, and this closes
        // it. The other choices use only the first answer.
        w.prompts.addAnswers = {typed, QString()};
        w.prompts.knownNamesAnswers = {choice};
        w.dialog.OnAddObjects();
        // The question was asked once and listed both names, the new one included.
        QCOMPARE(w.prompts.knownNamesShown, (QList<QStringList>{{QStringLiteral("меч"), QStringLiteral("щит")}}));
        QVERIFY2(w.prompts.messages.isEmpty(), qPrintable(w.prompts.messages.value(0).text));
        QCOMPARE(readAll(path), toCp1251(file));
        QCOMPARE(QFile::exists(path + QStringLiteral(".bak")), backup);
        // «Отмена» goes back to the add dialog with the text; the others are done.
        QCOMPARE(w.prompts.addDialogTexts.size(), choice ? 1 : 2);
        if (!choice)
            QCOMPARE(w.prompts.addDialogTexts[1], typed);
        const std::optional<std::string_view> held =
            w.dialog.store().allObjects().find(*cp1251::encode(QStringLiteral("меч")));
        QVERIFY(held);
        // The store keeps one text for a name. After adding all, the file has both swords but a
        // lookup still gives the first, so the new text is expected only after a replace.
        // Comparing an empty choice with a value is false, which covers cancel.
        QCOMPARE(cp1251::decode(*held), choice == hoardex::AddChoice::ReplaceOld ? kSwordNew : kSword);
        if (!shown.isEmpty())
            QCOMPARE(w.pane(), shown);
    }

    void skipSameLeavesOutTheRepeatedObject() {
        TestWindow w;
        w.openText(kSword + QLatin1Char('\n'));
        w.prompts.addAnswers = {kSword + QStringLiteral("\r\n---") + kShield}; // the same text and a trailing space
        w.prompts.knownNamesAnswers = {hoardex::AddChoice::SkipSame};
        w.dialog.OnAddObjects();
        // «меч» is left out as a repeat, while the new «щит» from the same paste is still added.
        QCOMPARE(readAll(w.dialog.dbPath()), toCp1251(kSword + QStringLiteral("\n") + kShield + QStringLiteral("\n")));
    }

    // The old file a replace cut short after its rename left beside the database is kept, and the box says where.
    void aLeftoverOfACutReplaceIsKeptAndNamed() {
        TestWindow w;
        w.openText(kSword + QLatin1Char('\n'));
        const QString path = w.dialog.dbPath();
        QFile leftover(path + QStringLiteral(".bak.hoardex-tmp"));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.write("the file before the cut replace");
        leftover.close();
        w.prompts.messages.clear();
        w.prompts.addAnswers = {kSwordNew, QString()};
        w.prompts.knownNamesAnswers = {hoardex::AddChoice::ReplaceOld};
        w.dialog.OnAddObjects();
        const QString kept = QDir::toNativeSeparators(QFileInfo(path).canonicalFilePath() + QStringLiteral(".bak-2"));
        QCOMPARE(w.prompts.messages.size(), 1);
        QCOMPARE(w.prompts.messages[0].text,
                 QStringLiteral("Рядом с файлом %1 осталась его прежняя копия от прерванной замены. Она сохранена "
                                "как %2.")
                     .arg(path, kept));
        QCOMPARE(readAll(kept), QByteArray("the file before the cut replace"));
        QCOMPARE(readAll(path), toCp1251(kSwordNew + QLatin1Char('\n')));
    }

    void aReplaceThatFailsKeepsTheFileAndTheText() {
        TestWindow w;
        w.openText(kSword + QLatin1Char('\n'));
        const QString path = w.dialog.dbPath();
        // A second name for the same file: replacing it would part the two.
        std::error_code linked;
        std::filesystem::create_hard_link(path.toStdU16String(), (path + QStringLiteral("2")).toStdU16String(), linked);
        QVERIFY2(!linked, linked.message().c_str());
        w.prompts.messages.clear();
        w.prompts.addAnswers = {kSwordNew, QString()};
        w.prompts.knownNamesAnswers = {hoardex::AddChoice::ReplaceOld};
        w.dialog.OnAddObjects();
        QCOMPARE(w.prompts.messages.size(), 1);
        QVERIFY(w.prompts.messages[0].text.contains(QStringLiteral("жёстких ссылок")));
        QCOMPARE(w.prompts.addDialogTexts.value(1), kSwordNew);
        QCOMPARE(readAll(path), toCp1251(kSword + QLatin1Char('\n')));
    }

    // A pasted object after «---» starts with a space, and a run of spaces is one: neither marks a line. Within the
    // changed line only the changed word is marked.
    void spacesAloneDoNotDifferAndChangedWordsAreMarked() {
        // Has a space at both ends, a double space and a tab, all of which must count as plain
        // spacing. The only real change is «Сила» from 2 to 5.
        const QString pastedAgain = QStringLiteral(" Объект 'меч',  Тип предмета: ОРУЖИЕ\tВес: 1 Сила: 5 ");
        CKnownNamesDlg dialog({pasted(pastedAgain, QStringLiteral("меч"), hoardex::NameKind::Different, kSword)});
        dialog.compare(0);
        auto* view = dialog.findChild<CCompareDlg*>();
        QVERIFY(view);
        QCOMPARE(view->differingRows(), QList<int>{2});
        QCOMPARE(view->leftChangedWords(), QStringList{QStringLiteral("2")});
        QCOMPARE(view->rightChangedWords(), QStringList{QStringLiteral("5")});
    }

    // The example file's first six objects pasted again with «---» and CR LF between them: all the same text, and
    // «Без повторов» adds nothing.
    void objectsPastedAgainAreNotAddedAgain() {
        TestWindow w;
        const QString path = w.dir.filePath(QStringLiteral("items.txt"));
        QVERIFY(QFile::copy(QStringLiteral(HOARDEX_EXAMPLES "/items.txt"), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        w.open(path);
        const QByteArray before = readAll(path);
        QStringList objects;
        for (const QByteArray& line : before.split('\n')) {
            const QString text = cp1251::decode(line.trimmed().toStdString());
            if (text.startsWith(QStringLiteral("Объект '")) && objects.size() < 6)
                objects.append(text);
        }
        QCOMPARE(objects.size(), 6);
        w.prompts.messages.clear();
        w.prompts.addAnswers = {objects.join(QStringLiteral("\r\n---\r\n"))};
        w.prompts.knownNamesAnswers = {hoardex::AddChoice::SkipSame};
        w.dialog.OnAddObjects();
        QCOMPARE(w.prompts.knownNamesShown.size(), 1);
        QCOMPARE(w.prompts.knownNamesShown[0].size(), 6);
        QVERIFY2(w.prompts.messages.isEmpty(), qPrintable(w.prompts.messages.value(0).text));
        QCOMPARE(readAll(path), before);
        QCOMPARE(w.status(), QStringLiteral("Ничего не добавлено: все 6 уже есть"));
    }

    void twoObjectsFromTheTreeCompare() {
        TestWindow w;
        w.openText(kSword + QStringLiteral("\nОбъект 'нож', Тип предмета: ОРУЖИЕ Вес: 1 Сила: 1\n"));
        w.tree()->setCurrentIndex(w.item(QStringLiteral("ОРУЖИЕ"), QStringLiteral("меч")));
        // The order of the two selections matters: «меч» becomes the earlier object and goes to
        // the left, «нож» is the current one and goes to the right.
        w.tree()->setCurrentIndex(w.item(QStringLiteral("ОРУЖИЕ"), QStringLiteral("нож")));
        w.dialog.OnCompareWithEarlier(w.item(QStringLiteral("ОРУЖИЕ"), QStringLiteral("нож")));
        auto* view = w.dialog.findChild<CCompareDlg*>();
        QVERIFY(view);
        QVERIFY(view->leftText().startsWith(QStringLiteral("Объект 'меч'")));
        QVERIFY(view->rightText().startsWith(QStringLiteral("Объект 'нож'")));
        // Row 0 differs in the name and row 2 in «Сила», 2 against 1. Row 1 is Вес: 1 on both
        // sides.
        QCOMPARE(view->differingRows(), (QList<int>{0, 2}));
    }

    void aKoi8rFileIsImportedThroughTheSamePath() {
        TestWindow w;
        w.openText(kSword + QLatin1Char('\n'));
        const QString source = w.dir.filePath(QStringLiteral("koi8.txt"));
        QFile koi8(source);
        QVERIFY(koi8.open(QIODevice::WriteOnly));
        // "Объект 'щит', Тип предмета: БРОНЯ Вес: 3" in KOI8-R, CR LF, and a line that is no object.
        koi8.write("\xEF\xC2\xDF\xC5\xCB\xD4 '\xDD\xC9\xD4', \xF4\xC9\xD0 \xD0\xD2\xC5\xC4\xCD\xC5\xD4\xC1: "
                   "\xE2\xF2\xEF\xEE\xF1 \xF7\xC5\xD3: 3\r\nnoise\r\n");
        // Closing flushes the bytes before the import reads the file.
        koi8.close();
        w.prompts.messages.clear();
        w.prompts.fileAnswers = {source};
        w.dialog.OnImport();
        QCOMPARE(w.prompts.encodingsDetected, QList<hoardex::TextEncoding>{hoardex::TextEncoding::Koi8r});
        QVERIFY(w.prompts.messages.isEmpty());
        // The imported line is stored in Windows-1251 with a plain newline, exactly as if it had
        // been pasted. The line that is no object is left out without a message.
        QCOMPARE(readAll(w.dialog.dbPath()), toCp1251(kSword + QStringLiteral("\n") + kShield + QStringLiteral("\n")));
        QVERIFY(w.treeText().contains(QStringLiteral("щит")));
    }

    void theImportShowsTheDetectedEncodingAndTakesAnother() {
        // The last byte, 0x98, is the sign U+2264 in KOI8-R, which Windows-1251 does not have. So
        // the preview ends at «Б», and the summary names the character instead.
        const std::string bytes = "\xD3\xC9\xCC\xC1 \xE2\x98"; // "сила" in KOI8-R, and a byte that is no letter
        CImportDlg dialog(QStringLiteral("f.txt"), bytes, hoardex::TextEncoding::Koi8r);
        auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("comboEncoding"));
        auto* preview = dialog.findChild<QPlainTextEdit*>(QStringLiteral("editPreview"));
        QCOMPARE(combo->currentText(), QStringLiteral("KOI8-R"));
        QCOMPARE(preview->toPlainText(), QStringLiteral("сила Б"));
        QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("labelSummary"))->text().contains(QStringLiteral("U+2264")));
        // The preview is made again from the original bytes, not from the text shown before, so a
        // wrong first guess loses nothing.
        combo->setCurrentText(QStringLiteral("Windows-1251"));
        QCOMPARE(dialog.encoding(), hoardex::TextEncoding::Cp1251);
        QCOMPARE(preview->toPlainText(), cp1251::decode(bytes));
    }

    void aUtf8DatabasePointsToImport() {
        TestWindow w;
        const QString path = w.dir.filePath(QStringLiteral("utf8.txt"));
        QFile utf8(path);
        QVERIFY(utf8.open(QIODevice::WriteOnly));
        utf8.write(kShield.toUtf8() + "\n");
        utf8.close();
        // The file is opened as a database here, not imported. The text is UTF-8, so the status
        // has to name that encoding and the menu command that can read it.
        w.open(path);
        QVERIFY2(w.status().contains(QStringLiteral("UTF-8")) &&
                     w.status().contains(QStringLiteral("«Файл → Импорт...»")),
                 qPrintable(w.status()));
    }
};

QTEST_MAIN(KnownNamesTest)
#include "window_knownnames_test.moc"
