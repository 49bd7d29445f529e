// Identification blocks out of a game client's log, fed as the bytes come: a block starts at a
// line that holds «Объект '» and ends at an empty line, a prompt, the next block or a quiet spell.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/TextEncoding.h"

namespace hoardex {

// Both are PCRE patterns over the code page 1251 text of one line, colour codes already out.
struct LogPatterns {
    std::string prompt;    // a line it matches ends a block; empty: no prompt ends one
    std::string timeStamp; // what it matches at a line's start is taken out; empty: nothing is
};
// The prompt «123H 45M 678V ...>» of most Russian games, and time stamps as «[12:34:56]» or «12:34:56».
LogPatterns defaultLogPatterns();

struct LogBlock {
    std::string line;        // code page 1251, one object line: the block's line ends became spaces
    std::uint64_t start = 0; // where its first line starts in the log
    std::uint64_t end = 0;   // just after its last line
    bool cut = false;        // longer than a block can be: ended at the limit
    std::size_t dropped = 0; // characters code page 1251 lacks (or broken bytes), left out
};

class LogReader {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kMaxBlockBytes = 64 * 1024;
    static constexpr std::size_t kMaxBlockLines = 300;
    static constexpr std::chrono::milliseconds kQuietEnd{2000};

    // `position`: where in the log the first byte fed stands, always the start of a line.
    LogReader(TextEncoding encoding, const LogPatterns& patterns, std::uint64_t position = 0);
    ~LogReader();
    LogReader(const LogReader&) = delete;
    LogReader& operator=(const LogReader&) = delete;

    // Empty when both patterns compiled; else which one did not and PCRE's reason. A pattern that does
    // not compile matches nothing.
    const std::string& patternError() const;

    void feed(std::string_view bytes, Clock::time_point now);
    // A block still open when nothing came for kQuietEnd ends; its unfinished last line stays out.
    void quiet(Clock::time_point now);
    // The blocks ended since the last call, in the log's order.
    std::vector<LogBlock> take();

    // Where reading again would find every block not yet taken whole: the start of the open block,
    // else of the line not yet ended.
    std::uint64_t resumePosition() const;
    std::uint64_t position() const; // just after the last byte fed
    bool blockOpen() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// «Объект '» in the bytes of that encoding.
std::string_view objectMarker(TextEncoding encoding);

} // namespace hoardex
