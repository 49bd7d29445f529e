#include "db/PlatformFile.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <share.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

namespace hoardex::platform {

namespace {

// One call never asks for more than this, which every system takes.
constexpr std::size_t kMaxChunk = 1u << 30;

#ifdef _WIN32
int openChecked(const std::filesystem::path& file, int flags, int& fd) {
    fd = -1;
    const errno_t error =
        ::_wsopen_s(&fd, file.c_str(), flags | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (error != 0)
        return error;
    struct _stat64 st;
    if (::_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        ::_close(fd);
        fd = -1;
        return kNotARegularFile;
    }
    return 0;
}

// Windows byte-range locks are mandatory: a lock on the data would stop the other program's
// reads. One byte far past any end locks nothing anyone reads.
OVERLAPPED lockPlace() {
    OVERLAPPED at{};
    at.Offset = 0;
    at.OffsetHigh = 0x40000000u; // 2^62
    return at;
}

int tryLock(int fd, LockKind kind) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE)
        return EBADF;
    OVERLAPPED at = lockPlace();
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (kind == LockKind::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (::LockFileEx(handle, flags, 0, 1, 0, &at))
        return 0;
    return ::GetLastError() == ERROR_LOCK_VIOLATION ? kBusy : EACCES;
}
#else
// Non-blocking, so that a FIFO or device put in the file's place fails instead of waiting.
int openChecked(const std::filesystem::path& file, int flags, int& fd) {
    fd = ::open(file.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return errno;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fd = -1;
        return kNotARegularFile;
    }
    return 0;
}

// An open-file-description lock where the kernel has one, else flock: both belong to the open
// file, while a classic fcntl lock would vanish when the process closes any descriptor of it.
int tryLock(int fd, LockKind kind) {
#ifdef F_OFD_SETLK
    struct flock range {};
    range.l_type = kind == LockKind::Shared ? F_RDLCK : F_WRLCK;
    range.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &range) == 0)
        return 0;
    if (errno == EAGAIN || errno == EACCES)
        return kBusy;
    if (errno != EINVAL)
        return errno;
#endif
    if (::flock(fd, (kind == LockKind::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0)
        return 0;
    return errno == EWOULDBLOCK ? kBusy : errno;
}
#endif

} // namespace

#ifdef _WIN32
int closeFile(int fd) {
    // The system drops the locks of a closed handle only when it gets round to it.
    OVERLAPPED at = lockPlace();
    ::UnlockFileEx(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), 0, 1, 0, &at);
    return ::_close(fd) == 0 ? 0 : errno;
}
int readAt(int fd, std::uint64_t offset, char* to, std::size_t count, std::size_t& got) {
    got = 0;
    if (::_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0)
        return errno;
    while (got < count) {
        const int n = ::_read(fd, to + got, static_cast<unsigned>(std::min(count - got, kMaxChunk)));
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}
int readNext(int fd, char* to, std::size_t count, std::size_t& got) {
    got = 0;
    const int n = ::_read(fd, to, static_cast<unsigned>(std::min(count, kMaxChunk)));
    if (n < 0)
        return errno;
    got = static_cast<std::size_t>(n);
    return 0;
}
int syncFile(int fd) {
    return ::_commit(fd) == 0 ? 0 : errno;
}
int truncateFile(int fd, std::uint64_t bytes) {
    return ::_chsize_s(fd, static_cast<long long>(bytes));
}
int reserve(int, std::uint64_t, std::uint64_t) {
    return 0;
}
int syncFolder(const std::filesystem::path&) {
    return 0; // NTFS keeps its names in its journal
}
int keepModeAndOwner(const std::filesystem::path&, const std::filesystem::path&) {
    return 0; // a new file takes its folder's access rules
}
int identityOf(int fd, FileIdentity& identity) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(handle, &info))
        return ENOSYS;
    identity.device = info.dwVolumeSerialNumber;
    identity.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return 0;
}
// A file this program holds open cannot be renamed over: it is opened without delete sharing.
bool stillNamed(int, const std::filesystem::path&) {
    return true;
}
#else
// The descriptor is gone after close even when it reports a failure, so it is never retried.
int closeFile(int fd) {
    return ::close(fd) == 0 ? 0 : errno;
}
int readAt(int fd, std::uint64_t offset, char* to, std::size_t count, std::size_t& got) {
    got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd, to + got, std::min(count - got, kMaxChunk), static_cast<off_t>(offset + got));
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
int readNext(int fd, char* to, std::size_t count, std::size_t& got) {
    got = 0;
    for (;;) {
        const ssize_t n = ::read(fd, to, std::min(count, kMaxChunk));
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
            return 0;
        }
        if (errno != EINTR)
            return errno;
    }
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
// Not posix_fallocate: it grows the file, and the next append would land after the zeros.
int reserve([[maybe_unused]] int fd, [[maybe_unused]] std::uint64_t offset, [[maybe_unused]] std::uint64_t bytes) {
#ifdef FALLOC_FL_KEEP_SIZE
    if (bytes == 0)
        return 0;
    while (::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(bytes)) != 0) {
        if (errno == EINTR)
            continue;
        // The file system has no reservations: the write itself finds a full disk.
        return errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL ? 0 : errno;
    }
