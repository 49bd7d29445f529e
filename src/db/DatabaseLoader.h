// Reads a database file into the object store, in the steps the window reports one by one.
#pragma once

#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/WorkControl.h"
#include "db/GameShape.h"
#include "db/ObjectStore.h"

namespace hoardex {

class DatabaseLoader {
public:
    // Reads the object lines of one game shape; the shape outlives the loader.
    explicit DatabaseLoader(const GameShape& shape = defaultGameShape());
    ~DatabaseLoader();
    DatabaseLoader(const DatabaseLoader&) = delete;
    DatabaseLoader& operator=(const DatabaseLoader&) = delete;

    struct CompileResult {
        bool ok = false;
        int offset = 0;   // where the failing pattern stopped compiling
        std::string text; // PCRE's error text
    };
    // The first shape: compiles the name pattern, then the type pattern, and stops at the first that fails; the
    // lines are then matched by a rule of its own that gives those patterns' answers. The second shape has no
    // patterns to compile.
    CompileResult compile();

    // The name and type of an object line, as a load finds them (views into `line`); nothing for
    // any other line. Needs compile() first.
    std::optional<ObjectLine> objectOf(std::string_view line) const;
    const GameShape& shape() const;

    struct OpenResult {
        bool ok = false;
        std::string reason; // why the file cannot be read
    };
    // Opens a regular file for reading; a folder, device or FIFO is refused without blocking.
    OpenResult open(const std::filesystem::path& path);

    struct ReadResult {
        enum class Status {
            Read,        // to the file's end
            Failed,      // the file could not be read on (reason says why); what was read stays
            Cancelled,   // the work's stop was requested; the store is as before the read
            OutOfMemory, // memory ran out; the store is as before the read
            Changed,     // the file changed while it was read, and again while it was read once more;
                         // the store is as before the read
        };
        Status status = Status::Failed;
        int count = 0;             // object lines met, kept or not
        std::uint64_t skipped = 0; // lines not taken: too long to match, or too long to hold
        std::string reason;        // why the read stopped, when it did
        bool ok() const { return status == Status::Read; }
    };
    // Reads the opened file to its end into the store, and closes it. When the file's size, its
    // time of writing or the file its name stands for differ after the read from what they were at
    // the open (another program cut it short or wrote it meanwhile), the read is taken back and the
    // file opened and read once more; a second change gives Changed. The lines come from the
    // opened file (ObjectStore::sourceOf names it). `work` may stop the read between steps of a
    // few megabytes and hears how many bytes of the file are done. A cancelled read, or one that
    // runs out of memory, is rolled back here: the caller finds the store as it was. A read that
    // fails part-way keeps the object lines before the failure, since loading only adds.
    // The lines are matched on the threads of the process's worker pool (Seams::threads sets
    // another); the store is filled on one thread at a time, in file order, so it comes out
    // exactly as one thread would fill it. Nothing else may use the store during the read.
    ReadResult read(ObjectStore& store, const WorkControl* work = nullptr);
    // A last line without its line end is skipped, and not counted: an add cut short by a crash left it,
    // and its side file, which would have finished it, no longer fits the file.
    void skipUnendedLastLine(bool skip);

    // Bytes read per call to the system; a line longer than this is still taken whole.
    static constexpr std::size_t kBlockSize = 1u << 20;
    // The longest line taken: PCRE's longest subject (its lengths are ints), as when PCRE matched the names.
    static constexpr std::size_t kSubjectLimit = INT_MAX;

    // An unfinished line that reaches this is looked through for its end before more of it is held, so
    // that one too long to keep costs no more than this; a line that may be kept is then read again whole.
    static constexpr std::size_t kProbeFrom = 64u << 20;

    // A first load (into an empty store) of a file of at least this size reads it into one slab of
    // the store's, where the lines it keeps stay; a smaller file, or a load into a store that holds
    // objects, reads into buffers of a few megabytes and the store copies what it keeps.
    static constexpr std::uint64_t kSlabFrom = 4u << 20;

    // Knobs for tests, so that small files reach the paths large ones take.
    struct Seams {
        std::size_t blockSize = kBlockSize;          // bytes asked for per read; at least 1
        std::size_t subjectLimit = kSubjectLimit;    // a longer line is skipped
        std::size_t bufferLimit = SIZE_MAX;          // the line buffer grows no further, as if memory ran out
        std::size_t probeFrom = kProbeFrom;          // an unfinished line this long is looked through first
        std::uint64_t failReadAt = UINT64_MAX;       // reading at or past this offset fails (EIO)
        int changedReads = 0;                        // this many reads find the file changed after them
        std::chrono::milliseconds progressEvery{15}; // the least time between two progress calls
        unsigned threads = 0;                        // 0: the process's shared pool
        std::uint64_t slabFrom = kSlabFrom;          // a first load of a file this large reads into one slab
    };
    void setSeams(const Seams& seams);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace hoardex
