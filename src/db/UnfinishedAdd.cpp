#include "db/UnfinishedAdd.h"

#include <charconv>
#include <cstdio>

namespace hoardex {

namespace {

constexpr std::string_view kMagic = "Hoardex unfinished add 1\n";

std::uint64_t fnv1a(std::string_view a, std::string_view b) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const std::string_view part : {a, b})
        for (const char c : part) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ull;
        }
    return hash;
}

std::string sizes(const UnfinishedAdd& add) {
    return "old size: " + std::to_string(add.oldSize) + "\nlength: " + std::to_string(add.folded.size()) + "\n";
}

// "<label><decimal or hex digits>\n" at `at`; moves past it.
std::optional<std::uint64_t> field(std::string_view bytes, std::size_t& at, std::string_view label, int base) {
    if (bytes.substr(at, label.size()) != label)
        return std::nullopt;
    const char* first = bytes.data() + at + label.size();
    const char* last = bytes.data() + bytes.size();
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value, base);
    if (error != std::errc() || end == first || end == last || *end != '\n')
        return std::nullopt;
    at = static_cast<std::size_t>(end - bytes.data()) + 1;
    return value;
}

} // namespace

std::filesystem::path unfinishedAddPath(const std::filesystem::path& database) {
    // Beside the file a symbolic link names, so that every way to the file finds the same one.
    std::error_code missing;
    std::filesystem::path side = std::filesystem::canonical(database, missing);
    if (missing)
        side = database;
    side += ".hoardex-add";
    return side;
}

std::string encodeUnfinishedAdd(const UnfinishedAdd& add) {
    const std::string header = sizes(add);
    char checksum[32];
    std::snprintf(checksum, sizeof checksum, "checksum: %016llx\n",
                  static_cast<unsigned long long>(fnv1a(header, add.folded)));
    std::string out;
    out.reserve(kMagic.size() + header.size() + 40 + add.folded.size());
    out += kMagic;
    out += header;
    out += checksum;
    out += '\n';
    out += add.folded;
    return out;
}

std::optional<UnfinishedAdd> decodeUnfinishedAdd(std::string_view bytes) {
    if (bytes.substr(0, kMagic.size()) != kMagic)
        return std::nullopt;
    std::size_t at = kMagic.size();
    const std::size_t headerStart = at;
    const auto oldSize = field(bytes, at, "old size: ", 10);
    const auto length = oldSize ? field(bytes, at, "length: ", 10) : std::nullopt;
    if (!length)
        return std::nullopt;
    const std::string_view header = bytes.substr(headerStart, at - headerStart);
    const auto checksum = field(bytes, at, "checksum: ", 16);
    if (!checksum || bytes.substr(at, 1) != "\n")
        return std::nullopt;
    ++at;
    if (bytes.size() - at != *length)
        return std::nullopt;
    const std::string_view folded = bytes.substr(at);
    if (fnv1a(header, folded) != *checksum)
        return std::nullopt;
    return UnfinishedAdd{*oldSize, std::string(folded)};
}

} // namespace hoardex
