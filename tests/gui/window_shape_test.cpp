// «Форма опознания» on the real window: the offer after an Open, the shape kept per file, and every command
// reading a base of the second shape.
#include "GuiTestSupport.h"
#include "app/dialogs/CCompareDlg.h"
#include "app/session/Profile.h"
#include "app/window/CHoardexDlg.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTreeView>

namespace {

// Two identifications of the second shape as a capture joins them, and a line of chat.
const QString kSecondBase = QStringLiteral(
    "Вы узнали следующее: Предмет \"зелье силы\", тип : ВОЛШЕБНОЕ ЗЕЛЬЕ Вес: 1, Цена: 20, Рента: 5(2) "
    "Содержит заклинание: сила (сила 50, базовая)\n"
    "Предмет \"сапоги\", тип : БРОНЯ Можно обуть. Вес: 6, Цена: 900, Рента: 40(10) Дополнительные свойства :    "
    "сила улучшает на 3    ловкость ухудшает на 1\n"
    "Ярополк дружинникам: 'кто в Киев?'\n");

} // namespace

class ShapeWindowTest : public QObject {
    Q_OBJECT

private slots:
    void anOpenOffersTheOtherShapeAndKeepsTheChoice() {
        TestWindow w;
        const QString path = writeCp1251File(w.dir.filePath(QStringLiteral("second.txt")), kSecondBase);
        w.prompts.shapeAnswers = {true};
        w.open(path);
        QCOMPARE(w.prompts.shapeOffers, QStringList{QStringLiteral("2/3 Предмет \"…\", тип : …")});
        QCOMPARE(w.treeText(), QStringLiteral("БРОНЯ\n  сапоги\nВОЛШЕБНОЕ ЗЕЛЬЕ\n  зелье силы\n"));
        QCOMPARE(w.status(), QStringLiteral("Данные успешно загружены. Всего объектов: 2"));
        QVERIFY(w.get<QAction>("actionShapeSecond")->isChecked());
        QCOMPARE(w.profile.readGameShape(path), std::optional(hoardex::GameShapeId::Second));

        // The view, the search and the value filter read the second shape.
        w.tree()->setCurrentIndex(w.item(QStringLiteral("БРОНЯ"), QStringLiteral("сапоги")));
        QCOMPARE(w.pane(),
                 QStringLiteral("Предмет \"сапоги\", тип : БРОНЯ\r\nМожно обуть.\r\nВес: 6, Цена: 900, Рента: "
                                "40(10)\r\nДополнительные свойства :\r\n   сила улучшает на 3\r\n   "
                                "ловкость ухудшает на 1"));
        w.prompts.filterAnswers.append({QStringLiteral("сила >= 3"), false});
        w.dialog.OnFilterByValues();
        QCOMPARE(w.status(), QStringLiteral("Отобрано: 1 объект"));
        w.prompts.filterAnswers.append({QStringLiteral("тип = волшебное зелье, Рента в инвентаре = 2"), false});
        w.dialog.OnFilterByValues();
        QCOMPARE(w.status(), QStringLiteral("Отобрано: 1 объект"));
        QVERIFY(w.pane().startsWith(QStringLiteral("Вы узнали следующее:\r\nПредмет \"зелье силы\"")));

        // A window opened later reads the file in its shape at once.
        CHoardexDlg again(w.prompts, w.profile);
        w.prompts.fileAnswers = {path};
        again.OnFileOpen();
        QCOMPARE(again.store().allObjects().size(), 2u);
        QCOMPARE(w.prompts.shapeOffers.size(), 1);
    }

