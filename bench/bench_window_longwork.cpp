// What running long work on a worker thread costs: the search and the load through the real window, with
// their steps on the worker (as the program runs them) and inline on the window's thread, offscreen.
#include <benchmark/benchmark.h>

#include <QBasicTimer>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <fstream>
#include <limits>
#include <memory>
#include <vector>

#include "WindowBench.h"
#include "app/dialogs/Prompts.h"
#include "app/session/Profile.h"
#include "app/work/LongWork.h"

namespace {

using hoardex::bench::loreFile;
using hoardex::bench::Window;

constexpr std::uint64_t kLines = 100000;

// Other programs on the machine only ever add time: the least of the repetitions is the one to compare.
double least(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

// Notes when a widget is first painted, in nanoseconds of `clock`.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* widget, const QElapsedTimer& clock, qint64& at) : m_clock(clock), m_at(at) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_at < 0)
            m_at = m_clock.nsecsElapsed();
        return false;
    }

private:
    const QElapsedTimer& m_clock;
    qint64& m_at;
};

// Arg 0: 1 = on the worker, 0 = inline.
void BM_WindowSearch(benchmark::State& state, const char* pattern) {
    LongWork::setStepsInline(state.range(0) == 0);
    Window w;
    w.dialog.LoadDatabase(loreFile(kLines));
    w.dialog.findChild<QLineEdit*>(QStringLiteral("editSearch"))->setText(QString::fromUtf8(pattern));
    for (auto _ : state)
        w.dialog.OnSearch();
    state.counters["hits"] = static_cast<double>(w.dialog.found().size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kLines));
    LongWork::setStepsInline(false);
}
BENCHMARK_CAPTURE(BM_WindowSearch, many_hits, "Сила")
    ->Arg(0)
    ->Arg(1)
    ->ComputeStatistics("min", least)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WindowSearch, few_hits, "Объект 'а")
    ->Arg(0)
    ->Arg(1)
    ->ComputeStatistics("min", least)
    ->Unit(benchmark::kMillisecond);

void BM_WindowLoad(benchmark::State& state) {
    LongWork::setStepsInline(state.range(0) == 0);
    const QString file = loreFile(kLines);
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<Window>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(w->dialog.LoadDatabase(file));
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kLines));
    LongWork::setStepsInline(false);
}
BENCHMARK(BM_WindowLoad)->Arg(0)->Arg(1)->ComputeStatistics("min", least)->Unit(benchmark::kMillisecond);

// The fixed cost of one piece of work with one empty step: the thread, the wait and the input filter.
void BM_EmptyStep(benchmark::State& state) {
    Window w;
    for (auto _ : state) {
        LongWork work(&w.dialog, QStringLiteral("bench"));
        benchmark::DoNotOptimize(work.run([](const hoardex::WorkControl&) { return 0; }));
    }
}
BENCHMARK(BM_EmptyStep)->ComputeStatistics("min", least)->Unit(benchmark::kMicrosecond);

