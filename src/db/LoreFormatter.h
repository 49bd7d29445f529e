// Turns an object line into its display text: a line break before every attribute keyword.
#pragma once

#include <string>
#include <string_view>

namespace hoardex {

// The keyword pattern, code page 1251; group 1 is the keyword.
extern const std::string_view kLoreKeywordPattern;
// "\r\n$1": each keyword stays, with a line break in front of it.
extern const char* const kLoreTemplate;
// «Объект не соответствует формату лоров.», shown for a line without any keyword.
extern const std::string_view kNotLoreNotice;

// The display text of one object line, code page 1251 bytes with "\r\n" breaks.
std::string formatLore(std::string line);

} // namespace hoardex
