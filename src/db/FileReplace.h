// Replacing the lines of held objects in a database file: the file is written anew beside
// itself, synced and renamed over the old one, which stays as "<name>.bak".
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "db/DatabaseFile.h"
#include "db/GameShape.h"
#include "db/ObjectAppender.h"

namespace hoardex {

struct NewObjectLine {
    std::string name;
    std::string line;
};

// The steps a replace takes, in order; a test names one to make it fail there.
enum class ReplaceStep { None, Open, HardLinks, Read, Temp, Write, Sync, Owner, Backup, Rename };

struct ReplaceOptions {
    DatabaseFile* temp = nullptr; // the new file's writer; the system's when null
    ReplaceStep failAt = ReplaceStep::None;
    const GameShape* shape = nullptr; // how the file's lines name their objects; null: the default shape
};

struct ReplaceResult {
    bool ok = false;
    bool busy = false;          // another program held the file for longer than the wait
    bool sharedByLinks = false; // refused: the file has more than one name (hard links)
    std::string reason;         // the step that failed and why
    int replaced = 0;           // lines replaced
    Recovery recovered;         // an interrupted add, finished first
    // The old file of a replace cut short after its rename, found beside the database and kept
    // under this free name; empty when there was none, or only a second name of the database.
    std::filesystem::path leftoverKeptAs;
};

// In the file a symbolic link names, the first line of each given name gets the new line and the
// name's later lines of the new line's type are left out (the ".bak" keeps them); every other byte, the line ends, the
// mode and the owner stay. Under the add's lock, which the others find gone with the old file and take again on the new
// one. A file with more than one hard link is refused, since the rename would part it from its other names; a second
// name left by this program's own replace, cut short, is not such a link and goes first. On any failure the file is as
// it was and no ".bak" has appeared.
ReplaceResult replaceObjectLines(const std::filesystem::path& file, const std::vector<NewObjectLine>& lines,
                                 const ReplaceOptions& options = {});

} // namespace hoardex
