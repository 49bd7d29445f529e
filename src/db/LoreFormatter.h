// Turns an object line into its display text: a line break before every attribute keyword.
#pragma once

#include <string>
#include <string_view>

#include "db/GameShape.h"

namespace hoardex {

// The keyword pattern, code page 1251; group 1 is the keyword.
extern const std::string_view kLoreKeywordPattern;
// "\r\n$1": each keyword stays, with a line break in front of it.
extern const char* const kLoreTemplate;
// «Объект не соответствует формату лоров.», shown for a line without any keyword.
extern const std::string_view kNotLoreNotice;

// The display text of one object line, code page 1251 bytes with "\r\n" breaks: the text
// pRegex::substitute(line, kLoreTemplate, "g") makes with the keyword pattern, or the notice
// when the pattern matches nowhere.
// A shape laid out by its fields instead has each field on a line of its own: the space that joined the field's
// printed line to the one before becomes the break, and the lines under a list head («Дополнительные свойства :»)
// each get one too; its lines without a field give the notice.
std::string formatLore(std::string line, const GameShape& shape = defaultGameShape());
// The same text appended to `out`, for a caller that puts many display texts into one.
void appendFormattedLore(std::string_view line, std::string& out, const GameShape& shape = defaultGameShape());

} // namespace hoardex
