// The text pane with a large search result: setting the text (with or without its hits and their
// marks) and the first paint, and F3, offscreen, against QPlainTextEdit::setPlainText on the same text.
//
// The text is what a search shows: generated object lines of about 400 bytes, each run through the
// formatter and followed by "\r\n\r\n". A first argument of 0 takes hits up to 16 MiB of text, 1 the
// hits of 100,000 objects.
#include "app/text/Cp1251.h"
#include "app/widgets/CLoreView.h"
#include "db/LoreFormatter.h"
#include "search/MatchMarks.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Rng {
    std::uint64_t state;
    std::uint64_t next() { // splitmix64
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    template <std::size_t N> const char* pick(const char* const (&words)[N]) { return words[next() % N]; }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

const char* const kAdjectives[] = {"хрустальный", "мифриловый", "древний", "зачарованный", "ржавый",
                                   "светящийся",  "тяжелый",    "легкий",  "проклятый",    "эльфийский"};
const char* const kNouns[] = {"меч", "щит", "шлем", "браслет", "плащ", "посох", "кинжал", "амулет", "пояс", "топор"};
const char* const kTypes[] = {"ОРУЖИЕ", "БРОНЯ", "ЛЕГКАЯ БРОНЯ", "КОЛЬЦО", "СВИТОК", "НАПИТОК"};
const char* const kWear[] = {"вооружиться этим", "надеть это на тело", "надеть это на голову", "надеть это на запястье",
                             "взять это в левую руку"};
const char* const kFlags[] = {"нерушимый", "магический",  "светится",      "гудит",    "!продать",
                              "!ломается", "не для злых", "не для добрых", "невидимый"};
const char* const kAffects[] = {"мифрил", "кожа", "железо", "сталь", "бронза", "серебро", "дерево"};
const char* const kStats[] = {"силе", "ловкости", "мудрости", "интеллекту", "телосложению", "обаянию"};
const char* const kSpells[] = {"слепота", "исцеление", "невидимость", "сила", "полет", "ускорение"};
const char* const kCaps[] = {"СИЛА", "ЛОВКОСТЬ", "HITROLL", "DAMROLL", "ОГОНЬ", "ВОЗДУХ"};
const char* const kClasses[] = {"воин", "лекарь", "вор", "маг", "наемник", "кузнец"};

// One object line, UTF-8, of about 400 bytes once in code page 1251.
std::string objectLine(std::uint64_t index, Rng& rng) {
    std::string s = "Вы узнали следующее: Предмет '";
    s += rng.pick(kAdjectives);
    s += ' ';
    s += rng.pick(kNouns);
    s += ' ' + std::to_string(index) + "', ТИП : ";
    s += rng.pick(kTypes);
    s += " Наверное, вы сможете ";
    s += rng.pick(kWear);
    s += ". Флаги предмета : ";
    for (int i = 0, n = 1 + rng.below(3); i < n; ++i)
        s += std::string(i ? ", " : "") + rng.pick(kFlags);
    s += " Аффекты : ";
    s += rng.pick(kAffects);
    s += " Вес: " + std::to_string(1 + rng.below(30)) + ", Цена: " + std::to_string(10 * (1 + rng.below(500))) +
         ", Рента: " + std::to_string(1 + rng.below(200)) + " ";
    for (int i = 0, n = 1 + rng.below(3); i < n; ++i)
        s += "+" + std::to_string(1 + rng.below(5)) + " к " + rng.pick(kStats) + " ";
    s += "Эффекты : ";
    s += rng.pick(kCaps);
    s += " Заклинания : ";
    s += rng.pick(kSpells);
    s += ", ";
    s += rng.pick(kSpells);
    s += " Класс : ";
    s += rng.pick(kClasses);
    if (rng.below(4) == 0)
        s += " Примечание: нашел в сундуке у старого мельника, когда тот ушел за водой, вернуть бы";
    return s;
}

// A search's result: the text of its hits, where each hit starts in it, and the hits' object lines.
struct Result {
    QString text;
    std::vector<int> starts;
    std::vector<std::string> lines; // code page 1251
};

// The result of a search over `hits` objects, stopping early at `maxBytes` of text.
Result searchResult(int hits, std::size_t maxBytes) {
    Rng rng{42};
    Result r;
    std::string text;
    for (int i = 0; i < hits && text.size() < maxBytes; ++i) {
        r.lines.push_back(*cp1251::encode(QString::fromUtf8(objectLine(std::uint64_t(i), rng))));
        r.starts.push_back(static_cast<int>(text.size()));
        text += hoardex::formatLore(r.lines.back());
        text += "\r\n\r\n";
    }
    r.text = cp1251::decode(text);
    return r;
}

const Result& result(int which) {
    static std::map<int, Result> results;
    auto it = results.find(which);
    if (it == results.end())
        it = results.emplace(which, which == 0 ? searchResult(1'000'000, 16u << 20) : searchResult(100'000, ~0u)).first;
    return it->second;
}

const QString& text(int which) {
    return result(which).text;
}

// What the window gives the pane for a search: the hits and a finder of «к силе» or «Вес» in them.
void setHits(CLoreView& view, const Result& r) {
    auto marker = std::make_shared<hoardex::MatchMarker>("\xEA \xF1\xE8\xEB\xE5|\xC2\xE5\xF1"); // к силе|Вес
    view.setHits(r.starts, [marker, &r](int hit) {
        std::vector<std::pair<int, int>> out;
        for (const hoardex::TextRange& m : marker->displayMarks(r.lines[static_cast<std::size_t>(hit)]))
            out.emplace_back(static_cast<int>(m.from), static_cast<int>(m.to));
        return out;
    });
}

// Counts the paint events of a viewport, so a figure cannot come from a paint that never ran.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        paints += e->type() == QEvent::Paint;
        return false;
    }
    int paints = 0;
};

// About the pane's size in the window.
constexpr int kWidth = 600, kHeight = 430;

void setCounters(benchmark::State& state, const QString& s) {
    state.counters["chars"] = static_cast<double>(s.size());
    state.counters["lines"] = static_cast<double>(s.count(u'\n') + 1);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * s.size());
}

