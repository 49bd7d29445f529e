#include "search/Search.h"

#include <functional>
#include <span>
#include <vector>

#include "db/LoreFormatter.h"
#include "regex/pRegex.h"
#include "search/SearchPlan.h"
#include "search/TextFinder.h"

namespace hoardex {

std::string escapeSearchText(std::string_view text) {
    std::string pattern(text);
    // Each step looks for its own character only, so it never meets a backslash put in before it.
    for (const char special : {'.', '+', '-', '^'}) {
        const std::size_t at = pattern.find(special);
        if (at != std::string::npos)
            pattern.insert(at, 1, '\\');
    }
    return pattern;
}

namespace {

// Byte counts of up to this many lines spread over the source: enough to tell the rare bytes of
// the user's text from the common ones in this database, in a few microseconds.
constexpr std::size_t kSampleLines = 64;

ByteCounts sampleBytes(std::span<const ObjectEntry> entries) {
    ByteCounts counts{};
    const std::size_t step = entries.size() > kSampleLines ? entries.size() / kSampleLines : 1;
    for (std::size_t i = 0; i < entries.size(); i += step)
        for (const char c : entries[i].line)
            ++counts[static_cast<unsigned char>(c)];
    return counts;
}

// One compiled pattern for a whole search, with the faster ways of SearchPlan in front of PCRE.
class LineMatcher {
public:
    enum class Result { Miss, Hit, Failed };

    LineMatcher(std::string pattern, const ByteCounts& counts)
        : m_plan(planSearch(pattern)), m_regex(std::move(pattern)) {
        for (std::string& text : m_plan.literals)
            m_finders.emplace_back(std::move(text), counts);
    }

    // Compiles before any line is read. A literal pattern is compiled too, though only PCRE's
    // word that it is valid is used.
    bool compile() {
        if (m_plan.kind == SearchPlan::Kind::Regex)
            m_regex.enableJit();
        return m_regex.prepare("");
    }

    Result match(std::string_view line) {
        switch (m_plan.kind) {
        case SearchPlan::Kind::Literal:
            return m_finders.front().foundIn(line) ? Result::Hit : Result::Miss;
        case SearchPlan::Kind::AnyOf:
            for (const TextFinder& finder : m_finders)
                if (finder.foundIn(line))
                    return Result::Hit;
            return Result::Miss;
        case SearchPlan::Kind::Sequence:
            return inOrder(line) ? Result::Hit : Result::Miss;
        case SearchPlan::Kind::Regex:
            break;
        }
        if (!inOrder(line))
            return Result::Miss;
        const std::int32_t result = m_regex.match(line, "");
        if (result > 0)
            return Result::Hit;
        return m_regex.failed() ? Result::Failed : Result::Miss;
    }

    const pRegexFailure& failure() const { return m_regex.failure(); }

private:
    // Whether the line holds the plan's literals one after another, each after the end of the one before.
    bool inOrder(std::string_view line) const {
        std::size_t from = 0;
        for (const TextFinder& finder : m_finders) {
            const std::size_t at = finder.find(line.substr(from));
            if (at == TextFinder::npos)
                return false;
            from += at + finder.needle().size();
        }
        return true;
    }

    SearchPlan m_plan;
    std::vector<TextFinder> m_finders;
    pRegex m_regex;
};

// Fills in the failure of entries[failed], or of an entry before it in key order that fails too:
// a search line by line in key order would have stopped there. The entries before `failed` in
// the store's order have been matched cleanly already.
void reportFirstFailure(LineMatcher& matcher, const ObjectMap& source, std::span<const ObjectEntry> entries,
                        std::size_t failed, SearchOutcome& outcome) {
    pRegexFailure failure = matcher.failure();
    const ObjectEntry* culprit = &entries[failed];
    const std::less<const ObjectEntry*> before;
    for (const ObjectEntry& entry : source) {
        if (&entry == culprit)
            break;
        const bool triedCleanly = !before(&entry, entries.data()) && before(&entry, culprit);
        if (!triedCleanly && matcher.match(entry.line) == LineMatcher::Result::Failed) {
            failure = matcher.failure();
            culprit = &entry;
            break;
        }
    }
    outcome.status = SearchOutcome::Status::MatchFailed;
    outcome.errorText = failure.text;
    outcome.matchCode = failure.code;
    outcome.failedName = std::string(culprit->name);
}

// Matches every line of the source, collecting the hits when asked (in the order the store holds
// them). False, with the outcome's failure filled in, when the pattern does not compile or a line
// fails to match.
bool matchSource(std::string_view searchText, const ObjectMap& source, std::vector<const ObjectEntry*>* hits,
                 SearchOutcome& outcome) {
    // The entries in the order they were filed, which is the order their lines lie in the
    // store: read so, the lines stream in, where key order would fetch every one afresh.
    const std::span<const ObjectEntry> entries = source.unordered();
    LineMatcher matcher(escapeSearchText(searchText), sampleBytes(entries));
    if (!matcher.compile()) {
        outcome.status = SearchOutcome::Status::CompileFailed;
        outcome.errorText = matcher.failure().text;
        outcome.errorOffset = matcher.failure().offset;
        return false;
    }

    const std::size_t total = entries.size();
    int count = 0;
    std::size_t failed = total;
    for (std::size_t i = 0; i < total; ++i) {
        const LineMatcher::Result result = matcher.match(entries[i].line);
        if (result == LineMatcher::Result::Failed) {
            failed = i;
            break;
        }
        if (result == LineMatcher::Result::Hit) {
            ++count;
            if (hits)
                hits->push_back(&entries[i]);
        }
    }
    if (failed < total) {
        reportFirstFailure(matcher, source, entries, failed, outcome);
        return false;
    }
    outcome.hits = count;
    return true;
}

} // namespace

SearchOutcome runSearch(std::string_view searchText, bool searchInFound, const ObjectMap& allObjects,
                        const ObjectMap& found) {
    SearchOutcome outcome;
    const ObjectMap& source = searchInFound ? found : allObjects;

    std::vector<const ObjectEntry*> hits;
    if (!matchSource(searchText, source, &hits, outcome))
        return outcome;

    // The hits were met in the store's order; the map puts them into key order, one sort of the
    // hits alone, and the text follows that order.
    outcome.found.reserve(hits.size());
    std::size_t lineBytes = 0;
    for (const ObjectEntry* hit : hits) {
        outcome.found.insert(hit->name, hit->line);
        lineBytes += hit->line.size();
    }
    // Display texts are the line plus a break before each keyword; a little room for those
    // spares most of the regrowing of a text that can run to tens of megabytes.
    outcome.text.reserve(lineBytes + lineBytes / 8 + hits.size() * 4);
    outcome.hitStarts.reserve(hits.size());
    for (const ObjectEntry& hit : outcome.found) {
        outcome.hitStarts.push_back(outcome.text.size());
        appendFormattedLore(hit.line, outcome.text);
        outcome.text += "\r\n\r\n";
    }
    outcome.hits = static_cast<int>(outcome.found.size());
    return outcome;
}

SearchOutcome countMatches(std::string_view searchText, const ObjectMap& source) {
    SearchOutcome outcome;
    matchSource(searchText, source, nullptr, outcome);
    return outcome;
}

} // namespace hoardex
