// What the fuzz targets hold the logic to: the database's rules written out a second time, by
// hand and without PCRE, and checks that stop the run with a message on the first difference.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "db/ObjectStore.h"

namespace fuzz {
// The standard error stream as it was at start: the fuzzer may be told to send what the logic
// writes there (pRegex's failure lines, many per second) to /dev/null, but a failed check must show.
inline const int kReportFd = ::dup(2);
} // namespace fuzz

#define FUZZ_CHECK(cond, ...)                                                                                          \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            ::dprintf(fuzz::kReportFd, "%s:%d: check failed: %s\n  ", __FILE__, __LINE__, #cond);                      \
            ::dprintf(fuzz::kReportFd, __VA_ARGS__);                                                                   \
            ::dprintf(fuzz::kReportFd, "\n");                                                                          \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

namespace fuzz {

// "Объект '" and "Тип предмета: " in code page 1251.
constexpr std::string_view kNamePrefix = "\xCE\xE1\xFA\xE5\xEA\xF2 '";
constexpr std::string_view kTypePrefix = "\xD2\xE8\xEF \xEF\xF0\xE5\xE4\xEC\xE5\xF2\xE0: ";

struct Parsed {
    std::string_view name;
    std::string_view type;
};

// The name: after the first "Объект '" that has an apostrophe later on, up to that apostrophe.
inline std::string_view nameOf(std::string_view line) {
    for (std::size_t at = line.find(kNamePrefix); at != std::string_view::npos; at = line.find(kNamePrefix, at + 1)) {
        const std::size_t from = at + kNamePrefix.size();
        const std::size_t to = line.find('\'', from);
        if (to != std::string_view::npos)
            return line.substr(from, to - from);
    }
    return {};
}

inline bool inTypeClass(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 0xC0 && b <= 0xDF) || b == ' ';
}

// The type: the shortest run of capitals and spaces right after "Тип предмета: " that is
// followed by ", " or " ", at the first occurrence of the prefix that has one.
inline std::string_view typeOf(std::string_view line) {
    for (std::size_t at = line.find(kTypePrefix); at != std::string_view::npos; at = line.find(kTypePrefix, at + 1)) {
        const std::size_t from = at + kTypePrefix.size();
        for (std::size_t end = from; end < line.size() && inTypeClass(line[end]); ++end) {
            const std::size_t k = end + 1; // the run is [from, k)
            if (k < line.size() && line[k] == ' ')
                return line.substr(from, k - from);
            if (k + 1 < line.size() && line[k] == ',' && line[k + 1] == ' ')
                return line.substr(from, k - from);
        }
    }
    return {};
}

inline std::optional<Parsed> parseObject(std::string_view line) {
    const std::string_view name = nameOf(line);
    if (name.empty())
        return std::nullopt;
    const std::string_view type = typeOf(line);
    if (type.empty())
        return std::nullopt;
    return Parsed{name, type};
}

// The lines as the loader reads them: split at LF, a CR before the LF dropped, empty ones skipped.
// The last line, without its LF, keeps a CR at its end.
inline std::vector<std::string_view> linesOf(std::string_view file) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < file.size()) {
        const std::size_t lf = file.find('\n', start);
        std::string_view line = file.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty())
            lines.push_back(line);
        if (lf == std::string_view::npos)
            break;
        start = lf + 1;
    }
    return lines;
}

inline bool byteLess(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

struct ByteLess {
    bool operator()(const std::string& a, const std::string& b) const { return byteLess(a, b); }
};

// What a store must hold after reading these object lines in this order into an empty one.
struct Expected {
    std::map<std::string, std::string, ByteLess> all;
    std::map<std::string, std::map<std::string, std::string, ByteLess>, ByteLess> byType;
    int count = 0;

    void read(std::string_view file) {
        for (const std::string_view line : linesOf(file)) {
            const auto parsed = parseObject(line);
            if (!parsed)
                continue;
            ++count;
            all.emplace(std::string(parsed->name), std::string(line));
            byType[std::string(parsed->type)].emplace(std::string(parsed->name), std::string(line));
        }
    }
};

inline std::string printable(std::string_view text) {
    std::string out;
    for (const char c : text.substr(0, 200)) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    if (text.size() > 200)
        out += "...";
    return out;
}

// One map of the store against what it should hold: the same entries, in strictly increasing byte order.
inline void checkMap(const hoardex::ObjectMap& map, const std::map<std::string, std::string, ByteLess>& expected,
                     std::string_view type) {
    FUZZ_CHECK(map.size() == expected.size(), "type '%s': %zu entries, expected %zu", printable(type).c_str(),
               map.size(), expected.size());
    auto want = expected.begin();
    std::optional<std::string_view> previous;
    for (const hoardex::ObjectEntry& entry : map) {
        FUZZ_CHECK(!previous || byteLess(*previous, entry.name), "'%s' after '%s'", printable(entry.name).c_str(),
                   printable(*previous).c_str());
        previous = entry.name;
        FUZZ_CHECK(entry.name == want->first, "name '%s', expected '%s'", printable(entry.name).c_str(),
                   printable(want->first).c_str());
        FUZZ_CHECK(entry.line == want->second, "line of '%s' is '%s', expected '%s' (the first one read)",
                   printable(entry.name).c_str(), printable(entry.line).c_str(), printable(want->second).c_str());
        // The line itself yields the name, and the type it is filed under when it is in a type's map.
        const auto parsed = parseObject(entry.line);
        FUZZ_CHECK(parsed && parsed->name == entry.name, "line '%s' does not hold its name '%s'",
                   printable(entry.line).c_str(), printable(entry.name).c_str());
        FUZZ_CHECK(type.empty() || parsed->type == type, "line '%s' filed under type '%s'",
                   printable(entry.line).c_str(), printable(type).c_str());
        FUZZ_CHECK(map.find(entry.name) == std::optional<std::string_view>(entry.line), "find('%s') disagrees",
                   printable(entry.name).c_str());
        ++want;
    }
}

inline void checkStore(const hoardex::ObjectStore& store, const Expected& expected) {
    checkMap(store.allObjects(), expected.all, {});
    FUZZ_CHECK(store.byType().size() == expected.byType.size(), "%zu types, expected %zu", store.byType().size(),
               expected.byType.size());
    auto want = expected.byType.begin();
    std::optional<std::string_view> previous;
    for (const auto& [type, objects] : store.byType()) {
        FUZZ_CHECK(!previous || byteLess(*previous, type), "type '%s' after '%s'", printable(type).c_str(),
                   printable(*previous).c_str());
        previous = type;
        FUZZ_CHECK(type == want->first, "type '%s', expected '%s'", printable(type).c_str(),
                   printable(want->first).c_str());
        checkMap(objects, want->second, type);
        ++want;
    }
}

// A scratch file of this process, on a RAM disk where there is one: the targets write it per input.
inline std::filesystem::path scratchFile(const char* what) {
    std::error_code ec;
    std::filesystem::path dir = "/dev/shm";
    if (!std::filesystem::is_directory(dir, ec))
        dir = std::filesystem::temp_directory_path();
    return dir / ("hoardex-fuzz-" + std::string(what) + "-" + std::to_string(::getpid()));
}

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.good(), "cannot write %s", path.c_str());
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Removes the scratch file when the fuzzer exits normally.
struct ScratchRemover {
    std::filesystem::path path;
    ~ScratchRemover() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

} // namespace fuzz
