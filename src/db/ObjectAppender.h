// Adding pasted objects to a database file: folding each object's text onto one line, and
// appending those lines so that a failure leaves the file as it was and says why, and a crash
// leaves an add that the next load or add finishes, never a cut line.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "db/DatabaseFile.h"
#include "db/GameShape.h"

namespace hoardex {

// Line breaks of the pasted text become spaces and every "---" ends an object, so each piece
// between the line feeds of the result is one object line. A lone carriage return stays.
std::string foldObjects(std::string text);

// Pasted lines that begin a new object («Объект '» at their start, spaces aside; in the second game shape «Вы узнали
// следующее:» or «Предмет "») with no "---" since the last object before them: folding would make each a part of
// that object. How many there are, and the text with a "---" line put before each.
std::size_t unseparatedObjects(std::string_view text, const GameShape& shape = defaultGameShape());
std::string separateObjects(std::string_view text, const GameShape& shape = defaultGameShape());

enum class LineEnd { Lf, CrLf };
// What a new or empty database gets: CR LF on Windows, a line feed elsewhere.
LineEnd platformLineEnd();

// What became of an add that a crash had interrupted, found beside the database.
struct Recovery {
    int objects = 0;                  // lines of that add now whole in the file
    std::filesystem::path setAsideAs; // a cut or damaged side file, moved here, when there was one
    bool foreign = false;             // set aside since it fits another file, or this one before a change
    // Foreign while the file ends in a line without its line end: what a crash cut there is no object,
    // so the load skips that line (DatabaseLoader::skipUnendedLastLine) and an add is refused. The file is
    // not cut, and the side file stays beside it until the player removes that line.
    bool lastLineCut = false;
    bool happened() const { return objects > 0 || !setAsideAs.empty() || !reason.empty() || lastLineCut; }
    std::string reason; // why it could not be finished; its side file stays for the next try
};

struct AppendResult {
    bool ok = false;
    bool busy = false;        // another program held the file for longer than the wait
    std::string reason;       // the step that failed and the system's text, e.g. "write: No space left on device"
    bool unprotected = false; // no side file could be made, so a crash in mid-write could have cut a line
    Recovery recovered;       // an earlier interrupted add, finished first
};

// What the append writes through; the system's files where null. Tests make them fail.
struct AppendFiles {
    DatabaseFile* database = nullptr;
    DatabaseFile* sideFile = nullptr;
};

// Appends `folded` and a line end to `file`, creating it when missing. Every line feed becomes
// the line end the file already uses; a file whose last line has none gets one first. Under
// the file's lock: an interrupted earlier add is finished, the disk space reserved, the text kept in
// the side file, written in full and synced. A failure leaves the file as it was, unless
// another program has written to it meanwhile, which is never cut.
AppendResult appendObjects(const std::filesystem::path& file, std::string_view folded, const AppendFiles& files = {});

// Under the lock, after an interrupted add is finished and before a byte is written: may take lines out
// of the text to append by what the file of `size` bytes holds. An empty text then writes nothing.
// 0, or the error of a read.
using NarrowAppend = std::function<int(DatabaseFile& locked, std::uint64_t size, std::string& folded)>;
AppendResult appendObjects(const std::filesystem::path& file, std::string_view folded, const AppendFiles& files,
                           const NarrowAppend& narrow);

// Finishes an add that a crash interrupted, when its side file lies beside `file`. Nothing
// happens, quickly, when there is none.
Recovery finishUnfinishedAdd(const std::filesystem::path& file);
// The same, for a file the caller holds open, and so locked.
Recovery finishUnfinishedAdd(DatabaseFile& locked, const std::filesystem::path& file);

} // namespace hoardex
