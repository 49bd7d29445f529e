#include "db/DatabaseLoader.h"

#include "db/WorkerPool.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "db/LockWait.h"
#include "db/ObjectNaming.h"
#include "db/PlatformFile.h"
#include "regex/PcreExec.h"

namespace hoardex {

namespace {

std::string errorText(int code) {
    return std::generic_category().message(code);
}

// Calls the work's progress at most every few milliseconds: a step of the load takes a few.
class Progress {
public:
    Progress(const WorkControl* work, std::uint64_t total, std::chrono::milliseconds every)
        : m_work(work), m_total(total), m_every(every) {}
    void report(std::uint64_t done, bool last = false) {
        if (!m_work)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (!last && now - m_last < m_every)
            return;
        m_last = now;
        m_work->report(done, std::max(done, m_total));
    }

private:
    const WorkControl* m_work;
    std::uint64_t m_total;
    std::chrono::milliseconds m_every;
    std::chrono::steady_clock::time_point m_last{};
};

// A line at least this long is added to the store alone, so that when it cannot be held it is
// skipped and counted, and the load goes on.
constexpr std::size_t kAloneBytes = 16u << 20;
// Read calls per step of the pipeline, and parts per read call's bytes when the step is cut
// for the threads: with the usual block, steps of 4 MB in parts of 512 KB. Steps of 8 MB were no
// faster, and their three buffers held a first load's peak above 1.2 times its file.
constexpr std::size_t kReadsPerStep = 4;
constexpr std::size_t kPartsPerBlock = 2;
constexpr std::uint64_t kThreadedBytes = 4u << 20;
// Pages faulted in ahead of the reads by one part of a round.
constexpr std::size_t kPrepareSlice = 1u << 20;

// What one part of a step found: its object lines in file order, each name's hash for the store's
// index (worked out here, on the matching threads, rather than by the one thread that files), and
// its counts.
struct Part {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::vector<ObjectLine> lines;
    std::vector<std::uint64_t> hashes;
    int count = 0;
    std::uint64_t skipped = 0;
};

// A piece of the file in memory: whole lines in [0, size), then the start of a line that
// goes on in the next step, up to filled. The bytes are in a buffer of the step's own, or in the
// store's slab, where the steps follow one another and the lines are kept where they were read.
struct Step {
    std::unique_ptr<char[]> own;
    char* data = nullptr;
    std::size_t capacity = 0;
    std::size_t size = 0;
    std::size_t filled = 0;
    bool last = false; // the file ends (or failed) with this step
    std::vector<Part> parts;
};

} // namespace

struct DatabaseLoader::Impl {
    const GameShape* shape = nullptr;
    bool compiled = false;
    int fd = -1;
    std::filesystem::path path;
    std::uint64_t fileSize = 0;
    std::int64_t modified = 0; // the file's time of writing at the open
    std::uint64_t offset = 0;  // bytes read from the file so far
    Seams seams;

    // The store's slab that a first load reads the file into, when it has one.
    std::span<char> slab;

    // The reader's state between steps.
    bool skipping = false; // the bytes up to the next line feed belong to a skipped line
    std::uint64_t readSkipped = 0;
    bool skipUnendedLastLine = false;
    std::unique_ptr<char[]> probe; // the block a long line is looked through in
    std::size_t probeSize = 0;
    std::string readError;

    void close() {
        if (fd >= 0)
            platform::closeFile(fd);
        fd = -1;
    }
    ~Impl() { close(); }

    // Whether the open file is not the one the open found: its size or time of writing moved, it
    // did not give the bytes its size promised, or its name now stands for another file.
    bool changedSinceOpen() const {
        std::uint64_t size = 0;
        std::int64_t now = 0;
        if (platform::sizeOf(fd, size) != 0 || platform::modifiedTime(fd, now) != 0)
            return true;
        return size != fileSize || now != modified || offset != fileSize || !platform::stillNamed(fd, path);
    }

