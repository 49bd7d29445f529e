// What a game's identify output looks like, one record for each game whose bases Hoardex reads: how a line names
// its object and type, where the view breaks it, how its values are labelled, and how an identification starts
// in a client's log.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "db/ObjectStore.h"

namespace hoardex {

// 1: «Объект 'NAME', Тип предмета: TYPE …», the game Hoardex was written for, and the default.
// 2: «Предмет "NAME", тип : TYPE …» over several printed lines, joined by one space each.
enum class GameShapeId { First = 1, Second = 2 };

// A text that starts a field of the view, when the one space joining it to the text before stands alone.
struct FieldStart {
    std::string_view text;
    bool colonAfterBlanks = false; // counts only when spaces and a colon follow it («броня       : 3»)
};

// A number the game writes beside a label: «Вес: 36», «Рента: 15000(3500)», «уровень изучения (для вас) : 25».
struct LabelledNumber {
    std::string_view label;   // as a value condition names it, in foldLabel form
    std::string_view written; // the text that stands in the line, in foldLabel form
    std::string_view skip;    // passed over after it, before the colon: «(для вас)», «(ac)»
    bool second = false;      // the number in parentheses after the first («(3500)»)
};

struct GameShape {
    GameShapeId id = GameShapeId::First;

    // The name and the type of an object line (views into it), or nothing for any other line.
    std::optional<ObjectLine> (*objectOf)(std::string_view line) = nullptr;
    // Where the object's text begins: «Объект '», «Предмет "».
    std::string_view objectStart;

    // The view. Keywords: a break before each match of the keyword pattern. Fields: the space joining a field to
    // the text before becomes a break, and under a list head each indented line is one line.
    enum class Layout { Keywords, Fields };
    Layout layout = Layout::Keywords;
    std::string_view keywordPattern;
    std::span<const FieldStart> fieldStarts;
    std::span<const std::string_view> listHeads;

    // The values. SignedOrAfter: «+2 к силе», or the first number after a label. Bonuses: «LABEL улучшает на N»
    // (N), «LABEL ухудшает на N» (−N), «N%» as N; else the labelled numbers alone.
    enum class Values { SignedOrAfter, Bonuses };
    Values values = Values::SignedOrAfter;
    std::string_view better; // «улучшает на»
    std::string_view worse;  // «ухудшает на»
    std::span<const LabelledNumber> labelledNumbers;

    // The capture: a log line holding one of these starts an identification; the prompt (a PCRE pattern) ends one.
    std::span<const std::string_view> identifyStarts;
    std::string_view promptPattern;
};

const GameShape& gameShape(GameShapeId id);
inline const GameShape& defaultGameShape() {
    return gameShape(GameShapeId::First);
}
// The shape of a number as written on a command line or in the settings («1», «2»); nothing for any other.
std::optional<GameShapeId> gameShapeNumbered(std::string_view number);

// The second shape's type names, the longest first where one begins another.
std::span<const std::string_view> secondShapeTypes();

} // namespace hoardex
