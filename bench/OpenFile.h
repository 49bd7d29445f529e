// std::fopen with the path's own characters: on Windows a path is UTF-16, and the narrow call
// would take it in the ANSI code page.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace hoardex::bench {

inline std::FILE* openFile(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
    std::wstring wide(mode, mode + std::char_traits<char>::length(mode));
    return ::_wfopen(path.c_str(), wide.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

// Writes `count` lines that appendLine(index, out) makes, each ended by a line feed, a megabyte or so at a time;
// false with errno set when writing fails. `bytes` gets what was written.
template <class AppendLine>
bool writeLines(const std::filesystem::path& path, std::uint64_t count, const AppendLine& appendLine,
                std::uint64_t* bytes) {
    std::FILE* f = openFile(path, "wb");
    if (!f)
        return false;
    std::string chunk;
    std::uint64_t written = 0;
    bool ok = true;
    for (std::uint64_t i = 0; i < count && ok; ++i) {
        appendLine(i, chunk);
        chunk += '\n';
        if (chunk.size() >= (1u << 20) || i + 1 == count) {
            ok = std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size();
            written += chunk.size();
            chunk.clear();
        }
    }
    if (std::fclose(f) != 0)
        ok = false;
    if (bytes)
        *bytes = written;
    return ok;
}

} // namespace hoardex::bench
