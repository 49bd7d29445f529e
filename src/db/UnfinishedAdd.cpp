/*
 * Builds and reads the bytes of the side file and derives its path. Encoding writes a first line
 * that names the format, the header lines, a checksum, a blank line and the folded text. Decoding
 * walks the same fields in the same order with one running offset, and gives a result only when
 * the length and the checksum both agree. No state outlives a call, and reading or writing the
 * file itself is left to the caller.
 */
#include "db/UnfinishedAdd.h"

#include <charconv>
#include <cstdio>

namespace hoardex {

namespace {

constexpr std::string_view kMagicFirst = "Hoardex unfinished add 1\n";
constexpr std::string_view kMagic = "Hoardex unfinished add 2\n";
// Decoding starts its offset at kMagic.size() for both formats, so the two first lines must stay
// equally long.
static_assert(kMagic.size() == kMagicFirst.size());

// Hashing two parts gives the same value as hashing them joined, so the header and the text need
// not be copied together first.
std::uint64_t fnv1a(std::string_view a, std::string_view b = {}) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const std::string_view part : {a, b})
        for (const char c : part) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ull;
        }
    return hash;
}

std::string hex(std::uint64_t value) {
    // Sixteen digits and the closing zero take 17 of the 24 bytes.
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// The header lines the checksum covers, after the first line.
std::string header(const UnfinishedAdd& add) {
    // The order of these lines must match the order decodeUnfinishedAdd reads them in. Without a
    // tail the file's identity is dropped as well, even if it is set.
    std::string out;
    if (add.tail) {
        out += "file: ";
        out += add.file ? std::to_string(add.file->device) + ":" + std::to_string(add.file->file) : "unknown";
        out += "\n";
    }
    out += "old size: " + std::to_string(add.oldSize) + "\n";
    if (add.tail)
        out += "tail checksum: " + hex(*add.tail) + "\n";
    out += "length: " + std::to_string(add.folded.size()) + "\n";
    return out;
}

// "<label><decimal or hex digits><end>" at `at`; moves past it.
std::optional<std::uint64_t> field(std::string_view bytes, std::size_t& at, std::string_view label, int base,
                                   char end = '\n') {
    // On failure `at` stays where it was. On success it is at most bytes.size(), because the end
    // character was found inside the text, so later substr calls stay in range.
    if (bytes.substr(at, label.size()) != label)
        return std::nullopt;
    const char* first = bytes.data() + at + label.size();
    const char* last = bytes.data() + bytes.size();
    std::uint64_t value = 0;
    const auto [stop, error] = std::from_chars(first, last, value, base);
    // Refuses a number too large for 64 bits, a label with no digits after it, and digits that run
    // to the end of a file cut short.
    if (error != std::errc() || stop == first || stop == last || *stop != end)
        return std::nullopt;
    at = static_cast<std::size_t>(stop - bytes.data()) + 1;
    return value;
}

// "file: unknown\n" or "file: <device>:<file>\n"; false when it is neither.
bool fileField(std::string_view bytes, std::size_t& at, std::optional<platform::FileIdentity>& file) {
    constexpr std::string_view kUnknown = "file: unknown\n";
    if (bytes.substr(at, kUnknown.size()) == kUnknown) {
        at += kUnknown.size();
        return true;
    }
    // "file: 5:77\n" is read in two steps: 5 up to the colon, then 77 up to the line feed with an
    // empty label.
    const auto device = field(bytes, at, "file: ", 10, ':');
    if (!device)
        return false;
    const auto number = field(bytes, at, "", 10);
    if (!number)
        return false;
    file = platform::FileIdentity{*device, *number};
    return true;
}

} // namespace

std::uint64_t tailChecksum(std::string_view tail) {
    return fnv1a(tail);
}

std::filesystem::path unfinishedAddPath(const std::filesystem::path& database) {
    // Beside the file a symbolic link names, so that every way to the file finds the same one.
    std::error_code missing;
    std::filesystem::path side = std::filesystem::canonical(database, missing);
    if (missing)
        side = database;
    // Appended to the name itself, not as a folder below it: "a.db" gives "a.db.hoardex-add".
    side += ".hoardex-add";
    return side;
}

std::string encodeUnfinishedAdd(const UnfinishedAdd& add) {
    const std::string lines = header(add);
    std::string out;
    out.reserve(kMagic.size() + lines.size() + 40 + add.folded.size());
    out += add.tail ? kMagic : kMagicFirst;
    out += lines;
    out += "checksum: " + hex(fnv1a(lines, add.folded)) + "\n\n";
    out += add.folded;
    return out;
}

std::optional<UnfinishedAdd> decodeUnfinishedAdd(std::string_view bytes) {
    const bool first = bytes.substr(0, kMagicFirst.size()) == kMagicFirst;
    if (!first && bytes.substr(0, kMagic.size()) != kMagic)
        return std::nullopt;
    UnfinishedAdd add;
    std::size_t at = kMagic.size();
    const std::size_t headerStart = at;
    if (!first && !fileField(bytes, at, add.file))
        return std::nullopt;
    const auto oldSize = field(bytes, at, "old size: ", 10);
    if (!oldSize)
        return std::nullopt;
    if (!first) {
        add.tail = field(bytes, at, "tail checksum: ", 16);
        if (!add.tail)
            return std::nullopt;
    }
    const auto length = field(bytes, at, "length: ", 10);
    if (!length)
        return std::nullopt;
    // Taken before the checksum line is read, while `at` still marks the end of the lines the
    // checksum covers.
    const std::string_view lines = bytes.substr(headerStart, at - headerStart);
    const auto checksum = field(bytes, at, "checksum: ", 16);
    if (!checksum || bytes.substr(at, 1) != "\n")
        return std::nullopt;
    ++at;
    // Bytes beyond the stated length are refused as well as missing ones; a length of 0 with
    // nothing after the blank line passes.
    if (bytes.size() - at != *length)
        return std::nullopt;
    const std::string_view folded = bytes.substr(at);
    if (fnv1a(lines, folded) != *checksum)
        return std::nullopt;
    add.oldSize = *oldSize;
    add.folded = std::string(folded);
    return add;
}

} // namespace hoardex
