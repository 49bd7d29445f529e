// The side file of an add in progress: what the add is about to append, kept beside the
// database until the append is synced, so that an add cut short by a crash can be finished.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace hoardex {

// "<database>.hoardex-add", in the database's own folder (the folder of the file a link names).
std::filesystem::path unfinishedAddPath(const std::filesystem::path& database);

struct UnfinishedAdd {
    std::uint64_t oldSize = 0; // the database's size before the add
    std::string folded;        // the folded text, a line feed between its lines
};

// The side file's bytes: a header with the old size, the length and a checksum, then the text.
std::string encodeUnfinishedAdd(const UnfinishedAdd& add);
// Nothing for a side file that is cut short or whose checksum fails: such an add was never confirmed.
std::optional<UnfinishedAdd> decodeUnfinishedAdd(std::string_view bytes);

} // namespace hoardex
