#include "db/DatabaseLoader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "db/PlatformFile.h"
#include "regex/PcreExec.h"

namespace hoardex {

namespace {

// "Объект '(.*?)'": the object name is the shortest text between "Объект '" and the next apostrophe.
constexpr char kNamePattern[] = "\xCE\xE1\xFA\xE5\xEA\xF2 '(.*?)'";
// "Тип предмета: ([А-Я ]+?),? ": the item type, capitals А to Я (0xC0-0xDF, no Ё) up to the first space.
constexpr char kTypePattern[] = "\xD2\xE8\xEF \xEF\xF0\xE5\xE4\xEC\xE5\xF2\xE0: ([\xC0-\xDF ]+?),? ";

std::string errorText(int code) {
    return std::system_category().message(code);
}

// One compiled pattern with its JIT code, when PCRE has a JIT for this machine. The JIT gives
// PCRE's own results; a match that runs out of JIT stack is done again by the interpreter.
struct Pattern {
    pcre* code = nullptr;
    pcre_extra* extra = nullptr;

    Pattern() = default;
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;
    ~Pattern() { reset(); }

    void reset() {
        if (extra)
            pcre_free_study(extra);
        if (code)
            pcre_free(code);
        code = nullptr;
        extra = nullptr;
    }

    bool compile(const char* pattern, DatabaseLoader::CompileResult& error) {
        reset();
        const char* text = nullptr;
        int offset = 0;
        code = pcre_compile(pattern, 0, &text, &offset, nullptr);
        if (!code) {
            error.offset = offset;
            error.text = text ? text : "";
            return false;
        }
        const char* studyError = nullptr;
        extra = pcre_study(code, PCRE_STUDY_JIT_COMPILE, &studyError);
        return true;
    }

    // Group 1 of the first match, or an empty view when there is none.
    std::string_view group1(const char* subject, std::size_t length) const {
        if (length > static_cast<std::size_t>(INT_MAX))
            return {}; // beyond what PCRE can take as one subject
        int ovector[30];
        const int len = static_cast<int>(length);
        const int rc = execWithInterpreterRetry(code, extra, subject, len, 0, ovector, 30);
        if (rc < 2 || ovector[2] < 0)
            return {};
        return {subject + ovector[2], static_cast<std::size_t>(ovector[3] - ovector[2])};
    }
};

// Calls the work's progress at most every few milliseconds: a block takes about one.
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

} // namespace

struct DatabaseLoader::Impl {
    Pattern name;
    Pattern type;
    int fd = -1;
    std::filesystem::path path;
    std::uint64_t fileSize = 0;
    std::uint64_t offset = 0; // bytes read from the file so far
    Seams seams;

    void close() {
        if (fd >= 0)
            platform::closeFile(fd);
        fd = -1;
    }
    ~Impl() { close(); }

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

    // One line without its line end. An object line joins the batch; a line too long for PCRE
    // is skipped and counted.
    void take(ObjectStore& store, const char* line, std::size_t length, std::vector<ObjectLine>& batch,
              ReadResult& result) const {
        if (length == 0)
            return;
        if (length > seams.subjectLimit) {
            ++result.skipped;
            return;
        }
        const std::string_view objectName = name.group1(line, length);
        if (objectName.empty())
            return;
        const std::string_view objectType = type.group1(line, length);
        if (objectType.empty())
            return;
        ++result.count;
        if (length < kAloneBytes) {
            batch.push_back({objectName, objectType, {line, length}});
            return;
        }
        store.addAll(batch); // the lines before it go first
        batch.clear();
        const ObjectStore::Mark before = store.mark();
        try {
            store.add(objectName, objectType, {line, length});
        } catch (const std::bad_alloc&) {
            store.rollback(before);
            --result.count;
            ++result.skipped;
        }
    }

