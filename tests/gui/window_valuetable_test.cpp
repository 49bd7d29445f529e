// «Таблица значений» on the real window: the table of a choice, sorting by a column, the pane following a row
// click and F3, the chart narrowing the hits, the labels kept, and the CSV saved as the table is sorted.
#include "GuiTestSupport.h"
#include "app/dialogs/CValueTableDlg.h"
#include "app/model/CValueTableModel.h"
#include "app/widgets/CLoreView.h"
#include "app/widgets/CValueChart.h"
#include "app/window/CHoardexDlg.h"

#include "app/table/ValueTableController.h"
#include "app/work/CProgressDlg.h"
#include "app/work/LongWork.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

class ValueTableWindowTest : public QObject {
    Q_OBJECT

    struct Window : TestWindow {
        Window() { open(QStringLiteral(HOARDEX_EXAMPLES "/items.txt")); }
        void filter(const QString& conditions) {
            prompts.filterAnswers.append({conditions, false});
            dialog.OnFilterByValues();
        }
        CValueTableDlg* openTable() {
            get<QAction>("actionValueTable")->trigger();
            auto* table = dialog.findChild<CValueTableDlg*>(QStringLiteral("valueTableWindow"));
            if (!table)
                qFatal("no values table");
            return table;
        }
        QTableView* view(CValueTableDlg* table) { return table->findChild<QTableView*>(QStringLiteral("tableValues")); }
        // The column of the model, top to bottom.
        static QStringList column(const CValueTableModel& model, int column) {
            QStringList cells;
            for (int row = 0; row < model.rowCount(); ++row)
                cells.append(model.index(row, column).data().toString());
            return cells;
        }
        // The object at the pane's top line.
        QString paneTop() {
            auto* pane = get<CLoreView>("editText");
            const QStringList lines = pane->displayText().split(QStringLiteral("\r\n"));
            for (int line = pane->firstVisibleLine(); line < lines.size(); ++line)
                if (lines[line].startsWith(QStringLiteral("Объект '")))
                    return lines[line].section(QLatin1Char('\''), 1, 1);
            return {};
        }
        // Every cell of the model, row by row, and the chart's bars.
        static QStringList contents(CValueTableDlg* table) {
            QStringList cells;
            const CValueTableModel& model = table->model();
            for (int row = 0; row < model.rowCount(); ++row)
                for (int column = 0; column < model.columnCount(); ++column)
                    cells.append(model.index(row, column).data().toString());
            for (const hoardex::ValueBin& bin :
                 table->findChild<CValueChart*>(QStringLiteral("chartValues"))->bins().bins)
                cells.append(QStringLiteral("bar %1-%2: %3")
                                 .arg(QString::fromStdString(bin.lowText), QString::fromStdString(bin.highText))
                                 .arg(bin.count));
            return cells;
        }
        // The «+» button pressed: the menu it pops, as offered, or nothing when none popped.
        static QStringList offeredLabels(CValueTableDlg* table) {
            auto* menu = table->findChild<QMenu*>(QStringLiteral("menuAddLabel"));
            menu->hide();
            menu->clear();
            table->findChild<QToolButton*>(QStringLiteral("buttonAddLabel"))->click();
            QStringList offered;
            if (menu->isVisible())
                for (QAction* action : menu->actions())
                    offered.append(action->text());
            return offered;
        }
        QString tableCount(CValueTableDlg* table) {
            return table->findChild<QLabel*>(QStringLiteral("labelTableCount"))->text();
        }
        void clickRow(QTableView* view, int row) {
            const QRect cell = view->visualRect(view->model()->index(row, 0));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        }
    };

private slots:
    // A bar a value while they fit, from the first chart on, and bars made again for a new width.
    void theBarsFollowTheValuesAndTheWidth() {
        TestWindow w;
        QString lines;
        for (int weight = 1; weight <= 19; ++weight)
            lines += QStringLiteral("Объект 'вещь %1', Тип предмета: ОРУЖИЕ Вес: %1\n").arg(weight);
        w.openText(lines);
        w.prompts.filterAnswers.append({QStringLiteral("Вес >= 0"), false});
        w.dialog.OnFilterByValues();
        w.get<QAction>("actionValueTable")->trigger();
        auto* table = w.dialog.findChild<CValueTableDlg*>(QStringLiteral("valueTableWindow"));
        QVERIFY(table);
        auto* chart = table->findChild<CValueChart*>(QStringLiteral("chartValues"));
        QCOMPARE(chart->bins().bins.size(), std::size_t(19));
        QVERIFY(!chart->bins().grouped);
        table->resize(300, table->height());
        QTRY_VERIFY(chart->bins().bins.size() < 19);
        QVERIFY(chart->bins().grouped);
        table->resize(800, table->height());
        QTRY_COMPARE(chart->bins().bins.size(), std::size_t(19));
    }

