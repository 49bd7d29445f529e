// Which pasted or captured lines the database file holds already, each under its name, any line of the
// name and not only the first the store keeps: read from the file itself, under the add's lock, so that
// what another program or an earlier run added counts too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "db/DatabaseFile.h"
#include "db/GameShape.h"
#include "db/KnownNames.h"
#include "db/SameLore.h"

namespace hoardex {

// held[i]: some line of the locked file's first `size` bytes has lines[i]'s name and the same text
// (sameObjectText), its lines read as `shape` says. Lines without a name are never held. 0, or the read's error.
int heldInFile(DatabaseFile& locked, std::uint64_t size, const std::vector<PastedLine>& lines, std::vector<bool>& held,
               const GameShape& shape = defaultGameShape());

// The same for a file read without its lock, as it stands: whether an item listed as another text is one of the
// file's later lines of its name. 0, or the error of the open or a read.
int heldInFile(const std::filesystem::path& file, const std::vector<PastedLine>& lines, std::vector<bool>& held,
               const GameShape& shape = defaultGameShape());

} // namespace hoardex
