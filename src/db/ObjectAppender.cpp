#include "db/ObjectAppender.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <system_error>

#include "base/Blanks.h"
#include "db/UnfinishedAdd.h"
#include "regex/pRegex.h"

namespace hoardex {

namespace fs = std::filesystem;

namespace {

std::string failure(const char* step, int error) {
    return failureText(step, error);
}

struct Tail {
    bool endsWithLf = false;
    bool endsWithCr = false;
    std::optional<LineEnd> style; // from the file's last line feed; none when it has no line feed
};

// Looks at the end of the file for the line end it uses. When the last byte is not a line
// feed, the last line feed before it tells, however far back it is.
int readTail(DatabaseFile& writer, std::uint64_t size, Tail& tail) {
    if (size == 0)
        return 0;
    std::array<char, 64 * 1024> block;
    std::uint64_t end = size;
    bool last = true;
    while (end > 0) {
        const std::uint64_t start = end > block.size() ? end - block.size() : 0;
        const auto count = static_cast<std::size_t>(end - start);
        std::size_t got = 0;
        if (const int error = writer.readAt(start, block.data(), count, got))
            return error;
        if (got != count)
            return 0; // cut shorter meanwhile: nothing more to learn from it
        if (last) {
            tail.endsWithLf = block[count - 1] == '\n';
            tail.endsWithCr = block[count - 1] == '\r';
            last = false;
        }
        for (std::size_t i = count; i-- > 0;) {
            if (block[i] != '\n')
                continue;
            char before = 0;
            if (i > 0) {
                before = block[i - 1];
            } else if (start > 0) {
                std::size_t one = 0;
                if (const int error = writer.readAt(start - 1, &before, 1, one))
                    return error;
            }
            tail.style = before == '\r' ? LineEnd::CrLf : LineEnd::Lf;
            return 0;
        }
        end = start;
    }
    return 0;
}

std::string withLineEnds(std::string_view folded, LineEnd style, bool breakFirst, bool completeCr) {
    std::string out;
    out.reserve(folded.size() + folded.size() / 8 + 4);
    const auto lineEnd = [&] {
        if (style == LineEnd::CrLf)
            out += '\r';
        out += '\n';
    };
    if (breakFirst) {
        // A CR LF cut after its CR is completed rather than doubled.
        if (completeCr)
            out += '\n';
        else
            lineEnd();
    }
    for (const char c : folded) {
        if (c == '\n')
            lineEnd();
        else
            out += c;
    }
    lineEnd();
    return out;
}

// The bytes that append `folded` to the first `size` bytes of the file, in its line ends.
int bytesToAppend(DatabaseFile& db, std::uint64_t size, std::string_view folded, std::string& bytes) {
    Tail tail;
    if (const int error = readTail(db, size, tail))
        return error;
    const LineEnd style = tail.style.value_or(platformLineEnd());
    const bool breakFirst = size > 0 && !tail.endsWithLf;
    bytes = withLineEnds(folded, style, breakFirst, tail.endsWithCr && style == LineEnd::CrLf);
    return 0;
}

int countLines(std::string_view folded) {
    return static_cast<int>(std::count(folded.begin(), folded.end(), '\n')) + 1;
}

// Takes back the bytes a failed write left, but only while the file is exactly as this add made
// it: anything another program wrote meanwhile is never cut away.
bool cutBack(DatabaseFile& db, std::uint64_t before, std::size_t written, std::string& reason) {
    std::uint64_t now = 0;
    if (const int error = db.size(now)) {
        reason += "; " + failure("undo", error);
        return false;
    }
    if (now == before)
        return true;
    if (now != before + written) {
        reason += "; undo: another program has written to the file meanwhile, so nothing was cut";
        return false;
    }
    if (const int error = db.truncate(before)) {
        reason += "; " + failure("undo", error);
        return false;
    }
    return true;
}

// Writes and syncs `bytes` at the end of the locked file of `before` bytes. On failure `reason`
// says why, and `undone` whether the file is back at its old size.
bool writeSynced(DatabaseFile& db, std::uint64_t before, const std::string& bytes, std::string& reason, bool& undone) {
    std::size_t written = 0;
    int error = db.write(bytes.data(), bytes.size(), written);
    const char* step = "write";
    if (!error) {
        error = db.sync();
        step = "sync";
    }
    if (!error)
        return true;
    reason = failure(step, error);
    undone = cutBack(db, before, written, reason);
    return false;
}

// Reserved blocks outlive the close: what the add did not use is given back, also when the add
// fails, since a full disk would otherwise stay full.
void giveBack(DatabaseFile& db) {
    std::uint64_t now = 0;
    if (db.size(now) == 0)
        db.truncate(now);
}

void removeSideFile(const fs::path& side) {
    std::error_code ignored;
    fs::remove(side, ignored);
}

// The side file, whole and synced with its name, or none at all.
bool writeSideFile(DatabaseFile& side, const fs::path& path, const UnfinishedAdd& add) {
    const std::string bytes = encodeUnfinishedAdd(add);
    if (side.create(path) != 0)
        return false;
    std::size_t written = 0;
    bool ok = side.truncate(0) == 0 && side.write(bytes.data(), bytes.size(), written) == 0 && side.sync() == 0;
    ok = side.close() == 0 && ok;
    ok = ok && platform::syncFolder(path.parent_path()) == 0;
    if (!ok)
        removeSideFile(path);
    return ok;
}

int readWholeFile(const fs::path& path, std::string& bytes) {
    int fd = -1;
    if (const int error = platform::openBesideForRead(path, fd))
        return error;
    std::array<char, 64 * 1024> block;
    int error = 0;
    for (;;) {
        std::size_t got = 0;
        error = platform::readNext(fd, block.data(), block.size(), got);
        if (error || got == 0)
            break;
        bytes.append(block.data(), got);
    }
    platform::closeFile(fd);
    return error;
}

// A side file that is cut short, fails its checksum or belongs to another file is kept under a
// new name for whoever wants to look, and the database is not touched.
void setAside(const fs::path& side, Recovery& recovery) {
    for (int n = 1; n < 1000; ++n) {
        fs::path target = side;
        target += n == 1 ? ".broken" : ".broken-" + std::to_string(n);
        std::error_code error;
        if (fs::exists(fs::symlink_status(target, error)))
            continue; // a link there too: the rename would put the side file in its place, and lose the link
        fs::rename(side, target, error);
        if (error)
            recovery.reason = "rename: " + error.message();
        else
            recovery.setAsideAs = target;
        return;
    }
    recovery.reason = "rename: too many damaged side files beside the database";
}

// The checksum of the last bytes before `end`.
int tailBefore(DatabaseFile& db, std::uint64_t end, std::uint64_t& checksum) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(end, kTailBytes));
    std::string tail(count, '\0');
    std::size_t got = 0;
    if (const int error = db.readAt(end - count, tail.data(), count, got))
        return error;
    tail.resize(got);
    checksum = tailChecksum(tail);
    return 0;
}

