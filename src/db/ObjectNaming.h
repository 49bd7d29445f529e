// The rules by which an object line names its object and its type, one for each game shape.
#pragma once

#include <optional>
#include <string_view>

#include "db/ObjectStore.h"

namespace hoardex {

// "Объект '(.*?)'" and "Тип предмета: ([А-Я ]+?),? ": group 1 of each one's first match is the name and the type
// of the first shape's object line.
extern const char kFirstShapeNamePattern[];
extern const char kFirstShapeTypePattern[];

// Those patterns' answers, matched by hand: the name is the shortest text between the first «Объект '» and the
// apostrophe after it, the type the capitals and spaces after «Тип предмета: » up to the first space (or comma
// and space) that follows a letter. Nothing when either is missing or empty.
std::optional<ObjectLine> firstShapeObject(std::string_view line);
// Group 1 of each pattern's first match, as PCRE would give it (empty when there is none): the two halves of
// firstShapeObject, for checking it against PCRE.
std::string_view firstShapeName(std::string_view line);
std::string_view firstShapeType(std::string_view line);

// «Предмет "NAME", тип : TYPE»: the name ends at the first «", тип : » after «Предмет "»; the type is the
// longest of the game's type names there, or else the run of words in capitals.
std::optional<ObjectLine> secondShapeObject(std::string_view line);

} // namespace hoardex
