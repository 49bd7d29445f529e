// Following a client's log for the window: what is appended read within a second (a file watcher,
// and a poll for the writes watchers miss), its identification blocks queued until the window
// takes them, and the place in the log to keep.
#pragma once

#include <QBasicTimer>
#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "capture/CapturedItems.h"
#include "capture/LogFile.h"
#include "capture/LogReader.h"

class QFileSystemWatcher;
namespace hoardex {
struct WorkControl;
}

class LogFollow : public QObject {
    Q_OBJECT
public:
    using Clock = hoardex::LogReader::Clock;
    // The poll when nothing is open, and while a block waits for its quiet end.
    static constexpr int kPollMs = 1000;
    static constexpr int kOpenBlockPollMs = 250;
    // A watcher's note comes at the first write of a burst: the read waits for the rest.
    static constexpr int kSettleMs = 50;

    explicit LogFollow(QObject* parent = nullptr);
    ~LogFollow() override;

    // Reading starts at the next poll, or at readAvailable().
    // `shape` outlives the following (captureShape's are made once).
    void start(const QString& log, hoardex::TextEncoding encoding, hoardex::LogForm form,
               const hoardex::LogPatterns& patterns, hoardex::LogTail::Start start,
               const hoardex::LogPosition& saved = {},
               const hoardex::CaptureShape& shape = hoardex::firstCaptureShape());
    void stop();
    bool following() const { return m_tail != nullptr; }
    const QString& log() const { return m_log; }
    hoardex::TextEncoding encoding() const { return m_encoding; }
    hoardex::LogForm form() const { return m_form; }
    // Which setting's pattern did not compile, or empty.
    const std::string& patternError() const { return m_patternError; }
    // The log's name names no file now; following waits for one.
    bool missing() const { return m_missing; }

    // Reads all the log holds beyond what was read. On a worker thread (a read from the start) the
    // control's stop ends it early and its progress is the bytes read; false when stopped.
    bool readAvailable(const hoardex::WorkControl* control = nullptr);

    // Blocks found and not yet taken, in the log's order.
    std::vector<hoardex::LogBlock> takeBlocks();
    bool hasBlocks() const { return !m_blocks.empty(); }
    // What a restart must read again: the oldest of `waiting`, of the blocks not taken yet, and of the
    // block still open.
    hoardex::LogPosition positionToKeep(const std::vector<hoardex::CapturedItem>& waiting) const;

    // Tests give their own time, so the quiet end of a block comes when they say.
    void setClock(std::function<Clock::time_point()> clock) { m_clock = std::move(clock); }
    // While blocked, polls leave the log alone; the program itself is busy with something.
    void setBlocked(bool on) { m_blocked = on; }

public slots:
    void poll();

signals:
    // A poll found blocks, or the log went missing or came back.
    void blocksFound();
    void missingChanged(bool missing);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void watch();
    void schedule();

    QString m_log;
    hoardex::TextEncoding m_encoding = hoardex::TextEncoding::Cp1251;
    hoardex::LogForm m_form = hoardex::LogForm::Text;
    const hoardex::CaptureShape* m_shape = &hoardex::firstCaptureShape();
    hoardex::LogPatterns m_patterns;
    std::string m_patternError;
    std::unique_ptr<hoardex::LogTail> m_tail;
    std::unique_ptr<hoardex::LogReader> m_reader;
    std::vector<hoardex::LogBlock> m_blocks;
    bool m_missing = false;
    bool m_blocked = false;
    std::atomic<bool> m_reading{false}; // a read runs (perhaps on a worker): a poll now would read beside it
    std::function<Clock::time_point()> m_clock = [] { return Clock::now(); };
    QFileSystemWatcher* m_watcher = nullptr;
    QBasicTimer m_pollTimer;
    QBasicTimer m_settleTimer;
};
