#include "capture/LogFile.h"

#include <cerrno>
#include <charconv>
#include <vector>

#include "db/PlatformFile.h"

namespace hoardex {

namespace {

std::optional<LogIdentity> identityOfOpen(int fd) {
    platform::FileIdentity identity;
    if (platform::identityOf(fd, identity) != 0)
        return std::nullopt;
    return LogIdentity{identity.device, identity.file};
}

class OpenLog {
public:
    explicit OpenLog(const std::filesystem::path& log) : error(platform::openForRead(log, fd)) {}
    ~OpenLog() {
        if (fd >= 0)
            platform::closeFile(fd);
    }
    OpenLog(const OpenLog&) = delete;
    OpenLog& operator=(const OpenLog&) = delete;
    // Must stay declared before error: the initializer of error writes fd through openForRead, and
    // with the order turned round the -1 would overwrite the descriptor.
    int fd = -1;
    int error;
};

// Takes the digits off the front of text: "12:7" gives 12 and leaves ":7". With no digit first, or
// a number too big for 64 bits, it fails and text stays as it was.
bool parseNumber(std::string_view& text, std::uint64_t& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data())
        return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

// How far back from the end a read from the end looks for the start of the last line.
constexpr std::size_t kLastLineLookBack = 256 * 1024;

} // namespace

std::optional<LogIdentity> identityOf(const std::filesystem::path& log) {
    OpenLog file(log);
    if (file.error != 0)
        return std::nullopt;
    return identityOfOpen(file.fd);
}

std::uint64_t headSum(std::string_view bytes) {
    std::uint64_t sum = 14695981039346656037ull; // FNV-1a
    for (const char c : bytes)
        sum = (sum ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return sum;
}

std::string formatPosition(const LogPosition& position) {
    std::string text = std::to_string(position.identity.device) + ':' + std::to_string(position.identity.file) + ':' +
                       std::to_string(position.offset);
    if (position.head.length != 0)
        text += ':' + std::to_string(position.head.length) + ':' + std::to_string(position.head.sum);
    return text;
}

std::optional<LogPosition> parsePosition(std::string_view text) {
    LogPosition position;
    if (!parseNumber(text, position.identity.device) || text.empty() || text.front() != ':')
        return std::nullopt;
    text.remove_prefix(1);
    if (!parseNumber(text, position.identity.file) || text.empty() || text.front() != ':')
        return std::nullopt;
    text.remove_prefix(1);
    if (!parseNumber(text, position.offset))
        return std::nullopt;
    if (text.empty())
        return position;
    if (text.front() != ':')
        return std::nullopt;
    text.remove_prefix(1);
    if (!parseNumber(text, position.head.length) || text.empty() || text.front() != ':')
        return std::nullopt;
    text.remove_prefix(1);
    if (!parseNumber(text, position.head.sum) || !text.empty())
        return std::nullopt;
    return position;
}

LogTail::LogTail(std::filesystem::path log, Start start, const LogPosition& saved)
    : m_log(std::move(log)), m_start(start), m_saved(saved) {}

std::uint64_t LogTail::startIn(int fd, const LogIdentity& identity, std::uint64_t size) const {
    switch (m_start) {
    case Start::FromPosition: {
        if (!(m_saved.identity == identity) || m_saved.offset > size)
            return 0;
        if (m_saved.head.length == 0)
            return m_saved.offset;
        const std::optional<LogHead> head = headOf(fd, m_saved.head.length);
        return head && *head == m_saved.head ? m_saved.offset : 0;
    }
    case Start::FromStart:
        return 0;
    case Start::FromEnd:
        break;
    }
    const std::uint64_t from = size - std::min<std::uint64_t>(size, kLastLineLookBack);
    std::vector<char> tail(static_cast<std::size_t>(size - from));
    std::size_t got = 0;
    if (platform::readAt(fd, from, tail.data(), tail.size(), got) != 0)
        return size;
    for (std::size_t i = got; i > 0; --i)
        if (tail[i - 1] == '\n')
            return from + i;
    return from == 0 ? 0 : size;
}

std::optional<LogHead> LogTail::headOf(int fd, std::uint64_t length) {
    std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(length, kLogHeadBytes)), '\0');
    std::size_t got = 0;
    if (platform::readAt(fd, 0, bytes.data(), bytes.size(), got) != 0 || got != bytes.size())
        return std::nullopt;
    return LogHead{got, headSum(bytes)};
}

LogTail::Read LogTail::read(std::size_t atMost) {
    Read result;
    OpenLog file(m_log);
    if (file.error != 0) {
        result.missing = true;
        if (file.error != ENOENT && file.error != ENOTDIR)
            result.error = file.error > 0 ? std::generic_category().message(file.error) : "not a regular file";
        return result;
    }
    const std::optional<LogIdentity> identity = identityOfOpen(file.fd);
    std::uint64_t size = 0;
    if (const int error = platform::sizeOf(file.fd, size); error != 0 || !identity) {
        result.error = std::generic_category().message(error != 0 ? error : errno);
        return result;
    }
    if (!m_opened) {
        m_offset = startIn(file.fd, *identity, size);
        m_opened = true;
        result.restarted = true;
        m_head = {};
    } else if (!(*identity == m_identity) || size < m_offset ||
               (m_head.length != 0 && headOf(file.fd, m_head.length) != m_head)) {
        m_offset = 0;
        m_head = {};
        result.restarted = true;
    }
    m_identity = *identity;
    m_size = size;
    result.from = m_offset;
    result.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(atMost, size - m_offset)));
    std::size_t got = 0;
    if (const int error = platform::readAt(file.fd, m_offset, result.bytes.data(), result.bytes.size(), got);
        error != 0) {
        result.bytes.clear();
        result.error = std::generic_category().message(error);
        return result;
    }
    result.bytes.resize(got);
    m_offset += got;
    if (m_head.length < kLogHeadBytes && m_offset > m_head.length)
        if (const std::optional<LogHead> head = headOf(file.fd, m_offset))
            m_head = *head;
    return result;
}

} // namespace hoardex
