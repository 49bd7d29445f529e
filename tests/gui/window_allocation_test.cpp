// The window when a large allocation on its own thread fails while hits are shown: the search, the choice by
// values and a bar of the values table's chart all end in the out-of-memory box and keep the previous hits and
// status line; an add of items from a followed log that fails so lets the next ones in, and loses none that
// wait. The failure is made by
// this program's own operator new, so it strikes at the same step every run.
#include "GuiTestSupport.h"
#include "app/dialogs/CNewItemsDlg.h"
#include "app/dialogs/CValueTableDlg.h"
#include "app/follow/FollowController.h"
#include "app/window/CHoardexDlg.h"
#include "app/work/LongWork.h"
#include "support/AddressSpace.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <thread>

namespace {

// From this size on, an allocation on the window's thread fails while armed (0: never).
std::atomic<std::size_t> g_failFrom{0};
std::thread::id g_windowThread;

// Makes the window's thread fail its large allocations for the life of the object.
struct FailLargeAllocations {
    explicit FailLargeAllocations(std::size_t from) { g_failFrom = from; }
    ~FailLargeAllocations() { g_failFrom = 0; }
    FailLargeAllocations(const FailLargeAllocations&) = delete;
    FailLargeAllocations& operator=(const FailLargeAllocations&) = delete;
};

} // namespace

