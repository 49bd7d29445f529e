// The search over the object store: the user's text as a PCRE pattern, over all objects or
// within the previous hits. Plain data in, plain data out; the window shows the outcome.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/WorkControl.h"
#include "db/GameShape.h"
#include "db/ObjectStore.h"

namespace hoardex {

class WorkerPool;

// The first '.', then the first '+', '-' and '^' each get a backslash in front, so that each
// of them matches itself; later occurrences keep their pattern meaning.
std::string escapeSearchText(std::string_view text);

// How a search matches, beyond the plain case-sensitive search.
// Takes the hits' display texts piece by piece, in key order, in place of SearchOutcome::text: a
// window can turn each piece into its own text while the search frees it, and so never holds the
// result twice.
class HitTextSink {
public:
    virtual ~HitTextSink() = default;
    // First, once: about how many bytes will come, for room made in one piece.
    virtual void expect(std::size_t bytes) = 0;
    virtual void append(std::string_view piece) = 0;
};

struct SearchOptions {
    // Letters of code page 1251 match either case, and \w, \b and [[:alpha:]] know the Russian
    // ones (PCRE_CASELESS with the code page's character tables). Off: the search as specified.
    bool caseless = false;
    // Where the lines are matched and the hits formatted; null: the process's shared pool. The
    // hits and their order are the same with any number of threads.
    WorkerPool* pool = nullptr;
    // Where the display texts go; null: into SearchOutcome::text.
    HitTextSink* textSink = nullptr;
    // False: no display texts and no hitStarts, for a caller that formats each hit when it shows it.
    bool displayTexts = true;
    // How the hits are laid out for display; null: the default game shape.
    const GameShape* shape = nullptr;
};

struct SearchOutcome {
    // Cancelled: the stop token was set. OutOfMemory: something the search needed could not be
    // allocated. Either way nothing else is filled in.
    enum class Status { Ok, CompileFailed, MatchFailed, Cancelled, OutOfMemory };
    Status status = Status::Ok;

    // Ok only: the new m_found, the display texts of the hits each followed by "\r\n\r\n"
    // (code page 1251; empty where SearchOptions::textSink took them), and their number.
    ObjectMap found;
    std::string text;
    std::vector<std::size_t> hitStarts; // where each hit's display text starts in `text`, in key order
    int hits = 0;

    // CompileFailed: PCRE's error text and the offset in the escaped pattern.
    // MatchFailed: the pcre_exec result, its description and the name of the object whose line failed.
    std::string errorText;
    int errorOffset = 0;
    int matchCode = 0;
    std::string failedName;

    bool ok() const { return status == Status::Ok; }
};

// Searches `found` when searchInFound, else `allObjects`, in key order. The pattern is escaped and
// compiled once before any line is read; a compile or match failure returns the failure alone,
// never a part of the hits, and the caller keeps its m_found, text pane and check box. After a
// search that succeeds within the hits, the caller clears its check box.
// `control`, when given, is polled between lines; its progress counts in lines, each line of the
// source twice: once when it is matched, once when it is formatted or known to be no hit
// (total = 2 x the lines of the source).
SearchOutcome runSearch(std::string_view searchText, bool searchInFound, const ObjectMap& allObjects,
                        const ObjectMap& found, const WorkControl* control = nullptr,
                        const SearchOptions& options = {});

// The matching of runSearch alone: status, errors and the hit count; no map, no text. Progress
// counts the lines matched (total = the lines of the source).
SearchOutcome countMatches(std::string_view searchText, const ObjectMap& source, const WorkControl* control = nullptr,
                           const SearchOptions& options = {});

} // namespace hoardex