    void aRefusalChangesNothingAndTheStartUpNeverAsks() {
        TestWindow w;
        const QString path = writeCp1251File(w.dir.filePath(QStringLiteral("second.txt")), kSecondBase);
        w.open(path);
        QCOMPARE(w.prompts.shapeOffers.size(), 1);
        QCOMPARE(w.status(), QStringLiteral("Данные успешно загружены. Всего объектов: 0"));
        QVERIFY(w.get<QAction>("actionShapeFirst")->isChecked());
        QCOMPARE(w.profile.readGameShape(path), std::nullopt);

        // A file of the first shape, or one that few lines of the other fit, is not asked about.
        w.openText(QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1\n"), QStringLiteral("first.txt"));
        w.openText(QStringLiteral("a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nПредмет \"x\", тип : БРОНЯ\n"),
                   QStringLiteral("few.txt"));
        QCOMPARE(w.prompts.shapeOffers.size(), 1);

        QString where;
        QVERIFY(w.profile.writeDefaultDb(path, &where));
        ScriptedPrompts quiet;
        CHoardexDlg started(quiet, w.profile);
        started.OnInitDialog();
        QCOMPARE(quiet.shapeOffers.size(), 0);
        QCOMPARE(started.store().allObjects().size(), 0u);
    }

    void theMenuReadsTheFileInUseAgain() {
        TestWindow w;
        const QString path = writeCp1251File(w.dir.filePath(QStringLiteral("second.txt")), kSecondBase);
        w.open(path);
        w.get<QAction>("actionShapeSecond")->trigger();
        QCOMPARE(w.dialog.store().allObjects().size(), 2u);
        QCOMPARE(w.profile.readGameShape(path), std::optional(hoardex::GameShapeId::Second));
        w.get<QAction>("actionShapeFirst")->trigger();
        QCOMPARE(w.profile.readGameShape(path), std::optional(hoardex::GameShapeId::First));
        // Loading only adds: the objects read in the other shape stay.
        QCOMPARE(w.dialog.store().allObjects().size(), 2u);
    }

    // Items pasted without «---»: the question names the base's own object start, and «Разделить» splits there.
    void anAddWithoutSeparatorsAsksAtTheShapesObjectStart() {
        TestWindow w;
        const QString path = writeCp1251File(w.dir.filePath(QStringLiteral("second.txt")), kSecondBase);
        w.prompts.shapeAnswers = {true};
        w.open(path);
        w.prompts.addAnswers = {QStringLiteral("Предмет \"щит\", тип : БРОНЯ\r\nВес: 9\r\n"
                                               "Предмет \"меч\", тип : ОРУЖИЕ\r\nВес: 2"),
                                QString()};
        w.prompts.splitAnswers = {true};
        w.dialog.OnAddObjects();
        QCOMPARE(w.prompts.splitStarts, QStringList{QStringLiteral("Предмет \"")});
        QCOMPARE(w.dialog.store().allObjects().size(), 4u);
    }

    void theFollowerReadsTheLogInTheBasesShape() {
        TemporaryProfile profileDir;
        QTemporaryDir dir;
        const QString db = writeCp1251File(dir.filePath(QStringLiteral("db.txt")), kSecondBase);
        const QString log = writeCp1251File(dir.filePath(QStringLiteral("client.log")), QStringLiteral("чат\r\n"));
        const Profile profile(QStringLiteral("HoardexTest"));
        QVERIFY(profile.writeDefaultDb(db, nullptr));
        QVERIFY(profile.writeGameShape(db, hoardex::GameShapeId::Second));
        profile.writeOption(QStringLiteral("FollowLog"), log);
        profile.writeOption(QStringLiteral("FollowAutoAdd"), true);
        profile.writeOption(QStringLiteral("FollowLogEncoding"), QStringLiteral("Windows-1251"));
        ScriptedPrompts prompts;
        CHoardexDlg dialog(prompts, profile);
        dialog.show();
        dialog.OnInitDialog();
        QCOMPARE(dialog.store().allObjects().size(), 2u);
        QFile file(log);
        QVERIFY(file.open(QIODevice::Append));
        file.write(
            toCp1251(QStringLiteral("113H 96M 1499o Зауч:0 37L 7G Вых:СЮ> опознать щит\r\nВы узнали следующее:\r\n"
                                    "Предмет \"щит\", тип : БРОНЯ\r\nМожно взять в левую руку.\r\nВес: 9\r\n"
                                    "113H 96M 1499o Зауч:0 37L 7G Вых:СЮ> ")));
        file.close();
        const QByteArray added =
            toCp1251(QStringLiteral("Предмет \"щит\", тип : БРОНЯ Можно взять в левую руку. Вес: 9"));
        QTRY_COMPARE_WITH_TIMEOUT(readAll(db).count(added), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(dialog.store().allObjects().size(), 3u, 10000);
    }

    void theComparisonLaysBothOutInTheShape() {
        const QByteArray older = toCp1251(QStringLiteral("Вы узнали следующее: Предмет \"щит\", тип : БРОНЯ Вес: 9 "
                                                         "Дополнительные свойства :    сила улучшает на 1"));
        const QByteArray newer = toCp1251(QStringLiteral("Предмет \"щит\", тип : БРОНЯ Вес: 9 Дополнительные "
                                                         "свойства :    сила улучшает на 2"));
        const CCompareDlg view(older.toStdString(), QStringLiteral("old"), newer.toStdString(), QStringLiteral("new"),
                               nullptr, hoardex::gameShape(hoardex::GameShapeId::Second));
        QCOMPARE(view.rightText(), QStringLiteral("Предмет \"щит\", тип : БРОНЯ\nВес: 9\nДополнительные свойства :\n"
                                                  "   сила улучшает на 2"));
        QCOMPARE(view.differingRows(), QList<int>{3});
    }

    void theExportTakesTheShapeOnItsCommandLine() {
        TestWindow w;
        const QString db = writeCp1251File(w.dir.filePath(QStringLiteral("second.txt")), kSecondBase);
        const QString out = w.dir.filePath(QStringLiteral("out.csv"));
        const auto exported = [&](const QStringList& shape) {
            QProcess program;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove(QStringLiteral("DISPLAY"));
            program.setProcessEnvironment(env);
            program.start(QStringLiteral(HOARDEX_EXE),
                          QStringList{QStringLiteral("--export-values"), QStringLiteral("сила >= 3"),
                                      QStringLiteral("--columns"), QStringLiteral("Рента в инвентаре"),
                                      QStringLiteral("--separator"), QStringLiteral(",")} +
                              shape + QStringList{db, out});
            if (!program.waitForFinished(30000) || program.exitStatus() != QProcess::NormalExit ||
                program.exitCode() != 0)
                return QByteArray("failed: ") + program.readAllStandardError();
            return readAll(out);
        };
        const QByteArray second = exported({QStringLiteral("--shape"), QStringLiteral("2")});
        QVERIFY2(second.endsWith("\r\nсапоги,БРОНЯ,3,10\r\n"), second.constData());
        // The first shape, the default, finds no object in such a file.
        QCOMPARE(exported({}).count("\r\n"), 1);
    }
};

QTEST_MAIN(ShapeWindowTest)
#include "window_shape_test.moc"
