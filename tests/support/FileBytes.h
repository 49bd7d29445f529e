// Whole files as bytes, for tests that compare what reached the disk.
#pragma once

#include <filesystem>
#include <string>

namespace testfiles {

// The file's bytes; empty when it cannot be read.
std::string readAll(const std::filesystem::path& file);
// Replaces the file's content with the bytes.
void writeAll(const std::filesystem::path& file, const std::string& bytes);

} // namespace testfiles