#endif
    return 0;
}
int syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = syncFile(fd);
    ::close(fd);
    return error;
}
int keepModeAndOwner(const std::filesystem::path& from, const std::filesystem::path& to) {
    struct stat was {};
    if (::stat(from.c_str(), &was) != 0)
        return errno;
    if (::chmod(to.c_str(), was.st_mode & 07777) != 0)
        return errno;
    struct stat now {};
    if (::stat(to.c_str(), &now) != 0)
        return errno;
    if ((now.st_uid != was.st_uid || now.st_gid != was.st_gid) && ::chown(to.c_str(), was.st_uid, was.st_gid) != 0)
        return errno;
    return 0;
}
int identityOf(int fd, FileIdentity& identity) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return errno;
    identity.device = static_cast<std::uint64_t>(st.st_dev);
    identity.file = static_cast<std::uint64_t>(st.st_ino);
    return 0;
}
bool stillNamed(int fd, const std::filesystem::path& file) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::stat(file.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}
#endif

// The C run-time spells its flags with a leading underscore on Windows; they mean the same.
#ifdef _WIN32
constexpr int kRead = _O_RDONLY, kAppend = _O_RDWR | _O_APPEND | _O_CREAT, kRewrite = _O_WRONLY | _O_CREAT | _O_TRUNC;
#else
constexpr int kRead = O_RDONLY, kAppend = O_RDWR | O_APPEND | O_CREAT, kRewrite = O_WRONLY | O_CREAT | O_TRUNC;
#endif

int sizeOf(int fd, std::uint64_t& bytes) {
#ifdef _WIN32
    struct _stat64 st;
    const int failed = ::_fstat64(fd, &st);
#else
    struct stat st;
    const int failed = ::fstat(fd, &st);
#endif
    if (failed != 0)
        return errno;
    bytes = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return 0;
}

int modifiedTime(int fd, std::int64_t& nanoseconds) {
#ifdef _WIN32
    struct _stat64 st;
    if (::_fstat64(fd, &st) != 0)
        return errno;
    nanoseconds = static_cast<std::int64_t>(st.st_mtime) * 1'000'000'000;
#else
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return errno;
    nanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
#endif
    return 0;
}

int openForRead(const std::filesystem::path& file, int& fd) {
    return openChecked(file, kRead, fd);
}
int openForAppend(const std::filesystem::path& file, int& fd) {
    return openChecked(file, kAppend, fd);
}
int openForRewrite(const std::filesystem::path& file, int& fd) {
    return openChecked(file, kRewrite, fd);
}

int writeAll(int fd, const char* data, std::size_t count, std::size_t& written) {
    written = 0;
    while (written < count) {
#ifdef _WIN32
        const int n = ::_write(fd, data + written, static_cast<unsigned>(std::min(count - written, kMaxChunk)));
#else
        const ssize_t n = ::write(fd, data + written, std::min(count - written, kMaxChunk));
#endif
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

int lockFile(int fd, LockKind kind, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const int error = tryLock(fd, kind);
        if (error != kBusy || std::chrono::steady_clock::now() >= deadline)
            return error;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace hoardex::platform
