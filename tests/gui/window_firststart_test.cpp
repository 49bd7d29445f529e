// A first start: the pane's hint while nothing is loaded, and files dropped onto the window.
#include "GuiTestSupport.h"
#include "app/widgets/CLoreView.h"
#include "app/window/CHoardexDlg.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QTreeView>
#include <QUrl>

namespace {
// How many pixels of the pane differ from its background: the hint is painted, or nothing is.
int paintedPixels(CLoreView* pane) {
    // The bottom right pixel stands for the background, so the count holds only while nothing is
    // painted in that corner. An evenly filled pane gives 0, and a hint drawn in another colour
    // gives more than 0.
    const QImage image = pane->viewport()->grab().toImage();
    const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            painted += image.pixel(x, y) != background;
    return painted;
}

// A file manager proposes a move where it can (here by Shift): the window takes a copy, so the file stays put.
void drop(QWidget* target, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    const Qt::DropActions offered = Qt::MoveAction | Qt::CopyAction;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QCOMPARE(enter.dropAction(), Qt::CopyAction);
    QDropEvent dropped(QPointF(at), offered, &data, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(target, &dropped);
    QVERIFY(dropped.isAccepted());
    QCOMPARE(dropped.dropAction(), Qt::CopyAction);
}

// One object on one line with its newline. The tree shows it as «меч» under the root «ОРУЖИЕ», and
// the status counts 1 object.
const QString kItems = QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 3\n");
} // namespace

class FirstStartTest : public QObject {
    Q_OBJECT

private slots:
    void theHintShowsUntilSomethingIsLoaded() {
        TestWindow w;
        auto* pane = w.get<CLoreView>("editText");
        QVERIFY(pane->placeholderText().contains(QStringLiteral("«Открыть»")));
        QVERIFY(pane->placeholderText().contains(QStringLiteral("«База по умолчанию»")));
        QCOMPARE(pane->displayText(), QString());
        QCOMPARE(w.status(), QString());
        QVERIFY(paintedPixels(pane) > 0);

        // A file without objects leaves the store empty, and the hint stays.
        w.openText(QStringLiteral("не объект\n"), QStringLiteral("empty.txt"));
        QVERIFY(!pane->placeholderText().isEmpty());

        w.openText(kItems);
        // Loading shows no object by itself: the hint is gone, yet the pane has no text, so not
        // one pixel differs from the background.
        QCOMPARE(pane->placeholderText(), QString());
        QCOMPARE(paintedPixels(pane), 0);
        QCOMPARE(pane->displayText(), QString());
    }

    void aTextShownEndsTheHint() {
        TestWindow w;
        auto* pane = w.get<CLoreView>("editText");
        // No file is loaded here, so the text alone has to end the hint.
        pane->setDisplayText(QStringLiteral("x"));
        QCOMPARE(pane->placeholderText(), QString());
        QCOMPARE(pane->displayText(), QStringLiteral("x"));
    }

    void aDroppedFileIsOpened() {
        TestWindow w;
        const QString file = writeCp1251File(w.dir.filePath(QStringLiteral("база.txt")), kItems);
        drop(&w.dialog, {QUrl::fromLocalFile(file)});
        QCOMPARE(w.dialog.dbPath(), QDir::toNativeSeparators(file));
        QCOMPARE(w.treeText(), QStringLiteral("ОРУЖИЕ\n  меч\n"));
        QCOMPARE(w.status(), QStringLiteral("Данные успешно загружены. Всего объектов: 1"));
        QVERIFY(w.prompts.messages.isEmpty());
    }

    void ofSeveralFilesTheFirstIsOpened() {
        TestWindow w;
        const QString first = writeCp1251File(w.dir.filePath(QStringLiteral("a.txt")), kItems);
        const QString second = writeCp1251File(w.dir.filePath(QStringLiteral("b.txt")),
                                               QStringLiteral("Объект 'щит', Тип предмета: БРОНЯ Вес: 5\n"));
        drop(&w.dialog, {QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
        QCOMPARE(w.dialog.dbPath(), QDir::toNativeSeparators(first));
        QCOMPARE(w.treeText(), QStringLiteral("ОРУЖИЕ\n  меч\n"));
        QVERIFY2(w.status().endsWith(QStringLiteral("Открыт только первый файл; остальные (1) оставлены.")),
                 qPrintable(w.status()));
    }

    void aDroppedFolderIsRefused() {
        TestWindow w;
        const QString folder = w.dir.filePath(QStringLiteral("папка"));
        QVERIFY(QDir().mkpath(folder));
        drop(&w.dialog, {QUrl::fromLocalFile(folder)});
        QCOMPARE(w.dialog.dbPath(), QString());
        QCOMPARE(w.treeText(), QString());
        QCOMPARE(w.prompts.messages.size(), 1);
        QCOMPARE(w.prompts.messages[0].text, QStringLiteral("Не могу загрузить файл: ") +
                                                 QDir::toNativeSeparators(folder) +
                                                 QStringLiteral("\nЭто папка, а не файл с базой вещей."));
        QCOMPARE(w.prompts.messages[0].caption, QStringLiteral("Ошибка"));
    }

    // The same checks and messages as «Открыть».
    void aDroppedFileThatCannotBeReadSaysSo() {
        TestWindow w;
        const QString missing = w.dir.filePath(QStringLiteral("нет.txt"));
        w.dialog.OnDropFiles({missing});
        QCOMPARE(w.prompts.messages.size(), 1);
        QCOMPARE(w.prompts.messages[0].text,
                 QStringLiteral("Не могу загрузить файл: ") + missing + QStringLiteral("\nТакого файла нет."));
    }
};

QTEST_MAIN(FirstStartTest)
#include "window_firststart_test.moc"