// AddressSanitizer brings its own operator new; under it the test is skipped.
#if !defined(__SANITIZE_ADDRESS__) && !(defined(__has_feature) && __has_feature(address_sanitizer))
void* operator new(std::size_t size) {
    const std::size_t from = g_failFrom.load(std::memory_order_relaxed);
    if (from != 0 && size >= from && std::this_thread::get_id() == g_windowThread)
        throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#endif

class AllocationTest : public QObject {
    Q_OBJECT

    static constexpr int kObjects = 100000;
    // Far above what the window's thread asks for otherwise while the window is hidden, far below what showing
    // 100,000 hits takes.
    static constexpr std::size_t kLarge = 1 << 20;

    struct Window : TestWindow {
        Window() {
            dialog.hide(); // no painting, whose buffers are large too
            QString text;
            for (int i = 0; i < kObjects; ++i)
                text += QStringLiteral("Объект 'вещь%1', Тип предмета: ОРУЖИЕ Вес: %2\n").arg(i).arg(i % 7);
            openText(text);
            field()->setText(QStringLiteral("вещь17'"));
            dialog.OnSearch();
        }
    };

    // Follows a log of the window's scratch folder, adding new names at once; returns the log's path.
    static QString follow(TestWindow& w) {
        const QString log =
            writeCp1251File(w.dir.filePath(QStringLiteral("client.log")), QStringLiteral("болтовня\r\n"));
        w.get<QAction>("actionFollowAutoAdd")->setChecked(true);
        w.prompts.fileAnswers = {log};
        w.get<QAction>("actionFollowLog")->trigger();
        return log;
    }
    // Blocks of the log, each an object, and a prompt that ends the last.
    static void appendToLog(const QString& log, const QString& utf8Objects) {
        QFile file(log);
        QVERIFY(file.open(QIODevice::Append));
        file.write(toCp1251(utf8Objects + QStringLiteral("123H 45M 678V> \r\n")));
    }
    static QString block(const QString& name, int weight) {
        return QStringLiteral("Объект '%1', Тип предмета: ОРУЖИЕ\r\nВес: %2\r\n\r\n").arg(name).arg(weight);
    }

private slots:
    void initTestCase() {
        g_windowThread = std::this_thread::get_id();
        if (underAddressSanitizer())
            QSKIP("AddressSanitizer has its own operator new");
        LongWork::setShowAfter(std::numeric_limits<int>::max());
    }

    void theShowingOfAllHitsFailsAndThePreviousHitsStay_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("search") << QStringLiteral("search");
        QTest::newRow("choice by values") << QStringLiteral("filter");
        QTest::newRow("bar of the chart") << QStringLiteral("bar");
    }
    void theShowingOfAllHitsFailsAndThePreviousHitsStay() {
        QFETCH(QString, command);
        Window w;
        QCOMPARE(int(w.dialog.found().size()), 1);
        CValueTableDlg* table = nullptr;
        // A bar's hits: every object, too many for their map and the pane's index of them.
        std::vector<hoardex::ObjectEntry> bar;
        if (command == QStringLiteral("bar")) {
            w.get<QAction>("actionValueTable")->trigger();
            table = w.dialog.findChild<CValueTableDlg*>();
            QVERIFY(table);
            const hoardex::ObjectMap& all = w.dialog.store().allObjects();
            bar.assign(all.begin(), all.end());
        }
        const QString status = w.status();
        w.prompts.messages.clear();
        {
            const FailLargeAllocations failing(kLarge);
            if (command == QStringLiteral("filter")) {
                w.prompts.filterAnswers.append({QStringLiteral("Вес >= 0"), false});
                // Through the menu's action, as the user runs it.
                w.get<QAction>("actionFilterByValues")->trigger();
            } else if (command == QStringLiteral("bar")) {
                emit table->barChosen(bar, QStringLiteral("Вес 1"));
            } else {
                w.field()->setText(QStringLiteral("вещь"));
                w.dialog.OnSearch();
            }
        }
        QCOMPARE(w.prompts.messages.size(), 1);
        QCOMPARE(w.prompts.messages[0].text, QStringLiteral("Недостаточно памяти. Прежнее состояние сохранено."));
        QCOMPARE(int(w.dialog.found().size()), 1);
        QVERIFY(w.dialog.found().find(toCp1251(QStringLiteral("вещь17")).toStdString()));
        QCOMPARE(w.status(), status);
    }

    // The load after the add fills the tree of 100,000 names, which fails.
    void anAddFromTheLogThatFailsLetsTheNextOneIn() {
        Window w;
        const QString log = follow(w);
        w.prompts.messages.clear();
        {
            const FailLargeAllocations failing(kLarge);
            appendToLog(log, block(QStringLiteral("новинка"), 1));
            QTRY_COMPARE_WITH_TIMEOUT(w.prompts.messages.size(), 1, 10000);
        }
        QCOMPARE(w.prompts.messages[0].text, QStringLiteral("Недостаточно памяти. Прежнее состояние сохранено."));
        appendToLog(log, block(QStringLiteral("вторая"), 1));
        QTRY_VERIFY_WITH_TIMEOUT(readAll(w.dialog.dbPath()).contains(toCp1251(QStringLiteral("'вторая'"))), 10000);
    }

    // More items wait than the sorting of them again after an add has room for.
    void anAddFromTheLogThatFailsToSortTheWaitingItemsLosesNone() {
        constexpr int kWaiting = 17000;
        TestWindow w;
        w.dialog.hide();
        QString db;
        QString held;
        for (int i = 0; i < kWaiting; ++i) {
            db += QStringLiteral("Объект 'вещь%1', Тип предмета: ОРУЖИЕ Вес: 1\n").arg(i);
            held += block(QStringLiteral("вещь%1").arg(i), 2);
        }
        w.openText(db);
        const QString log = follow(w);
        appendToLog(log, held); // other texts of held names: they wait
        const FollowController& follower = w.dialog.follow();
        QTRY_COMPARE_WITH_TIMEOUT(int(follower.capturedItems().size()), kWaiting, 10000);
        follower.newItemsWindow()->hide(); // no painting
        w.prompts.messages.clear();
        {
            const FailLargeAllocations failing(kLarge);
            appendToLog(log, block(QStringLiteral("новинка"), 1));
            QTRY_COMPARE_WITH_TIMEOUT(w.prompts.messages.size(), 1, 10000);
        }
        QVERIFY(readAll(w.dialog.dbPath()).contains(toCp1251(QStringLiteral("'новинка'"))));
        QCOMPARE(int(follower.capturedItems().size()), kWaiting);
        const std::string otherText = toCp1251(QStringLiteral("Вес: 2")).toStdString();
        for (const hoardex::CapturedItem& item : follower.capturedItems())
            QVERIFY(item.block.line.find(otherText) != std::string::npos);
    }
};

QTEST_MAIN(AllocationTest)
#include "window_allocation_test.moc"
