#include "db/FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

#include "db/DatabaseLoader.h"

namespace hoardex {

namespace fs = std::filesystem;

namespace {

fs::path besides(const fs::path& file, const char* suffix) {
    fs::path path = file;
    path += suffix;
    return path;
}

using Pending = std::map<std::string, std::string, std::less<>>;

// Blocks of this size go through the rewrite: the old file is never held whole beside the store.
constexpr std::size_t kBlock = 4u << 20;

// The old bytes, read block by block, with the first line of each pending name swapped for its
// new line; its line end stays. The name's later lines of the new line's type go, line end and
// all: the player replaces the object, not one of its copies. A line cut by a block's end waits
// for the rest.
class LineRewriter {
public:
    LineRewriter(Pending& pending, int& replaced, const GameShape& shape)
        : m_loader(shape), m_pending(pending), m_replaced(replaced) {
        m_loader.compile();
        for (const auto& [name, line] : m_pending) {
            const auto object = m_loader.objectOf(line);
            m_types.emplace(name, object ? std::string(object->type) : std::string());
        }
    }

    // Takes `block`, and puts what it settles into `out`; `last` settles the rest.
    void feed(std::string_view block, bool last, std::string& out) {
        m_carry.append(block);
        std::size_t start = 0;
        while (start < m_carry.size()) {
            const std::size_t lf = m_carry.find('\n', start);
            if (lf == std::string::npos && !last)
                break;
            const std::size_t next = lf == std::string::npos ? m_carry.size() : lf + 1;
            // As the loader reads it: a CR before the LF belongs to the line end.
            std::size_t end = lf == std::string::npos ? m_carry.size() : lf;
            if (lf != std::string::npos && end > start && m_carry[end - 1] == '\r')
                --end;
            const std::string_view content(m_carry.data() + start, end - start);
            const auto object = m_loader.objectOf(content);
            const auto found = object ? m_pending.find(object->name) : m_pending.end();
            if (found != m_pending.end()) {
                out += found->second;
                m_pending.erase(found);
                m_written.insert(std::string(object->name));
                ++m_replaced;
            } else if (object && m_written.count(object->name) != 0 &&
                       m_types.find(object->name)->second == object->type) {
                start = next; // an older copy of a replaced object
                continue;
            } else {
                out += content;
            }
            out.append(m_carry, end, next - end);
            start = next;
        }
        m_carry.erase(0, start);
    }

private:
    DatabaseLoader m_loader;
    Pending& m_pending;
    std::map<std::string, std::string, std::less<>> m_types; // of each new line
    std::set<std::string, std::less<>> m_written;
    int& m_replaced;
    std::string m_carry;
};

// A replace cut short leaves the old file's second name, "<file>.bak.hoardex-tmp". While it is
// the database itself (killed before the rename) it is only an extra name, and this replace takes
// it as its own (`secondName`): removing it would not do on Windows, where the name of a file open
// here stays until the file is closed. Once it is another file (killed after), it is the one backup
// of what the file was, and is kept under the first free "<file>.bak-N": "<file>.bak" is about to
// hold this replace's own.
std::string clearLeftover(const fs::path& target, const fs::path& leftover, fs::path& keptAs, bool& secondName) {
    std::error_code error;
    secondName = false;
    if (!fs::exists(fs::symlink_status(leftover, error)))
        return {};
    if (platform::isLink(leftover))
        return failureText("leftover .bak.hoardex-tmp", kLink);
    if (platform::sameFile(leftover, target)) {
        secondName = true;
        return {};
    }
    for (int n = 2; n < 1000; ++n) {
        const fs::path free = besides(target, (".bak-" + std::to_string(n)).c_str());
        if (fs::exists(fs::symlink_status(free, error)))
            continue;
        fs::rename(leftover, free, error);
        if (error)
            return failureText("leftover", error.value());
        keptAs = free;
        return {};
    }
    return "leftover: too many backups beside the file";
}

} // namespace

ReplaceResult replaceObjectLines(const fs::path& file, const std::vector<NewObjectLine>& lines,
                                 const ReplaceOptions& options) {
    ReplaceResult result;
    const auto failing = [&](ReplaceStep step, int error) { return options.failAt == step ? EIO : error; };

    std::error_code pathError;
    const fs::path target = fs::canonical(file, pathError);
    if (pathError) {
        result.reason = failureText("open", pathError.value());
        return result;
    }
    SystemFile db;
    if (const int error = failing(ReplaceStep::Open, db.open(target))) {
        result.busy = error == kBusy;
        result.reason = failureText("open", error);
        return result;
    }
    const fs::path temp = besides(target, ".hoardex-tmp");
    const fs::path backupTemp = besides(target, ".bak.hoardex-tmp");
    // A link planted at one of the names the replace writes would have the rewrite, or the backup,
    // land where it points: refused before anything is made or removed.
    for (const char* suffix : {".hoardex-tmp", ".bak"}) {
        if (platform::isLink(besides(target, suffix))) {
            db.close();
            result.reason = failureText((std::string(suffix).substr(1) + " beside the file").c_str(), kLink);
            return result;
        }
    }
    const auto giveUp = [&](std::string reason) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        fs::remove(backupTemp, ignored);
        db.close();
        result.reason = std::move(reason);
        return result;
    };

