#include "capture/LogReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "regex/pRegex.h"

namespace hoardex {

namespace {

// A line longer than this is kept only this far: no block is longer, and a log without line ends
// must not fill the memory.
constexpr std::size_t kMaxLineBytes = LogReader::kMaxBlockBytes * 4;
constexpr std::size_t kMaxPassedBytes = 200;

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

// Telnet's go-ahead and end-of-record (IAC GA, IAC EOR), which a raw log keeps after a prompt. In UTF-8
// they can be nothing else; in the one-byte code pages they are letters («ящ», «яп» in code page 1251)
// and stay.
std::string withoutTelnetMarks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\xFF' && i + 1 < text.size() && (text[i + 1] == '\xF9' || text[i + 1] == '\xEF')) {
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

// Carriage returns around a line: CR LF and LF CR line ends alike.
std::string_view withoutCarriageReturns(std::string_view line) {
    const std::size_t first = line.find_first_not_of('\r');
    if (first == std::string_view::npos)
        return {};
    return line.substr(first, line.find_last_not_of('\r') - first + 1);
}

std::size_t withoutNul(std::string& text) {
    const std::size_t before = text.size();
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    return before - text.size();
}

} // namespace

LogPatterns defaultLogPatterns(const CaptureShape& shape) {
    return {shape.prompt, R"(^\s*(?:\[\d{1,2}:\d\d:\d\d(?:[.,]\d+)?\]|\d{1,2}:\d\d:\d\d(?:[.,]\d+)?)\s?)"};
}

std::string encodedAs(std::string_view cp1251, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return cp1251ToUtf8(cp1251);
    case TextEncoding::Koi8r: {
        // KOI8-R by the decoder's own table, read backwards.
        static const std::array<char, 256> table = [] {
            std::array<char, 256> back{};
            for (int b = 0x80; b < 0x100; ++b) {
                const std::string one(1, static_cast<char>(b));
                const std::string cp = toCp1251(one, TextEncoding::Koi8r).text;
                if (cp.size() == 1)
                    back[static_cast<unsigned char>(cp[0])] = static_cast<char>(b);
            }
            return back;
        }();
        std::string out;
        for (const char c : cp1251) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x80)
                out += c;
            else if (table[byte] != 0)
                out += table[byte];
        }
        return out;
    }
    case TextEncoding::Cp1251:
        break;
    }
    return std::string(cp1251);
}

struct LogReader::Impl {
    TextEncoding encoding;
    LogForm form;
    const CaptureShape& shape;
    std::string marker; // the object start in the log's own bytes
    char markerQuote;   // its last byte: a line without it starts nothing
    std::optional<pRegex> prompt;
    std::optional<pRegex> timeStamp;
    std::string patternError;

    std::string partial;           // the line not yet ended, as far as kMaxLineBytes
    std::size_t partialLooked = 0; // how much of it was looked at for a prompt
    std::uint64_t lineStart = 0;
    std::uint64_t offset = 0;
    Clock::time_point lastBytes{};

    bool open = false;       // inside a block: its lines go on until one ends it
    bool skipping = false;   // the block was cut and is taken already; its further lines go nowhere
    bool continues = false;  // the last line taken may go on on the next (a list, a wrapped line)
    bool quietShown = false; // shown as it stands after a quiet spell, and nothing came since
    LogBlock block;
    std::size_t blockLines = 0;
    std::vector<LogBlock> ended;
    std::vector<std::string> pieces; // an HTML line's lines, kept for its room

