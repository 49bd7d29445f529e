/*
 * Fills a vector of lines from a file in two ways: through a stream, one line at a time, or from
 * blocks of 1 MiB searched for line feeds. A file that cannot be opened gives an empty vector in
 * both.
 */
#include "LineBaseline.h"

#include "OpenFile.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace hoardex::bench {

std::vector<std::string> getlineLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> blockLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::FILE* f = hoardex::bench::openFile(path, "rb");
    if (!f)
        return lines;
    std::vector<char> buf(1u << 20);
    std::string carry;
    for (;;) {
        const std::size_t got = std::fread(buf.data(), 1, buf.size(), f);
        if (got == 0)
            break;
        const char* p = buf.data();
        const char* end = p + got;
        while (const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) {
            if (carry.empty()) {
                // The test lf > p keeps lf[-1] inside the block when an empty line starts at p.
                lines.emplace_back(p, lf > p && lf[-1] == '\r' ? lf - 1 : lf);
            } else {
                carry.append(p, lf);
                // The carriage return may have ended the previous block, so it is looked for in
                // the joined line.
                if (carry.back() == '\r')
                    carry.pop_back();
                lines.push_back(std::move(carry));
                carry.clear();
            }
            p = lf + 1;
        }
        carry.append(p, end);
    }
    if (!carry.empty())
        lines.push_back(std::move(carry));
    std::fclose(f);
    return lines;
}

} // namespace hoardex::bench
