// The yardsticks for the load: a file read into a vector of lines, without a store or patterns.
// A carriage return before a line feed is dropped, as the loader drops it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace hoardex::bench {

// The way a program usually reads text: a stream and std::getline.
std::vector<std::string> getlineLines(const std::filesystem::path& path);
// Large blocks split with memchr, no stream: what a vector of lines costs at the least.
std::vector<std::string> blockLines(const std::filesystem::path& path);

} // namespace hoardex::bench
