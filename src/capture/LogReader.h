// Identification blocks out of a game client's log, fed as the bytes come: a block starts at a
// line that holds the object start («Объект '») and takes only the identification's own lines (the
// table of CaptureShape); it ends at an empty line, a prompt (with or without its line end), an
// identify header or the next block. A quiet spell only shows it for a while: it stays open.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "capture/CaptureShape.h"
#include "capture/LogForm.h"
#include "db/TextEncoding.h"

namespace hoardex {

// Both are PCRE patterns over the code page 1251 text of one line, colour codes already out.
struct LogPatterns {
    std::string prompt;    // a line it matches ends a block; empty: no prompt ends one
    std::string timeStamp; // what it matches at a line's start is taken out; empty: nothing is
};
// The shape's prompt («123H 45M 678V ...>» for the first game), and time stamps as «[12:34:56]» or
// «12:34:56.789».
LogPatterns defaultLogPatterns(const CaptureShape& shape = firstCaptureShape());

struct LogBlock {
    std::string line;                 // code page 1251, one object line: the block's line ends became spaces
    std::uint64_t start = 0;          // where its first line starts in the log
    std::uint64_t end = 0;            // just after its last line
    bool cut = false;                 // longer than a block can be: ended at the limit
    std::size_t dropped = 0;          // characters code page 1251 lacks (or broken bytes), left out
    std::size_t nul = 0;              // NUL bytes, left out
    bool quiet = false;               // shown after a quiet spell while still open: later lines may complete it
    std::vector<std::string> passed;  // lines inside it that are not the identification's, as far as a limit
    std::vector<std::uint64_t> lines; // where each line it took starts in the log
    // Bytes that could not be read went missing: the text may be damaged, so it is never added by itself.
    bool flagged() const { return dropped != 0 || nul != 0; }
};

class LogReader {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kMaxBlockBytes = 64 * 1024;
    static constexpr std::size_t kMaxBlockLines = 300;
    static constexpr std::chrono::milliseconds kQuietEnd{2000};
    static constexpr std::size_t kMaxPassedLines = 40;

    // `position`: where in the log the first byte fed stands, always the start of a line.
    LogReader(TextEncoding encoding, const LogPatterns& patterns, std::uint64_t position = 0,
              LogForm form = LogForm::Text, const CaptureShape& shape = firstCaptureShape());
    ~LogReader();
    LogReader(const LogReader&) = delete;
    LogReader& operator=(const LogReader&) = delete;

    // Empty when both patterns compiled; else which one did not and PCRE's reason. A pattern that does
    // not compile matches nothing.
    const std::string& patternError() const;

    void feed(std::string_view bytes, Clock::time_point now);
    // A block still open when nothing came for kQuietEnd is shown as it stands (LogBlock::quiet), once
    // until more of it comes; it stays open, and its end by the text gives it again, whole.
    void quiet(Clock::time_point now);
    // The end of the file: its last line, unfinished or not, and the open block end.
    void finish();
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

// Code page 1251 text in the bytes of that encoding (what it lacks left out).
std::string encodedAs(std::string_view cp1251, TextEncoding encoding);

} // namespace hoardex
