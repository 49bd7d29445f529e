/*
 * Cuts object blocks out of a log's byte stream. Impl::feed splits the bytes at LF and holds an
 * unfinished line in partial, line() cleans, converts and sorts each line, and startBlock,
 * endBlock and endCut move the state kept in open and skipping. Finished blocks gather in ended
 * until take() hands them over. Offsets count the raw bytes fed, so they fit the log whatever the
 * cleaning removed. The time comes from the caller, who must call quiet() for a silent block to
 * end.
 */
#include "capture/LogReader.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "regex/pRegex.h"

namespace hoardex {

namespace {

// «Объект '» in each encoding.
constexpr std::string_view kMarkerCp1251 = "\xCE\xE1\xFA\xE5\xEA\xF2 '";
constexpr std::string_view kMarkerKoi8r = "\xEF\xC2\xDF\xC5\xCB\xD4 '";
constexpr std::string_view kMarkerUtf8 = "\xD0\x9E\xD0\xB1\xD1\x8A\xD0\xB5\xD0\xBA\xD1\x82 '";

// A line longer than this is kept only this far: no block is longer, and a log without line ends
// must not fill the memory.
constexpr std::size_t kMaxLineBytes = LogReader::kMaxBlockBytes * 4;

constexpr char kEsc = '\x1b';

// Colour and cursor codes: ESC [ parameters, intermediates, a final byte; ESC ] text up to BEL or
// ESC \; ESC and one more byte for the rest. A code cut off at the line's end goes with it.
std::string withoutEscapes(std::string_view raw) {
    std::string clean;
    clean.reserve(raw.size());
    std::size_t i = 0;
    while (i < raw.size()) {
        const std::size_t esc = raw.find(kEsc, i);
        clean.append(raw.substr(i, esc == std::string_view::npos ? esc : esc - i));
        if (esc == std::string_view::npos)
            break;
        i = esc + 1;
        if (i >= raw.size())
            break;
        const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(raw[at]); };
        // In ESC [1;31m the first loop passes "1;31", the second nothing, and 'm' is the final
        // byte. A byte outside 0x40-0x7E in the last place is no part of the code and stays in the
        // text.
        if (raw[i] == '[') {
            ++i;
            while (i < raw.size() && byte(i) >= 0x30 && byte(i) <= 0x3F)
                ++i;
            while (i < raw.size() && byte(i) >= 0x20 && byte(i) <= 0x2F)
                ++i;
            if (i < raw.size() && byte(i) >= 0x40 && byte(i) <= 0x7E)
                ++i;
        } else if (raw[i] == ']') {
            ++i;
            while (i < raw.size() && raw[i] != '\x07' && !(raw[i] == kEsc && i + 1 < raw.size() && raw[i + 1] == '\\'))
                ++i;
            // BEL is one byte to pass, ESC and backslash are two; with neither found, i is at the
            // end already and min holds it there.
            i = std::min(raw.size(), i + (i < raw.size() && raw[i] == kEsc ? 2 : 1));
        } else {
            ++i;
        }
    }
    return clean;
}

bool blank(std::string_view text) {
    return text.find_first_not_of(" \t\r") == std::string_view::npos;
}

// Carriage returns around a line: CR LF and LF CR line ends alike.
std::string_view withoutCarriageReturns(std::string_view line) {
    const std::size_t first = line.find_first_not_of('\r');
    if (first == std::string_view::npos)
        return {};
    return line.substr(first, line.find_last_not_of('\r') - first + 1);
}

} // namespace

// The prompt pattern is not anchored after '>', so text behind the prompt does not keep it from
// matching. The time stamp takes both brackets or neither, and at most one space after them, so
// deeper indentation stays.
LogPatterns defaultLogPatterns() {
    return {R"(^\s*\d+H\s+\d+M\s+\d+V.*>)",
            R"(^\s*(?:\[\d{1,2}:\d\d:\d\d(?:[.,]\d+)?\]|\d{1,2}:\d\d:\d\d(?:[.,]\d+)?)\s?)"};
}

