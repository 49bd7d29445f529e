// Blocks from the log sorted by what the store already holds, as the add sorts pasted objects, and
// which of them go into the database at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "capture/LogReader.h"
#include "db/KnownNames.h"
#include "db/ObjectAppender.h"
#include "db/ObjectStore.h"
#include "db/SameLore.h"

namespace hoardex {

struct CapturedItem {
    LogBlock block;
    PastedLine sorted;     // sorted.line is block.line
    bool imported = false; // from a log read whole, not the followed one: no place in the followed log
};

// Each block sorted against the store and against `waiting` (items found earlier and neither added
// nor dismissed): a name that came before in the batch or waits already is held with that text, so
// a second text of a new name is listed as another text, and the same text again as the same.
std::vector<CapturedItem> sortCaptured(std::vector<LogBlock> blocks, const ObjectStore& store,
                                       const std::filesystem::path& fileInUse,
                                       const std::vector<CapturedItem>& waiting = {},
                                       const GameShape& shape = defaultGameShape());

// Items sorted as another text whose held line is the file's own (the store keeps only the first line of a name)
// become the same text when a later line of the file holds that text: an item added once as another text is not
// listed again. Reads the file as it stands; a file that cannot be read changes nothing.
void sameAsLaterLines(std::vector<CapturedItem>& items, const std::filesystem::path& file,
                      const GameShape& shape = defaultGameShape());

// New names, whole (not cut at the limit, no byte lost, ended by the text and not by a quiet spell):
// what «Добавлять новые сразу» adds without asking.
bool addsAtOnce(const CapturedItem& item);
// Held with another text in the file items are added to, so «Заменить старые» can put this text in its place.
bool replacesHeld(const CapturedItem& item);
// Items worth showing: new names and other texts. The same text again, and blocks that hold no
// object the loader would read, are done with as soon as they are sorted.
bool worthListing(const CapturedItem& item);

// Where following may go on after a restart and lose nothing: the start of the oldest waiting item,
// or where the reader would read again when none waits.
std::uint64_t positionToKeep(const std::vector<CapturedItem>& waiting, std::uint64_t readerResume);

// The lines appended to `file` under its lock, but for those any line of the file holds already
// under their name with the same text: `held` says which were left out (another Hoardex, or an
// earlier run, added them). NUL bytes never reach the file.
struct CapturedAppend {
    AppendResult written;
    std::vector<bool> held;
    std::size_t added = 0;
};
CapturedAppend appendCapturedLines(const std::filesystem::path& file, std::vector<PastedLine> lines,
                                   const GameShape& shape = defaultGameShape());

} // namespace hoardex
