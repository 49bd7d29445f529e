#include "Search.h"

#include <cstring>
#include <vector>

#include "LoreFormatter.h"
#include "SearchPlan.h"
#include "pRegex.h"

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

bool contains(std::string_view line, const std::string& text) {
    if (text.empty())
        return true;
    return ::memmem(line.data(), line.size(), text.data(), text.size()) != nullptr;
}

// One compiled pattern for a whole search, with the faster ways of SearchPlan in front of PCRE.
class LineMatcher {
public:
    enum class Result { Miss, Hit, Failed };

    explicit LineMatcher(std::string pattern) : m_plan(planSearch(pattern)), m_regex(std::move(pattern)) {}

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
            return contains(line, m_plan.literals.front()) ? Result::Hit : Result::Miss;
        case SearchPlan::Kind::AnyOf:
            for (const std::string& text : m_plan.literals)
                if (contains(line, text))
                    return Result::Hit;
            return Result::Miss;
        case SearchPlan::Kind::Regex:
            break;
        }
        for (const std::string& text : m_plan.literals)
            if (!contains(line, text))
                return Result::Miss;
        const std::int32_t result = m_regex.match(line, "");
        if (result > 0)
            return Result::Hit;
        return result < 0 || m_regex.failed() ? Result::Failed : Result::Miss;
    }

    const pRegexFailure& failure() const { return m_regex.failure(); }

private:
    SearchPlan m_plan;
    pRegex m_regex;
};

// Matches every line of the source, collecting the hits in key order when asked. False, with
// the outcome's failure filled in, when the pattern does not compile or a line fails to match.
bool matchSource(std::string_view searchText, const ObjectMap& source, std::vector<const ObjectEntry*>* hits,
                 SearchOutcome& outcome) {
    LineMatcher matcher(escapeSearchText(searchText));
    if (!matcher.compile()) {
        outcome.status = SearchOutcome::Status::CompileFailed;
        outcome.errorText = matcher.failure().text;
        outcome.errorOffset = matcher.failure().offset;
        return false;
    }
    int count = 0;
    for (const ObjectEntry& entry : source) {
        switch (matcher.match(entry.line)) {
        case LineMatcher::Result::Miss:
            break;
        case LineMatcher::Result::Hit:
            ++count;
            if (hits)
                hits->push_back(&entry);
            break;
        case LineMatcher::Result::Failed:
            outcome.status = SearchOutcome::Status::MatchFailed;
            outcome.errorText = matcher.failure().text;
            outcome.matchCode = matcher.failure().code;
            outcome.failedName = std::string(entry.name);
            return false;
        }
    }
    outcome.hits = count;
    return true;
}

} // namespace

SearchOutcome runSearch(std::string_view searchText, bool searchInFound, const ObjectMap& allObjects,
                        const ObjectMap& found) {
    SearchOutcome outcome;
    outcome.searchInFound = searchInFound;
    const ObjectMap& source = searchInFound ? found : allObjects;

    std::vector<const ObjectEntry*> hits;
    if (!matchSource(searchText, source, &hits, outcome))
        return outcome;

    // Display texts are the line plus a break before each keyword; a little room for those
    // spares most of the regrowing of a text that can run to tens of megabytes.
    std::size_t lineBytes = 0;
    for (const ObjectEntry* hit : hits)
        lineBytes += hit->line.size();
    outcome.text.reserve(lineBytes + lineBytes / 8 + hits.size() * 4);

    outcome.found.reserve(hits.size());
    for (const ObjectEntry* hit : hits) {
        outcome.found.insert(hit->name, hit->line);
        outcome.text += formatLore(std::string(hit->line));
        outcome.text += "\r\n\r\n";
    }
    // A search within the hits clears the check box; over all objects it was clear already.
    outcome.searchInFound = false;
    return outcome;
}

SearchOutcome countMatches(std::string_view searchText, const ObjectMap& source) {
    SearchOutcome outcome;
    matchSource(searchText, source, nullptr, outcome);
    return outcome;
}

} // namespace hoardex
