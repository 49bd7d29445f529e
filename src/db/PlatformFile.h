// The system calls on database files, for POSIX and for Windows, in one place: opening, the
// regular-file check, reads, writes, syncs, reservations and the lock between programs.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace hoardex::platform {

// Each call returns 0 or the system's error number, or one of these.
constexpr int kNotARegularFile = -1; // a folder, device or FIFO: text sent there would be gone
constexpr int kBusy = -2;            // another program holds the lock
constexpr int kLink = -3;            // a symbolic link (a reparse point) stands at the name, and is not followed

// Read-only, and read-write in append mode creating the file; both refuse anything that is no
// regular file without blocking on it. `fd` is the C run-time's descriptor on both systems. No
// open keeps another program from reading, writing, renaming or deleting the file.
int openForRead(const std::filesystem::path& file, int& fd);
int openForAppend(const std::filesystem::path& file, int& fd);
// Write-only, created or emptied; for the side files beside a database.
int openForRewrite(const std::filesystem::path& file, int& fd);
int closeFile(int fd);

// The files this program makes beside a database never go through a link at their own name, which
// someone sharing the folder could have planted there to have a file of theirs written. A new one is
// created read-write and only where nothing stands at the name yet (EEXIST, or kLink for a link); an
// existing one is opened read-only, refused with kLink where the name is a link.
int createBeside(const std::filesystem::path& file, int& fd);
int openBesideForRead(const std::filesystem::path& file, int& fd);
// Whether the name itself is a symbolic link or another reparse point, dangling or not.
bool isLink(const std::filesystem::path& file);

int sizeOf(int fd, std::uint64_t& bytes);
// When the file was last written, in nanoseconds of the system's clock (whole seconds on Windows).
int modifiedTime(int fd, std::int64_t& nanoseconds);
// Up to `count` bytes at `offset` (short only at the file's end); `got` says how many came.
int readAt(int fd, std::uint64_t offset, char* to, std::size_t count, std::size_t& got);
// The next bytes in the file's order, for a reader going from start to end; 0 at the end.
int readNext(int fd, char* to, std::size_t count, std::size_t& got);
// All of `count` bytes, looping over short writes; `written` says how many went before a failure.
int writeAll(int fd, const char* data, std::size_t count, std::size_t& written);
int syncFile(int fd);
int truncateFile(int fd, std::uint64_t bytes);
// Allocates disk space for `bytes` after `offset` without changing the file's size, so that a full
// disk fails here rather than in mid-write. 0 as well where the file system cannot reserve.
int reserve(int fd, std::uint64_t offset, std::uint64_t bytes);
// Makes a new or removed name in the folder durable.
int syncFolder(const std::filesystem::path& folder);

// Gives `to` the permission bits and the owner of `from`, where the system has them.
int keepModeAndOwner(const std::filesystem::path& from, const std::filesystem::path& to);

// The lock between programs, on the open file (not the process), so that closing another
// descriptor of the same file does not drop it. Waits up to `wait`, then gives kBusy.
enum class LockKind { Shared, Exclusive };
int lockFile(int fd, LockKind kind, std::chrono::milliseconds wait);
// Which file the descriptor is, on its device, where the system says: a file replaced or
// restored under the same name is another one. ENOSYS where there is no such number.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
};
int identityOf(int fd, FileIdentity& identity);

// Whether `file` still names the open file; a rename over it since the open says no.
bool stillNamed(int fd, const std::filesystem::path& file);
// How many names (hard links) the file has.
int hardLinkCount(const std::filesystem::path& file, std::uint64_t& links);
// Renames `from` over `to` in one step, `to` open elsewhere or not.
int replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);
// Whether both paths name one file (one of them a hard link of the other).
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// What stands at a path a new file is about to be written to, after links are resolved: nothing, a
// regular file, anything else (a folder, device or FIFO, which a rename would replace by a file), or
// one of the `guarded` files themselves (the same device and file number, or file ID), which must
// not be written over. `which` gets the guarded file's index.
enum class WriteTarget { New, Regular, NotRegular, Guarded };
WriteTarget checkWriteTarget(const std::filesystem::path& target, const std::vector<std::filesystem::path>& guarded,
                             std::size_t* which = nullptr);

} // namespace hoardex::platform
