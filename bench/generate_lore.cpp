// Writes a generated lore file: generate_lore LINES SEED OUTPUT [--no-noise] [--short] [--market] [--second[-log]]
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "LoreGenerator.h"
#include "MarketLoreGenerator.h"
#include "SecondShapeGenerator.h"

namespace {
int usage() {
    std::fprintf(stderr, "usage: generate_lore LINES SEED OUTPUT [--no-noise] [--short] [--market] [--second]\n"
                         "  --no-noise  every line is an object line (no prompts or chatter)\n"
                         "  --short     lines of about 400 bytes instead of about 560\n"
                         "  --market    the second generator: other words, object lines of 100 to 2,000 bytes\n"
                         "  --second    a base of the second game shape: Предмет \"NAME\", тип : TYPE ...\n"
                         "  --second-log  a client's log of LINES identifications of the second shape\n");
    return 2;
}

// Accepts a whole decimal argument or nothing. errno, cleared first because strtoull sets it only
// on failure, catches values too large for the type; end == text means no digits at all, and a
// character left at end refuses "12x". A leading minus is refused separately, since strtoull would
// turn "-1" into the largest value without an error.
bool number(const char* text, unsigned long long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && text[0] != '-';
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return usage();
    unsigned long long lines = 0, seed = 0;
    if (!number(argv[1], lines) || !number(argv[2], seed))
        return usage();
    hoardex::bench::LoreOptions options;
    options.seed = seed;
    bool market = false;
    bool second = false;
    bool secondLog = false;
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-noise") == 0)
            options.noise = false;
        else if (std::strcmp(argv[i], "--short") == 0)
            options.averageLength = 400;
        else if (std::strcmp(argv[i], "--market") == 0)
            market = true;
        else if (std::strcmp(argv[i], "--second") == 0)
            second = true;
        else if (std::strcmp(argv[i], "--second-log") == 0)
            secondLog = true;
        else
            return usage();
    }
    if (second || secondLog) {
        const hoardex::bench::SecondShapeGenerator generator(seed);
        std::uint64_t bytes = 0;
        bool ok = true;
        if (second) {
            ok = generator.write(argv[3], lines, &bytes);
        } else {
            const std::string log = generator.log(lines);
            std::FILE* file = std::fopen(argv[3], "wb");
            ok = file && std::fwrite(log.data(), 1, log.size(), file) == log.size();
            ok = (file && std::fclose(file) == 0) && ok;
            bytes = log.size();
        }
        if (!ok) {
            std::fprintf(stderr, "generate_lore: cannot write %s: %s\n", argv[3], std::strerror(errno));
            return 1;
        }
        std::fprintf(stderr, "%llu identifications, %llu bytes\n", lines, static_cast<unsigned long long>(bytes));
        return 0;
    }
    if (market) {
        std::uint64_t bytes = 0;
        if (!hoardex::bench::MarketLoreGenerator(seed).write(argv[3], lines, &bytes)) {
            std::fprintf(stderr, "generate_lore: cannot write %s: %s\n", argv[3], std::strerror(errno));
            return 1;
        }
        std::fprintf(stderr, "%llu object lines, %llu bytes (%.0f a line)\n", lines,
                     static_cast<unsigned long long>(bytes),
                     static_cast<double>(bytes) / static_cast<double>(lines ? lines : 1));
        return 0;
    }
    const hoardex::bench::LoreGenerator generator(options);
    hoardex::bench::LoreGenerator::Summary summary;
    if (!generator.write(argv[3], lines, &summary)) {
        std::fprintf(stderr, "generate_lore: cannot write %s: %s\n", argv[3], std::strerror(errno));
        return 1;
    }
    const double n = summary.lines ? static_cast<double>(summary.lines) : 1.0;
    std::fprintf(stderr, "%llu lines, %llu object lines, %llu bytes (%.0f a line), %.1f%% with Sila or Klass\n",
                 static_cast<unsigned long long>(summary.lines), static_cast<unsigned long long>(summary.objectLines),
                 static_cast<unsigned long long>(summary.bytes), static_cast<double>(summary.bytes) / n,
                 100.0 * static_cast<double>(summary.silaOrKlass) / n);
    return 0;
}