    // Before anything that could give up, since giving up removes that name.
    bool secondName = false;
    if (std::string leftover = clearLeftover(target, backupTemp, result.leftoverKeptAs, secondName);
        !leftover.empty()) {
        db.close();
        result.reason = std::move(leftover);
        return result;
    }

    std::uint64_t links = 1;
    if (const int error = failing(ReplaceStep::HardLinks, platform::hardLinkCount(target, links)))
        return giveUp(failureText("links", error));
    if (secondName && links > 1)
        --links;
    result.sharedByLinks = links > 1;
    if (links > 1)
        return giveUp("links: the file has " + std::to_string(links) +
                      " names (hard links), and a new file would part them; append instead");

    result.recovered = finishUnfinishedAdd(db, target);
    if (!result.recovered.reason.empty())
        return giveUp("an earlier interrupted add could not be finished: " + result.recovered.reason);

    Pending pending;
    for (const NewObjectLine& line : lines)
        pending.emplace(line.name, line.line);
    LineRewriter rewriter(pending, result.replaced, options.shape ? *options.shape : defaultGameShape());

    SystemFile systemTemp;
    DatabaseFile& out = options.temp ? *options.temp : systemTemp;
    // What a replace cut short left under the new file's name is its own, half written.
    std::error_code stale;
    fs::remove(temp, stale);
    if (const int failed = failing(ReplaceStep::Temp, out.create(temp)))
        return giveUp(failureText("create", failed));
    const char* step = "create";
    int error = failing(ReplaceStep::Temp, out.truncate(0));
    // The old file streams through the rewrite into the new one; the size is taken under the
    // lock, so no other add grows the file meanwhile.
    std::uint64_t size = 0;
    if (!error) {
        step = "read";
        error = failing(ReplaceStep::Read, db.size(size));
    }
    std::string block;
    std::string rewritten;
    for (std::uint64_t at = 0; !error && at < size;) {
        block.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, size - at)));
        std::size_t got = 0;
        step = "read";
        error = failing(ReplaceStep::Read, db.readAt(at, block.data(), block.size(), got));
        if (!error && got != block.size())
            error = EIO; // cut shorter under the lock: nothing sane to write
        if (error)
            break;
        at += got;
        rewritten.clear();
        rewriter.feed(block, at == size, rewritten);
        std::size_t written = 0;
        step = "write";
        error = failing(ReplaceStep::Write, out.write(rewritten.data(), rewritten.size(), written));
    }
    if (!error && result.replaced == 0) {
        out.close();
        return giveUp("read: none of the names has its line in the file any more");
    }
    if (!error) {
        error = failing(ReplaceStep::Sync, out.sync());
        step = "sync";
    }
    const int closed = out.close();
    if (!error && closed) {
        error = closed;
        step = "close";
    }
    if (error)
        return giveUp(failureText(step, error));
    if (const int failed = failing(ReplaceStep::Owner, platform::keepModeAndOwner(target, temp)))
        return giveUp(failureText("mode and owner", failed));

    // The old file keeps a second name until the new one stands; only then is it the backup.
    std::error_code backupError;
    if (!secondName) {
        fs::remove(backupTemp, backupError);
        fs::create_hard_link(target, backupTemp, backupError);
    }
    if (const int failed = failing(ReplaceStep::Backup, backupError.value()))
        return giveUp(failureText("backup", failed));

    // The lock is held through the rename, so no other program appends to what becomes the backup.
    int renameError = 0;
    if (options.failAt != ReplaceStep::Rename) {
        renameError = platform::replaceFile(temp, target);
#ifdef _WIN32
        // A Windows that will not rename over a file open anywhere, even shared for deletion: the
        // lock goes first, and an add that slips in between lands in the backup.
        if (renameError == EACCES || renameError == EBUSY) {
            db.close();
            renameError = platform::replaceFile(temp, target);
        }
#endif
    }
    if (const int failed = failing(ReplaceStep::Rename, renameError))
        return giveUp(failureText("rename", failed));
    fs::rename(backupTemp, besides(target, ".bak"), backupError);
    platform::syncFolder(target.parent_path());
    db.close();
    result.ok = true;
    if (backupError) // replaced all the same; the reason says why no ".bak" is there
        result.reason = failureText("backup", backupError.value());
    return result;
}

} // namespace hoardex