    // Whether the buffer, full of one unfinished line, could grow to hold more of it.
    bool grow(std::unique_ptr<char[]>& buffer, std::size_t& capacity, std::size_t filled) const {
        // Room for the longest line PCRE takes, and its CR LF.
        const std::size_t most = seams.subjectLimit > SIZE_MAX - 2 ? SIZE_MAX : seams.subjectLimit + 2;
        if (capacity >= most)
            return false;
        const std::size_t bigger = capacity > most / 2 ? most : capacity * 2;
        if (bigger > seams.bufferLimit)
            return false;
        try {
            auto grown = std::make_unique_for_overwrite<char[]>(bigger);
            std::memcpy(grown.get(), buffer.get(), filled);
            buffer = std::move(grown);
        } catch (const std::bad_alloc&) {
            return false;
        }
        capacity = bigger;
        return true;
    }

    void readAll(ObjectStore& store, const WorkControl* work, ReadResult& result) {
        // Lines are cut out of large blocks in place; only those the store keeps are copied.
        // The unfinished line at a block's end moves to the front, and a line that fills the
        // whole buffer makes it grow, so no line is ever split. A line that cannot be held
        // whole is dropped up to its line feed, and counted.
        std::size_t capacity = std::max<std::size_t>(1, seams.blockSize);
        auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
        std::size_t filled = 0;  // bytes in the buffer
        std::size_t scanned = 0; // bytes already searched for a line feed
        bool skipping = false;   // the bytes up to the next line feed belong to a skipped line
        std::vector<ObjectLine> batch;
        Progress progress(work, fileSize, seams.progressEvery);
        for (;;) {
            if (work && work->stopRequested()) {
                result.status = ReadResult::Status::Cancelled;
                return;
            }
            progress.report(offset);
            if (filled == capacity && !grow(buffer, capacity, filled)) {
                ++result.skipped;
                skipping = true;
                filled = scanned = 0;
            }
            const long long got = readBlock(buffer.get() + filled, std::min(capacity - filled, seams.blockSize));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                result.reason = errorText(errno);
                return;
            }
            if (got == 0)
                break;
            filled += static_cast<std::size_t>(got);

            char* const data = buffer.get();
            std::size_t start = 0;
            if (skipping) {
                auto* lf = static_cast<char*>(std::memchr(data, '\n', filled));
                if (!lf) {
                    filled = scanned = 0;
                    continue;
                }
                skipping = false;
                start = scanned = static_cast<std::size_t>(lf - data) + 1;
            }
            batch.clear();
            while (auto* lf = static_cast<char*>(std::memchr(data + scanned, '\n', filled - scanned))) {
                const auto end = static_cast<std::size_t>(lf - data);
                std::size_t length = end - start;
                if (length > 0 && data[end - 1] == '\r')
                    --length;
                take(store, data + start, length, batch, result);
                start = end + 1;
                scanned = start;
            }
            // The batch points into the buffer: it goes into the store before the buffer moves.
            store.addAll(batch);
            scanned = filled;
            if (start > 0) {
                std::memmove(data, data + start, filled - start);
                filled -= start;
                scanned -= start;
            }
        }
        // The last line may lack its line feed; a carriage return is then part of it.
        batch.clear();
        if (!skipping)
            take(store, buffer.get(), filled, batch, result);
        store.addAll(batch);
        progress.report(offset, true);
        result.status = ReadResult::Status::Read;
    }
};

DatabaseLoader::DatabaseLoader() : m_impl(std::make_unique<Impl>()) {}
DatabaseLoader::~DatabaseLoader() = default;

DatabaseLoader::CompileResult DatabaseLoader::compile() {
    CompileResult result;
    result.ok = m_impl->name.compile(kNamePattern, result) && m_impl->type.compile(kTypePattern, result);
    return result;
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
    int error = platform::lockFile(fd, platform::LockKind::Shared, std::chrono::milliseconds(2000));
    if (!error)
        error = platform::sizeOf(fd, size);
    if (error) {
        result.reason =
            error == platform::kBusy ? "the file is busy, another program is adding to it" : errorText(error);
        platform::closeFile(fd);
        return result;
    }
    m_impl->fd = fd;
    m_impl->path = path;
    m_impl->fileSize = size;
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
    if (!impl.name.code || !impl.type.code) {
        impl.close();
        result.reason = "patterns not compiled";
        return result;
    }
    std::optional<ObjectStore::Mark> mark;
    try {
        mark.emplace(store.mark());
        store.beginSource(impl.path);
        impl.readAll(store, work, result);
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
    }
    return result;
}

} // namespace hoardex
