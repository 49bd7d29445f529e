// The log reader on any bytes, cut into feeds at any places with quiet spells at any of them: the blocks
// that end by the text, their places in the log and where reading would go on are those of one whole
// feed; a block shown after a quiet spell is the start of one that ends later; and no line the table
// calls foreign (chat) is ever a part of a block.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "capture/CaptureShape.h"
#include "capture/LogReader.h"
#include "fuzz_oracle.h"

using hoardex::LogBlock;
using hoardex::LogReader;

namespace {

// One fixed instant stamps each piece of the log, so by the reader's clock no time passes between
// pieces and only the cuts can make the two readers differ.
const LogReader::Clock::time_point kNow{};

void sameBlocks(const std::vector<LogBlock>& whole, const std::vector<LogBlock>& fed) {
    FUZZ_CHECK(whole.size() == fed.size(), "%zu blocks in one feed, %zu in pieces", whole.size(), fed.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        FUZZ_CHECK(whole[i].line == fed[i].line, "block %zu: \"%s\" in one feed, \"%s\" in pieces", i,
                   whole[i].line.c_str(), fed[i].line.c_str());
        FUZZ_CHECK(whole[i].start == fed[i].start && whole[i].end == fed[i].end,
                   "block %zu: %llu-%llu in one feed, %llu-%llu in pieces", i,
                   static_cast<unsigned long long>(whole[i].start), static_cast<unsigned long long>(whole[i].end),
                   static_cast<unsigned long long>(fed[i].start), static_cast<unsigned long long>(fed[i].end));
        FUZZ_CHECK(whole[i].cut == fed[i].cut && whole[i].dropped == fed[i].dropped && whole[i].nul == fed[i].nul &&
                       whole[i].lines == fed[i].lines && whole[i].passed == fed[i].passed,
                   "block %zu: flags differ", i);
        FUZZ_CHECK(whole[i].start <= whole[i].end, "block %zu ends before it starts", i);
        FUZZ_CHECK(whole[i].line.find('\0') == std::string::npos, "block %zu holds a NUL", i);
    }
}

void sameState(const LogReader& whole, const LogReader& fed) {
    FUZZ_CHECK(whole.resumePosition() == fed.resumePosition(), "resume at %llu in one feed, %llu in pieces",
               static_cast<unsigned long long>(whole.resumePosition()),
               static_cast<unsigned long long>(fed.resumePosition()));
    FUZZ_CHECK(whole.position() == fed.position() && whole.blockOpen() == fed.blockOpen(), "reader states differ");
}

// The blocks that ended; those shown after a quiet spell are checked against what ends later.
void append(std::vector<LogBlock>& to, std::vector<LogBlock>& shown, std::vector<LogBlock> blocks) {
    for (LogBlock& block : blocks) {
        if (block.quiet) {
            shown.push_back(std::move(block));
            continue;
        }
        for (const LogBlock& early : shown)
            FUZZ_CHECK(early.start != block.start || block.line.starts_with(early.line),
                       "shown after a quiet spell as \"%s\", ended as \"%s\"", early.line.c_str(), block.line.c_str());
        to.push_back(std::move(block));
    }
}

// Every line a block took, where the reader saw the line's bytes as they stand (no colour code, carriage
// return or byte order mark in it), is one the table lets into a block.
void noForeignLine(const std::string& log, std::uint64_t position, const std::vector<LogBlock>& blocks) {
    const hoardex::CaptureShape& shape = hoardex::firstCaptureShape();
    for (const LogBlock& block : blocks) {
        for (const std::uint64_t start : block.lines) {
            const std::size_t at = static_cast<std::size_t>(start - position);
            const std::size_t lf = log.find('\n', at);
            const std::string line = log.substr(at, lf == std::string::npos ? std::string::npos : lf - at);
            if (line.find_first_of("\x1b\r") != std::string::npos || line.starts_with("\xEF\xBB\xBF"))
                continue;
            FUZZ_CHECK(hoardex::kindOfLine(shape, line) != hoardex::LineKind::Foreign,
                       "the foreign line \"%s\" is in the block \"%s\"", line.c_str(), block.line.c_str());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto encoding = input.PickValueInArray(
        {hoardex::TextEncoding::Utf8, hoardex::TextEncoding::Koi8r, hoardex::TextEncoding::Cp1251});
    const auto form = input.PickValueInArray({hoardex::LogForm::Text, hoardex::LogForm::Html});
    const std::uint64_t position = input.ConsumeIntegralInRange<std::uint64_t>(0, 1u << 20);
    std::vector<std::size_t> cuts;
    std::vector<bool> quiet;
    for (std::size_t n = input.ConsumeIntegralInRange<std::size_t>(0, 16); n > 0; --n) {
        cuts.push_back(input.ConsumeIntegralInRange<std::size_t>(1, 64));
        quiet.push_back(input.ConsumeBool());
    }
    const std::string log = input.ConsumeRemainingBytesAsString();
    // Time stamps out of the way of the foreign-line check, which reads the lines as they stand.
    hoardex::LogPatterns patterns = hoardex::defaultLogPatterns();
    const bool plain = encoding == hoardex::TextEncoding::Cp1251 && form == hoardex::LogForm::Text;
    if (plain)
        patterns.timeStamp.clear();

    LogReader whole(encoding, patterns, position, form);
    whole.feed(log, kNow);
    std::vector<LogBlock> wholeBlocks;
    std::vector<LogBlock> wholeShown;
    append(wholeBlocks, wholeShown, whole.take());

    LogReader fed(encoding, patterns, position, form);
    std::vector<LogBlock> fedBlocks;
    std::vector<LogBlock> fedShown;
    std::size_t at = 0;
    LogReader::Clock::time_point now = kNow;
    for (std::size_t i = 0; at < log.size(); ++i) {
        const std::size_t piece = cuts.empty() ? 1 : cuts[i % cuts.size()];
        fed.feed(std::string_view(log).substr(at, piece), now);
        fed.feed({}, now + LogReader::kQuietEnd); // an empty read is no news, and no quiet spell either
        if (!quiet.empty() && quiet[i % quiet.size()]) {
            now += LogReader::kQuietEnd;
            fed.quiet(now);
        }
        append(fedBlocks, fedShown, fed.take());
        at += piece;
    }
    sameBlocks(wholeBlocks, fedBlocks);
    sameState(whole, fed);
    FUZZ_CHECK(whole.position() == position + log.size(), "position %llu after %zu bytes from %llu",
               static_cast<unsigned long long>(whole.position()), log.size(),
               static_cast<unsigned long long>(position));

    whole.finish();
    fed.finish();
    append(wholeBlocks, wholeShown, whole.take());
    append(fedBlocks, fedShown, fed.take());
    sameBlocks(wholeBlocks, fedBlocks);
    for (const LogBlock& block : wholeBlocks)
        FUZZ_CHECK(block.line.size() <= LogReader::kMaxBlockBytes, "a block of %zu bytes", block.line.size());
    if (plain)
        noForeignLine(log, position, wholeBlocks);
    return 0;
}