    void aRangeReadsWithAMinusAndAnEllipsis_data() {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<QString>("text");
        QTest::newRow("negative range") << -50.0 << -41.0 << true << QStringLiteral("−50…−41");
        QTest::newRow("across zero") << -5.0 << 4.0 << true << QStringLiteral("−5…4");
        QTest::newRow("one negative value") << -3.0 << -3.0 << false << QStringLiteral("−3");
        QTest::newRow("positive range") << 10.0 << 14.0 << true << QStringLiteral("10…14");
    }
    void aRangeReadsWithAMinusAndAnEllipsis() {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(bool, grouped);
        QFETCH(QString, text);
        const auto written = [](double v) { return QString::number(v).toStdString(); };
        QCOMPARE(CValueChart::binText({low, high, written(low), written(high), 1}, grouped), text);
    }

    // The player's own labels are what is kept; each choice's labels stand in front of them in place of the last's.
    void theFieldKeepsWhatThePlayerWrote() {
        Window w;
        QVERIFY(w.profile.writeOption(QStringLiteral("TableLabels"), QStringLiteral("Цена")));
        w.filter(QStringLiteral("к силе >= 1"));
        CValueTableDlg* table = w.openTable();
        QCOMPARE(table->labelsText(), QStringLiteral("к силе, Цена"));
        w.filter(QStringLiteral("Вес <= 5, Цена > 1"));
        QCOMPARE(table->labelsText(), QStringLiteral("Вес, Цена"));
        w.filter(QStringLiteral("Рента > 10"));
        QCOMPARE(table->labelsText(), QStringLiteral("Рента, Цена"));
        QCOMPARE(w.profile.readOption(QStringLiteral("TableLabels")).toString(), QStringLiteral("Цена"));
        // Typed, the field is the player's, all of it.
        auto* field = table->findChild<QLineEdit*>(QStringLiteral("editTableLabels"));
        field->setText(QStringLiteral("Рента, Вес"));
        field->setModified(true);
        emit field->editingFinished();
        QCOMPARE(w.profile.readOption(QStringLiteral("TableLabels")).toString(), QStringLiteral("Рента, Вес"));
        w.filter(QStringLiteral("к силе >= 1"));
        QCOMPARE(table->labelsText(), QStringLiteral("к силе, Рента, Вес"));
        QCOMPARE(w.profile.readOption(QStringLiteral("TableLabels")).toString(), QStringLiteral("Рента, Вес"));
    }

    // «+» offers labels with numbers of their own: not «Аффекты», whose number is an affect's, nor «силе» beside
    // «к силе».
    void thePlusMenuOffersOnlyLabelsWithNumbersOfTheirOwn() {
        TestWindow w;
        w.openText(QStringLiteral("Объект 'a', Тип предмета: КОЛЬЦО Аффекты: +1 к ловкости Вес: 1\n"
                                  "Объект 'b', Тип предмета: КОЛЬЦО Аффекты: HITROLL на +2 +3 к силе Вес: 2\n"
                                  "Объект 'c', Тип предмета: КОЛЬЦО Вес: 3 силе: 4 +1 к силе\n"));
        w.field()->setText(QStringLiteral("КОЛЬЦО"));
        w.dialog.OnSearch();
        w.get<QAction>("actionValueTable")->trigger();
        auto* table = w.dialog.findChild<CValueTableDlg*>(QStringLiteral("valueTableWindow"));
        QVERIFY(table);
        QCOMPARE(Window::offeredLabels(table),
                 (QStringList{QStringLiteral("Вес (3)"), QStringLiteral("к силе (2)"), QStringLiteral("к ловкости (1)"),
                              QStringLiteral("HITROLL (1)")}));
    }

