#include "db/PlatformFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include "base/WindowsApi.h"
#include <io.h>
#include <share.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

namespace hoardex::platform {

namespace {

// One call never asks for more than this, which every system takes.
constexpr std::size_t kMaxChunk = 1u << 30;

#ifdef _WIN32
// The system's error codes of file calls as the C library's numbers, which the messages are made of.
int errnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_CANNOT_MAKE:
        return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    default:
        return EIO;
    }
}

HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// Through CreateFileW, for the path's UTF-16 name and for the sharing the C library's open cannot
// give: other programs read, write, and rename or delete the file while it is open here, as on
// Linux. The handle then becomes a C run-time descriptor.
int openChecked(const std::filesystem::path& file, int flags, int& fd) {
    fd = -1;
    const bool reading = (flags & (_O_WRONLY | _O_RDWR)) == 0;
    const DWORD access = reading ? GENERIC_READ : (flags & _O_RDWR) ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE;
    const DWORD disposition = (flags & _O_TRUNC) ? CREATE_ALWAYS : (flags & _O_CREAT) ? OPEN_ALWAYS : OPEN_EXISTING;
    const HANDLE handle = ::CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A folder refuses a file's open with "access denied", which would send the user after rights.
        const DWORD attributes = ::GetFileAttributesW(file.c_str());
        if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return reading ? kNotARegularFile : EISDIR;
        return errnoOf(error);
    }
    // A device (NUL, CON, COM1) or a pipe.
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        return kNotARegularFile;
    }
    fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), (flags & (_O_RDONLY | _O_WRONLY | _O_RDWR | _O_APPEND)));
    if (fd < 0) {
        ::CloseHandle(handle);
        return EMFILE;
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
    const HANDLE handle = handleOf(fd);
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
    ::UnlockFileEx(handleOf(fd), 0, 1, 0, &at);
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
// The disk space the file system gives the file beyond its end (NTFS gives back what is unused when
// the last handle closes); the size stays. A smaller allocation would cut the file, so none is.
int reserve(int fd, std::uint64_t offset, std::uint64_t bytes) {
    std::uint64_t size = 0;
    if (bytes == 0 || sizeOf(fd, size) != 0 || offset + bytes <= size)
        return 0;
    FILE_ALLOCATION_INFO space{};
    space.AllocationSize.QuadPart = static_cast<LONGLONG>(offset + bytes);
    if (::SetFileInformationByHandle(handleOf(fd), FileAllocationInfo, &space, sizeof space))
        return 0;
    const DWORD error = ::GetLastError();
    // A file system without reservations: the write itself finds a full disk.
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? ENOSPC : 0;
}
int syncFolder(const std::filesystem::path&) {
    return 0; // NTFS keeps its names in its journal
}
int keepModeAndOwner(const std::filesystem::path&, const std::filesystem::path&) {
    return 0; // a new file takes its folder's access rules
}
namespace {
bool identityOfHandle(HANDLE handle, FileIdentity& identity, DWORD* links = nullptr) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(handle, &info))
        return false;
    identity.device = info.dwVolumeSerialNumber;
    identity.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    if (links)
        *links = info.nNumberOfLinks;
    return true;
}
// The file a path names, opened for its attributes only, so that no one else's open is in the way.
HANDLE openForQuery(const std::filesystem::path& file) {
    return ::CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}
} // namespace
int identityOf(int fd, FileIdentity& identity) {
    return identityOfHandle(handleOf(fd), identity) ? 0 : ENOSYS;
}
// Another program may rename over a file open here (it is shared for deletion), as on Linux.
bool stillNamed(int fd, const std::filesystem::path& file) {
    FileIdentity open;
    FileIdentity named;
    const HANDLE handle = openForQuery(file);
    const bool same = identityOf(fd, open) == 0 && identityOfHandle(handle, named) && open == named;
    if (handle != INVALID_HANDLE_VALUE)
        ::CloseHandle(handle);
    return same;
}
int hardLinkCount(const std::filesystem::path& file, std::uint64_t& links) {
    const HANDLE handle = openForQuery(file);
    if (handle == INVALID_HANDLE_VALUE)
        return errnoOf(::GetLastError());
    FileIdentity ignored;
    DWORD count = 0;
    const bool ok = identityOfHandle(handle, ignored, &count);
    ::CloseHandle(handle);
    if (!ok)
        return EIO;
    links = count;
    return 0;
}
// Windows 10 (1809 on) renames over a file open elsewhere when asked for POSIX semantics; older
// ones, and Wine, refuse with "access denied" and are asked the classic way, write-through so that
// the new name is on the disk when the call returns.
int replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code pathError;
    const std::wstring name = std::filesystem::absolute(to, pathError).native();
    const HANDLE handle =
        ::CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE && !pathError) {
        std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
        auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
        const DWORD flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
        std::memcpy(buffer.data(), &flags, sizeof flags); // the union of ReplaceIfExists and Flags
        rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
        std::memcpy(rename->FileName, name.c_str(), name.size() * sizeof(wchar_t));
        // FileRenameInfoEx, which the headers name only for Windows 10 targets.
        const auto renameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
        const bool renamed =
            ::SetFileInformationByHandle(handle, renameInfoEx, rename, static_cast<DWORD>(buffer.size())) != 0;
        if (renamed)
            ::FlushFileBuffers(handle);
        ::CloseHandle(handle);
        if (renamed)
            return 0;
    } else if (handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
    }
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return errnoOf(::GetLastError());
}
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    const HANDLE first = openForQuery(a);
    const HANDLE second = openForQuery(b);
    FileIdentity one;
    FileIdentity other;
    const bool same = identityOfHandle(first, one) && identityOfHandle(second, other) && one == other;
    for (const HANDLE handle : {first, second})
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    return same;
}
bool isLink(const std::filesystem::path& file) {
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}
namespace {
// The name itself is opened, a reparse point too (FILE_FLAG_OPEN_REPARSE_POINT), and then refused
// as one: nothing goes through it. CREATE_NEW fails on any name that stands, a link included.
int openBeside(const std::filesystem::path& file, bool create, int& fd) {
    fd = -1;
    const DWORD access = create ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    const HANDLE handle = ::CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, create ? CREATE_NEW : OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if ((error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) && isLink(file))
            return kLink;
        return errnoOf(error);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    int refused = 0;
    if (!::GetFileInformationByHandle(handle, &info))
        refused = errnoOf(::GetLastError());
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        refused = kLink;
    else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || ::GetFileType(handle) != FILE_TYPE_DISK)
        refused = kNotARegularFile;
    if (refused) {
        ::CloseHandle(handle);
        return refused;
    }
    fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), create ? _O_RDWR : _O_RDONLY);
    if (fd < 0) {
        ::CloseHandle(handle);
        return EMFILE;
    }
    return 0;
}
} // namespace
int createBeside(const std::filesystem::path& file, int& fd) {
    return openBeside(file, true, fd);
}
int openBesideForRead(const std::filesystem::path& file, int& fd) {
    return openBeside(file, false, fd);
}
WriteTarget checkWriteTarget(const std::filesystem::path& target, const std::vector<std::filesystem::path>& guarded,
                             std::size_t* which) {
    // Opened for its attributes, through any link, as the write would go.
    const HANDLE handle = openForQuery(target);
    if (handle == INVALID_HANDLE_VALUE)
        return WriteTarget::New;
    BY_HANDLE_FILE_INFORMATION info{};
    FileIdentity identity;
    const bool known = ::GetFileInformationByHandle(handle, &info) && identityOfHandle(handle, identity);
    const bool regular =
        known && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && ::GetFileType(handle) == FILE_TYPE_DISK;
    ::CloseHandle(handle);
    if (!regular)
        return WriteTarget::NotRegular;
    for (std::size_t i = 0; i < guarded.size(); ++i) {
        const HANDLE other = openForQuery(guarded[i]);
        FileIdentity theirs;
        const bool same = identityOfHandle(other, theirs) && theirs == identity;
        if (other != INVALID_HANDLE_VALUE)
            ::CloseHandle(other);
        if (same) {
            if (which)
                *which = i;
            return WriteTarget::Guarded;
        }
    }
    return WriteTarget::Regular;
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
int hardLinkCount(const std::filesystem::path& file, std::uint64_t& links) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return errno;
    links = static_cast<std::uint64_t>(st.st_nlink);
    return 0;
}
int replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}
bool stillNamed(int fd, const std::filesystem::path& file) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::stat(file.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}
bool isLink(const std::filesystem::path& file) {
    struct stat st {};
    return ::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
// O_NOFOLLOW refuses a link at the name itself (ELOOP); with O_EXCL any name that stands, a
// dangling link too, refuses the create (EEXIST). Links among the folders above are the user's own.
int createBeside(const std::filesystem::path& file, int& fd) {
    fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0)
        return 0;
    const int error = errno;
    return (error == EEXIST || error == ELOOP) && isLink(file) ? kLink : error;
}
int openBesideForRead(const std::filesystem::path& file, int& fd) {
    fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP ? kLink : errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fd = -1;
        return kNotARegularFile;
    }
    return 0;
}
WriteTarget checkWriteTarget(const std::filesystem::path& target, const std::vector<std::filesystem::path>& guarded,
                             std::size_t* which) {
    struct stat at {};
    if (::stat(target.c_str(), &at) != 0)
        return WriteTarget::New; // also a dangling link: whatever it names does not exist
    if (!S_ISREG(at.st_mode))
        return WriteTarget::NotRegular;
    for (std::size_t i = 0; i < guarded.size(); ++i) {
        struct stat theirs {};
        if (::stat(guarded[i].c_str(), &theirs) == 0 && theirs.st_dev == at.st_dev && theirs.st_ino == at.st_ino) {
            if (which)
                *which = i;
            return WriteTarget::Guarded;
        }
    }
    return WriteTarget::Regular;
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
