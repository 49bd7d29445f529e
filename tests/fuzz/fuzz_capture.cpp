// The log reader on any bytes, cut into feeds at any places with no quiet spell between them:
// the blocks, their places in the log and where reading would go on are those of one whole feed,
// and stay so once a quiet spell ends the open block.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/LogReader.h"
#include "fuzz_oracle.h"

using hoardex::LogBlock;
using hoardex::LogReader;

namespace {

// One fixed instant stamps each piece of the log, so by the reader's clock no time passes between
// pieces and only the cuts can make the two readers differ.
const LogReader::Clock::time_point kNow{};

// The counts are compared first because the loop indexes both lists by the length of the first.
void sameBlocks(const std::vector<LogBlock>& whole, const std::vector<LogBlock>& fed) {
    FUZZ_CHECK(whole.size() == fed.size(), "%zu blocks in one feed, %zu in pieces", whole.size(), fed.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        FUZZ_CHECK(whole[i].line == fed[i].line, "block %zu: \"%s\" in one feed, \"%s\" in pieces", i,
                   whole[i].line.c_str(), fed[i].line.c_str());
        FUZZ_CHECK(whole[i].start == fed[i].start && whole[i].end == fed[i].end,
                   "block %zu: %llu-%llu in one feed, %llu-%llu in pieces", i,
                   static_cast<unsigned long long>(whole[i].start), static_cast<unsigned long long>(whole[i].end),
                   static_cast<unsigned long long>(fed[i].start), static_cast<unsigned long long>(fed[i].end));
        FUZZ_CHECK(whole[i].cut == fed[i].cut && whole[i].dropped == fed[i].dropped, "block %zu: flags differ", i);
        // Checking one list is enough here, as the ends were just found equal in both.
        FUZZ_CHECK(whole[i].start < whole[i].end, "block %zu ends before it starts", i);
    }
}

void sameState(const LogReader& whole, const LogReader& fed) {
    FUZZ_CHECK(whole.resumePosition() == fed.resumePosition(), "resume at %llu in one feed, %llu in pieces",
               static_cast<unsigned long long>(whole.resumePosition()),
               static_cast<unsigned long long>(fed.resumePosition()));
    FUZZ_CHECK(whole.position() == fed.position() && whole.blockOpen() == fed.blockOpen(), "reader states differ");
}

// Takes the new blocks by value and moves them on, keeping their order, so the list grows in the
// order the reader gave them out.
void append(std::vector<LogBlock>& to, std::vector<LogBlock> blocks) {
    for (LogBlock& block : blocks)
        to.push_back(std::move(block));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto encoding = input.PickValueInArray(
        {hoardex::TextEncoding::Utf8, hoardex::TextEncoding::Koi8r, hoardex::TextEncoding::Cp1251});
    // A start other than zero shows whether the positions count from the log's start and not from
    // the first byte fed.
    const std::uint64_t position = input.ConsumeIntegralInRange<std::uint64_t>(0, 1u << 20);
    std::vector<std::size_t> cuts;
    for (std::size_t n = input.ConsumeIntegralInRange<std::size_t>(0, 16); n > 0; --n)
        cuts.push_back(input.ConsumeIntegralInRange<std::size_t>(1, 64));
    // This takes all the input that is left, so it must come after the other draws.
    const std::string log = input.ConsumeRemainingBytesAsString();

    LogReader whole(encoding, hoardex::defaultLogPatterns(), position);
    whole.feed(log, kNow);
    std::vector<LogBlock> wholeBlocks = whole.take();

    LogReader fed(encoding, hoardex::defaultLogPatterns(), position);
    std::vector<LogBlock> fedBlocks;
    std::size_t at = 0;
    // The cuts are used in turn and start over: cuts of 3 and 5 split ten bytes into 0-3, 3-8 and
    // 8-10, the last one shortened by substr. Without cuts the log goes in byte by byte.
    for (std::size_t i = 0; at < log.size(); ++i) {
        const std::size_t piece = cuts.empty() ? 1 : cuts[i % cuts.size()];
        fed.feed(std::string_view(log).substr(at, piece), kNow);
        fed.feed({}, kNow + LogReader::kQuietEnd); // an empty read is no news, and no quiet spell either
        // Blocks are taken after each piece, so taking them early must not change later ones
        // either.
        append(fedBlocks, fed.take());
        at += piece;
    }
    // Compared before the quiet spell too, since ending the open block in both readers could hide
    // that one had closed it sooner.
    sameBlocks(wholeBlocks, fedBlocks);
    sameState(whole, fed);
    FUZZ_CHECK(whole.position() == position + log.size(), "position %llu after %zu bytes from %llu",
               static_cast<unsigned long long>(whole.position()), log.size(),
               static_cast<unsigned long long>(position));

    whole.quiet(kNow + LogReader::kQuietEnd);
    fed.quiet(kNow + LogReader::kQuietEnd);
    append(wholeBlocks, whole.take());
    append(fedBlocks, fed.take());
    sameBlocks(wholeBlocks, fedBlocks);
    sameState(whole, fed);
    // The fed blocks have the same lines by now, so the size limit is checked on one list.
    for (const LogBlock& block : wholeBlocks)
        FUZZ_CHECK(block.line.size() <= LogReader::kMaxBlockBytes, "a block of %zu bytes", block.line.size());
    return 0;
}
