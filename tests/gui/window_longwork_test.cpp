// Long work on the real window: it stays painted, shows its progress, stops on Esc and changes nothing
// when stopped; a paste of an empty clipboard does nothing anywhere.
#include "GuiTestSupport.h"
#include "app/dialogs/CAddDialog.h"
#include "app/model/CItemTreeModel.h"
#include "app/session/Profile.h"
#include "app/widgets/CLoreView.h"
#include "app/window/CHoardexDlg.h"
#include "app/work/CProgressDlg.h"
#include "app/work/LongWork.h"
#include "support/AddressSpace.h"
#include "support/CallbackChecks.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#ifndef Q_OS_WIN
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// The pattern that costs PCRE milliseconds on every line without a '#' or '~', and never fails.
const QString kSlowPattern = QStringLiteral(".*.*.*[#~]");
// Lines short enough for the pattern to stay under PCRE's match limit, at about 10 ms each on one core:
// the whole search would take seconds even spread over many cores.
constexpr int kSlowLines = 1500;
constexpr int kSlowLength = 250;

// `count` object lines of about `length` bytes each, all of type ОРУЖИЕ.
QString loreLines(int count, int length) {
    QString text;
    const QString filler(length, QLatin1Char('x'));
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("Объект 'вещь%1', Тип предмета: ОРУЖИЕ Вес: %2 %3\n").arg(i).arg(i % 7).arg(filler);
    return text;
}

// Writes `count` short object lines straight in code page 1251, for a file of tens of megabytes.
QString writeLargeFile(const QString& path, int count) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    const QByteArray head = toCp1251(QStringLiteral("Объект 'вещь"));
    const QByteArray tail = toCp1251(QStringLiteral("', Тип предмета: ОРУЖИЕ Вес: 3 Сила +1 ")) + QByteArray(160, 'x');
    QByteArray block;
    for (int i = 0; i < count; ++i) {
        block += head + QByteArray::number(i) + tail + '\n';
        if (block.size() > (1 << 20)) {
            file.write(block);
            block.clear();
        }
    }
    file.write(block);
    return path;
}

// Runs `whileBusy` on the window's thread every few milliseconds while `work` runs; returns how often it ran.
int duringWork(const std::function<void()>& work, const std::function<void()>& whileBusy, int everyMs = 10) {
    int ticks = 0;
    QTimer timer;
    timer.setInterval(everyMs);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        whileBusy();
    });
    timer.start();
    work();
    return ticks;
}

CProgressDlg* visibleProgress() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<CProgressDlg*>(w); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;
    std::function<void()> onPaint;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            if (onPaint)
                onPaint();
        }
        return false;
    }
};

#ifndef Q_OS_WIN
// An address-space limit needs setrlimit().
constexpr const char* kOutOfMemoryChild = "--out-of-memory-child";

// The child's half of the out-of-memory case: a window in a process whose address space is cut to a little
// more than it holds, then a search and a load that cannot fit. It prints what the user would see.
int outOfMemoryChild() {
    TestWindow w;
    // Nothing painted: under an address-space limit Qt's raster painter can wait for ever on a thread its
    // pool could not start, which is Qt's affair and not the one tested here.
    w.dialog.hide();
    LongWork::setShowAfter(std::numeric_limits<int>::max());
    w.open(writeLargeFile(w.dir.filePath(QStringLiteral("held.txt")), 200000));
    const QString large = writeLargeFile(w.dir.filePath(QStringLiteral("large.txt")), 600000);
    w.field()->setText(QStringLiteral("вещь17'"));
    w.dialog.OnSearch(); // the worker, the search's threads and their first allocations
    const QString pane = w.pane(), status = w.status();
    const rlimit limit{mappedBytes() + 12 * 1024 * 1024, RLIM_INFINITY};
    if (::setrlimit(RLIMIT_AS, &limit) != 0)
        return 3;

    w.field()->setText(QString()); // every object a hit: a map and the pane's index of 200,000 hits
    w.dialog.OnSearch();
    std::printf("search: %s|found=%d|pane=%d|status=%d\n", w.prompts.messages.value(0).text.toUtf8().constData(),
                int(w.dialog.found().size()), int(w.pane() == pane), int(w.status() == status));
    w.prompts.messages.clear();

    w.open(large); // three times the objects held
    std::printf("load: %s|objects=%d|status=%d\n", w.prompts.messages.value(0).text.toUtf8().constData(),
                int(w.dialog.store().allObjects().size()), int(w.status() == status));
    return 0;
}
#endif

} // namespace

