#include "db/DatabaseLoader.h"

#include <pcre.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace hoardex {

namespace {

// "Объект '(.*?)'": the object name is the shortest text between "Объект '" and the next apostrophe.
constexpr char kNamePattern[] = "\xCE\xE1\xFA\xE5\xEA\xF2 '(.*?)'";
// "Тип предмета: ([А-Я ]+?),? ": the item type, capitals А to Я (0xC0-0xDF, no Ё) up to the first space.
constexpr char kTypePattern[] = "\xD2\xE8\xEF \xEF\xF0\xE5\xE4\xEC\xE5\xF2\xE0: ([\xC0-\xDF ]+?),? ";

#ifdef _WIN32
using StatBuf = struct _stat64;
int openForRead(const std::filesystem::path& path) {
    return ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY);
}
int statOf(int fd, StatBuf* st) {
    return ::_fstat64(fd, st);
}
bool isRegular(const StatBuf& st) {
    return (st.st_mode & _S_IFMT) == _S_IFREG;
}
long long readSome(int fd, char* to, std::size_t size) {
    return ::_read(fd, to, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
void closeFile(int fd) {
    ::_close(fd);
}
#else
using StatBuf = struct stat;
// Non-blocking, so that a FIFO is opened at once instead of waiting for a writer; it is then
// refused like any other file that is not regular.
int openForRead(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}
int statOf(int fd, StatBuf* st) {
    return ::fstat(fd, st);
}
bool isRegular(const StatBuf& st) {
    return S_ISREG(st.st_mode);
}
long long readSome(int fd, char* to, std::size_t size) {
    return ::read(fd, to, size);
}
void closeFile(int fd) {
    ::close(fd);
}
#endif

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

    bool compile(const char* pattern, DatabaseLoader::CompileError& error) {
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
        int rc = pcre_exec(code, extra, subject, len, 0, 0, ovector, 30);
        if (rc == PCRE_ERROR_JIT_STACKLIMIT)
            rc = pcre_exec(code, nullptr, subject, len, 0, 0, ovector, 30);
        if (rc < 2 || ovector[2] < 0)
            return {};
        return {subject + ovector[2], static_cast<std::size_t>(ovector[3] - ovector[2])};
    }
};

} // namespace

struct DatabaseLoader::Impl {
    Pattern name;
    Pattern type;
    int fd = -1;

    void close() {
        if (fd >= 0)
            closeFile(fd);
        fd = -1;
    }
    ~Impl() { close(); }

    // One line without its line end: an object line joins the batch. Returns whether it was one.
    bool take(const char* line, std::size_t length, std::vector<ObjectLine>& batch) const {
        if (length == 0)
            return false;
        const std::string_view objectName = name.group1(line, length);
        if (objectName.empty())
            return false;
        const std::string_view objectType = type.group1(line, length);
        if (objectType.empty())
            return false;
        batch.push_back({objectName, objectType, {line, length}});
        return true;
    }
};

DatabaseLoader::DatabaseLoader() : m_impl(std::make_unique<Impl>()) {}
DatabaseLoader::~DatabaseLoader() = default;

bool DatabaseLoader::compile(CompileError& error) {
    return m_impl->name.compile(kNamePattern, error) && m_impl->type.compile(kTypePattern, error);
}

bool DatabaseLoader::open(const std::filesystem::path& path, std::string& reason) {
    m_impl->close();
    const int fd = openForRead(path);
    if (fd < 0) {
        reason = errorText(errno);
        return false;
    }
    StatBuf st{};
    if (statOf(fd, &st) != 0) {
        reason = errorText(errno);
        closeFile(fd);
        return false;
    }
    if (!isRegular(st)) {
        reason = "not a regular file";
        closeFile(fd);
        return false;
    }
    m_impl->fd = fd;
    return true;
}

DatabaseLoader::ReadResult DatabaseLoader::read(ObjectStore& store) {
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

    // Lines are cut out of large blocks in place; only those the store keeps are copied.
    // The unfinished line at a block's end moves to the front, and a line that fills the
    // whole buffer makes it grow, so no line is ever split.
    std::size_t capacity = kBlockSize;
    auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
    std::size_t filled = 0;  // bytes in the buffer
    std::size_t scanned = 0; // bytes already searched for a line feed
    std::vector<ObjectLine> batch;
    for (;;) {
        if (filled == capacity) {
            auto bigger = std::make_unique_for_overwrite<char[]>(capacity * 2);
            std::memcpy(bigger.get(), buffer.get(), filled);
            buffer = std::move(bigger);
            capacity *= 2;
        }
        const long long got = readSome(impl.fd, buffer.get() + filled, capacity - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result.reason = errorText(errno);
            impl.close();
            return result;
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);

        char* const data = buffer.get();
        std::size_t start = 0;
        batch.clear();
        while (auto* lf = static_cast<char*>(std::memchr(data + scanned, '\n', filled - scanned))) {
            const auto end = static_cast<std::size_t>(lf - data);
            std::size_t length = end - start;
            if (length > 0 && data[end - 1] == '\r')
                --length;
            result.count += impl.take(data + start, length, batch);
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
    result.count += impl.take(buffer.get(), filled, batch);
    store.addAll(batch);
    impl.close();
    result.ok = true;
    return result;
}

} // namespace hoardex
