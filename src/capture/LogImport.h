// A whole client's log into a database at once, by the follower's own block rule: the new items are
// appended as «Без повторов» appends (under the add's lock, nothing the file holds added again), items
// held with another text are listed and never added, and every block is counted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/WorkControl.h"
#include "capture/CaptureShape.h"
#include "capture/CapturedItems.h"
#include "capture/LogForm.h"
#include "capture/LogReader.h"

namespace hoardex {

struct ImportOptions {
    std::optional<TextEncoding> encoding; // else the byte order mark's, else what the log's start reads as
    std::optional<LogForm> form;          // else what the log's start looks like
    GameShapeId shape = GameShapeId::First;
    std::optional<LogPatterns> patterns; // else the shape's prompt and the usual time stamps
    bool dryRun = false;                 // count only; the database is not written
    bool keepListed = true;              // false: ImportOutcome::listed stays empty (only the counts are asked for)
};

struct ImportCounts {
    std::size_t found = 0;      // identifications in the log
    std::size_t added = 0;      // appended to the database (in a dry run: what would be)
    std::size_t same = 0;       // held already with the same text (in the file, or earlier in the log)
    std::size_t different = 0;  // held with another text: listed, not added
    std::size_t cut = 0;        // longer than a block can be
    std::size_t flagged = 0;    // bytes that could not be read (NUL, or what the encoding lacks)
    std::size_t notObjects = 0; // no name and type the loader would read
    bool operator==(const ImportCounts&) const = default;
};

struct ImportOutcome {
    enum class Status { Done, LogUnreadable, DatabaseUnreadable, Cancelled };
    Status status = Status::Done;
    std::string reason; // why the log or the database could not be read or written
    ImportCounts counts;
    TextEncoding encoding = TextEncoding::Cp1251;
    LogForm form = LogForm::Text;
    // What was not added and deserves a look: another text, cut or flagged, in the log's order.
    std::vector<CapturedItem> listed;
};

// The work's progress is the bytes of the database loaded and then of the log read, of both together;
// a stop ends it before anything is written. A database that does not exist is created (unless a dry run).
ImportOutcome importLog(const std::filesystem::path& log, const std::filesystem::path& database,
                        const ImportOptions& options, const WorkControl* work = nullptr);

} // namespace hoardex