    long long readBlock(char* to, std::size_t size) {
        if (offset >= seams.failReadAt) {
            errno = EIO;
            return -1;
        }
        size = static_cast<std::size_t>(std::min<std::uint64_t>(size, seams.failReadAt - offset));
        std::size_t got = 0;
        if (const int error = platform::readNext(fd, to, size, got)) {
            errno = error;
            return -1;
        }
        offset += got;
        return static_cast<long long>(got);
    }

    // Whether the step's buffer, full of one unfinished line, could grow to hold more of it.
    bool grow(Step& step) const {
        // Space for the longest line PCRE takes, and its CR LF.
        const std::size_t most = seams.subjectLimit > SIZE_MAX - 2 ? SIZE_MAX : seams.subjectLimit + 2;
        if (step.capacity >= most)
            return false;
        const std::size_t bigger = step.capacity > most / 2 ? most : step.capacity * 2;
        if (bigger > seams.bufferLimit)
            return false;
        try {
            auto grown = std::make_unique_for_overwrite<char[]>(bigger);
            std::memcpy(grown.get(), step.data, step.filled);
            step.own = std::move(grown);
            step.data = step.own.get();
        } catch (const std::bad_alloc&) {
            return false;
        }
        step.capacity = bigger;
        return true;
    }

    // The step holds nothing but the start of one line, and that start has reached probeFrom: the rest of
    // the line is looked through a block at a time, not held, to learn its length. One too long for PCRE
    // is skipped and counted, having taken no more than probeFrom; a shorter one is read again from the
    // file, whole, into the step. False when the file ended or failed meanwhile (step.last is set).
    bool probeLongLine(Step& step, std::size_t& scanned, std::size_t& lastEnd) {
        const std::uint64_t lineStart = offset - step.filled;
        const std::size_t block = seams.blockSize;
        if (probeSize != block) {
            probe = std::make_unique_for_overwrite<char[]>(block);
            probeSize = block;
        }
        std::uint64_t length = step.filled; // of the line so far, no line feed among it
        std::size_t count = 0;              // bytes in the probe's block
        std::size_t rest = 0;               // of them, those after the line feed
        bool ended = false;                 // a line feed was found
        for (;;) {
            const long long got = readBlock(probe.get(), block);
            if (got < 0) {
                readError = errorText(errno);
                step.filled = 0; // the unfinished line is lost with the read
                step.last = true;
                return false;
            }
            if (got == 0)
                break;
            count = static_cast<std::size_t>(got);
            if (const auto* lf = static_cast<const char*>(std::memchr(probe.get(), '\n', count))) {
                const auto before = static_cast<std::size_t>(lf - probe.get());
                length += before;
                rest = count - before - 1;
                ended = true;
                break;
            }
            length += count;
        }
        const char* const after = probe.get() + (count - rest);
        // As the match counts it, a carriage return before the line feed is no part of the line.
        const std::uint64_t limit =
            ended && seams.subjectLimit < SIZE_MAX ? std::uint64_t{seams.subjectLimit} + 1 : seams.subjectLimit;
        const std::uint64_t whole = length + (ended ? 1 : 0);
        bool held = length <= limit;
        if (held && slab.empty() && whole + rest > step.capacity) {
            try {
                step.own = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(whole + rest));
                step.data = step.own.get();
                step.capacity = static_cast<std::size_t>(whole + rest);
            } catch (const std::bad_alloc&) {
                step.own.reset();
                step.data = nullptr;
                step.capacity = 0;
                held = false;
            }
        }
        // In the slab a file grown since the open is no longer the slab's size; it is read again anyway.
        held = held && whole + rest <= step.capacity;
        if (!held) {
            ++readSkipped;
            if (step.capacity < rest && !slab.empty()) {
                rest = step.capacity;          // the file grew since the open, and is read again
            } else if (step.capacity < rest) { // the step's own buffer went with a failed allocation
                step.own = std::make_unique_for_overwrite<char[]>(std::max(rest, block));
                step.data = step.own.get();
                step.capacity = std::max(rest, block);
            }
            std::memcpy(step.data, after, rest);
            step.filled = rest;
            lastEnd = 0;
            if (!ended) {
                step.last = true;
                return false;
            }
        } else {
            std::size_t got = 0;
            const int error = platform::readAt(fd, lineStart, step.data, static_cast<std::size_t>(whole), got);
            std::size_t none = 0;
            platform::readAt(fd, offset, nullptr, 0, none); // where the next read goes on, on Windows
            if (error || got != whole) {
                readError = errorText(error ? error : EIO);
                step.filled = 0;
                step.last = true;
                return false;
            }
            std::memcpy(step.data + whole, after, rest);
            step.filled = static_cast<std::size_t>(whole + rest);
            if (!ended) {
                step.last = true; // the last line, without its line feed, is whole
                return false;
            }
            lastEnd = static_cast<std::size_t>(whole);
        }
        for (std::size_t at = step.filled; at > lastEnd;)
            if (step.data[--at] == '\n') {
                lastEnd = at + 1;
                break;
            }
        scanned = step.filled;
        return true;
    }

