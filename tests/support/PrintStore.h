// The store as text for a test to compare: each type in map order with its objects, then every object;
// names and lines in UTF-8 with the bytes a reader cannot see escaped, and long lines shortened.
#pragma once

#include <string>
#include <string_view>

namespace hoardex {
class ObjectStore;
}

namespace testtext {

// Code page 1251 bytes as UTF-8, with "\r", "\0" and the bytes above 0x7F that are no letter escaped.
std::string readable(std::string_view bytes);

// [TYPE]
//   name = line
// all:
//   name = line
// A line over 120 bytes shows its first 40 and last 20 bytes around its size.
std::string printStore(const hoardex::ObjectStore& store);

} // namespace testtext