// What ties a new side file to the database it is written beside.
int tiedTo(DatabaseFile& db, std::uint64_t before, UnfinishedAdd& add) {
    platform::FileIdentity identity;
    if (db.identity(identity) == 0)
        add.file = identity;
    std::uint64_t checksum = 0;
    if (const int error = tailBefore(db, before, checksum))
        return error;
    add.tail = checksum;
    return 0;
}

// Whether the side file was written beside this very file as it now begins: another database,
// or this one replaced or restored from a backup since, must not get its text.
int fitsFile(DatabaseFile& db, const UnfinishedAdd& add, std::uint64_t now, bool& fits) {
    // A file copied back over itself (the same bytes under a new file number) still fits: the
    // checksum, not the identity, says whether the add's text belongs there.
    fits = now >= add.oldSize;
    if (fits && add.tail) {
        std::uint64_t checksum = 0;
        if (const int error = tailBefore(db, add.oldSize, checksum))
            return error;
        fits = checksum == *add.tail;
    }
    return 0;
}

// Whether the file's last line has no line end and is the start of one of the add's lines: what a
// crash in mid-write leaves. A last line of the player's own, without its line end, is none.
bool endsInCutLine(DatabaseFile& db, std::uint64_t size, std::string_view folded) {
    std::size_t longest = 0;
    for (std::size_t from = 0; from <= folded.size();) {
        const std::size_t end = std::min(folded.find('\n', from), folded.size());
        longest = std::max(longest, end - from);
        from = end + 1;
    }
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(size, longest + 1));
    std::string tail(count, '\0');
    std::size_t got = 0;
    if (count == 0 || db.readAt(size - count, tail.data(), count, got) != 0 || got != count)
        return false;
    const std::size_t lf = tail.rfind('\n');
    if (lf == std::string::npos && count < size)
        return false; // longer than any line of the add
    const std::string_view cut = std::string_view(tail).substr(lf == std::string::npos ? 0 : lf + 1);
    if (cut.empty())
        return false;
    for (std::size_t from = 0; from <= folded.size();) {
        const std::size_t end = std::min(folded.find('\n', from), folded.size());
        if (folded.substr(from, end - from).starts_with(cut))
            return true;
        from = end + 1;
    }
    return false;
}

