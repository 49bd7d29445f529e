#include "db/DatabaseFile.h"

#include <system_error>

#include "db/LockWait.h"

namespace hoardex {

namespace {
// A file renamed over again and again while the add waits for it is given up on.
constexpr int kOpenAttempts = 5;
} // namespace

std::string failureText(const char* step, int error) {
    if (error == kNotARegularFile)
        return std::string(step) + ": not a regular file (a device or a pipe), it would keep nothing";
    if (error == kBusy)
        return std::string(step) + ": the file is busy, another program is adding to it";
    if (error == kLink)
        return std::string(step) + ": a symbolic link stands at that name, and it is not followed; remove it";
    return std::string(step) + ": " + std::generic_category().message(error);
}

SystemFile::~SystemFile() {
    if (m_fd >= 0)
        platform::closeFile(m_fd);
}

// The lock belongs to the open file, so a file renamed over the path meanwhile (another program
// replacing the database) is let go and the path opened again.
int SystemFile::open(const std::filesystem::path& file) {
    if (m_fd >= 0)
        return EBUSY;
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        int fd = -1;
        if (const int error = platform::openForAppend(file, fd))
            return error;
        if (const int error = platform::lockFile(fd, platform::LockKind::Exclusive, lockWait())) {
            platform::closeFile(fd);
            return error;
        }
        if (platform::stillNamed(fd, file)) {
            m_fd = fd;
            return 0;
        }
        platform::closeFile(fd);
    }
    return kBusy;
}

int SystemFile::create(const std::filesystem::path& file) {
    if (m_fd >= 0)
        return EBUSY;
    return platform::createBeside(file, m_fd);
}

int SystemFile::size(std::uint64_t& bytes) {
    bytes = 0;
    return m_fd < 0 ? EBADF : platform::sizeOf(m_fd, bytes);
}

int SystemFile::readAt(std::uint64_t offset, char* to, std::size_t count, std::size_t& got) {
    got = 0;
    return m_fd < 0 ? EBADF : platform::readAt(m_fd, offset, to, count, got);
}

int SystemFile::reserve(std::uint64_t offset, std::uint64_t bytes) {
    return m_fd < 0 ? EBADF : platform::reserve(m_fd, offset, bytes);
}

int SystemFile::write(const char* data, std::size_t count, std::size_t& written) {
    written = 0;
    return m_fd < 0 ? EBADF : platform::writeAll(m_fd, data, count, written);
}

int SystemFile::sync() {
    return m_fd < 0 ? EBADF : platform::syncFile(m_fd);
}

int SystemFile::truncate(std::uint64_t bytes) {
    return m_fd < 0 ? EBADF : platform::truncateFile(m_fd, bytes);
}

int SystemFile::identity(platform::FileIdentity& identity) {
    return m_fd < 0 ? EBADF : platform::identityOf(m_fd, identity);
}

int SystemFile::close() {
    if (m_fd < 0)
        return EBADF;
    const int fd = m_fd;
    m_fd = -1;
    return platform::closeFile(fd);
}

} // namespace hoardex