// How long a search that would take many seconds goes on after Esc: manual time from the key to the
// handler's return.
void BM_CancelSlowSearch(benchmark::State& state) {
    // Lines on which the pattern costs PCRE milliseconds each, just under its match limit.
    std::filesystem::create_directories(hoardex::bench::windowBenchFolder());
    const std::filesystem::path path = hoardex::bench::windowBenchFolder() / "slow.txt";
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 20000; ++i)
            out << "\xCE\xE1\xFA\xE5\xEA\xF2 'n" << i << "', \xD2\xE8\xEF \xEF\xF0\xE5\xE4\xEC\xE5\xF2\xE0: "
                << "\xCE\xD0\xD3\xC6\xC8\xC5 " << std::string(250, 'x') << '\n';
    }
    Window w;
    w.dialog.show();
    w.dialog.LoadDatabase(QString::fromStdString(path.string()));
    auto* field = w.dialog.findChild<QLineEdit*>(QStringLiteral("editSearch"));
    field->setText(QStringLiteral(".*.*.*[#~]"));
    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 pressed = 0;
        QTimer::singleShot(200, [&] {
            pressed = clock.nsecsElapsed();
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(field, &escape);
        });
        clock.start();
        w.dialog.OnSearch();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed() - pressed) / 1e9);
    }
    state.counters["found"] = static_cast<double>(w.dialog.found().size());
    state.counters["objects"] = static_cast<double>(w.dialog.store().allObjects().size());
}
BENCHMARK(BM_CancelSlowSearch)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// «Таблица значений» over the hits of «Вес» in a file of a million lines: how long the window's thread is held
// at a stretch while the table fills (manual time: the longest wait between two turns of its event loop, which on
// the worker is the take-over of the rows), and the whole fill at its quickest (counter "fill_ms"). Arg 0: the step
// inline, as the fill ran before it became long work; 1: on the worker. Arg 1: 0 the fill, 1 the count of «+».
class LoopWatch : public QObject {
public:
    explicit LoopWatch(const QElapsedTimer& clock) : m_clock(clock) { m_timer.start(1, this); }
    qint64 longest(qint64 end) const { return std::max(m_longest, end - m_last); }

protected:
    void timerEvent(QTimerEvent*) override {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

private:
    const QElapsedTimer& m_clock;
    QBasicTimer m_timer;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

void BM_ValueTableHeld(benchmark::State& state) {
    constexpr std::uint64_t kTableLines = 1000000;
    LongWork::setStepsInline(state.range(0) == 0);
    Window w;
    // The columns of bench_table, whatever an earlier run left in the profile.
    w.profile.writeOption(QStringLiteral("TableLabels"), QStringLiteral("к силе, Вес, Прочность"));
    w.dialog.show();
    w.dialog.LoadDatabase(loreFile(kTableLines));
    w.dialog.findChild<QLineEdit*>(QStringLiteral("editSearch"))->setText(QStringLiteral("Вес"));
    w.dialog.OnSearch();
    w.dialog.OnValueTable();
    auto* table = w.dialog.findChild<QDialog*>(QStringLiteral("valueTableWindow"));
    auto* plus = table->findChild<QToolButton*>(QStringLiteral("buttonAddLabel"));
    auto* menu = table->findChild<QMenu*>(QStringLiteral("menuAddLabel"));
    double wholeMs = std::numeric_limits<double>::max();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        LoopWatch watch(clock);
        if (state.range(1) == 0)
            w.dialog.OnValueTable();
        else
            plus->click();
        const qint64 end = clock.nsecsElapsed();
        state.SetIterationTime(static_cast<double>(watch.longest(end)) / 1e9);
        wholeMs = std::min(wholeMs, static_cast<double>(end) / 1e6);
        menu->hide();
    }
    state.counters["fill_ms"] = wholeMs;
    state.counters["hits"] = static_cast<double>(w.dialog.found().size());
    LongWork::setStepsInline(false);
}
BENCHMARK(BM_ValueTableHeld)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// Start-up with a default database of 100k lines (56 MB) and the real pauses: how long after the window is
// made its status line is first painted (manual time), and how long the whole start takes (counter "start_ms").
void BM_StartUpFirstPaint(benchmark::State& state) {
    const QString file = loreFile(kLines);
    const QString settings = QString::fromStdString((hoardex::bench::windowBenchFolder() / "settings").string());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings);
    const Profile profile{QStringLiteral("HoardexBenchStartUp")};
    profile.writeDefaultDb(file, nullptr);
    double startMs = 0;
    for (auto _ : state) {
        RealPrompts prompts;
        QElapsedTimer clock;
        clock.start();
        CHoardexDlg dialog(prompts, profile);
        auto* status = dialog.findChild<QLabel*>(QStringLiteral("status"));
        qint64 firstPaint = -1;
        FirstPaint watch(status, clock, firstPaint);
        dialog.show();
        dialog.OnInitDialog();
        startMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(static_cast<double>(firstPaint) / 1e9);
    }
    state.counters["start_ms"] = startMs;
}
BENCHMARK(BM_StartUpFirstPaint)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return hoardex::bench::runWindowBenchmarks(argc, argv);
}