std::string_view objectMarker(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return kMarkerUtf8;
    case TextEncoding::Koi8r:
        return kMarkerKoi8r;
    case TextEncoding::Cp1251:
        break;
    }
    return kMarkerCp1251;
}

// Two flags give three states: neither set is outside a block, open alone collects lines, and open
// with skipping passes over the rest of a cut block. Between feeds, the bytes from lineStart to
// offset are the unfinished line, of which partial may hold only the beginning.
struct LogReader::Impl {
    TextEncoding encoding;
    std::string_view marker;
    std::optional<pRegex> prompt;
    std::optional<pRegex> timeStamp;
    std::string patternError;

    std::string partial; // the line not yet ended, as far as kMaxLineBytes
    std::uint64_t lineStart = 0;
    std::uint64_t offset = 0;
    Clock::time_point lastBytes{};

    bool open = false;     // inside a block: its lines go on until one ends it
    bool skipping = false; // the block was cut and is taken already; its further lines go nowhere
    LogBlock block;
    std::size_t blockLines = 0;
    std::vector<LogBlock> ended;

    Impl(TextEncoding from, const LogPatterns& patterns, std::uint64_t position)
        : encoding(from), marker(objectMarker(from)), lineStart(position), offset(position) {
        compile(prompt, patterns.prompt, "prompt");
        compile(timeStamp, patterns.timeStamp, "time stamp");
    }

    // A pattern that fails is reset, so line() need only test the optional. The first failure's
    // text is kept: with both broken, patternError names the prompt, which is compiled first.
    void compile(std::optional<pRegex>& into, const std::string& pattern, const char* what) {
        if (pattern.empty())
            return;
        into.emplace(pattern);
        if (!into->prepare("")) {
            if (patternError.empty())
                patternError = std::string(what) + " pattern: " + into->failure().text;
            into.reset();
        }
    }

    // With no block open this only resets, which lets line() call it before each start. A block
    // being skipped was pushed by endCut already and must not be pushed twice.
    void endBlock(std::uint64_t at) {
        if (open && !skipping) {
            block.end = at;
            ended.push_back(std::move(block));
        }
        block = LogBlock();
        blockLines = 0;
        open = false;
        skipping = false;
    }

    void startBlock(std::string_view text, std::uint64_t start, std::uint64_t end) {
        open = true;
        block.start = start;
        // What stands before the name on its line is no part of the object (a prompt, a time stamp).
        const std::size_t at = text.find(kMarkerCp1251);
        // The text is converted by now, hence the code page 1251 marker whatever the log's
        // encoding. If the time stamp pattern took the marker out, the text is kept whole.
        text = at == std::string_view::npos ? text : text.substr(at);
        block.line.assign(text.substr(0, kMaxBlockBytes));
        blockLines = 1;
        if (text.size() > kMaxBlockBytes)
            endCut(end);
    }

    // Hands the block over at once but leaves open set, so that later lines are still tested for
    // the block's end.
    void endCut(std::uint64_t at) {
        block.cut = true;
        block.end = at;
        ended.push_back(std::move(block));
        block = LogBlock();
        skipping = true;
    }