    // Fills `step` with the next piece of the file: the unfinished line `previous` ended with,
    // then read calls until the step holds a whole line and about a step's bytes. A line that
    // cannot be held whole is dropped up to its line feed, and counted. In the slab the step
    // begins where the previous one's whole lines end, so its unfinished line is in place already;
    // the slab is as large as the file was at the open, and a file that grew since is read again.
    void fill(Step& step, const Step* previous) {
        const std::size_t block = seams.blockSize;
        const std::size_t want = block * kReadsPerStep;
        const std::size_t tail = previous ? previous->filled - previous->size : 0;
        if (!slab.empty()) {
            step.data = previous ? previous->data + previous->size : slab.data();
            step.capacity = static_cast<std::size_t>(slab.data() + slab.size() - step.data);
        } else {
            if (step.capacity < std::max(want, tail + block)) {
                step.own.reset();
                step.capacity = std::max(want, tail + block);
                step.own = std::make_unique_for_overwrite<char[]>(step.capacity);
                step.data = step.own.get();
            }
            if (tail > 0)
                std::memcpy(step.data, previous->data + previous->size, tail);
        }
        step.filled = tail;
        step.size = 0;
        step.last = false;
        std::size_t scanned = 0; // bytes already searched for a line feed
        std::size_t lastEnd = 0; // just after the last line feed found
        for (;;) {
            if (lastEnd > 0 && step.filled >= want)
                break;
            if (lastEnd == 0 && !skipping && step.filled >= seams.probeFrom) {
                if (!probeLongLine(step, scanned, lastEnd))
                    break;
                continue;
            }
            if (step.filled == step.capacity && !slab.empty()) {
                // The slab holds the size the file had at the open. The read at its end still
                // tells whether the file ends there, fails there, or grew (and is read again).
                char after = 0;
                if (readBlock(&after, 1) < 0) {
                    readError = errorText(errno);
                    step.filled = lastEnd;
                }
                step.last = true;
                break;
            }
            if (step.filled == step.capacity && !grow(step)) {
                // One unfinished line fills the buffer (lastEnd is 0): it cannot be held.
                ++readSkipped;
                skipping = true;
                step.filled = scanned = 0;
            }
            const long long got = readBlock(step.data + step.filled, std::min(step.capacity - step.filled, block));
            if (got < 0) {
                readError = errorText(errno);
                step.filled = lastEnd; // the unfinished line is lost with the read
                step.last = true;
                break;
            }
            if (got == 0) {
                if (skipping)
                    step.filled = lastEnd;
                step.last = true;
                break;
            }
            step.filled += static_cast<std::size_t>(got);
            char* const data = step.data;
            if (skipping) {
                auto* lf = static_cast<char*>(std::memchr(data, '\n', step.filled));
                if (!lf) {
                    step.filled = scanned = 0;
                    continue;
                }
                skipping = false;
                const auto after = static_cast<std::size_t>(lf - data) + 1;
                std::memmove(data, data + after, step.filled - after);
                step.filled -= after;
            }
            // The last line feed in the new bytes is where the whole lines end.
            for (std::size_t at = step.filled; at > scanned;)
                if (data[--at] == '\n') {
                    lastEnd = at + 1;
                    break;
                }
            scanned = step.filled;
        }
        // At the end of the file the last line needs no line feed, unless it was cut short by a crash.
        step.size = step.last ? step.filled : lastEnd;
        if (step.last && skipUnendedLastLine)
            step.size = step.filled = lastEnd; // not counted: the recovery's box tells of it
    }

