// What the log reader knows of one game's identification: where one begins, which lines belong to
// it, and the game's prompt, from the game's shape (db/GameShape) and, for the first game, whose view
// breaks at keywords rather than at line starts, from a table of its own. The lines that belong are
// listed in docs/USING.md too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/GameShape.h"

namespace hoardex {

// All texts are code page 1251.
struct CaptureShape {
    std::string objectStart; // «Объект '»: a block starts at the line that holds it
    std::vector<std::string> headers; // «Вы узнали некоторую информацию:»: a new identification begins
    std::vector<std::string> fields;        // line starts (spaces aside) of the identification's own lines
    std::vector<std::string> lists;         // the fields among them whose list may wrap onto the next lines
    std::vector<std::string> indentedParts; // an indented line holding one of these belongs («улучшает на»)
    std::string prompt;                     // the game's prompt, a PCRE pattern
};

// The capture's view of a game shape; made once for each.
const CaptureShape& captureShape(GameShapeId id);
// The first game's: the default, as the program always read it.
inline const CaptureShape& firstCaptureShape() {
    return captureShape(GameShapeId::First);
}
// The other game's: «Предмет "NAME", тип : TYPE» over several lines.
inline const CaptureShape& secondCaptureShape() {
    return captureShape(GameShapeId::Second);
}

// What one line of an identification's log is, by the table alone.
enum class LineKind {
    Blank,        // ends a block
    Start,        // holds the object start: begins a block
    Header,       // an identify header: the next identification begins, the open block ends
    Field,        // one of the identification's own lines
    ListField,    // a field whose list may go on on the next line
    Indented,     // an indented line of the shape's indented parts
    Continuation, // no label, no colon, no quote, no sentence end: may carry on a list or a wrapped line
    Sentence,     // as Continuation but ending in «.», «!» or «?»: may carry on a wrapped line only
    Foreign,      // anything else, with a colon or a quote (chat): never part of a block
};

// `line`: code page 1251, colour codes, time stamps and line ends out. The prompt is the reader's.
LineKind kindOfLine(const CaptureShape& shape, std::string_view line);

// A line this long (in characters) or longer is taken to have been wrapped by the game or the client,
// so the next may carry it on.
inline constexpr std::size_t kWrappedLineChars = 78;

} // namespace hoardex
