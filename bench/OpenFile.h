// std::fopen with the path's own characters: on Windows a path is UTF-16, and the narrow call
// would take it in the ANSI code page.
#pragma once

#include <cstdio>
#include <filesystem>

namespace hoardex::bench {

inline std::FILE* openFile(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
    std::wstring wide(mode, mode + std::char_traits<char>::length(mode));
    return ::_wfopen(path.c_str(), wide.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

} // namespace hoardex::bench