    // Cuts the step's whole lines into parts, each ending after a line feed.
    void cut(Step& step) const {
        const std::size_t partBytes = std::max<std::size_t>(1, seams.blockSize / kPartsPerBlock);
        step.parts.resize(std::max<std::size_t>(1, step.size / partBytes));
        const char* const data = step.data;
        std::size_t begin = 0;
        for (std::size_t i = 0; i < step.parts.size(); ++i) {
            std::size_t end = step.size;
            if (i + 1 < step.parts.size() && begin + partBytes < step.size) {
                const auto* lf = static_cast<const char*>(
                    std::memchr(data + begin + partBytes, '\n', step.size - begin - partBytes));
                end = lf ? static_cast<std::size_t>(lf - data) + 1 : step.size;
            }
            Part& part = step.parts[i];
            part.begin = begin;
            part.end = end;
            part.lines.clear();
            part.hashes.clear();
            part.count = 0;
            part.skipped = 0;
            begin = end;
        }
    }

    // Finds the object lines of one part. A line too long for a subject of PCRE's is skipped and counted, as it
    // was when PCRE matched the names.
    void match(const Step& step, Part& part) const {
        const char* const data = step.data;
        for (std::size_t start = part.begin; start < part.end;) {
            const auto* lf = static_cast<const char*>(std::memchr(data + start, '\n', part.end - start));
            const std::size_t end = lf ? static_cast<std::size_t>(lf - data) : part.end;
            std::size_t length = end - start;
            // A carriage return before the line feed is no part of the line; a last line
            // without its line feed keeps one it ends with.
            if (lf && length > 0 && data[end - 1] == '\r')
                --length;
            const char* line = data + start;
            start = end + 1;
            if (length == 0)
                continue;
            if (length > seams.subjectLimit) {
                ++part.skipped;
                continue;
            }
            const std::optional<ObjectLine> object = shape->objectOf({line, length});
            if (!object)
                continue;
            ++part.count;
            part.lines.push_back(*object);
            part.hashes.push_back(ObjectMap::hashOf(object->name));
        }
    }