// A second argument of 0 sets the text alone, 1 also its hits and a marker, as the window does after a
// search; only the hits on screen are then matched and marked.
void BM_LoreViewSetAndPaint(benchmark::State& state) {
    const Result& r = result(static_cast<int>(state.range(0)));
    const bool marked = state.range(1) != 0;
    CLoreView view;
    view.resize(kWidth, kHeight);
    view.show();
    QCoreApplication::processEvents();
    PaintCounter counter(view.viewport());
    for (auto _ : state) {
        view.setDisplayText(QString());
        view.setDisplayText(r.text);
        if (marked)
            setHits(view, r);
        view.viewport()->repaint();
        QCoreApplication::processEvents();
    }
    state.counters["paints"] = counter.paints;
    state.counters["lineCount"] = view.lineCount();
    state.counters["hmax"] = view.horizontalScrollBar()->maximum();
    std::size_t marks = 0; // on the first screen, so a marked figure cannot come from a pane without marks
    for (int line = 0; line < 30; ++line)
        marks += view.marksOnLine(line).size();
    state.counters["marksOnScreen"] = static_cast<double>(marks);
    setCounters(state, r.text);
}

// F3 with the result on screen: the next hit to the top and the pane drawn again, its marks found
// afresh for the hits now on screen. Wraps at the last hit.
void BM_LoreViewNextHit(benchmark::State& state) {
    const Result& r = result(static_cast<int>(state.range(0)));
    CLoreView view;
    view.resize(kWidth, kHeight);
    view.show();
    view.setDisplayText(r.text);
    setHits(view, r);
    QCoreApplication::processEvents();
    PaintCounter counter(view.viewport());
    for (auto _ : state) {
        view.nextHit();
        view.viewport()->repaint();
    }
    state.counters["paints"] = counter.paints;
    state.counters["hits"] = static_cast<double>(r.starts.size());
}

// Without painting: the line index and the widest-line pass alone.
void BM_LoreViewSetOnly(benchmark::State& state) {
    const QString& s = text(static_cast<int>(state.range(0)));
    CLoreView view;
    view.resize(kWidth, kHeight);
    view.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        view.setDisplayText(QString());
        view.setDisplayText(s);
    }
    setCounters(state, s);
}

// What is left for the window's thread when long work has made the layout on its worker: taking it over.
// The second figure is the worker's part, the line index and the widest line.
void BM_LoreViewSetLayout(benchmark::State& state) {
    const QString& s = text(static_cast<int>(state.range(0)));
    CLoreView view;
    view.resize(kWidth, kHeight);
    view.show();
    QCoreApplication::processEvents();
    const CLoreView::TextLayout layout = CLoreView::layoutText(s, view.advanceTable().get());
    if (layout.widest < 0)
        state.SkipWithError("the layout was not measured");
    for (auto _ : state) {
        view.setDisplayText(QString());
        view.setDisplayText(layout);
    }
    setCounters(state, s);
}

void BM_LoreViewMakeLayout(benchmark::State& state) {
    const QString& s = text(static_cast<int>(state.range(0)));
    CLoreView view;
    const auto advances = view.advanceTable();
    for (auto _ : state)
        benchmark::DoNotOptimize(CLoreView::layoutText(s, advances.get()).widest);
    setCounters(state, s);
}

// Scrolling through the text a page at a time: each step lays out one screen of lines.
void BM_LoreViewPageDown(benchmark::State& state) {
    const QString& s = text(static_cast<int>(state.range(0)));
    CLoreView view;
    view.resize(kWidth, kHeight);
    view.show();
    view.setDisplayText(s);
    QCoreApplication::processEvents();
    PaintCounter counter(view.viewport());
    QScrollBar* bar = view.verticalScrollBar();
    for (auto _ : state) {
        bar->setValue(bar->value() + bar->pageStep() > bar->maximum() ? 0 : bar->value() + bar->pageStep());
        view.viewport()->repaint();
    }
    state.counters["paints"] = counter.paints;
}

// Ctrl+A and the text that Ctrl+C (or a mouse selection, for the primary selection) hands over: the whole
// result with its line breaks made plain.
void BM_LoreViewSelectAllText(benchmark::State& state) {
    const QString& s = text(static_cast<int>(state.range(0)));
    CLoreView view;
    view.resize(kWidth, kHeight);
    view.show();
    view.setDisplayText(s);
    QCoreApplication::processEvents();
    view.selectAll();
    qsizetype copied = 0;
    for (auto _ : state)
        copied = view.selectedText().size();
    state.counters["copiedChars"] = static_cast<double>(copied);
    setCounters(state, s);
}

void BM_PlainTextEditSetAndPaint(benchmark::State& state) {
    const QString& s = text(static_cast<int>(state.range(0)));
    QPlainTextEdit edit;
    edit.setReadOnly(true);
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.resize(kWidth, kHeight);
    edit.show();
    QCoreApplication::processEvents();
    PaintCounter counter(edit.viewport());
    for (auto _ : state) {
        edit.setPlainText(s);
        edit.viewport()->repaint();
        QCoreApplication::processEvents();
    }
    state.counters["paints"] = counter.paints;
    setCounters(state, s);
}

BENCHMARK(BM_LoreViewSetAndPaint)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LoreViewNextHit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoreViewSetOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LoreViewPageDown)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoreViewSetLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoreViewMakeLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoreViewSelectAllText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTextEditSetAndPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
