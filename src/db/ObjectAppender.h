// Adding pasted objects to a database file: folding each object's text onto one line, and
// appending those lines so that a failure leaves the file as it was and says why.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "db/DatabaseFile.h"

namespace hoardex {

// Line breaks of the pasted text become spaces and every "---" ends an object, so each piece
// between the line feeds of the result is one object line. A lone carriage return stays.
std::string foldObjects(std::string text);

enum class LineEnd { Lf, CrLf };
// What a new or empty database gets: CR LF on Windows, a line feed elsewhere.
LineEnd platformLineEnd();

struct AppendResult {
    bool ok = false;
    std::string reason; // the step that failed and the system's text, e.g. "write: No space left on device"
};

// Appends `folded` and a line end to `file`, creating it when missing. Every line feed becomes
// the line end the file already uses; a file whose last line has none gets one first. All of
// it goes out in one write; when that, the sync or the close fails, the bytes already written
// are taken back where the file allows it. `writer` replaces the system's files in tests.
AppendResult appendObjects(const std::filesystem::path& file, std::string_view folded, DatabaseFile* writer = nullptr);

} // namespace hoardex