    void line(std::string_view raw, std::uint64_t start, std::uint64_t end) {
        // Most of a log is outside any block, and most of its lines hold no apostrophe at all.
        if (!open && std::memchr(raw.data(), '\'', raw.size()) == nullptr)
            return;
        std::string unescaped;
        if (std::memchr(raw.data(), kEsc, raw.size()) != nullptr) {
            unescaped = withoutEscapes(raw);
            raw = unescaped;
        }
        // After the colour codes, since a code behind a CR would hide it from the trimming.
        raw = withoutCarriageReturns(raw);
        const bool starts = raw.find(marker) != std::string_view::npos;
        if (!open && !starts)
            return;
        Converted text = toCp1251(raw, encoding);
        // Done before the blank and prompt tests, so that a line holding only a time stamp ends a
        // block and a prompt behind a stamp still matches at ^.
        if (timeStamp)
            timeStamp->substitute(text.text, "", "");
        if (starts) {
            // The earlier block's end is this block's start when no other line lies between them.
            endBlock(start);
            startBlock(text.text, start, end);
            block.dropped += text.unconvertible;
            return;
        }
        // Tested before skipping, because such a line is also what leads out of a cut block.
        if (blank(text.text) || (prompt && prompt->match(text.text, "") > 0)) {
            endBlock(start);
            return;
        }
        if (skipping)
            return;
        if (blockLines == kMaxBlockLines) {
            endCut(start);
            return;
        }
        ++blockLines;
        block.dropped += text.unconvertible;
        block.line += ' ';
        // If the line is 65530 bytes long with its space, room is 6: a text of 10 bytes adds 6 and
        // the block is cut. The inner min keeps the subtraction from wrapping when the space
        // itself passes the limit.
        const std::size_t room = kMaxBlockBytes - std::min(kMaxBlockBytes, block.line.size());
        block.line.append(text.text, 0, room);
        if (text.text.size() > room)
            endCut(end);
    }

    // With offset and lineStart at 100, "ab\ncd" gives line "ab" from 100 to 103, then leaves "cd"
    // in partial with lineStart 103 and offset 105.
    void feed(std::string_view bytes) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            const void* found = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
            const std::size_t lf =
                found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data()) : bytes.size();
            const std::string_view piece = bytes.substr(at, lf - at);
            if (!found) {
                // Bytes beyond the limit are left out of partial but still counted in offset, or
                // later positions would point too early in the log.
                partial.append(piece.substr(0, kMaxLineBytes - std::min(kMaxLineBytes, partial.size())));
                offset += piece.size();
                break;
            }
            const std::uint64_t end = offset + piece.size() + 1;
            // A line that lies whole in these bytes is passed on without a copy.
            if (partial.empty()) {
                line(piece.substr(0, kMaxLineBytes), lineStart, end);
            } else {
                partial.append(piece.substr(0, kMaxLineBytes - std::min(kMaxLineBytes, partial.size())));
                line(partial, lineStart, end);
                partial.clear();
            }
            offset = end;
            lineStart = end;
            at = lf + 1;
        }
    }
};

LogReader::LogReader(TextEncoding encoding, const LogPatterns& patterns, std::uint64_t position)
    : m_impl(std::make_unique<Impl>(encoding, patterns, position)) {}

LogReader::~LogReader() = default;

const std::string& LogReader::patternError() const {
    return m_impl->patternError;
}

void LogReader::feed(std::string_view bytes, Clock::time_point now) {
    // An empty feed leaves lastBytes alone, so polling a log that has not grown does not put off
    // quiet().
    if (bytes.empty())
        return;
    m_impl->lastBytes = now;
    m_impl->feed(bytes);
}

// The block ends at lineStart because the line in partial was never added to it. Once its LF
// comes, that line is treated as standing outside a block.
void LogReader::quiet(Clock::time_point now) {
    if (m_impl->open && now - m_impl->lastBytes >= kQuietEnd)
        m_impl->endBlock(m_impl->lineStart);
}

std::vector<LogBlock> LogReader::take() {
    std::vector<LogBlock> blocks;
    blocks.swap(m_impl->ended);
    return blocks;
}

// While skipping, the cut block is finished already, so the current line will do: the block's
// further lines hold no marker and would be passed over again.
std::uint64_t LogReader::resumePosition() const {
    return m_impl->open && !m_impl->skipping ? m_impl->block.start : m_impl->lineStart;
}

std::uint64_t LogReader::position() const {
    return m_impl->offset;
}

bool LogReader::blockOpen() const {
    return m_impl->open && !m_impl->skipping;
}

} // namespace hoardex
