// Following a client's log in the real window, offscreen: the processor time it takes while the log
// is quiet for a minute, and how soon a block written to the log is in the database file, when an
// empty line ends it and when the game's prompt, sent without a line end, does.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <sys/resource.h>

#include "WindowBench.h"
#include "app/follow/LogFollow.h"

namespace {

namespace fs = std::filesystem;

double processSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void append(const QString& file, const QByteArray& bytes) {
    QFile out(file);
    out.open(QIODevice::Append);
    out.write(bytes);
}

// A database and a log in a scratch folder, the profile there too, set to follow the log and add new names.
struct Following {
    QString db;
    QString log;
    Following() {
        const fs::path folder = hoardex::bench::windowBenchFolder();
        fs::create_directories(folder);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(folder.string()));
        db = QString::fromStdString((folder / "follow-db.txt").string());
        log = QString::fromStdString((folder / "follow.log").string());
        QFile::remove(db);
        QFile::remove(log);
        append(log, "chatter\r\n");
        const Profile profile(QStringLiteral("HoardexBench"));
        profile.writeDefaultDb(db, nullptr);
        profile.writeOption(QStringLiteral("FollowLog"), log);
        profile.writeOption(QStringLiteral("FollowAutoAdd"), true);
        profile.writeOption(QStringLiteral("FollowLogEncoding"), QStringLiteral("Windows-1251"));
        profile.removeOption(QStringLiteral("FollowLogPosition"));
        append(db, "");
    }
};

// "Объект 'NAME', Тип предмета: ОРУЖИЕ" and "Вес: 1" in code page 1251, as the game sends them.
QByteArray block(int n) {
    return "\xCE\xE1\xFA\xE5\xEA\xF2 'sword" + QByteArray::number(n) +
           "', \xD2\xE8\xEF \xEF\xF0\xE5\xE4\xEC\xE5\xF2\xE0: \xCE\xD0\xD3\xC6\xC8\xC5\r\n\xC2\xE5\xF1: 1\r\n";
}

bool fileHolds(const QString& file, const QByteArray& text) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) && in.readAll().contains(text);
}

void BM_QuietLogForAMinute(benchmark::State& state) {
    const Following following;
    hoardex::bench::Window window;
    window.dialog.show();
    window.dialog.OnInitDialog();
    double cpu = 0;
    for (auto _ : state) {
        const double before = processSeconds();
        QEventLoop minute;
        QTimer::singleShot(60000, &minute, &QEventLoop::quit);
        minute.exec();
        cpu = processSeconds() - before;
    }
    state.counters["cpu_percent_of_a_core"] = cpu / 60 * 100;
}
BENCHMARK(BM_QuietLogForAMinute)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// From the write of a block's last byte to the block's line in the database file.
void BM_BlockToDatabase(benchmark::State& state) {
    const bool promptEnd = state.range(0) == 1;
    const Following following;
    hoardex::bench::Window window;
    window.dialog.show();
    window.dialog.OnInitDialog();
    int n = 0;
    double worst = 0;
    for (auto _ : state) {
        const QByteArray name = "sword" + QByteArray::number(++n) + "'";
        append(following.log, block(n) + (promptEnd ? QByteArray("123H 45M 678V \xC2\xFB\xF5:\xD1\xDE> ") : "\r\n"));
        QElapsedTimer clock;
        clock.start();
        while (!fileHolds(following.db, name)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
            if (clock.elapsed() > 20000) {
                state.SkipWithError("the block never reached the database");
                return;
            }
        }
        worst = std::max(worst, static_cast<double>(clock.elapsed()));
    }
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_BlockToDatabase)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("prompt_end")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    return hoardex::bench::runWindowBenchmarks(argc, argv);
}
