#include "capture/CapturedItems.h"

#include <algorithm>
#include <map>
#include <string>

#include "db/HeldLines.h"

namespace hoardex {

std::vector<CapturedItem> sortCaptured(std::vector<LogBlock> blocks, const ObjectStore& store,
                                       const std::filesystem::path& fileInUse, const std::vector<CapturedItem>& waiting,
                                       const GameShape& shape) {
    // The first text of each name not in the store, from the waiting items and then the batch.
    std::map<std::string, const PastedLine*, std::less<>> first;
    for (const CapturedItem& item : waiting)
        if (item.sorted.kind == NameKind::New)
            first.emplace(item.sorted.name, &item.sorted);
    std::vector<CapturedItem> items;
    items.reserve(blocks.size());
    for (LogBlock& block : blocks) {
        CapturedItem item;
        std::vector<PastedLine> sorted = sortPasted(block.line, store, fileInUse, shape);
        item.sorted = std::move(sorted.front());
        item.block = std::move(block);
        items.push_back(std::move(item));
    }
    // Pointers into `items` only once it is whole.
    for (CapturedItem& item : items) {
        if (item.sorted.kind != NameKind::New)
            continue;
        const auto [earlier, isFirst] = first.emplace(item.sorted.name, &item.sorted);
        if (isFirst)
            continue;
        // The add's own rule tells the same text from another, with the first text as the held one.
        ObjectStore held;
        held.add(earlier->second->name, earlier->second->type, earlier->second->line);
        item.sorted = std::move(sortPasted(item.block.line, held, fileInUse, shape).front());
        item.sorted.heldElsewhere = true;
    }
    return items;
}

void sameAsLaterLines(std::vector<CapturedItem>& items, const std::filesystem::path& file, const GameShape& shape) {
    std::vector<PastedLine> lines;
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].sorted.kind == NameKind::Different && !items[i].sorted.heldElsewhere) {
            lines.push_back(items[i].sorted);
            at.push_back(i);
        }
    }
    std::vector<bool> held;
    if (lines.empty() || heldInFile(file, lines, held, shape) != 0)
        return;
    for (std::size_t j = 0; j < at.size(); ++j)
        if (held[j])
            items[at[j]].sorted.kind = NameKind::Same;
}

bool addsAtOnce(const CapturedItem& item) {
    return item.sorted.kind == NameKind::New && !item.block.cut && !item.block.flagged() && !item.block.quiet;
}

bool replacesHeld(const CapturedItem& item) {
    return item.sorted.kind == NameKind::Different && !item.sorted.heldElsewhere && !item.block.cut &&
           !item.block.flagged();
}

bool worthListing(const CapturedItem& item) {
    return item.sorted.kind == NameKind::New || item.sorted.kind == NameKind::Different;
}

std::uint64_t positionToKeep(const std::vector<CapturedItem>& waiting, std::uint64_t readerResume) {
    std::uint64_t position = readerResume;
    for (const CapturedItem& item : waiting)
        if (!item.imported)
            position = std::min(position, item.block.start);
    return position;
}

} // namespace hoardex

namespace hoardex {

CapturedAppend appendCapturedLines(const std::filesystem::path& file, std::vector<PastedLine> lines,
                                   const GameShape& shape) {
    CapturedAppend result;
    result.held.assign(lines.size(), false);
    for (PastedLine& line : lines)
        line.line.erase(std::remove(line.line.begin(), line.line.end(), '\0'), line.line.end());
    const NarrowAppend narrow = [&](DatabaseFile& locked, std::uint64_t size, std::string& text) {
        if (const int error = heldInFile(locked, size, lines, result.held, shape))
            return error;
        text.clear();
        result.added = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (result.held[i])
                continue;
            text += (result.added == 0 ? "" : "\n") + lines[i].line;
            ++result.added;
        }
        return 0;
    };
    // The text is made under the lock, once the file's own lines are known.
    result.written = appendObjects(file, {}, {}, narrow);
    if (!result.written.ok)
        result.added = 0;
    return result;
}

} // namespace hoardex