    void withNoHitsTheTableSaysWhatToDo() {
        TestWindow w;
        w.openText(QStringLiteral("Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 3\n"));
        w.get<QAction>("actionValueTable")->trigger();
        auto* table = w.dialog.findChild<CValueTableDlg*>(QStringLiteral("valueTableWindow"));
        QVERIFY(table);
        auto* hint = table->findChild<QLabel*>(QStringLiteral("labelTableNoHits"));
        QVERIFY(hint->isVisibleTo(table));
        QVERIFY(hint->text().contains(QStringLiteral("Отбор по значениям")));
        w.field()->setText(QStringLiteral("меч"));
        w.dialog.OnSearch();
        QVERIFY(!hint->isVisibleTo(table));
    }

    // The table stays with the main window, beside it where the screen has room.
    void theTableIsTheMainWindows() {
        Window w;
        w.filter(QStringLiteral("к силе >= 1"));
        CValueTableDlg* table = w.openTable();
        QVERIFY(table->windowHandle());
        QCOMPARE(table->windowHandle()->transientParent(), w.dialog.windowHandle());
    }

    void aPlaceBesideTheWindow_data() {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QRect>("place");
        QTest::newRow("room on the right") << QRect(100, 100, 700, 500) << QRect(808, 100, 640, 560);
        QTest::newRow("room on the left only") << QRect(1200, 100, 700, 500) << QRect(552, 100, 640, 560);
        QTest::newRow("narrower on the roomier side") << QRect(500, 100, 900, 500) << QRect(1408, 100, 512, 560);
        QTest::newRow("no room: against the right edge") << QRect(300, 100, 1400, 500) << QRect(1280, 100, 640, 560);
        QTest::newRow("low window: moved up to fit") << QRect(100, 800, 700, 200) << QRect(808, 520, 640, 560);
    }
    void aPlaceBesideTheWindow() {
        QFETCH(QRect, window);
        QFETCH(QRect, place);
        QCOMPARE(ValueTableController::besideWindow(window, QSize(640, 560), QRect(0, 0, 1920, 1080)), place);
    }

