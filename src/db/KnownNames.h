// Pasted objects sorted by what the store already holds under their names, and what each
// choice of the add does with them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "db/GameShape.h"
#include "db/ObjectStore.h"
#include "db/SameLore.h"

namespace hoardex {

enum class NameKind {
    New,       // no object of that name is held
    Same,      // held with the same text (sameObjectText)
    Different, // held with another text
    NoObject,  // the line holds no object name and type
};

struct PastedLine {
    std::string line; // one folded line, as it would go into the file
    std::string name;
    std::string type;
    NameKind kind = NameKind::NoObject;
    std::string held; // the line the store holds for the name, for Same and Different
    bool heldElsewhere =
        false; // that line came from another file than the one in use: it can be appended, not replaced
};

// Each line of `folded` (a line feed between lines), sorted against the store.
// The lines name their objects as `shape` says.
std::vector<PastedLine> sortPasted(std::string_view folded, const ObjectStore& store,
                                   const std::filesystem::path& fileInUse, const GameShape& shape = defaultGameShape());
bool anyKnown(const std::vector<PastedLine>& lines);

enum class AddChoice {
    AddAll,     // everything as pasted
    SkipSame,   // all but the objects held with the same text
    ReplaceOld, // as SkipSame, and the differing objects of the file in use replace their lines there
};

struct AddPlan {
    std::string append;              // folded, a line feed between lines
    bool appendAny = false;          // whether there is anything to append at all
    std::vector<PastedLine> replace; // the lines that replace held ones, each name once
};
AddPlan planAdd(const std::vector<PastedLine>& lines, AddChoice choice);

} // namespace hoardex
