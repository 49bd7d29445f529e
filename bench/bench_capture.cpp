// Reading a 1 GB client log from its start on one thread, as «Следить за журналом...» does when
// asked to read from the start: the file read in 4 MB pieces, every line looked at, the blocks
// taken out. The log is written first to the system's temporary folder (and so mostly read back
// from the page cache): game chatter, colour codes, time stamps and prompts, and now and then an
// identification block of a generated object, in UTF-8 or code page 1251.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "LoreGenerator.h"
#include "capture/LogFile.h"
#include "capture/LogReader.h"

namespace {

namespace fs = std::filesystem;
constexpr std::uint64_t kLogBytes = 1ull << 30;

// Code page 1251 letters as UTF-8; anything else above ASCII becomes '?'.
std::string toUtf8(const std::string& cp1251) {
    std::string out;
    out.reserve(cp1251.size() * 2);
    for (const char c : cp1251) {
        const auto b = static_cast<unsigned char>(c);
        unsigned code = b;
        if (b >= 0xC0)
            code = 0x410 + (b - 0xC0);
        else if (b == 0xA8)
            code = 0x401;
        else if (b == 0xB8)
            code = 0x451;
        else if (b >= 0x80)
            code = '?';
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// A stretch of log: each generated object's line broken into lines of about 70 bytes as the game
// sends it, with 40 lines of other game output before it.
std::string logPiece(std::uint64_t first, std::uint64_t& blocks) {
    const hoardex::bench::LoreGenerator generator({});
    // Chatter, a prompt, a coloured line, a time-stamped one (code page 1251).
    const std::string chatter[] = {
        "\xC2\xE0\xF1\xFF \xE3\xEE\xE2\xEE\xF0\xE8\xF2: \xEA\xF2\xEE \xEF\xEE\xE9\xE4\xE5\xF2 \xED\xE0 \xE4\xF0\xE0"
        "\xEA\xEE\xED\xE0 \xF1\xE5\xE3\xEE\xE4\xED\xFF \xE2\xE5\xF7\xE5\xF0\xEE\xEC?\r\n",
        "123H 45M 678V 1000X 50C \xC2\xFB\xF5:\xD1\xDE> \r\n",
        "\x1b[1;31m\xD2\xE5\xEC\xED\xFB\xE9 \xF0\xFB\xF6\xE0\xF0\xFC \xF3\xE4\xE0\xF0\xE8\xEB \xE2\xE0\xF1.\x1b[0m\r\n",
        "[12:34:56] \xC2\xFB \xEF\xEE\xF8\xEB\xE8 \xED\xE0 \xF1\xE5\xE2\xE5\xF0.\r\n",
    };
    std::string piece;
    std::string line;
    for (std::uint64_t i = first; piece.size() < (4u << 20); ++i) {
        for (int n = 0; n < 40; ++n)
            piece += chatter[static_cast<std::size_t>(n + i) % 4];
        line.clear();
        if (!generator.appendLine(i, line))
            continue;
        ++blocks;
        std::size_t at = 0;
        while (at < line.size()) {
            std::size_t cut = line.find(' ', at + 70);
            cut = cut == std::string::npos ? line.size() : cut;
            piece.append(line, at, cut - at).append("\r\n");
            at = cut + 1;
        }
        piece += "\r\n";
    }
    return piece;
}

struct Log {
    fs::path file;
    std::uint64_t blocks = 0;
    explicit Log(bool utf8)
        : file(fs::temp_directory_path() /
               ("hoardex-bench-capture-" + std::to_string(::getpid()) + (utf8 ? "-utf8.log" : "-cp1251.log"))) {
        std::ofstream out(file, std::ios::binary);
        std::uint64_t written = 0;
        for (std::uint64_t first = 0; written < kLogBytes; first += 1000) {
            const std::string cp1251 = logPiece(first, blocks);
            const std::string piece = utf8 ? toUtf8(cp1251) : cp1251;
            out << piece;
            written += piece.size();
        }
    }
    ~Log() {
        std::error_code ignored;
        fs::remove(file, ignored);
    }
};

void BM_ReadLogFromStart(benchmark::State& state) {
    const bool utf8 = state.range(0) == 1;
    const Log log(utf8);
    const hoardex::TextEncoding encoding = utf8 ? hoardex::TextEncoding::Utf8 : hoardex::TextEncoding::Cp1251;
    std::uint64_t bytes = 0;
    std::uint64_t found = 0;
    for (auto _ : state) {
        hoardex::LogTail tail(log.file, hoardex::LogTail::Start::FromStart);
        hoardex::LogReader reader(encoding, hoardex::defaultLogPatterns());
        for (;;) {
            const hoardex::LogTail::Read read = tail.read(4u << 20);
            if (read.bytes.empty())
                break;
            reader.feed(read.bytes, hoardex::LogReader::Clock::now());
            found += reader.take().size();
            bytes += read.bytes.size();
        }
    }
    if (found != log.blocks * state.iterations())
        state.SkipWithError("blocks went missing");
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["log_MB"] = static_cast<double>(fs::file_size(log.file)) / 1e6;
    state.counters["blocks"] = static_cast<double>(log.blocks);
}
BENCHMARK(BM_ReadLogFromStart)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("utf8")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