    // After long work whose progress window was the main window's, the table the player worked in is in front.
    void theTableComesBackToTheFrontAfterLongWork() {
        Window w;
        w.filter(QStringLiteral("Цена > 0, Вес >= 0"));
        CValueTableDlg* table = w.openTable();
        table->activateWindow();
        QTRY_VERIFY(table->isActiveWindow());
        bool progressShown = false;
        w.dialog.valueTable().setSeams(
            {2, [&](const hoardex::WorkControl&) { std::this_thread::sleep_for(std::chrono::milliseconds(700)); }});
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout,
                         [&] { progressShown = progressShown || w.dialog.findChild<CProgressDlg*>() != nullptr; });
        watch.start();
        table->findChild<QComboBox*>(QStringLiteral("comboChartLabel"))->setCurrentIndex(1);
        watch.stop();
        QVERIFY(progressShown);
        QTRY_VERIFY(table->isActiveWindow());
    }

    void opensOnAChoiceSortsAndThePaneFollowsARowClick() {
        Window w;
        w.filter(QStringLiteral("Вес <= 5"));
        CValueTableDlg* table = w.openTable();
        QVERIFY(table->isVisible());
        QVERIFY(!table->isModal());
        const CValueTableModel& model = table->model();
        QAbstractItemModelTester tester(const_cast<CValueTableModel*>(&model),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The columns: name, type and the condition's label; the rows in the choice's ranking, lightest first.
        QCOMPARE(model.columnCount(), 3);
        QCOMPARE(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Вес"));
        const QStringList ranked = Window::column(model, 0);
        QCOMPARE(ranked.size(), 11);
        QCOMPARE(Window::column(model, 2).first(), QStringLiteral("1"));
        QCOMPARE(ranked.last(), QStringLiteral("дубовый посох"));

        // A click on the header: the heaviest first; the weights that tie keep the ranking's order.
        QTableView* view = w.view(table);
        QHeaderView* header = view->horizontalHeader();
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(2) + header->sectionSize(2) / 2, header->height() / 2));
        QCOMPARE(Window::column(model, 2).mid(0, 5),
                 (QStringList{QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("2"),
                              QStringLiteral("1")}));
        QCOMPARE(Window::column(model, 0).mid(0, 4),
                 (QStringList{QStringLiteral("дубовый посох"), QStringLiteral("кожаная куртка"),
                              QStringLiteral("кожаные сапоги"), QStringLiteral("плащ странника")}));
        QCOMPARE(Window::column(model, 0).mid(4), ranked.mid(0, 7));
        // A second click turns it round; the lightest, in the ranking's order, first.
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(2) + header->sectionSize(2) / 2, header->height() / 2));
        QCOMPARE(Window::column(model, 0).mid(0, 7), ranked.mid(0, 7));

        // A row click puts that hit at the top of the pane, and F3 goes on in the table's order.
        w.clickRow(view, 8);
        QCOMPARE(w.paneTop(), QStringLiteral("кожаные сапоги"));
        QCOMPARE(Window::column(model, 0).at(8), QStringLiteral("кожаные сапоги"));
        w.dialog.OnPreviousHit();
        QCOMPARE(w.paneTop(), Window::column(model, 0).at(7));
        w.clickRow(view, 1);
        QCOMPARE(w.paneTop(), Window::column(model, 0).at(1));
        w.dialog.OnNextHit();
        QCOMPARE(w.paneTop(), Window::column(model, 0).at(2));

        // A new search refills it, in the tree's order: the type, then the name.
        w.field()->setText(QStringLiteral("Прочность|стальной меч"));
        w.dialog.OnSearch();
        QCOMPARE(Window::column(model, 0), (QStringList{QStringLiteral("стальной меч")}));
        w.field()->setText(QStringLiteral("Вес: 1,"));
        w.dialog.OnSearch();
        QCOMPARE(Window::column(model, 1).first(), QStringLiteral("АМУЛЕТ"));
    }

    void aBarOfTheChartNarrowsTheHits() {
        Window w;
        w.filter(QStringLiteral("Цена > 0, Вес >= 0"));
        CValueTableDlg* table = w.openTable();
        auto* combo = table->findChild<QComboBox*>(QStringLiteral("comboChartLabel"));
        QCOMPARE(combo->count(), 2);
        combo->setCurrentIndex(1);
        auto* chart = table->findChild<CValueChart*>(QStringLiteral("chartValues"));
        QTRY_VERIFY(chart->isVisible());
        // One bar a weight: 1, 2, 3, 4, 5, 6, 7, 10, 12.
        QCOMPARE(chart->bins().bins.size(), std::size_t(9));
        QCOMPARE(chart->bins().bins[0].count, std::size_t(7));
        QTest::mouseClick(chart, Qt::LeftButton, {}, chart->barRect(0).center());
        QCOMPARE(int(w.dialog.found().size()), 7);
        QCOMPARE(w.status(), QStringLiteral("Отобрано: 7 объектов (Вес 1)"));
        QCOMPARE(table->model().rowCount(), 7);
        // The narrowed hits keep the table's order, and the pane shows them in it.
        QCOMPARE(w.paneTop(), table->model().index(0, 0).data().toString());
    }

    void theLabelsFollowTheConditionsAndAreKept() {
        {
            Window w;
            w.filter(QStringLiteral("к силе >= 1"));
            CValueTableDlg* table = w.openTable();
            auto* field = table->findChild<QLineEdit*>(QStringLiteral("editTableLabels"));
            QCOMPARE(field->text(), QStringLiteral("к силе"));
            // The «+» menu offers the labels the hits hold most, with how many hold each.
            const QStringList offered = Window::offeredLabels(table);
            QVERIFY2(offered.contains(QStringLiteral("Вес (3)")), qPrintable(offered.join(QLatin1Char('|'))));
            QVERIFY(!offered.contains(QStringLiteral("к силе (3)")));
            auto* menu = table->findChild<QMenu*>(QStringLiteral("menuAddLabel"));
            menu->actions().at(offered.indexOf(QStringLiteral("Вес (3)")))->trigger();
            menu->hide();
            QCOMPARE(field->text(), QStringLiteral("к силе, Вес"));
            QCOMPARE(table->model().columnCount(), 4);
            // Typed: a label that is a condition is refused and the columns stay.
            field->setText(QStringLiteral("Вес > 2"));
            field->setModified(true);
            emit field->editingFinished();
            QCOMPARE(table->model().columnCount(), 4);
            QVERIFY(table->findChild<QWidget*>(QStringLiteral("labelTableError"))->isVisibleTo(table));
            field->setText(QStringLiteral("Цена"));
            field->setModified(true);
            emit field->editingFinished();
            QCOMPARE(table->model().headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Цена"));
            QCOMPARE(w.profile.readOption(QStringLiteral("TableLabels")).toString(), QStringLiteral("Цена"));
        }
        // Kept for the next start; a new choice's labels come in front.
        Window w;
        QVERIFY(w.profile.writeOption(QStringLiteral("TableLabels"), QStringLiteral("Цена")));
        w.filter(QStringLiteral("Рента > 10"));
        CValueTableDlg* table = w.openTable();
        QCOMPARE(table->labelsText(), QStringLiteral("Рента, Цена"));
    }

    void theCsvIsTheTableAsSorted() {
        Window w;
        w.filter(QStringLiteral("тип = КОЛЬЦО, Вес <= 5"));
        CValueTableDlg* table = w.openTable();
        auto* field = table->findChild<QLineEdit*>(QStringLiteral("editTableLabels"));
        field->setText(QStringLiteral("Вес, Цена, к силе"));
        field->setModified(true);
        emit field->editingFinished();
        QTableView* view = w.view(table);
        QHeaderView* header = view->horizontalHeader();
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(3) + header->sectionSize(3) / 2, header->height() / 2));
        const QString semicolons = w.dir.filePath(QStringLiteral("rings.csv"));
        const QString commas = w.dir.filePath(QStringLiteral("rings-comma.csv"));
        w.prompts.csvAnswers = {{semicolons, false}, {commas, true}};
        table->findChild<QPushButton*>(QStringLiteral("buttonSaveCsv"))->click();
        table->findChild<QPushButton*>(QStringLiteral("buttonSaveCsv"))->click();
        QCOMPARE(w.prompts.csvOfferedComma, (QList<bool>{false, false}));
        QCOMPARE(readAll(semicolons),
                 QByteArray("\xEF\xBB\xBF") + QStringLiteral("Название;Тип;Вес;Цена;к силе\r\n"
                                                             "кольцо ясного разума;КОЛЬЦО;1;900;\r\n"
                                                             "перстень ловкача;КОЛЬЦО;1;700;\r\n")
                                                  .toUtf8());
        QVERIFY(readAll(commas).contains("Название,Тип,Вес,Цена,к силе\r\n"));
        // The separator chosen last is offered first next time.
        QCOMPARE(w.profile.readOption(QStringLiteral("CsvSeparator")).toString(), QStringLiteral(","));
        // A file that cannot be written is said so, and nothing else happens.
        w.prompts.csvAnswers = {{w.dir.filePath(QStringLiteral("no/such/folder/x.csv")), false}};
        table->findChild<QPushButton*>(QStringLiteral("buttonSaveCsv"))->click();
        QCOMPARE(w.prompts.csvOfferedComma.last(), true);
        QCOMPARE(w.prompts.messages.size(), 1);
        QCOMPARE(w.prompts.messages[0].caption, QStringLiteral("Ошибка"));
    }

    // Above its bound of hits, the fill, the chart and the count of «+» run on the worker with the window's input held,
    // and give what they give at once below it. An Esc stops them: the table is left empty with its columns and says
    // so, the hits and F3 are the window's own again, and «+» pops no menu; the next Ctrl+T fills it.
    void manyHitsFillThroughLongWorkAndAnEscLeavesTheTableEmpty() {
        Window w;
        w.filter(QStringLiteral("Цена > 0, Вес >= 0"));
        CValueTableDlg* table = w.openTable();
        w.openTable(); // filled again now that it is shown, with the chart's width on screen
        const QStringList atOnce = Window::contents(table);
        const QStringList offeredAtOnce = Window::offeredLabels(table);
        auto* chartLabel = table->findChild<QComboBox*>(QStringLiteral("comboChartLabel"));
        chartLabel->setCurrentIndex(1);
        const QStringList weightsAtOnce = Window::contents(table);
        chartLabel->setCurrentIndex(0);
        QVERIFY(weightsAtOnce != atOnce);
        const int hits = table->model().rowCount();
        QVERIFY(hits > 2);
        QVERIFY(atOnce.size() > hits * table->model().columnCount()); // the chart has bars
        QVERIFY(!offeredAtOnce.isEmpty());

        std::atomic<int> steps = 0;
        std::atomic<bool> onTheWorker = true, waitForStop = false;
        const std::thread::id window = std::this_thread::get_id();
        w.dialog.valueTable().setSeams({2, [&](const hoardex::WorkControl& control) {
                                            ++steps;
                                            onTheWorker = onTheWorker && std::this_thread::get_id() != window;
                                            const auto start = std::chrono::steady_clock::now();
                                            while (waitForStop && !control.stopRequested() &&
                                                   std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
                                                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                        }});
        w.openTable();
        QCOMPARE(steps.load(), 1);
        QCOMPARE(Window::contents(table), atOnce);
        QCOMPARE(Window::offeredLabels(table), offeredAtOnce);
        QCOMPARE(steps.load(), 2);
        chartLabel->setCurrentIndex(1); // the chart of another label
        QCOMPARE(steps.load(), 3);
        QCOMPARE(Window::contents(table), weightsAtOnce);
        chartLabel->setCurrentIndex(0);
        QCOMPARE(Window::contents(table), atOnce);
        QVERIFY(onTheWorker);
        QCOMPARE(w.tableCount(table), QStringLiteral("Объектов: %1").arg(hits));

        // Esc, as the player would press it in the table's window.
        const auto withEsc = [&](const std::function<void()>& action) {
            waitForStop = true;
            QTimer esc;
            esc.setInterval(5);
            QObject::connect(&esc, &QTimer::timeout, [&] { QTest::keyClick(w.view(table), Qt::Key_Escape); });
            esc.start();
            action();
            esc.stop();
            waitForStop = false;
        };
        withEsc([&] { QVERIFY(Window::offeredLabels(table).isEmpty()); });
        QCOMPARE(steps.load(), 5);
        QCOMPARE(Window::contents(table), atOnce); // a stopped count leaves the table as it was

        const QString paneBefore = w.pane();
        withEsc([&] { w.openTable(); });
        QCOMPARE(steps.load(), 6);
        QVERIFY(table->isVisible());
        QCOMPARE(table->model().rowCount(), 0);
        QCOMPARE(table->model().columnCount(), 4);
        QCOMPARE(w.tableCount(table),
                 QStringLiteral("Объектов: %1 — таблица не заполнена: заполнение прервано").arg(hits));
        QVERIFY(table->findChild<CValueChart*>(QStringLiteral("chartValues"))->bins().bins.empty());
        QCOMPARE(int(w.dialog.found().size()), hits);
        QCOMPARE(w.pane(), paneBefore);
        QVERIFY(w.prompts.messages.isEmpty());
        // F3 goes through the pane's hits as it does with no table.
        const QString first = w.paneTop();
        w.dialog.OnNextHit();
        QVERIFY(w.paneTop() != first);

        w.openTable();
        QCOMPARE(steps.load(), 7);
        QCOMPARE(Window::contents(table), atOnce);
        QCOMPARE(w.tableCount(table), QStringLiteral("Объектов: %1").arg(hits));

        // An Esc pressed in the progress dialog the player saw, and one more just after it, aimed at its «Отмена»
        // too: the fill stops and the table's window stays open.
        waitForStop = true;
        QTimer escInDialog;
        escInDialog.setInterval(20);
        QObject::connect(&escInDialog, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* progress = qobject_cast<CProgressDlg*>(top); progress && progress->isVisible())
                    QTest::keyClick(progress, Qt::Key_Escape);
        });
        escInDialog.start();
        w.openTable();
        escInDialog.stop();
        waitForStop = false;
        QCOMPARE(steps.load(), 8);
        QVERIFY(LongWork::justClosedDialog());
        QTest::keyClick(w.view(table), Qt::Key_Escape);
        QVERIFY(table->isVisible());
    }

    // «Сохранить как CSV...» never replaces a database: the one in use, one loaded before, the default one, by any
    // name; nor a folder. Another file that stands is asked about first.
    void theSaveNeverReplacesADatabaseAndAsksBeforeAnotherFile() {
        Window w;
        const auto copy = [&](const QString& name) {
            const QString path = w.dir.filePath(name);
            QFile::copy(QStringLiteral(HOARDEX_EXAMPLES "/items.txt"), path);
            return path;
        };
        const QString first = copy(QStringLiteral("first.txt"));
        const QString db = copy(QStringLiteral("db.txt"));
        const QString byDefault = copy(QStringLiteral("default.txt"));
        QVERIFY(w.profile.writeDefaultDb(byDefault, nullptr));
        w.open(first);
        w.open(db);
        const QByteArray bytes = readAll(db);
        QStringList refused = {db, first, byDefault, w.dir.path()};
#ifndef Q_OS_WIN // symbolic links need a privilege there
        QVERIFY(QFile::link(db, w.dir.filePath(QStringLiteral("link.csv"))));
        refused << w.dir.filePath(QStringLiteral("link.csv"));
#endif
        CValueTableDlg* table = w.openTable();
        auto* save = table->findChild<QPushButton*>(QStringLiteral("buttonSaveCsv"));
        for (const QString& target : refused) {
            w.prompts.messages.clear();
            w.prompts.csvAnswers = {{target, false}};
            save->click();
            QCOMPARE(w.prompts.messages.size(), 1);
            QVERIFY2(w.prompts.messages[0].text.contains(QStringLiteral("не заменит")),
                     qPrintable(w.prompts.messages[0].text));
        }
        QVERIFY(w.prompts.replaceAsked.isEmpty());
        for (const QString& file : {db, first, byDefault})
            QCOMPARE(readAll(file), bytes);
#ifndef Q_OS_WIN
        QVERIFY(QFileInfo(w.dir.filePath(QStringLiteral("link.csv"))).isSymLink());
#endif

        // «Отмена» keeps the other file, «Заменить» replaces it; a new name is not asked about.
        const QString other = w.dir.filePath(QStringLiteral("other.csv"));
        QFile keep(other);
        QVERIFY(keep.open(QIODevice::WriteOnly) && keep.write("keep") == 4);
        keep.close();
        w.prompts.messages.clear();
        w.prompts.replaceAnswers = {false, true};
        w.prompts.csvAnswers = {{other, false}, {other, false}, {w.dir.filePath(QStringLiteral("new.csv")), false}};
        save->click();
        QCOMPARE(readAll(other), QByteArray("keep"));
        save->click();
        QVERIFY(readAll(other).startsWith("\xEF\xBB\xBF"));
        save->click();
        QCOMPARE(w.prompts.replaceAsked, (QStringList{other, other}));
        QVERIFY(QFileInfo::exists(w.dir.filePath(QStringLiteral("new.csv"))));
        QVERIFY(w.prompts.messages.isEmpty());
    }

    // --export-values never writes over its database, by any name, nor over the default one or what is no regular
    // file (exit 4, saying why); "-" is standard output; a name that is not valid UTF-8 opens.
    void theCommandLineNeverWritesOverADatabase() {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("db.txt"));
        QFile::copy(QStringLiteral(HOARDEX_EXAMPLES "/items.txt"), db);
        const QByteArray bytes = readAll(db);
        const QString byDefault = dir.filePath(QStringLiteral("default.txt"));
        QFile::copy(db, byDefault);
        // The child's profile, where it finds its default database.
        const QString config = dir.filePath(QStringLiteral("config"));
        QDir().mkpath(config + QStringLiteral("/Local AppWizard-Generated Applications"));
        QFile profile(config + QStringLiteral("/Local AppWizard-Generated Applications/Hoardex.conf"));
        QVERIFY(profile.open(QIODevice::WriteOnly));
        profile.write(QStringLiteral("[Options]\nDefaultDB=%1\n").arg(byDefault).toUtf8());
        profile.close();
        const auto run = [&](const QString& program, const QStringList& arguments, QByteArray* out, QString* error) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
                env.remove(QString::fromLatin1(name));
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
            child.setProcessEnvironment(env);
            child.setWorkingDirectory(dir.path());
            child.start(program, arguments);
            if (!child.waitForFinished(30000) || child.exitStatus() != QProcess::NormalExit)
                return -1;
            if (out)
                *out = child.readAllStandardOutput();
            if (error)
                *error = QString::fromLocal8Bit(child.readAllStandardError());
            return child.exitCode();
        };
        const auto exportTo = [&](const QString& target, QByteArray* out = nullptr, QString* error = nullptr) {
            return run(QStringLiteral(HOARDEX_EXE),
                       {QStringLiteral("--export-values"), QString(), QStringLiteral("--columns"),
                        QStringLiteral("Вес"), db, target},
                       out, error);
        };
        QStringList refused = {db, QStringLiteral("db.txt"), dir.path()};
