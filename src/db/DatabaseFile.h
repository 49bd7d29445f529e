// The file operations of an append to the database, behind one small interface so that a test
// can make any of them fail, the write after a given number of bytes.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "db/PlatformFile.h"

namespace hoardex {

// Every call returns 0 on success, the system's error number, or one of these.
constexpr int kNotARegularFile = platform::kNotARegularFile; // text sent to a device or FIFO would be gone
constexpr int kBusy = platform::kBusy;                       // another program is adding to the file
constexpr int kLink = platform::kLink;                       // a link stands at the name, and was not followed

// "<step>: <the system's text>", e.g. "write: No space left on device".
std::string failureText(const char* step, int error);

class DatabaseFile {
public:
    virtual ~DatabaseFile() = default;

    // For reading and appending; the file is created when it does not exist. The open file is
    // locked against every other writer and reader until close; another program's lock is
    // waited for up to lockWait() (db/LockWait.h).
    virtual int open(const std::filesystem::path& file) = 0;
    // A new file beside the database (a side file, the new file of a replace): created only where
    // nothing stands at the name, never through a link there (kLink), and not locked, since the
    // database's own lock covers it. The fakes of tests open it as any file.
    virtual int create(const std::filesystem::path& file) { return open(file); }
    virtual int size(std::uint64_t& bytes) = 0;
    // Reads up to `count` bytes at `offset`; `got` says how many came.
    virtual int readAt(std::uint64_t offset, char* to, std::size_t count, std::size_t& got) = 0;
    // Disk space for `bytes` after `offset`, the size unchanged; 0 where the file system cannot reserve.
    virtual int reserve(std::uint64_t offset, std::uint64_t bytes) = 0;
    // Writes all of `count` bytes at the file's end, or fails; `written` says how many went
    // before the failure.
    virtual int write(const char* data, std::size_t count, std::size_t& written) = 0;
    // Makes the written bytes durable.
    virtual int sync() = 0;
    virtual int truncate(std::uint64_t bytes) = 0;
    virtual int close() = 0;
    // Which file is open, where the system can tell; ENOSYS where it cannot.
    virtual int identity(platform::FileIdentity& identity) {
        (void)identity;
        return ENOSYS;
    }
};

// The system's files: a descriptor in append mode, and in binary mode on Windows, where the
// caller has already written the line ends out.
class SystemFile : public DatabaseFile {
public:
    SystemFile() = default;
    ~SystemFile() override;
    SystemFile(const SystemFile&) = delete;
    SystemFile& operator=(const SystemFile&) = delete;

    int open(const std::filesystem::path& file) override;
    int create(const std::filesystem::path& file) override;
    int size(std::uint64_t& bytes) override;
    int readAt(std::uint64_t offset, char* to, std::size_t count, std::size_t& got) override;
    int reserve(std::uint64_t offset, std::uint64_t bytes) override;
    int write(const char* data, std::size_t count, std::size_t& written) override;
    int sync() override;
    int truncate(std::uint64_t bytes) override;
    int close() override;
    int identity(platform::FileIdentity& identity) override;

private:
    int m_fd = -1;
};

} // namespace hoardex