class LongWorkTest : public QObject {
    Q_OBJECT

    struct Window : TestWindow {
        void search(const QString& text) {
            field()->setFocus();
            field()->setText(text);
            QTest::keyClick(field(), Qt::Key_Return);
        }
        // The state a cancelled search must leave alone.
        struct State {
            QStringList found;
            QString pane, status;
            bool checked;
            bool operator==(const State&) const = default;
        };
        State state() {
            State s{{}, pane(), status(), check()->isChecked()};
            for (const hoardex::ObjectEntry& e : dialog.found())
                s.found.append(QString::fromLatin1(e.name.data(), static_cast<qsizetype>(e.name.size())));
            return s;
        }
    };

private slots:
    void aLongSearchShowsProgressAndEscCancelsIt_data() {
        QTest::addColumn<bool>("inTheDialog");
        QTest::newRow("Esc in the progress dialog") << true;
        QTest::newRow("Esc in the window before the dialog shows") << false;
    }
    void aLongSearchShowsProgressAndEscCancelsIt() {
        QFETCH(bool, inTheDialog);
        Window w;
        w.openText(loreLines(kSlowLines, kSlowLength));
        w.search(QStringLiteral("ОРУЖИЕ"));
        w.check()->setChecked(true);
        const Window::State before = w.state();
        QCOMPARE(before.found.size(), kSlowLines);

        // The slow pattern finds nothing: had it run to its end, the hits, the pane and the box would change.
        bool sawDialog = false, sawBusyStatus = false;
        CallbackChecks checks;
        const int ticks = duringWork(
            [&] { w.search(kSlowPattern); },
            [&] {
                sawBusyStatus = sawBusyStatus || w.status() == QStringLiteral("Поиск: ") + kSlowPattern;
                if (!inTheDialog) {
                    QTest::keyClick(w.tree(), Qt::Key_Escape);
                    return;
                }
                CProgressDlg* dialog = visibleProgress();
                if (!dialog || sawDialog)
                    return;
                sawDialog = true;
                CALLBACK_COMPARE(checks, dialog->findChild<QPushButton*>(QStringLiteral("buttonCancelWork"))->text(),
                                 QStringLiteral("Отмена"));
                CALLBACK_COMPARE(checks, dialog->findChild<QLabel*>(QStringLiteral("progressLabel"))->text(),
                                 QStringLiteral("Поиск: ") + kSlowPattern);
                CALLBACK_VERIFY(checks, dialog->findChild<QProgressBar*>(QStringLiteral("progressBar"))->isVisible());
                CALLBACK_VERIFY(checks, QApplication::activeModalWidget() == dialog);
                QTest::keyClick(dialog, Qt::Key_Escape);
            });
        QVERIFY(ticks > 0);
        QVERIFY(sawBusyStatus);
        if (inTheDialog)
            QVERIFY(sawDialog);
        CHECKS_PASSED(checks);
        QVERIFY(w.state() == before);
        QVERIFY(w.dialog.isVisible()); // Esc stopped the work, not the program
        QVERIFY(!visibleProgress());
        QVERIFY(w.prompts.messages.isEmpty());

        if (inTheDialog) {
            // An Esc just after a progress dialog the user saw was aimed at its «Отмена»: the window stays.
            QVERIFY(LongWork::justClosedDialog());
            QTest::keyClick(w.tree(), Qt::Key_Escape);
            QVERIFY(w.dialog.isVisible());
        }
        // With no work running, and none just ended, Esc closes the window as before.
        QTRY_VERIFY_WITH_TIMEOUT(!LongWork::justClosedDialog(), 5000);
        QTest::keyClick(w.tree(), Qt::Key_Escape);
        QVERIFY(!w.dialog.isVisible());
    }