#ifndef Q_OS_WIN // there the profile is in the registry, links need a privilege, and there are no FIFOs
        refused << byDefault;
        QVERIFY(QFile::link(db, dir.filePath(QStringLiteral("link.csv"))));
        QVERIFY(::link(QFile::encodeName(db).constData(),
                       QFile::encodeName(dir.filePath(QStringLiteral("second.csv")))) == 0);
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600) == 0);
        refused << dir.filePath(QStringLiteral("link.csv")) << dir.filePath(QStringLiteral("second.csv"))
                << dir.filePath(QStringLiteral("fifo")) << QStringLiteral("/dev/null");
#endif
        for (const QString& target : refused) {
            QString error;
            QCOMPARE(exportTo(target, nullptr, &error), 4);
            QVERIFY2(error.contains(QStringLiteral("не заменит")), qPrintable(error));
        }
        QCOMPARE(readAll(db), bytes);
        QCOMPARE(readAll(byDefault), bytes);
#ifndef Q_OS_WIN
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("fifo"))).isFile() == false);
#endif

#ifndef Q_OS_WIN // a window program's standard output under Wine is not the pipe it was given
        QByteArray out;
        QCOMPARE(exportTo(QStringLiteral("-"), &out), 0);
        QVERIFY(out.startsWith("\xEF\xBB\xBF"));
        QVERIFY(out.contains("\r\nкольцо ясного разума;КОЛЬЦО;1\r\n"));
        QCOMPARE(exportTo(dir.filePath(QStringLiteral("out.csv"))), 0);
        QCOMPARE(readAll(dir.filePath(QStringLiteral("out.csv"))), out);

        // A name that is no UTF-8, as a shell gives it.
        QVERIFY(std::filesystem::copy_file(QFile::encodeName(db).toStdString(),
                                           (dir.path() + QStringLiteral("/")).toStdString() + "bad\xFF.txt"));
        QByteArray shellOut;
        QString shellError;
        QCOMPARE(run(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"),
                      QStringLiteral("exec \"$0\" --export-values '' --columns Вес \"$(printf 'bad\\377.txt')\" -"),
                      QStringLiteral(HOARDEX_EXE)},
                     &shellOut, &shellError),
                 0);
        QCOMPARE(shellOut, out);
