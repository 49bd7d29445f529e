// The window when a large allocation on its own thread fails while hits are shown: the search and the choice by
// values both end in the out-of-memory box and keep the previous hits and status line. The failure is made by
// this program's own operator new, so it strikes at the same step every run.
#include "GuiTestSupport.h"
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

private slots:
    void initTestCase() {
        g_windowThread = std::this_thread::get_id();
        if (underAddressSanitizer())
            QSKIP("AddressSanitizer has its own operator new");
        LongWork::setShowAfter(std::numeric_limits<int>::max());
    }

    void theShowingOfAllHitsFailsAndThePreviousHitsStay_data() {
        QTest::addColumn<bool>("byValues");
        QTest::newRow("search") << false;
        QTest::newRow("choice by values") << true;
    }
    void theShowingOfAllHitsFailsAndThePreviousHitsStay() {
        QFETCH(bool, byValues);
        Window w;
        QCOMPARE(int(w.dialog.found().size()), 1);
        const QString status = w.status();
        w.prompts.messages.clear();
        {
            const FailLargeAllocations failing(kLarge);
            if (byValues) {
                w.prompts.filterAnswers.append({QStringLiteral("Вес >= 0"), false});
                // Through the menu's action, as the user runs it.
                w.get<QAction>("actionFilterByValues")->trigger();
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
};

QTEST_MAIN(AllocationTest)
#include "window_allocation_test.moc"