    // Files the step's object lines in file order. A line too long to be held is taken back
    // and counted as skipped.
    static void add(ObjectStore& store, Step& step) {
        for (Part& part : step.parts) {
            const std::span<const ObjectLine> lines = part.lines;
            const std::span<const std::uint64_t> hashes = part.hashes;
            std::size_t run = 0;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (lines[i].line.size() < kAloneBytes)
                    continue;
                store.addAll(lines.subspan(run, i - run), hashes.subspan(run, i - run));
                run = i + 1;
                const ObjectStore::Mark before = store.mark();
                try {
                    store.add(lines[i].name, lines[i].type, lines[i].line);
                } catch (const std::bad_alloc&) {
                    store.rollback(before);
                    --part.count;
                    ++part.skipped;
                }
            }
            store.addAll(lines.subspan(run), hashes.subspan(run));
        }
    }

    // Three steps in flight: while one step's lines go into the store, the next step's lines
    // are matched by the pool's threads and the one after that is read. Each step's lines go
    // into the store whole and in file order, so the store is the one a single thread fills.
    void readAll(ObjectStore& store, const WorkControl* work, ReadResult& result) {
        // A small file is read on the calling thread alone: handing its steps to threads would
        // cost more than it saves.
        std::unique_ptr<WorkerPool> ownPool;
        if (seams.threads > 0 || fileSize < kThreadedBytes)
            ownPool = std::make_unique<WorkerPool>(seams.threads > 0 ? seams.threads : 1);
        WorkerPool& pool = ownPool ? *ownPool : WorkerPool::shared();
        skipping = false;
        readSkipped = 0;
        readError.clear();

        // A first load reads the file into one slab of the store as large as the file, and its lines
        // are kept where they were read. Threads with nothing else to do fault in, a slice each, the
        // pages the reads of this round and the next will write, so the reading thread does not
        // stop at each fresh page. Without the slab (no memory for so much at once) each step has
        // a buffer of its own, and the store copies the lines it keeps.
        const bool first = store.allObjects().size() == 0 && fileSize >= seams.slabFrom && fileSize <= SIZE_MAX;
        slab = first ? store.reserveText(static_cast<std::size_t>(fileSize)) : std::span<char>();
        std::size_t prepared = 0;
        const std::size_t stepBytes = seams.blockSize * kReadsPerStep;

        Progress progress(work, fileSize, seams.progressEvery);
        Step steps[3];
        std::size_t next = 0;
        Step* matching = &steps[next++ % 3];
        fill(*matching, nullptr);
        Step* adding = nullptr;
        while (matching || adding) {
            if (work && work->stopRequested()) {
                result.status = ReadResult::Status::Cancelled;
                return;
            }
            progress.report(offset);
            Step* reading = matching && !matching->last ? &steps[next++ % 3] : nullptr;
            if (matching)
                cut(*matching);
            const std::size_t matchParts = matching ? matching->parts.size() : 0;
            // In the slab a byte's place is its offset in the file.
            std::size_t prepareFrom = 0;
            std::size_t slices = 0;
            if (!slab.empty() && reading) {
                const auto at = static_cast<std::size_t>(offset);
                const std::size_t until = std::min(slab.size(), at + 2 * stepBytes + 2 * seams.blockSize);
                prepareFrom = std::max(prepared, at);
                if (until > prepareFrom)
                    slices = (until - prepareFrom + kPrepareSlice - 1) / kPrepareSlice;
                prepared = std::max(prepared, until);
            }
            const std::size_t prepareTo = prepared;
            pool.run(2 + slices + matchParts, [&](std::size_t index, unsigned /*worker*/) {
                if (index == 0) {
                    if (adding)
                        add(store, *adding);
                } else if (index == 1) {
                    if (reading)
                        fill(*reading, matching);
                } else if (index < 2 + slices) {
                    const std::size_t from = prepareFrom + (index - 2) * kPrepareSlice;
                    store.prepareText(from, std::min(prepareTo, from + kPrepareSlice));
                } else {
                    match(*matching, matching->parts[index - 2 - slices]);
                }
            });
            // Only from a step of about its usual size: one cut short by a long line after it would give
            // millions, and the slab they take.
            if (first && !adding && matching && matching->size >= stepBytes / 2) {
                // The first step tells how many object lines the file holds, give or take a few.
                std::size_t lines = 0;
                for (const Part& part : matching->parts)
                    lines += part.lines.size();
                const double share = static_cast<double>(fileSize) / static_cast<double>(matching->size);
                try {
                    store.reserveObjects(static_cast<std::size_t>(static_cast<double>(lines) * share * 1.02));
                } catch (const std::bad_alloc&) {
                }
            }
            if (adding)
                for (const Part& part : adding->parts) {
                    result.count += part.count;
                    result.skipped += part.skipped;
                }
            adding = matching;
            matching = reading;
        }
        result.skipped += readSkipped;
        progress.report(offset, true);
        if (!readError.empty()) {
            result.reason = readError;
            return; // Failed, with the lines before the failure in the store
        }
        result.status = ReadResult::Status::Read;
    }
};

DatabaseLoader::DatabaseLoader(const GameShape& shape) : m_impl(std::make_unique<Impl>()) {
    m_impl->shape = &shape;
}
DatabaseLoader::~DatabaseLoader() = default;

std::optional<ObjectLine> DatabaseLoader::objectOf(std::string_view line) const {
    if (!m_impl->compiled || line.empty() || line.size() > m_impl->seams.subjectLimit)
        return std::nullopt;
    return m_impl->shape->objectOf(line);
}

