// The followed log on disk: which file it is (a rotation puts another in its place), where reading
// stopped, and the bytes appended since.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace hoardex {

// The device and inode, or on Windows the volume and the file id: a file keeps them when it grows
// and loses them to a new file under its name.
struct LogIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool operator==(const LogIdentity&) const = default;
};
std::optional<LogIdentity> identityOf(const std::filesystem::path& log);

// The first bytes of a log as far as they were read, and their checksum: a log emptied and written
// again under the same identity shows itself by other first bytes, even when it has grown past the
// old place between two looks.
struct LogHead {
    std::uint64_t length = 0;
    std::uint64_t sum = 0;
    bool operator==(const LogHead&) const = default;
};
inline constexpr std::size_t kLogHeadBytes = 4096;
std::uint64_t headSum(std::string_view bytes);

// What the settings keep of a followed log: its identity, the place to go on from and its head.
struct LogPosition {
    LogIdentity identity;
    std::uint64_t offset = 0;
    LogHead head;
    bool operator==(const LogPosition&) const = default;
};
// "device:file:offset:length:sum", in decimal; the last two only for a head read. Both forms are read.
std::string formatPosition(const LogPosition& position);
std::optional<LogPosition> parsePosition(std::string_view text);

// Reads a growing log from a place on; each read tells what happened to the file meanwhile.
class LogTail {
public:
    enum class Start { FromPosition, FromStart, FromEnd };
    // FromPosition goes on at `saved` when it is this very file, no shorter than it and with the same
    // head, else starts over; FromEnd starts at the beginning of the last line.
    LogTail(std::filesystem::path log, Start start, const LogPosition& saved = {});

    struct Read {
        std::string bytes; // the log's bytes from `from` on; empty at its end
        std::uint64_t from = 0;
        bool restarted = false; // reading began anew at `from`: the first read, or the log was truncated,
                                // rewritten or replaced and is read from its start
        bool missing = false;   // no log under the name (yet, or any more): waited for
        std::string error;      // the system's reason when it could not be read
    };
    Read read(std::size_t atMost);

    // Where the bytes of the next read start, in the file identity() names. The file is open only
    // while a read runs, so that a client may rename it (on Windows too) to start a new one.
    std::uint64_t offset() const { return m_offset; }
    LogIdentity identity() const { return m_identity; }
    LogHead head() const { return m_head; }
    // The size when it was last seen, for a read from the start to show how far it has come.
    std::uint64_t size() const { return m_size; }

private:
    std::uint64_t startIn(int fd, const LogIdentity& identity, std::uint64_t size) const;
    // The head of the open log as far as `length`, or nothing when it could not be read.
    static std::optional<LogHead> headOf(int fd, std::uint64_t length);

    std::filesystem::path m_log;
    Start m_start;
    LogPosition m_saved;
    LogIdentity m_identity;
    std::uint64_t m_offset = 0;
    std::uint64_t m_size = 0;
    LogHead m_head;
    bool m_opened = false; // a file was open once: any later one is a new file, read from its start
};

} // namespace hoardex
