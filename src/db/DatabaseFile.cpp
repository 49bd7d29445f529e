#include "db/DatabaseFile.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace hoardex {

namespace {

// One call never asks for more than this, which every system takes.
constexpr std::size_t kMaxChunk = 1u << 30;

#ifdef _WIN32
int openAppend(const std::filesystem::path& file) {
    return ::_wopen(file.c_str(), _O_RDWR | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
bool isRegularFile(int fd) {
    struct _stat64 st;
    return ::_fstat64(fd, &st) == 0 && (st.st_mode & _S_IFREG) != 0;
}
int sizeOf(int fd, std::uint64_t& bytes) {
    struct _stat64 st;
    if (::_fstat64(fd, &st) != 0)
        return errno;
    bytes = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return 0;
}
long long readSome(int fd, std::uint64_t offset, char* to, std::size_t count) {
    if (::_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0)
        return -1;
    return ::_read(fd, to, static_cast<unsigned>(count));
}
long long writeSome(int fd, const char* data, std::size_t count) {
    return ::_write(fd, data, static_cast<unsigned>(count));
}
int syncFile(int fd) {
    return ::_commit(fd) == 0 ? 0 : errno;
}
int truncateFile(int fd, std::uint64_t bytes) {
    return ::_chsize_s(fd, static_cast<long long>(bytes));
}
int closeFile(int fd) {
    return ::_close(fd) == 0 ? 0 : errno;
}
#else
// Non-blocking, so that a FIFO or device put in the file's place fails instead of waiting.
int openAppend(const std::filesystem::path& file) {
    return ::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
}
bool isRegularFile(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}
int sizeOf(int fd, std::uint64_t& bytes) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return errno;
    // A device or FIFO has no size of its own and counts as empty.
    bytes = S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return 0;
}
long long readSome(int fd, std::uint64_t offset, char* to, std::size_t count) {
    return ::pread(fd, to, count, static_cast<off_t>(offset));
}
long long writeSome(int fd, const char* data, std::size_t count) {
    return ::write(fd, data, count);
}
int syncFile(int fd) {
    if (::fsync(fd) == 0)
        return 0;
    // EINVAL: a file that cannot be synchronised, which holds nothing to lose.
    return errno == EINVAL ? 0 : errno;
}
int truncateFile(int fd, std::uint64_t bytes) {
    return ::ftruncate(fd, static_cast<off_t>(bytes)) == 0 ? 0 : errno;
}
// The descriptor is gone after close even when it reports a failure, so it is never retried.
int closeFile(int fd) {
    return ::close(fd) == 0 ? 0 : errno;
}
#endif

} // namespace

SystemFile::~SystemFile() {
    if (m_fd >= 0)
        closeFile(m_fd);
}

int SystemFile::open(const std::filesystem::path& file) {
    if (m_fd >= 0)
        return EBUSY;
    m_fd = openAppend(file);
    if (m_fd < 0)
        return errno;
    if (!isRegularFile(m_fd)) {
        closeFile(m_fd);
        m_fd = -1;
        return kNotARegularFile;
    }
    return 0;
}

int SystemFile::size(std::uint64_t& bytes) {
    bytes = 0;
    return m_fd < 0 ? EBADF : sizeOf(m_fd, bytes);
}

int SystemFile::readAt(std::uint64_t offset, char* to, std::size_t count, std::size_t& got) {
    got = 0;
    if (m_fd < 0)
        return EBADF;
    while (got < count) {
        const long long n = readSome(m_fd, offset + got, to + got, std::min(count - got, kMaxChunk));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

// The caller hands over the whole text at once; a count cut short by the system is followed up
// here, so that a real failure comes back with its reason and an interrupted call is no failure.
int SystemFile::write(const char* data, std::size_t count, std::size_t& written) {
    written = 0;
    if (m_fd < 0)
        return EBADF;
    while (written < count) {
        const long long n = writeSome(m_fd, data + written, std::min(count - written, kMaxChunk));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

int SystemFile::sync() {
    return m_fd < 0 ? EBADF : syncFile(m_fd);
}

int SystemFile::truncate(std::uint64_t bytes) {
    return m_fd < 0 ? EBADF : truncateFile(m_fd, bytes);
}

int SystemFile::close() {
    if (m_fd < 0)
        return EBADF;
    const int fd = m_fd;
    m_fd = -1;
    return closeFile(fd);
}

} // namespace hoardex
