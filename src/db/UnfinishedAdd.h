// The side file of an add in progress: what the add is about to append, kept beside the
// database until the append is synced, so that an add cut short by a crash can be finished.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "db/PlatformFile.h"

namespace hoardex {

// "<database>.hoardex-add", in the database's own folder (the folder of the file a link names).
std::filesystem::path unfinishedAddPath(const std::filesystem::path& database);

// How many bytes before the append point the side file's checksum of the database covers.
constexpr std::size_t kTailBytes = 64 * 1024;
std::uint64_t tailChecksum(std::string_view tail);

struct UnfinishedAdd {
    std::uint64_t oldSize = 0; // the database's size before the add
    std::string folded;        // the folded text, a line feed between its lines
    // What ties the side file to its database: the file's identity where the system has one, and
    // the checksum of the last kTailBytes before the append point. Side files of the first
    // format have neither.
    std::optional<platform::FileIdentity> file;
    std::optional<std::uint64_t> tail;
};

// The side file's bytes: a header with what ties it to the database, the old size, the length
// and a checksum, then the text. Without `tail`, the first format, which has only the old size.
std::string encodeUnfinishedAdd(const UnfinishedAdd& add);
// Nothing for a side file that is cut short or whose checksum fails: such an add was never confirmed.
std::optional<UnfinishedAdd> decodeUnfinishedAdd(std::string_view bytes);

} // namespace hoardex