    void theWindowPaintsAndRunsTimersWhileALoadRuns() {
        Window w;
        const QString file = writeLargeFile(w.dir.filePath(QStringLiteral("large.txt")), 200000);
        auto* status = w.get<QLabel>("status");
        PaintCounter counter(status);
        QStringList statusesSeen;
        const int ticks = duringWork([&] { w.open(file); },
                                     [&] {
                                         if (statusesSeen.value(statusesSeen.size() - 1) != status->text())
                                             statusesSeen.append(status->text());
                                         status->update();
                                     },
                                     1);
        QVERIFY(ticks > 0);
        QVERIFY(counter.paints > 0);
        QVERIFY(statusesSeen.contains(QStringLiteral("Загрузка данных...")));
        QCOMPARE(w.status(), QStringLiteral("Данные успешно загружены. Всего объектов: 200000"));
        QCOMPARE(int(w.dialog.store().allObjects().size()), 200000);
        QCOMPARE(w.prompts.pauses, (QList<int>{200, 200}));
    }

    // A cancelled open leaves everything as it was: the store, the tree with its open type and current item, the
    // hits, and the file the next add goes to.
    void escDuringALoadLeavesEverythingAsBefore() {
        Window w;
        w.openText(
            QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 3\nОбъект 'щит', Тип предмета: БРОНЯ Вес: 5\n"));
        const QString previous = w.dialog.dbPath();
        const QModelIndex sword = w.item(QStringLiteral("ОРУЖИЕ"), QStringLiteral("меч"));
        w.tree()->expand(sword.parent());
        w.tree()->setCurrentIndex(sword);
        w.search(QStringLiteral("меч")); // the tree counts the hits in its labels
        const QString treeBefore = w.treeText();
        const QStringList foundBefore = w.state().found;
        const QString file = writeLargeFile(w.dir.filePath(QStringLiteral("large.txt")), 400000);
        duringWork([&] { w.open(file); }, [&] { QTest::keyClick(w.tree(), Qt::Key_Escape); }, 1);
        QCOMPARE(w.status(), QStringLiteral("Загрузка прервана: ") + file);
        QCOMPARE(int(w.dialog.store().allObjects().size()), 2);
        QCOMPARE(w.treeText(), treeBefore);
        QCOMPARE(w.tree()->currentIndex().data().toString(), QStringLiteral("меч"));
        QVERIFY(w.tree()->isExpanded(w.tree()->currentIndex().parent()));
        QCOMPARE(w.state().found, foundBefore);
        QVERIFY(w.prompts.messages.isEmpty()); // a cancel is no failure to load
        QCOMPARE(w.dialog.dbPath(), previous);
        QVERIFY(w.dialog.isVisible());

        const qint64 largeSize = QFileInfo(file).size();
        w.prompts.addAnswers = {QStringLiteral("Объект 'лук', Тип предмета: ОРУЖИЕ Вес: 2")};
        w.dialog.OnAddObjects();
        QCOMPARE(QFileInfo(file).size(), largeSize);
        QVERIFY(readAll(previous).endsWith(toCp1251(QStringLiteral("Объект 'лук', Тип предмета: ОРУЖИЕ Вес: 2\n"))));
    }

    // A type with more names than the bound opens through long work: it stays closed while its names are put in
    // order, an Esc leaves it closed with nothing ordered, and the next open shows them in Russian order (by bytes
    // «Б» would come before «а»). A type within the bound opens at once.
    void aLargeTypeOpensThroughLongWorkAndACancelLeavesItClosed() {
        Window w;
        w.openText(
            QStringLiteral("Объект 'я', Тип предмета: ОРУЖИЕ Вес: 1\nОбъект 'Б', Тип предмета: ОРУЖИЕ Вес: 1\n"
                           "Объект 'а', Тип предмета: ОРУЖИЕ Вес: 1\nОбъект 'щит', Тип предмета: БРОНЯ Вес: 1\n"));
        const auto* model = w.dialog.findChild<CItemTreeModel*>(QStringLiteral("treeModel"));
        std::atomic<int> orders = 0; // the worker's
        std::atomic<bool> waitForCancel = true;
        w.dialog.setTreeOrderSeams({2, [&](const hoardex::WorkControl& control) {
                                        ++orders;
                                        const auto start = std::chrono::steady_clock::now();
                                        while (waitForCancel && !control.stopRequested() &&
                                               std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
                                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                    }});
        const auto openByKey = [&](const QModelIndex& root) {
            w.tree()->setCurrentIndex(root);
            QTest::keyClick(w.tree(), Qt::Key_Right);
            QCoreApplication::sendPostedEvents(&w.dialog, QEvent::MetaCall);
        };

        const QModelIndex armour = w.item(QStringLiteral("БРОНЯ"));
        openByKey(armour);
        QVERIFY(w.tree()->isExpanded(armour));
        QCOMPARE(orders.load(), 0);

        const QModelIndex weapons = w.item(QStringLiteral("ОРУЖИЕ"));
        duringWork([&] { openByKey(weapons); }, [&] { QTest::keyClick(w.tree(), Qt::Key_Escape); });
        QCOMPARE(orders.load(), 1);
        QVERIFY(!w.tree()->isExpanded(weapons));
        QVERIFY(!model->namesOrdered(weapons));
        QVERIFY(w.prompts.messages.isEmpty());

        waitForCancel = false;
        openByKey(weapons);
        QCOMPARE(orders.load(), 2);
        QVERIFY(w.tree()->isExpanded(weapons));
        QCOMPARE(w.treeText(), QStringLiteral("БРОНЯ\n  щит\nОРУЖИЕ\n  а\n  Б\n  я\n"));
    }

    void skippedLinesAreReportedAfterTheLoad() {
        Window w;
        hoardex::DatabaseLoader::Seams seams;
        seams.subjectLimit = 100;
        w.dialog.setLoaderSeams(seams);
        const QString longLine =
            QStringLiteral("Объект 'длинный', Тип предмета: ОРУЖИЕ ") + QString(100, QLatin1Char('x'));
        w.openText(QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 3\n%1\n%1\n").arg(longLine));
        QCOMPARE(w.status(), QStringLiteral("Данные успешно загружены. Всего объектов: 1"));
        QCOMPARE(w.prompts.messages.size(), 1);
        QCOMPARE(w.prompts.messages[0].text,
                 QStringLiteral("Пропущено строк: 2 (длиннее 2 ГБ или не помещаются в память)"));
        QCOMPARE(w.prompts.messages[0].caption, QStringLiteral("Внимание"));
    }

    // A file that changed while it was read is read once more; one that changed again is not loaded,
    // the window says so, and the store and the tree stay as they were.
    void aFileThatChangesWhileItLoadsIsReadAgainOrNotAtAll() {
        for (const int changedReads : {1, 2}) {
            Window w;
            w.openText(QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 3\n"));
            const QString treeBefore = w.treeText();
            hoardex::DatabaseLoader::Seams seams;
            seams.changedReads = changedReads;
            w.dialog.setLoaderSeams(seams);
            w.openText(QStringLiteral("Объект 'щит', Тип предмета: ЩИТ Вес: 5\n"), QStringLiteral("other.txt"));
            if (changedReads == 1) {
                QCOMPARE(w.status(), QStringLiteral("Данные успешно загружены. Всего объектов: 1"));
                QCOMPARE(int(w.dialog.store().allObjects().size()), 2);
                QVERIFY(w.prompts.messages.isEmpty());
                continue;
            }
            QCOMPARE(w.status(), QStringLiteral("Файл изменился во время загрузки"));
            QCOMPARE(int(w.dialog.store().allObjects().size()), 1);
            QCOMPARE(w.treeText(), treeBefore);
            QCOMPARE(w.prompts.messages.size(), 1);
            QCOMPARE(w.prompts.messages[0].text, QStringLiteral("Файл изменился во время загрузки"));
            QCOMPARE(w.prompts.messages[0].caption, QStringLiteral("Внимание"));
        }
    }

    void aVeryLongObjectIsShownAsAShortOneIs() {
        Window w;
        const QString tail = QString(300 * 1024, QLatin1Char('x'));
        w.openText(QStringLiteral("Объект 'длинный', Тип предмета: ОРУЖИЕ Вес: 3 %1\n").arg(tail));
        w.tree()->setCurrentIndex(w.item(QStringLiteral("ОРУЖИЕ"), QStringLiteral("длинный")));
        QCOMPARE(w.pane(), QStringLiteral("Объект 'длинный', Тип предмета: ОРУЖИЕ \r\nВес: 3 %1").arg(tail));
        QVERIFY(w.prompts.messages.isEmpty());
    }

#ifndef Q_OS_WIN
    void runningOutOfMemoryEndsInABoxAndChangesNothing() {
        if (underAddressSanitizer())
            QSKIP("AddressSanitizer cannot run under an address-space limit");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MALLOC_ARENA_MAX"), QStringLiteral("1")); // the limit holds on every thread
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kOutOfMemoryChild)});
        QVERIFY(child.waitForFinished(120000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(out + QString::fromUtf8(child.readAllStandardError())));
        const QString box = QStringLiteral("Недостаточно памяти. Прежнее состояние сохранено.");
        QVERIFY2(out.contains(QStringLiteral("search: ") + box + QStringLiteral("|found=1|pane=1|status=1\n")),
                 qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("load: ") + box + QStringLiteral("|objects=200000|status=1\n")),
                 qPrintable(out));
    }
#endif

    void startUpIsPaintedWhileTheDefaultDatabaseLoads() {
        TemporaryProfile profileDir;
        QTemporaryDir dir;
        const QString file = writeLargeFile(dir.filePath(QStringLiteral("large.txt")), 200000);
        Profile profile{QStringLiteral("HoardexTest")};
        QVERIFY(profile.writeDefaultDb(file, nullptr));
        ScriptedPrompts prompts;
        CHoardexDlg dialog(prompts, profile);
        auto* status = dialog.findChild<QLabel*>(QStringLiteral("status"));
        PaintCounter windowPaints(&dialog), statusPaints(status);
        QString statusPainted;
        dialog.show();
        statusPaints.onPaint = [&] {
            if (statusPainted.isEmpty())
                statusPainted = status->text();
        };
        dialog.OnInitDialog();
        QVERIFY(windowPaints.paints > 0);
        // Painted with one of the load's own texts, while the load ran.
        QVERIFY2(statusPainted.startsWith(QStringLiteral("Загрузка ")), qPrintable(statusPainted));
        QCOMPARE(status->text(), QStringLiteral("Данные успешно загружены. Всего объектов: 200000"));
    }

    void pastingAnEmptyClipboardDoesNothing_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("gesture");
        for (const char* control : {"add dialog", "search field", "text pane"})
            for (const char* gesture : {"Ctrl+V", "Shift+Insert", "middle click"})
                QTest::addRow("%s, %s", control, gesture)
                    << QString::fromLatin1(control) << QString::fromLatin1(gesture);
    }
    void pastingAnEmptyClipboardDoesNothing() {
        QFETCH(QString, control);
        QFETCH(QString, gesture);
        Window w;
        w.openText(QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 3\n"));
        w.tree()->setCurrentIndex(w.item(QStringLiteral("ОРУЖИЕ"), QStringLiteral("меч")));
        w.field()->setText(QStringLiteral("меч"));
        CAddDialog add(&w.dialog);
        QWidget* target = nullptr;
        std::function<QString()> text;
        if (control == QStringLiteral("add dialog")) {
            add.show();
            auto* edit = add.findChild<QPlainTextEdit*>(QStringLiteral("editObjects"));
            edit->setPlainText(QStringLiteral("typed so far"));
            target = edit;
            text = [edit] { return edit->toPlainText(); };
        } else if (control == QStringLiteral("search field")) {
            target = w.field();
            text = [&w] { return w.field()->text(); };
        } else {
            target = w.get<CLoreView>("editText");
            text = [&w] { return w.pane(); };
        }
        target->setFocus();
        const QString before = text();
        QVERIFY(!before.isEmpty());

        QGuiApplication::clipboard()->setMimeData(new QMimeData);
        if (QGuiApplication::clipboard()->supportsSelection())
            QGuiApplication::clipboard()->setMimeData(new QMimeData, QClipboard::Selection);
        if (gesture == QStringLiteral("Ctrl+V"))
            QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
        else if (gesture == QStringLiteral("Shift+Insert"))
            QTest::keyClick(target, Qt::Key_Insert, Qt::ShiftModifier);
        else
            QTest::mouseClick(qobject_cast<QAbstractScrollArea*>(target)
                                  ? qobject_cast<QAbstractScrollArea*>(target)->viewport()
                                  : target,
                              Qt::MiddleButton);
        // The paste menu entry goes the same way.
        if (auto* edit = qobject_cast<QPlainTextEdit*>(target))
            edit->paste();
        if (auto* line = qobject_cast<QLineEdit*>(target))
            line->paste();
        QCOMPARE(text(), before);
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
#ifndef Q_OS_WIN
    if (argc == 2 && std::strcmp(argv[1], kOutOfMemoryChild) == 0)
        return outOfMemoryChild();
#endif
    LongWorkTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "window_longwork_test.moc"