const GameShape& DatabaseLoader::shape() const {
    return *m_impl->shape;
}

DatabaseLoader::CompileResult DatabaseLoader::compile() {
    CompileResult result;
    // The names and types are matched without PCRE, by rules that give its patterns' answers; the patterns
    // still have to compile, as they did when PCRE matched them.
    if (m_impl->shape->id == GameShapeId::First)
        for (const char* pattern : {kFirstShapeNamePattern, kFirstShapeTypePattern}) {
            const char* text = nullptr;
            int offset = 0;
            pcre* code = pcre_compile(pattern, 0, &text, &offset, nullptr);
            if (!code) {
                result.offset = offset;
                result.text = text ? text : "";
                m_impl->compiled = false;
                return result;
            }
            pcre_free(code);
        }
    m_impl->compiled = true;
    result.ok = true;
    return result;
}

void DatabaseLoader::skipUnendedLastLine(bool skip) {
    m_impl->skipUnendedLastLine = skip;
}

void DatabaseLoader::setSeams(const Seams& seams) {
    m_impl->seams = seams;
    m_impl->seams.blockSize = std::max<std::size_t>(1, seams.blockSize);
}

DatabaseLoader::OpenResult DatabaseLoader::open(const std::filesystem::path& path) {
    OpenResult result;
    m_impl->close();
    int fd = -1;
    if (const int error = platform::openForRead(path, fd)) {
        result.reason = error == platform::kNotARegularFile ? "not a regular file" : errorText(error);
        return result;
    }
    // Shared with other loads, but never while another program adds, so half an add is never read.
    std::uint64_t size = 0;
    int error = platform::lockFile(fd, platform::LockKind::Shared, lockWait());
    if (!error)
        error = platform::sizeOf(fd, size);
    if (error) {
        result.reason =
            error == platform::kBusy ? "the file is busy, another program is adding to it" : errorText(error);
        platform::closeFile(fd);
        return result;
    }
    std::int64_t modified = 0;
    if (const int failed = platform::modifiedTime(fd, modified)) {
        result.reason = errorText(failed);
        platform::closeFile(fd);
        return result;
    }
    m_impl->fd = fd;
    m_impl->path = path;
    m_impl->fileSize = size;
    m_impl->modified = modified;
    m_impl->offset = 0;
    result.ok = true;
    return result;
}

DatabaseLoader::ReadResult DatabaseLoader::read(ObjectStore& store, const WorkControl* work) {
    ReadResult result;
    Impl& impl = *m_impl;
    if (impl.fd < 0) {
        result.reason = "no file open";
        return result;
    }
    if (!impl.compiled) {
        impl.close();
        result.reason = "patterns not compiled";
        return result;
    }
    std::optional<ObjectStore::Mark> mark;
    for (int reads = 1;; ++reads) {
        bool changed = false;
        try {
            if (!mark)
                mark.emplace(store.mark());
            store.beginSource(impl.path);
            impl.readAll(store, work, result);
            changed = result.ok() && (reads <= impl.seams.changedReads || impl.changedSinceOpen());
        } catch (const std::bad_alloc&) {
            result.status = ReadResult::Status::OutOfMemory;
            result.reason = "out of memory";
        }
        impl.close();
        if (result.status == ReadResult::Status::Cancelled || result.status == ReadResult::Status::OutOfMemory) {
            if (mark)
                store.rollback(*mark);
            result.count = 0;
            result.skipped = 0;
            return result;
        }
        if (!changed)
            return result;
        // What was read may hold a line cut short or lines of two versions of the file: none of it stays.
        store.rollback(*mark);
        result = ReadResult{};
        if (reads == 2) {
            result.status = ReadResult::Status::Changed;
            result.reason = "the file changed while it was read";
            return result;
        }
        const std::filesystem::path again = impl.path;
        if (OpenResult reopened = open(again); !reopened.ok) {
            result.reason = std::move(reopened.reason);
            return result;
        }
    }
}

} // namespace hoardex
