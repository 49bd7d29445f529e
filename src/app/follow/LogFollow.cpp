#include "app/follow/LogFollow.h"

#include "app/text/FileNames.h"
#include "base/WorkControl.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimerEvent>

namespace {
// One read's bytes: a 1 GB log from its start in a few hundred reads.
constexpr std::size_t kReadBytes = 4u << 20;
} // namespace

LogFollow::LogFollow(QObject* parent) : QObject(parent) {}

LogFollow::~LogFollow() = default;

void LogFollow::start(const QString& log, hoardex::TextEncoding encoding, hoardex::LogForm form,
                      const hoardex::LogPatterns& patterns, hoardex::LogTail::Start start,
                      const hoardex::LogPosition& saved, const hoardex::CaptureShape& shape) {
    stop();
    m_log = log;
    m_encoding = encoding;
    m_form = form;
    m_shape = &shape;
    m_patterns = patterns;
    m_tail = std::make_unique<hoardex::LogTail>(toFsPath(log), start, saved);
    m_patternError = hoardex::LogReader(encoding, patterns, 0, form, shape).patternError();
    watch();
    schedule();
}

void LogFollow::stop() {
    delete m_watcher;
    m_watcher = nullptr;
    m_pollTimer.stop();
    m_settleTimer.stop();
    m_tail.reset();
    m_reader.reset();
    m_blocks.clear();
    m_missing = false;
}

// The file itself, and its folder for a log that is created, replaced or removed.
void LogFollow::watch() {
    delete m_watcher;
    m_watcher = new QFileSystemWatcher(this);
    const QFileInfo info(m_log);
    if (info.exists())
        m_watcher->addPath(info.absoluteFilePath());
    m_watcher->addPath(info.absolutePath());
    const auto changed = [this] {
        // A running settle timer is not restarted, so a log written without pause is still read 50
        // ms after the first note.
        if (!m_settleTimer.isActive())
            m_settleTimer.start(kSettleMs, this);
    };
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, changed);
    // QFileSystemWatcher drops a file that is removed or renamed; the folder's note is what gets
    // its successor watched.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this, changed] {
        // A new file under the log's name is watched from now on.
        if (!m_watcher->files().contains(QFileInfo(m_log).absoluteFilePath()) && QFileInfo::exists(m_log))
            m_watcher->addPath(QFileInfo(m_log).absoluteFilePath());
        changed();
    });
}

void LogFollow::schedule() {
    const bool open = m_reader && m_reader->blockOpen();
    m_pollTimer.start(open ? kOpenBlockPollMs : kPollMs, this);
}

void LogFollow::timerEvent(QTimerEvent* event) {
    // QBasicTimer repeats until stopped, so the settle timer is made one-shot here.
    if (event->timerId() == m_settleTimer.timerId())
        m_settleTimer.stop();
    else if (event->timerId() != m_pollTimer.timerId())
        return QObject::timerEvent(event);
    poll();
}

void LogFollow::poll() {
    // The poll timer keeps repeating after this early return, so a skipped poll is made up for by
    // a later one.
    if (!m_tail || m_blocked || m_reading)
        return;
    const std::size_t before = m_blocks.size();
    const bool wasMissing = m_missing;
    readAvailable();
    // Silence is judged after the new bytes are fed, so a block that has just grown is not closed
    // on old time. That may end a block, hence the second take below.
    if (m_reader)
        m_reader->quiet(m_clock());
    if (m_reader)
        for (hoardex::LogBlock& block : m_reader->take())
            m_blocks.push_back(std::move(block));
    schedule();
    if (wasMissing != m_missing)
        emit missingChanged(m_missing);
    if (m_blocks.size() > before)
        emit blocksFound();
}

bool LogFollow::readAvailable(const hoardex::WorkControl* control) {
    if (!m_tail)
        return true;
    m_reading = true;
    bool whole = true;
    for (;;) {
        if (control && control->stopRequested()) {
            whole = false;
            break;
        }
        hoardex::LogTail::Read read = m_tail->read(kReadBytes);
        m_missing = read.missing;
        if (read.restarted)
            m_reader = std::make_unique<hoardex::LogReader>(m_encoding, m_patterns, read.from, m_form, *m_shape);
        if (read.bytes.empty())
            break;
        m_reader->feed(read.bytes, m_clock());
        // Blocks are taken as they end, so a long read holds no more than the reader's one open block.
        for (hoardex::LogBlock& block : m_reader->take())
            m_blocks.push_back(std::move(block));
        if (control)
            control->report(m_tail->offset(), m_tail->size());
    }
    m_reading = false;
    return whole;
}

std::vector<hoardex::LogBlock> LogFollow::takeBlocks() {
    std::vector<hoardex::LogBlock> blocks;
    blocks.swap(m_blocks);
    return blocks;
}

hoardex::LogPosition LogFollow::positionToKeep(const std::vector<hoardex::CapturedItem>& waiting) const {
    if (!m_tail || !m_reader)
        return {};
    std::uint64_t offset = hoardex::positionToKeep(waiting, m_reader->resumePosition());
    for (const hoardex::LogBlock& block : m_blocks)
        offset = std::min(offset, block.start);
    return {m_tail->identity(), offset, m_tail->head()};
}