// With the database locked: where the file's bytes after the recorded size begin the text the
// side file holds, the rest is written; otherwise another program has written since, and the
// text's lines go whole after what is there.
Recovery recoverLocked(DatabaseFile& db, const fs::path& file) {
    Recovery recovery;
    const fs::path side = unfinishedAddPath(file);
    std::error_code missing;
    const fs::file_status status = fs::symlink_status(side, missing);
    if (fs::is_symlink(status) || platform::isLink(side)) {
        recovery.reason = failureText("side file .hoardex-add", kLink);
        return recovery;
    }
    if (!fs::is_regular_file(status))
        return recovery;
    std::string sideBytes;
    if (const int error = readWholeFile(side, sideBytes)) {
        recovery.reason = failure("read", error);
        return recovery;
    }
    const std::optional<UnfinishedAdd> add = decodeUnfinishedAdd(sideBytes);
    if (!add) {
        setAside(side, recovery);
        return recovery;
    }

    std::uint64_t now = 0;
    if (const int error = db.size(now)) {
        recovery.reason = failure("size", error);
        return recovery;
    }
    bool fits = false;
    if (const int error = fitsFile(db, *add, now, fits)) {
        recovery.reason = failure("read", error);
        return recovery;
    }
    if (!fits) {
        recovery.foreign = true;
        recovery.lastLineCut = endsInCutLine(db, now, add->folded);
        // While the cut line stands, the side file stays as the mark of it: every load skips that line,
        // and no add completes it into an object line, until the player removes it.
        if (!recovery.lastLineCut)
            setAside(side, recovery);
        return recovery;
    }
    // Where the bytes after the old size begin the add's own, the rest of it is written.
    std::string rest;
    bool continues = false;
    std::string bytes;
    if (const int error = bytesToAppend(db, add->oldSize, add->folded, bytes)) {
        recovery.reason = failure("read", error);
        return recovery;
    }
    const auto there = static_cast<std::size_t>(std::min<std::uint64_t>(now - add->oldSize, bytes.size()));
    std::string found(there, '\0');
    std::size_t got = 0;
    if (const int error = db.readAt(add->oldSize, found.data(), there, got)) {
        recovery.reason = failure("read", error);
        return recovery;
    }
    if (got == there && std::string_view(bytes).substr(0, there) == found) {
        rest = bytes.substr(there);
        continues = true;
    }
    if (!continues) {
        if (const int error = bytesToAppend(db, now, add->folded, rest)) {
            recovery.reason = failure("read", error);
            return recovery;
        }
    }
    if (!rest.empty()) {
        if (const int error = db.reserve(now, rest.size())) {
            giveBack(db);
            recovery.reason = failure("reserve", error);
            return recovery;
        }
        bool undone = false;
        const bool written = writeSynced(db, now, rest, recovery.reason, undone);
        giveBack(db);
        if (!written)
            return recovery;
    }
    removeSideFile(side);
    recovery.objects = countLines(add->folded);
    return recovery;
}

} // namespace

std::string foldObjects(std::string text) {
    {
        pRegex breaks("\r\n|\n\r|\n");
        breaks.substitute(text, " ", "g");
    }
    {
        pRegex separators("---");
        separators.substitute(text, "\n", "g");
    }
    return text;
}

namespace {

// Calls `atUnseparated(lineStart)` for each pasted line that begins an identification («Объект '»; «Вы узнали
// следующее:» or «Предмет "») which folding would join to the object before it. A piece ends at every "---",
// wherever in a line it stands, as the folding has it, and at each such line.
template <class F> void forEachUnseparated(std::string_view text, const GameShape& shape, F atUnseparated) {
    const std::string_view objectStart = shape.objectStart;
    const auto beginsIdentification = [&shape](std::string_view rest) {
        for (const std::string_view start : shape.identifyStarts)
            if (rest.substr(0, start.size()) == start)
                return true;
        return false;
    };
    bool pieceHasObject = false;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(from, end - from);
        const std::size_t indent = firstNonBlank(line);
        if (pieceHasObject && indent != std::string_view::npos && beginsIdentification(line.substr(indent))) {
            atUnseparated(from);
            pieceHasObject = false; // a new piece begins here
        }
        const std::size_t separator = line.rfind("---");
        if (separator == std::string_view::npos)
            pieceHasObject = pieceHasObject || line.find(objectStart) != std::string_view::npos;
        else
            pieceHasObject = line.find(objectStart, separator + 3) != std::string_view::npos;
        from = end + 1;
    }
}

} // namespace