#endif
    }

    // The command line writes what the window's «Сохранить как CSV...» writes, with no display, and says why not.
    void theCommandLineExportsWhatTheWindowSaves() {
        Window w;
        w.filter(QStringLiteral("тип = КОЛЬЦО"));
        CValueTableDlg* table = w.openTable();
        auto* field = table->findChild<QLineEdit*>(QStringLiteral("editTableLabels"));
        field->setText(QStringLiteral("к силе, Вес, Цена"));
        field->setModified(true);
        emit field->editingFinished();
        const QString saved = w.dir.filePath(QStringLiteral("saved.csv"));
        w.prompts.csvAnswers = {{saved, true}};
        table->findChild<QPushButton*>(QStringLiteral("buttonSaveCsv"))->click();

        const auto run = [&](const QStringList& arguments, QString* error = nullptr) {
            QProcess program;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
                env.remove(QString::fromLatin1(name));
            program.setProcessEnvironment(env);
            program.start(QStringLiteral(HOARDEX_EXE), arguments);
            if (!program.waitForFinished(30000) || program.exitStatus() != QProcess::NormalExit)
                return -1;
            if (error)
                *error = QString::fromLocal8Bit(program.readAllStandardError());
            return program.exitCode();
        };
        const QString db = QStringLiteral(HOARDEX_EXAMPLES "/items.txt");
        const QString out = w.dir.filePath(QStringLiteral("out.csv"));
        QCOMPARE(
            run({QStringLiteral("--export-values"), QStringLiteral("тип = КОЛЬЦО"), QStringLiteral("--columns"),
                 QStringLiteral("к силе, Вес, Цена"), QStringLiteral("--separator"), QStringLiteral(","), db, out}),
            0);
        QCOMPARE(readAll(out), readAll(saved));
        QVERIFY(readAll(out).contains("\r\nкольцо ясного разума,КОЛЬЦО,,1,900\r\n"));

        struct Failure {
            QStringList arguments;
            int status;
            QString says;
        };
        const QString bad = w.dir.filePath(QStringLiteral("no/such/folder/out.csv"));
        const QList<Failure> failures = {
            {{QStringLiteral("--export-values"), QStringLiteral("Вес >> 2"), db, out}, 2, QStringLiteral("«Вес >> 2»")},
            {{QStringLiteral("--export-values"), QString(), QStringLiteral("--columns"), QStringLiteral("тип"), db,
              out},
             2,
             QStringLiteral("«тип»")},
            {{QStringLiteral("--export-values"), QString(), w.dir.filePath(QStringLiteral("none.txt")), out},
             3,
             QStringLiteral("none.txt")},
            {{QStringLiteral("--export-values"), QString(), db, bad}, 4, QStringLiteral("out.csv")},
        };
        for (const Failure& f : failures) {
            QString error;
            QCOMPARE(run(f.arguments, &error), f.status);
            QVERIFY2(error.contains(f.says), qPrintable(error));
        }
    }
};

QTEST_MAIN(ValueTableWindowTest)
#include "window_valuetable_test.moc"
