#include "capture/LogImport.h"

#include <cerrno>
#include <map>
#include <system_error>

#include "db/DatabaseLoader.h"
#include "db/PlatformFile.h"

namespace hoardex {

namespace {

// One read's bytes: a log of hundreds of megabytes in some hundred reads, and never all of it in memory.
constexpr std::size_t kReadBytes = 4u << 20;
constexpr std::size_t kDetectBytes = 4u << 20;

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::filesystem::path& path) : error(platform::openForRead(path, fd)) {}
    ~ReadOnlyFile() {
        if (fd >= 0)
            platform::closeFile(fd);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    int fd = -1;
    int error;
};

std::string systemText(int error) {
    return error > 0 ? std::generic_category().message(error) : "not a regular file";
}

// The work's control for one of its two parts: the part's progress as a share of the whole.
WorkControl partOf(const WorkControl* work, std::uint64_t before, std::uint64_t total) {
    WorkControl part;
    if (!work)
        return part;
    part.stop = work->stop;
    part.progress = [work, before, total](std::uint64_t done, std::uint64_t) { work->report(before + done, total); };
    return part;
}

} // namespace

ImportOutcome importLog(const std::filesystem::path& log, const std::filesystem::path& database,
                        const ImportOptions& options, const WorkControl* work) {
    ImportOutcome outcome;
    ReadOnlyFile logFile(log);
    std::uint64_t logSize = 0;
    if (logFile.error != 0 || platform::sizeOf(logFile.fd, logSize) != 0) {
        outcome.status = ImportOutcome::Status::LogUnreadable;
        outcome.reason = systemText(logFile.error != 0 ? logFile.error : errno);
        return outcome;
    }
    std::string start(static_cast<std::size_t>(std::min<std::uint64_t>(kDetectBytes, logSize)), '\0');
    std::size_t got = 0;
    if (const int error = platform::readAt(logFile.fd, 0, start.data(), start.size(), got)) {
        outcome.status = ImportOutcome::Status::LogUnreadable;
        outcome.reason = systemText(error);
        return outcome;
    }
    start.resize(got);
    outcome.encoding = options.encoding.value_or(detectLogEncoding(start));
    outcome.form = options.form ? *options.form : detectLogForm(start);
    start = std::string();

    // The database as it stands; none yet is an empty one, made by the append.
    ObjectStore store;
    std::error_code ignored;
    const std::uint64_t dbSize =
        std::filesystem::is_regular_file(database, ignored) ? std::filesystem::file_size(database, ignored) : 0;
    const std::uint64_t total = dbSize + logSize;
    DatabaseLoader loader(gameShape(options.shape));
    if (!loader.compile().ok) {
        outcome.status = ImportOutcome::Status::DatabaseUnreadable;
        outcome.reason = "the loader's patterns do not compile";
        return outcome;
    }
    if (std::filesystem::exists(database, ignored)) {
        const DatabaseLoader::OpenResult opened = loader.open(database);
        if (!opened.ok) {
            outcome.status = ImportOutcome::Status::DatabaseUnreadable;
            outcome.reason = opened.reason;
            return outcome;
        }
        const WorkControl part = partOf(work, 0, total);
        const DatabaseLoader::ReadResult read = loader.read(store, &part);
        if (read.status == DatabaseLoader::ReadResult::Status::Cancelled) {
            outcome.status = ImportOutcome::Status::Cancelled;
            return outcome;
        }
        if (!read.ok()) {
            outcome.status = ImportOutcome::Status::DatabaseUnreadable;
            outcome.reason = read.reason.empty() ? "the file changed while it was read" : read.reason;
            return outcome;
        }
    }

    const CaptureShape& shape = captureShape(options.shape);
    LogReader reader(outcome.encoding, options.patterns ? *options.patterns : defaultLogPatterns(shape), 0,
                     outcome.form, shape);
    std::map<std::string, std::size_t, std::less<>> firstNew; // name -> its first new text in the log, in toAdd
    std::vector<PastedLine> toAdd;
    std::vector<CapturedItem> different; // held with another text, as far as the store and the log tell
    const auto sortBlocks = [&](std::vector<LogBlock> blocks) {
        for (LogBlock& block : blocks) {
            ++outcome.counts.found;
            CapturedItem item;
            item.sorted.line = block.line;
            const auto object = loader.objectOf(block.line);
            if (object) {
                item.sorted.name = std::string(object->name);
                item.sorted.type = std::string(object->type);
            }
            item.block = std::move(block);
            item.imported = true;
            if (item.block.cut || item.block.flagged()) {
                ++(item.block.cut ? outcome.counts.cut : outcome.counts.flagged);
                if (options.keepListed)
                    outcome.listed.push_back(std::move(item));
                continue;
            }
            if (!object) {
                ++outcome.counts.notObjects;
                continue;
            }
            std::optional<std::string_view> held = store.allObjects().find(item.sorted.name);
            if (!held)
                if (const auto earlier = firstNew.find(item.sorted.name); earlier != firstNew.end())
                    held = toAdd[earlier->second].line;
            if (!held) {
                item.sorted.kind = NameKind::New;
                firstNew.emplace(item.sorted.name, toAdd.size());
                toAdd.push_back(std::move(item.sorted));
                toAdd.back().held.clear();
                continue;
            }
            item.sorted.held = std::string(*held);
            if (sameObjectText(*held, item.sorted.line, shape.objectStart)) {
                ++outcome.counts.same;
                continue;
            }
            item.sorted.kind = NameKind::Different;
            different.push_back(std::move(item));
        }
    };

    std::string bytes;
    for (std::uint64_t offset = 0; offset < logSize;) {
        if (work && work->stopRequested()) {
            outcome.status = ImportOutcome::Status::Cancelled;
            return outcome;
        }
        bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kReadBytes, logSize - offset)));
        if (const int error = platform::readAt(logFile.fd, offset, bytes.data(), bytes.size(), got)) {
            outcome.status = ImportOutcome::Status::LogUnreadable;
            outcome.reason = systemText(error);
            return outcome;
        }
        if (got == 0)
            break;
        reader.feed(std::string_view(bytes.data(), got), LogReader::Clock::now());
        sortBlocks(reader.take());
        offset += got;
        if (work)
            work->report(dbSize + offset, total);
    }
    reader.finish();
    sortBlocks(reader.take());

    // The store keeps the first line of a name; a later line of the file may hold the text.
    if (std::filesystem::exists(database, ignored))
        sameAsLaterLines(different, database, gameShape(options.shape));
    for (CapturedItem& item : different) {
        if (item.sorted.kind == NameKind::Same) {
            ++outcome.counts.same;
            continue;
        }
        ++outcome.counts.different;
        if (options.keepListed)
            outcome.listed.push_back(std::move(item));
    }
    different = {};

    if (options.dryRun || toAdd.empty()) {
        outcome.counts.added = toAdd.size(); // what a run would add, but for what the file gains meanwhile
        return outcome;
    }
    const CapturedAppend appended = appendCapturedLines(database, toAdd, gameShape(options.shape));
    if (!appended.written.ok) {
        outcome.status = ImportOutcome::Status::DatabaseUnreadable;
        outcome.reason = appended.written.busy ? "the file is busy in another program" : appended.written.reason;
        return outcome;
    }
    outcome.counts.added = appended.added;
    outcome.counts.same += toAdd.size() - appended.added;
    return outcome;
}

} // namespace hoardex