std::size_t unseparatedObjects(std::string_view text, const GameShape& shape) {
    std::size_t count = 0;
    forEachUnseparated(text, shape, [&count](std::size_t) { ++count; });
    return count;
}

std::string separateObjects(std::string_view text, const GameShape& shape) {
    std::string out;
    out.reserve(text.size() + 64);
    std::size_t copied = 0;
    forEachUnseparated(text, shape, [&](std::size_t lineStart) {
        out.append(text.substr(copied, lineStart - copied));
        out += "---\r\n";
        copied = lineStart;
    });
    out.append(text.substr(copied));
    return out;
}

LineEnd platformLineEnd() {
#ifdef _WIN32
    return LineEnd::CrLf;
#else
    return LineEnd::Lf;
#endif
}

AppendResult appendObjects(const fs::path& file, std::string_view folded, const AppendFiles& files) {
    return appendObjects(file, folded, files, {});
}

AppendResult appendObjects(const fs::path& file, std::string_view folded, const AppendFiles& files,
                           const NarrowAppend& narrow) {
    SystemFile systemDatabase;
    SystemFile systemSide;
    DatabaseFile& db = files.database ? *files.database : systemDatabase;
    DatabaseFile& sideFile = files.sideFile ? *files.sideFile : systemSide;
    AppendResult result;

    if (const int error = db.open(file)) {
        result.busy = error == kBusy;
        result.reason = failure("open", error);
        return result;
    }
    const auto giveUp = [&](std::string reason) {
        db.close();
        result.reason = std::move(reason);
        return result;
    };

    // An earlier add cut short comes first, so that its lines stay before these.
    result.recovered = recoverLocked(db, file);
    if (!result.recovered.reason.empty())
        return giveUp("an earlier interrupted add could not be finished: " + result.recovered.reason);
    if (result.recovered.lastLineCut)
        return giveUp("the file ends in a line cut short by an interrupted add that cannot be finished; an add "
                      "would make it an object line, so remove that line first");

    std::uint64_t before = 0;
    if (const int error = db.size(before))
        return giveUp(failure("size", error));
    std::string narrowed;
    if (narrow) {
        narrowed = std::string(folded);
        if (const int error = narrow(db, before, narrowed))
            return giveUp(failure("read", error));
        if (narrowed.empty()) {
            if (const int error = db.close()) {
                result.reason = failure("close", error);
                return result;
            }
            result.ok = true;
            return result;
        }
        folded = narrowed;
    }
    std::string bytes;
    if (const int error = bytesToAppend(db, before, folded, bytes))
        return giveUp(failure("read", error));

    // A full disk fails here, before a byte is written.
    if (const int error = db.reserve(before, bytes.size())) {
        giveBack(db); // a reserve that fails midway may keep what it got
        return giveUp(failure("reserve", error));
    }

    const fs::path side = unfinishedAddPath(file);
    UnfinishedAdd add{before, std::string(folded), std::nullopt, std::nullopt};
    if (const int error = tiedTo(db, before, add)) {
        giveBack(db);
        return giveUp(failure("read", error));
    }
    const bool journaled = writeSideFile(sideFile, side, add);
    result.unprotected = !journaled;

    std::string reason;
    bool undone = false;
    const bool written = writeSynced(db, before, bytes, reason, undone);
    if (journaled && (written || undone))
        removeSideFile(side);
    giveBack(db);
    if (!written) {
        if (journaled && !undone)
            reason += "; the rest is added when the file is next loaded";
        return giveUp(std::move(reason));
    }
    // After a close the file can no longer be taken back: the text was written and synchronised.
    if (const int error = db.close()) {
        result.reason = failure("close", error);
        return result;
    }
    result.ok = true;
    return result;
}

Recovery finishUnfinishedAdd(const fs::path& file) {
    std::error_code missing;
    if (!fs::exists(fs::symlink_status(unfinishedAddPath(file), missing)) || !fs::exists(file, missing))
        return {};
    SystemFile db;
    if (const int error = db.open(file)) {
        Recovery recovery;
        recovery.reason = failure("open", error);
        return recovery;
    }
    Recovery recovery = recoverLocked(db, file);
    db.close();
    return recovery;
}

Recovery finishUnfinishedAdd(DatabaseFile& locked, const fs::path& file) {
    return recoverLocked(locked, file);
}

} // namespace hoardex