    Impl(TextEncoding from, const LogPatterns& patterns, std::uint64_t position, LogForm logForm,
         const CaptureShape& logShape)
        : encoding(from), form(logForm), shape(logShape), marker(encodedAs(logShape.objectStart, from)),
          markerQuote(marker.empty() ? '\0' : marker.back()), lineStart(position), offset(position) {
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

    void endBlock(std::uint64_t at) {
        if (open && !skipping) {
            block.end = at;
            block.quiet = false;
            ended.push_back(std::move(block));
        }
        block = LogBlock();
        blockLines = 0;
        open = false;
        skipping = false;
        continues = false;
        quietShown = false;
    }

    void startBlock(std::string text, std::size_t unconvertible, std::uint64_t start, std::uint64_t end) {
        open = true;
        block.start = start;
        block.lines.push_back(start);
        block.dropped += unconvertible;
        block.nul += withoutNul(text);
        block.line.assign(text.substr(0, kMaxBlockBytes));
        blockLines = 1;
        continues = text.size() >= kWrappedLineChars;
        if (text.size() > kMaxBlockBytes)
            endCut(end);
    }

    void endCut(std::uint64_t at) {
        block.cut = true;
        block.end = at;
        block.quiet = false;
        ended.push_back(std::move(block));
        block = LogBlock();
        skipping = true;
    }

    bool isPrompt(const std::string& text) { return prompt && prompt->match(text, "") > 0; }

    // The line's bytes as code page 1251 text: colour codes, carriage returns, a byte order mark and
    // (in UTF-8) telnet's marks out.
    std::string cleaned(std::string_view raw, std::size_t& unconvertible) {
        std::string unescaped;
        if (raw.find(kEsc) != std::string_view::npos) {
            unescaped = withoutEscapes(raw);
            raw = unescaped;
        }
        raw = withoutCarriageReturns(raw);
        if (raw.starts_with(kUtf8Bom))
            raw.remove_prefix(kUtf8Bom.size());
        std::string marksOut;
        if (encoding == TextEncoding::Utf8 && raw.find('\xFF') != std::string_view::npos) {
            marksOut = withoutTelnetMarks(raw);
            raw = marksOut;
        }
        Converted text = toCp1251(raw, encoding);
        unconvertible = text.unconvertible;
        return std::move(text.text);
    }

    void withoutTimeStamp(std::string& text) {
        if (timeStamp)
            timeStamp->substitute(text, "", "");
    }

    void line(std::string_view raw, std::uint64_t start, std::uint64_t end) {
        if (form == LogForm::Html) {
            std::size_t unconvertible = 0;
            const std::string text = cleaned(raw, unconvertible);
            htmlLines(text, pieces);
            for (std::string& piece : pieces) {
                withoutTimeStamp(piece);
                take(std::move(piece), unconvertible, start, end);
                unconvertible = 0;
            }
            return;
        }
        // Most of a log is outside any block, and most of its lines hold no quote at all.
        if (!open && raw.find(markerQuote) == std::string_view::npos)
            return;
        const std::size_t at = marker.empty() ? std::string_view::npos : raw.find(marker);
        if (!open && at == std::string_view::npos && raw.find(kEsc) == std::string_view::npos)
            return;
        std::size_t unconvertible = 0;
        if (at != std::string_view::npos) {
            // What stands before the object start is no part of it, nor are its broken bytes.
            std::string text = cleaned(raw.substr(at), unconvertible);
            take(std::move(text), unconvertible, start, end);
            return;
        }
        std::string text = cleaned(raw, unconvertible);
        if (!open && text.find(shape.objectStart) == std::string::npos)
            return;
        withoutTimeStamp(text);
        take(std::move(text), unconvertible, start, end);
    }

    void take(std::string text, std::size_t unconvertible, std::uint64_t start, std::uint64_t end) {
        const LineKind kind = kindOfLine(shape, text);
        if (kind == LineKind::Start) {
            endBlock(start);
            startBlock(text.substr(text.find(shape.objectStart)), unconvertible, start, end);
            return;
        }
        if (!open)
            return;
        if (kind == LineKind::Blank || kind == LineKind::Header || isPrompt(text)) {
            endBlock(start);
            return;
        }
        if (skipping)
            return;
        const bool belongs = kind == LineKind::Field || kind == LineKind::ListField || kind == LineKind::Indented ||
                             (continues && (kind == LineKind::Continuation || kind == LineKind::Sentence));
        if (!belongs) {
            if (block.passed.size() < kMaxPassedLines) {
                withoutNul(text);
                block.passed.push_back(text.substr(0, kMaxPassedBytes));
            }
            return;
        }
        if (blockLines == kMaxBlockLines) {
            endCut(start);
            return;
        }
        quietShown = false;
        continues = kind == LineKind::ListField || (continues && kind == LineKind::Continuation) ||
                    text.size() >= kWrappedLineChars;
        ++blockLines;
        block.lines.push_back(start);
        block.dropped += unconvertible;
        block.nul += withoutNul(text);
        block.line += ' ';
        const std::size_t room = kMaxBlockBytes - std::min(kMaxBlockBytes, block.line.size());
        block.line.append(text, 0, room);
        if (text.size() > room)
            endCut(end);
    }

    // A prompt is known as soon as its bytes match: the game sends it without a line end.
    void lookForPrompt() {
        if (!open || skipping || !prompt || partial.size() == partialLooked)
            return;
        partialLooked = partial.size();
        std::size_t unconvertible = 0;
        std::string text = cleaned(partial, unconvertible);
        if (form == LogForm::Html) {
            htmlLines(text, pieces);
            if (pieces.empty())
                return;
            text = std::move(pieces.front());
        }
        withoutTimeStamp(text);
        if (isPrompt(text))
            endBlock(lineStart);
    }

    void feed(std::string_view bytes) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            const void* found = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
            const std::size_t lf =
                found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data()) : bytes.size();
            const std::string_view piece = bytes.substr(at, lf - at);
            if (!found) {
                partial.append(piece.substr(0, kMaxLineBytes - std::min(kMaxLineBytes, partial.size())));
                offset += piece.size();
                lookForPrompt();
                break;
            }
            const std::uint64_t end = offset + piece.size() + 1;
            if (partial.empty()) {
                line(piece.substr(0, kMaxLineBytes), lineStart, end);
            } else {
                partial.append(piece.substr(0, kMaxLineBytes - std::min(kMaxLineBytes, partial.size())));
                line(partial, lineStart, end);
                partial.clear();
            }
            partialLooked = 0;
            offset = end;
            lineStart = end;
            at = lf + 1;
        }
    }

    void finish() {
        if (!partial.empty()) {
            line(partial, lineStart, offset);
            partial.clear();
            partialLooked = 0;
            lineStart = offset;
        }
        endBlock(offset);
    }

    void showQuiet() {
        if (!open || skipping || quietShown)
            return;
        LogBlock shown = block;
        shown.end = lineStart;
        shown.quiet = true;
        ended.push_back(std::move(shown));
        quietShown = true;
    }
};

LogReader::LogReader(TextEncoding encoding, const LogPatterns& patterns, std::uint64_t position, LogForm form,
                     const CaptureShape& shape)
    : m_impl(std::make_unique<Impl>(encoding, patterns, position, form, shape)) {}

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

void LogReader::quiet(Clock::time_point now) {
    if (now - m_impl->lastBytes >= kQuietEnd)
        m_impl->showQuiet();
}

void LogReader::finish() {
    m_impl->finish();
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
