#include "search/Search.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "base/CodePage.h"
#include "base/Prefetch.h"
#include "db/LoreFormatter.h"
#include "db/WorkerPool.h"
#include "regex/PcreTables.h"
#include "regex/pRegex.h"
#include "search/SearchPlan.h"
#include "search/StepMatcher.h"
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

// Some of the text to be searched: lines spread over the source, their byte counts and as much of
// their text as tells how often a few bytes occur together, in a few microseconds.
struct Sample {
    static constexpr std::size_t kMostText = 16384;
    ByteCounts counts{};
    std::string text;
};

Sample sampleOf(std::span<const ObjectEntry> entries) {
    Sample sample;
    const std::size_t step = entries.size() > kSampleLines ? entries.size() / kSampleLines : 1;
    for (std::size_t i = 0; i < entries.size(); i += step)
        for (const char c : entries[i].line)
            ++sample.counts[static_cast<unsigned char>(c)];
    // Whole lines, for every part of a line, spread over the source as the counted ones are.
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < entries.size(); i += step)
        bytes += entries[i].line.size() + 1;
    const std::size_t textStep = step * std::max<std::size_t>(1, (bytes + Sample::kMostText - 1) / Sample::kMostText);
    for (std::size_t i = 0; i < entries.size() && sample.text.size() < Sample::kMostText; i += textStep) {
        sample.text += entries[i].line;
        sample.text += '\n';
    }
    return sample;
}

// One compiled pattern for a whole search, with the faster ways of SearchPlan in front of PCRE.
class LineMatcher {
public:
    enum class Result { Miss, Hit, Failed, Cancelled };

    // Without case, the literal texts of the plan are found through the code page's small letters,
    // the very comparison PCRE makes under PCRE_CASELESS with the code page's tables.
    LineMatcher(const std::string& pattern, const Sample& sample, bool caseless, const WorkControl* control)
        : m_sample(&sample), m_plan(planSearch(pattern)), m_regex(pattern), m_anchored("\\G(?:" + pattern + ")"),
          m_caseless(caseless) {
        takeLiterals(sample);
        if (m_plan.kind == SearchPlan::Kind::Steps) {
            chooseAnchor(sample);
            // The steps before the anchor are matched backward, apart from those after it: a group
            // that a back reference repeats must come after the anchor, or PCRE matches.
            if (const std::size_t group = groupStartOf(m_plan.steps); !m_fromStart && group < m_anchorStep) {
                m_plan = planForPcre(pattern);
                m_anchorSet.reset();
                takeLiterals(sample);
            }
        }
        for (pRegex* regex : {&m_regex, &m_anchored}) {
            if (caseless)
                regex->setTables(cp1251Tables());
            regex->setWorkControl(control);
        }
    }

    // Compiles before any line is read. A literal pattern is compiled too, though only PCRE's
    // word that it is valid is used.
    void compile() {
        if (m_plan.kind == SearchPlan::Kind::Regex)
            m_regex.enableJit();
        m_compiled = m_regex.prepare(modifiers());
        if (m_compiled && m_plan.kind == SearchPlan::Kind::OneByte)
            m_bytes.emplace(oneByteMatches(m_regex));
        if (m_compiled && !m_plan.elements.empty())
            m_row = elementMatches();
        if (m_compiled && m_plan.kind == SearchPlan::Kind::Steps)
            m_steps.emplace(m_plan.steps,
                            StepMatcher::Context{[this](const std::string& element) { return elementMembers(element); },
                                                 m_sample->counts, m_sample->text,
                                                 m_caseless ? cp1251LowerCase() : nullptr});
        if (m_compiled && m_plan.kind == SearchPlan::Kind::Regex && m_plan.prefixWidth != -1) {
            m_anchored.enableJit();
            m_startNear = m_anchored.prepare(modifiers());
        }
    }
    bool compileFailed() const { return !m_compiled; }

    // `from`: no text of the sieve (see sieveFind) begins in the line before it; 0 when not known.
    // `atFrom`: one lies whole at `from`.
    Result match(std::string_view line, std::size_t from = 0, bool atFrom = false) {
        switch (m_plan.kind) {
        case SearchPlan::Kind::Literal:
            return m_finders.front().foundIn(line.substr(from)) ? Result::Hit : Result::Miss;
        case SearchPlan::Kind::AnyOf:
            if (m_set) {
                std::size_t length = 0;
                return m_set->find(line.substr(from), length) != TextFinder::npos ? Result::Hit : Result::Miss;
            }
            for (const TextFinder& finder : m_finders)
                if (finder.foundIn(line))
                    return Result::Hit;
            return Result::Miss;
        case SearchPlan::Kind::Sequence:
            if (!rarestFound(line, from))
                return Result::Miss;
            return inOrder(line, m_rarest == TextFinder::npos ? from : 0) != TextFinder::npos ? Result::Hit
                                                                                              : Result::Miss;
        case SearchPlan::Kind::OneByte:
            return m_bytes->foundIn(line) ? Result::Hit : Result::Miss;
        case SearchPlan::Kind::Bytes:
            return rowFound(line, from, atFrom) ? Result::Hit : Result::Miss;
        case SearchPlan::Kind::Steps:
            return stepsFound(line, from, atFrom) ? Result::Hit : Result::Miss;
        case SearchPlan::Kind::LineEnd:
            if (line.ends_with('\n'))
                return resultOf(m_regex, m_regex.match(line, modifiers()));
            return rowEnds(line) ? Result::Hit : Result::Miss;
        case SearchPlan::Kind::Regex:
            break;
        }
        // '$' lets a match end before a line feed that ends the line, else only at the end.
        if (!m_row.empty() && !line.ends_with('\n') && !rowEnds(line))
            return Result::Miss;
        if (!rarestFound(line, from))
            return Result::Miss;
        // The first literal is the sieve's text unless a rarer one is.
        const std::size_t firstFrom = m_rarest == TextFinder::npos ? from : 0;
        // Near each start, the literals are looked for in order from there (matchNear).
        std::size_t first = TextFinder::npos;
        if (!m_startNear)
            first = inOrder(line, firstFrom);
        else if (atFrom && m_rarest == TextFinder::npos)
            first = from;
        else if (const std::size_t at = m_finders.front().find(line.substr(firstFrom)); at != TextFinder::npos)
            first = firstFrom + at;
        if (first == TextFinder::npos)
            return Result::Miss;
        if (m_startNear)
            return matchNear(line, first);
        return resultOf(m_regex, m_regex.match(line, modifiers()));
    }

    const pRegexFailure& failure() const { return m_failed->failure(); }

    // Which bytes of a line the plan reads, mostly: a match from the line's start its first ones, a
    // row before the line's end its last ones.
    enum class Reads { Whole, Head, Tail };
    Reads reads() const {
        if (m_plan.kind == SearchPlan::Kind::LineEnd)
            return Reads::Tail;
        if (m_plan.kind == SearchPlan::Kind::Steps && m_fromStart)
            return Reads::Head;
        return Reads::Whole;
    }

    // Whether a hit holds one of some texts that can be looked for first (see sieveFind).
    bool hasSieve() const { return setSieve() || sieve() != nullptr; }
    // Where the first of those texts begins in `run`, or npos; `length` is then its size.
    std::size_t sieveFind(std::string_view run, std::size_t& length) const {
        if (const TextSetFinder* set = setSieve())
            return set->find(run, length);
        const TextFinder* finder = sieve();
        length = finder->needle().size();
        return finder->find(run);
    }
    // Whether a line that holds a text of the sieve is a hit.
    bool sieveDecides() const {
        return m_plan.kind == SearchPlan::Kind::Literal || m_plan.kind == SearchPlan::Kind::AnyOf;
    }
    // Whether the sieve is one text: a line where it runs over the line's end holds it nowhere after.
    bool sieveIsOneText() const { return !setSieve(); }

private:
    // The finder of several texts one of which every hit holds; null when there is none.
    const TextSetFinder* setSieve() const {
        if (m_set)
            return &*m_set;
        return m_anchorSet ? &*m_anchorSet : nullptr;
    }

    // The finder of a text that every hit holds, the rarest there is; null when there is none.
    const TextFinder* sieve() const {
        switch (m_plan.kind) {
        case SearchPlan::Kind::Literal:
            return m_finders.front().needle().empty() ? nullptr : &m_finders.front();
        case SearchPlan::Kind::Sequence:
        case SearchPlan::Kind::Regex:
        case SearchPlan::Kind::Bytes:
            if (m_finders.empty())
                return nullptr;
            return &m_finders[m_rarest == TextFinder::npos ? 0 : m_rarest];
        case SearchPlan::Kind::Steps:
            return m_fromStart || m_anchorSet ? nullptr : &m_finders[m_anchor];
        default:
            return nullptr;
        }
    }

    void takeLiterals(const Sample& sample) {
        m_finders.clear();
        for (std::string& text : m_plan.literals)
            m_finders.emplace_back(std::move(text), sample.counts, m_caseless ? cp1251LowerCase() : nullptr,
                                   sample.text);
        m_rarest = rarestOf(m_finders, sample.counts);
        if (m_plan.kind == SearchPlan::Kind::AnyOf && m_finders.size() <= TextSetFinder::kMostTexts)
            m_set.emplace(m_finders, sample.text);
    }

    static std::size_t groupStartOf(const std::vector<SearchPlan::Step>& steps) {
        for (std::size_t k = 0; k < steps.size(); ++k)
            if (steps[k].kind == SearchPlan::Step::Kind::GroupStart)
                return k;
        return TextFinder::npos;
    }

    // Tries at most this many starts by their own before one PCRE call takes the rest of the line.
    static constexpr int kStartsTried = 4;

    // The literal least likely to be in a line, by how often its bytes occur in the sample: a line
    // without it is passed over before the others are looked for. Its index, or npos when it is
    // the first, which the search in order looks for first anyway.
    static std::size_t rarestOf(const std::vector<TextFinder>& finders, const ByteCounts& counts) {
        const std::size_t rarest = rarestIndex(finders, counts);
        return rarest == 0 ? TextFinder::npos : rarest;
    }

    static std::size_t rarestIndex(const std::vector<TextFinder>& finders, const ByteCounts& counts) {
        std::uint64_t total = 0;
        for (const std::uint32_t c : counts)
            total += c;
        double least = 0;
        std::size_t rarest = TextFinder::npos;
        for (std::size_t k = 0; k < finders.size(); ++k) {
            double odds = 0; // the log of the chance that the literal begins at a given byte
            for (const char c : finders[k].needle())
                odds += std::log((counts[static_cast<unsigned char>(c)] + 1.0) / (static_cast<double>(total) + 256.0));
            if (k == 0 || odds < least) {
                least = odds;
                rarest = k;
            }
        }
        return rarest;
    }

    // The log of the chance that a text begins at a given byte, by the sample's byte counts.
    static double oddsOf(std::string_view text, const ByteCounts& counts) {
        std::uint64_t total = 0;
        for (const std::uint32_t c : counts)
            total += c;
        double odds = 0;
        for (const char c : text)
            odds += std::log((counts[static_cast<unsigned char>(c)] + 1.0) / (static_cast<double>(total) + 256.0));
        return odds;
    }

    // How many times the finder's texts occur in the sample's text.
    template <class Find> static std::size_t timesIn(std::string_view sample, const Find& find) {
        std::size_t times = 0;
        for (std::size_t from = 0; from < sample.size();) {
            const std::size_t found = find(sample.substr(from));
            if (found == TextFinder::npos)
                break;
            ++times;
            from += found + 1;
        }
        return times;
    }

    // A Steps plan is matched from the line's start when it must begin there, else around each
    // occurrence of the rarest of its steps' texts, or of the texts of one of its groups, which
    // are looked for together: the one met least often in the sample's text, and of those the one
    // least likely by its bytes. A group's texts are taken only when met far less often than a
    // text: a text on every line found early in it lets the scan go on at the next line, where
    // texts found late or nowhere in a line have the whole line read.
    void chooseAnchor(const Sample& sample) {
        const std::vector<SearchPlan::Step>& steps = m_plan.steps;
        m_fromStart = steps.front().kind == SearchPlan::Step::Kind::Start;
        if (m_fromStart)
            return;
        constexpr std::size_t kSetWeight = 4;
        const unsigned char* lower = m_caseless ? cp1251LowerCase() : nullptr;
        std::size_t fewest = 0;
        double least = 0;
        bool chosen = false;
        std::size_t text = 0;
        std::optional<TextSetFinder> chosenSet;
        for (std::size_t k = 0; k < steps.size(); ++k) {
            double odds = 0;
            std::size_t times = 0;
            std::optional<TextSetFinder> set;
            if (!steps[k].text.empty()) {
                const TextFinder& finder = m_finders[text++];
                odds = oddsOf(finder.needle(), sample.counts);
                times = timesIn(sample.text, [&](std::string_view in) { return finder.find(in); });
            } else if (!steps[k].texts.empty() && steps[k].texts.size() <= TextSetFinder::kMostTexts) {
                double sum = 0;
                std::vector<TextFinder> finders;
                for (const std::string& t : steps[k].texts) {
                    sum += std::exp(oddsOf(t, sample.counts));
                    finders.emplace_back(t, sample.counts, lower);
                }
                odds = std::log(sum);
                set.emplace(std::move(finders), sample.text);
                times = kSetWeight * timesIn(sample.text, [&](std::string_view in) {
                            std::size_t length = 0;
                            return set->find(in, length);
                        });
            } else {
                continue;
            }
            if (!chosen || times < fewest || (times == fewest && odds < least)) {
                fewest = times;
                least = odds;
                chosen = true;
                m_anchorStep = k;
                m_anchor = steps[k].text.empty() ? TextFinder::npos : text - 1;
                chosenSet = std::move(set);
            }
        }
        m_fromStart = !chosen;
        if (chosen && m_anchor == TextFinder::npos)
            m_anchorSet = std::move(chosenSet);
    }

    // `atFrom`: a text of the anchor lies at `from`, none before it.
    bool stepsFound(std::string_view line, std::size_t from, bool atFrom) const {
        if (m_fromStart)
            return m_steps->fromStart(line);
        if (m_anchorSet) {
            for (;; atFrom = false) {
                std::size_t length = 0;
                const std::size_t found = atFrom ? 0 : m_anchorSet->find(line.substr(from), length);
                if (found == TextFinder::npos)
                    return false;
                if (m_steps->oneOfAt(line, m_anchorStep, from + found))
                    return true;
                from += found + 1;
            }
        }
        const TextFinder& finder = m_finders[m_anchor];
        const std::size_t length = finder.needle().size();
        const SearchPlan::Step::Kind kind = m_plan.steps[m_anchorStep].kind;
        for (;; atFrom = false) {
            const std::size_t found = atFrom ? 0 : finder.find(line.substr(from));
            if (found == TextFinder::npos)
                return false;
            const std::size_t at = from + found;
            // A text is taken where it stands; a lookbehind holds where its text ends, a lookahead where it begins.
            const std::size_t before = kind == SearchPlan::Step::Kind::Behind ? at + length : at;
            const std::size_t after = kind == SearchPlan::Step::Kind::Ahead ? at : at + length;
            if (m_steps->around(line, m_anchorStep, before, after))
                return true;
            from = at + 1;
        }
    }

    // `from`: the rarest text, the sieve's, begins nowhere before it.
    bool rarestFound(std::string_view line, std::size_t from) const {
        return m_rarest == TextFinder::npos || m_finders[m_rarest].foundIn(line.substr(from));
    }

    // Whether the line's last bytes match the row of elements in turn.
    bool rowEnds(std::string_view line) const {
        const std::size_t length = m_row.size();
        if (line.size() < length)
            return false;
        const std::size_t start = line.size() - length;
        for (std::size_t k = 0; k < length; ++k)
            if (!m_row[k][static_cast<unsigned char>(line[start + k])])
                return false;
        return true;
    }

    // Where the line holds the plan's literals one after another, each after the end of the one
    // before: the offset of the first, or npos.
    std::size_t inOrder(std::string_view line, std::size_t from) const {
        std::size_t first = 0;
        for (const TextFinder& finder : m_finders) {
            const std::size_t at = finder.find(line.substr(from));
            if (at == TextFinder::npos)
                return TextFinder::npos;
            if (&finder == &m_finders.front())
                first = from + at;
            from += at + finder.needle().size();
        }
        return first;
    }

    // Every match begins prefixWidth bytes before an occurrence of the first literal, so PCRE is
    // asked only there, anchored, and never from the start of a line whose literal lies late in
    // it. A line with many occurrences is left to one unanchored call from the next of them: no
    // match begins before it.
    // The literals after the first follow in order from `from`.
    bool restInOrder(std::string_view line, std::size_t from) const {
        for (std::size_t k = 1; k < m_finders.size(); ++k) {
            const std::size_t at = m_finders[k].find(line.substr(from));
            if (at == TextFinder::npos)
                return false;
            from += at + m_finders[k].needle().size();
        }
        return true;
    }

    Result matchNear(std::string_view line, std::size_t occurrence) {
        const std::ptrdiff_t width = m_plan.prefixWidth;
        const TextFinder& finder = m_finders.front();
        for (int tried = 0;; ++tried) {
            // A match from here holds the other literals after this one: where they do not follow
            // it, they follow no later occurrence either.
            if (!restInOrder(line, occurrence + finder.needle().size()))
                return Result::Miss;
            if (const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(occurrence) - width;
                at >= 0 && at <= static_cast<std::ptrdiff_t>(line.size())) {
                const int start = static_cast<int>(at);
                if (tried == kStartsTried)
                    return resultOf(m_regex, m_regex.matchAt(line, start, modifiers()));
                const Result result = resultOf(m_anchored, m_anchored.matchAt(line, start, modifiers()));
                // The held pattern skips PCRE's scan for a byte every match needs, and may run out of a limit
                // where the line's own pattern finds at once that nothing matches: that one decides.
                if (result == Result::Failed)
                    return resultOf(m_regex, m_regex.matchAt(line, start, modifiers()));
                if (result != Result::Miss)
                    return result;
            }
            const std::size_t next = finder.find(line.substr(occurrence + 1));
            if (next == TextFinder::npos)
                return Result::Miss;
            occurrence += 1 + next;
        }
    }

    // The bytes a pattern matches on their own, asked of PCRE itself, with this search's tables.
    ByteSetFinder::Members oneByteMatches(pRegex& regex) const {
        ByteSetFinder::Members members{};
        for (unsigned b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            members[b] = regex.match(std::string_view(&byte, 1), modifiers()) > 0;
        }
        return members;
    }

    StepMatcher::Members elementMembers(const std::string& element) const {
        pRegex regex(element);
        if (m_caseless)
            regex.setTables(cp1251Tables());
        return oneByteMatches(regex);
    }

    // The bytes each element of a Bytes plan matches, each element asked of PCRE on its own.
    std::vector<ByteSetFinder::Members> elementMatches() const {
        std::vector<ByteSetFinder::Members> row;
        row.reserve(m_plan.elements.size());
        for (std::size_t k = 0; k < m_plan.elements.size(); ++k) {
            const std::string& text = m_plan.elements[k];
            if (k > 0 && text == m_plan.elements[k - 1]) {
                row.push_back(row.back());
                continue;
            }
            pRegex element(text);
            if (m_caseless)
                element.setTables(cp1251Tables());
            row.push_back(oneByteMatches(element));
        }
        return row;
    }

    // Whether the line holds, prefixWidth bytes before an occurrence of the literal, a byte of
    // each element's set in turn.
    bool rowFound(std::string_view line, std::size_t from, bool atFrom) const {
        const auto width = static_cast<std::size_t>(m_plan.prefixWidth);
        const std::size_t length = m_row.size();
        const TextFinder& finder = m_finders.front();
        const std::size_t literal = finder.needle().size();
        for (;; atFrom = false) {
            const std::size_t found = atFrom ? 0 : finder.find(line.substr(from));
            if (found == TextFinder::npos)
                return false;
            const std::size_t at = from + found;
            from = at + 1;
            if (at < width || at - width + length > line.size())
                continue;
            const std::size_t start = at - width;
            bool all = true;
            for (std::size_t k = 0; k < length && all; ++k)
                if (k < width || k >= width + literal)
                    all = m_row[k][static_cast<unsigned char>(line[start + k])];
            if (all)
                return true;
        }
    }

    Result resultOf(pRegex& regex, std::int32_t rc) {
        if (rc > 0)
            return Result::Hit;
        if (!regex.failed())
            return Result::Miss;
        m_failed = &regex;
        return regex.failure().kind == pRegexFailure::Cancelled ? Result::Cancelled : Result::Failed;
    }

    const char* modifiers() const { return m_caseless ? "i" : ""; }

    std::optional<TextSetFinder> m_set;       // AnyOf of a few texts: all of them in one pass
    std::optional<TextSetFinder> m_anchorSet; // Steps: the finder of the anchor's group's texts
    std::size_t m_rarest = TextFinder::npos;  // see rarestOf
    const pRegex* m_failed = &m_regex;
    // Steps: the finder of the anchor's text, or npos (see m_anchorSet and m_fromStart), and its step
    std::size_t m_anchor = TextFinder::npos;
    std::size_t m_anchorStep = 0;
    const Sample* m_sample; // the store's, for the finders the steps make
    std::vector<TextFinder> m_finders;
    // Bytes: what each byte of a match may be; LineEnd and Regex: each of the bytes that end a match
    std::vector<ByteSetFinder::Members> m_row;
    SearchPlan m_plan;
    std::optional<StepMatcher> m_steps; // Steps only
    pRegex m_regex;
    pRegex m_anchored;                    // the pattern held to its start offset, for matchNear
    std::optional<ByteSetFinder> m_bytes; // OneByte only
    bool m_caseless;
    bool m_compiled = false;
    bool m_startNear = false;
    bool m_fromStart = false; // Steps: matched from the line's start
};

// Fills in the failure of entries[failed], or of an entry before it in key order that fails too:
// a search line by line in key order would have stopped there. The entries before `failed` in
// the store's order have been matched cleanly already. False when cancelled on the way.
bool reportFirstFailure(LineMatcher& matcher, const ObjectMap& source, std::span<const ObjectEntry> entries,
                        std::size_t failed, SearchOutcome& outcome) {
    pRegexFailure failure = matcher.failure();
    const ObjectEntry* culprit = &entries[failed];
    const std::less<const ObjectEntry*> before;
    for (const ObjectEntry& entry : source) {
        if (&entry == culprit)
            break;
        const bool triedCleanly = !before(&entry, entries.data()) && before(&entry, culprit);
        if (triedCleanly)
            continue;
        const LineMatcher::Result result = matcher.match(entry.line);
        if (result == LineMatcher::Result::Cancelled)
            return false;
        if (result == LineMatcher::Result::Failed) {
            failure = matcher.failure();
            culprit = &entry;
            break;
        }
    }
    outcome.status = SearchOutcome::Status::MatchFailed;
    outcome.errorText = failure.text;
    outcome.matchCode = failure.code;
    outcome.failedName = std::string(culprit->name);
    return true;
}

// Lines per part of the work handed to the pool: small enough that the parts even out between
// threads and a cancel is seen soon, large enough that handing them out costs nothing.
constexpr std::size_t kPartLines = 2048;

std::size_t partsOf(std::size_t count, std::size_t perPart) {
    return (count + perPart - 1) / perPart;
}

// Passes progress on to the control at most every few milliseconds, from whichever thread
// finishes a part, one call at a time.
class ProgressReport {
public:
    ProgressReport(const WorkControl* control, std::uint64_t total) : m_control(control), m_total(total) {}

    void advance(std::uint64_t units) {
        m_done.fetch_add(units, std::memory_order_relaxed);
        if (!m_control || !m_control->progress)
            return;
        const std::unique_lock lock(m_reporting, std::try_to_lock);
        if (!lock.owns_lock())
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now < m_next)
            return;
        m_next = now + std::chrono::milliseconds(20);
        reportLocked();
    }

    // Reports now, whatever the time: at the end of a step, so that the window sees it.
    void flush() {
        if (!m_control || !m_control->progress)
            return;
        const std::lock_guard lock(m_reporting);
        reportLocked();
    }

    bool stopRequested() const { return m_control && m_control->stopRequested(); }

private:
    // Read under the lock, so that the reports never go back.
    void reportLocked() {
        const std::uint64_t done = std::min(m_done.load(std::memory_order_relaxed), m_total);
        if (done == m_reported)
            return;
        m_reported = done;
        m_control->report(done, m_total);
    }

    const WorkControl* m_control;
    std::uint64_t m_total;
    std::uint64_t m_reported = UINT64_MAX;
    std::atomic<std::uint64_t> m_done{0};
    std::mutex m_reporting;
    std::chrono::steady_clock::time_point m_next{};
};

// The matchers of a search, one per worker of the pool: a pRegex serves one thread at a time.
class Matchers {
public:
    Matchers(unsigned workers, std::string pattern, Sample sample, bool caseless, const WorkControl* control)
        : m_byWorker(workers), m_pattern(std::move(pattern)), m_sample(std::move(sample)), m_caseless(caseless),
          m_control(control) {}

    LineMatcher& of(unsigned worker) {
        std::unique_ptr<LineMatcher>& m = m_byWorker[worker];
        if (!m) {
            m = std::make_unique<LineMatcher>(m_pattern, m_sample, m_caseless, m_control);
            m->compile();
        }
        return *m;
    }

private:
    std::vector<std::unique_ptr<LineMatcher>> m_byWorker;
    std::string m_pattern;
    Sample m_sample;
    bool m_caseless;
    const WorkControl* m_control;
};

enum class Matched { Ok, Failed, Cancelled };

// Work of fewer parts than this stays on the calling thread: waking the workers costs more than
// they would save, and far more on a busy machine.
constexpr std::size_t kThreadedFromParts = 8;

WorkerPool& poolFor(const SearchOptions& options, std::size_t items, std::size_t perPart) {
    static WorkerPool callerAlone(1);
    if (items < kThreadedFromParts * perPart)
        return callerAlone;
    return options.pool ? *options.pool : WorkerPool::shared();
}

constexpr std::size_t kPrefetchAhead = 8;
// Lines of more than this many cache lines (nine in ten of them within prefetchCount) are long.
constexpr std::size_t kLongLine = 16;

// Asks for the bytes of a line that a plan reading `reads` of it needs: the first cache line, the
// last one and the one before it (a row may cross into it), or the first `count`.
void prefetchFor(std::string_view line, LineMatcher::Reads reads, std::size_t count) {
    if (reads == LineMatcher::Reads::Head)
        prefetchLine(line, 1);
    else if (reads == LineMatcher::Reads::Tail)
        prefetchLine(line.substr(line.size() - std::min(line.size(), kCacheLine)), 2);
    else
        prefetchLine(line, count);
}

// The cache lines that nine in ten of the sampled lines fit in, at most 32.
std::size_t prefetchCount(std::span<const ObjectEntry> entries) {
    constexpr std::size_t kMost = 32;
    std::vector<std::size_t> sizes;
    const std::size_t step = entries.size() > kSampleLines ? entries.size() / kSampleLines : 1;
    for (std::size_t i = 0; i < entries.size(); i += step)
        sizes.push_back(entries[i].line.size());
    if (sizes.empty())
        return 1;
    const auto tenth = sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() * 9 / 10);
    std::nth_element(sizes.begin(), tenth, sizes.end());
    return std::clamp<std::size_t>((*tenth + kCacheLine - 1) / kCacheLine, 1, kMost);
}

// The bytes between the end of one line and the start of the next in memory, or -1 when the next
// does not start there or later.
std::ptrdiff_t gapBetween(std::string_view line, std::string_view next) {
    const auto end = reinterpret_cast<std::uintptr_t>(line.data() + line.size());
    const auto start = reinterpret_cast<std::uintptr_t>(next.data());
    return start >= end ? static_cast<std::ptrdiff_t>(start - end) : -1;
}

// Whether entries [from, to) have their lines one after another in memory, each at most two bytes
// past the one before, as a store read from a file holds them, with the file's line ends between
// them. Two blocks of memory of their own never lie that close, so the bytes between belong to the
// same block, and the lines can be read in one piece.
bool adjoining(std::span<const ObjectEntry> entries, std::size_t from, std::size_t to) {
    constexpr std::ptrdiff_t kLineEnd = 2;
    for (std::size_t i = from + 1; i < to; ++i) {
        const std::ptrdiff_t gap = gapBetween(entries[i - 1].line, entries[i].line);
        if (gap < 0 || gap > kLineEnd)
            return false;
    }
    return true;
}

// Matches every line of the source across the pool, collecting the hits when asked in the order
// the store holds them, as one thread reading the lines in turn would. On a failure the outcome
// holds it.
Matched matchSource(std::string_view searchText, const ObjectMap& source, const SearchOptions& options,
                    const WorkControl* control, ProgressReport& progress, std::vector<const ObjectEntry*>* hits,
                    SearchOutcome& outcome) {
    // The entries in the order they were filed, which is the order their lines lie in the
    // store: read so, the lines stream in, where key order would fetch every one afresh.
    const std::span<const ObjectEntry> entries = source.unordered();
    WorkerPool& pool = poolFor(options, entries.size(), kPartLines);
    Matchers matchers(pool.threads(), escapeSearchText(searchText), sampleOf(entries), options.caseless, control);
    const std::size_t prefetchLines = prefetchCount(entries);
    const bool longLines = prefetchLines > kLongLine;
    LineMatcher& first = matchers.of(0);
    if (first.compileFailed()) {
        outcome.status = SearchOutcome::Status::CompileFailed;
        outcome.errorText = first.failure().text;
        outcome.errorOffset = first.failure().offset;
        return Matched::Failed;
    }

    const std::size_t total = entries.size();
    const std::size_t parts = partsOf(total, kPartLines);
    struct Part {
        std::vector<std::uint32_t> hits; // offsets from the part's first line
        std::size_t failedAt = SIZE_MAX; // the first line that failed, as an index of entries
        std::size_t count = 0;
    };
    std::vector<Part> results(parts);
    // Parts after a failed one need not run: the failure ends the search before their lines.
    std::atomic<std::size_t> firstFailedPart{SIZE_MAX};
    std::atomic<bool> cancelled{false};
    pool.run(parts, [&](std::size_t index, unsigned worker) {
        if (cancelled.load(std::memory_order_relaxed) || index > firstFailedPart.load(std::memory_order_relaxed))
            return;
        LineMatcher& matcher = matchers.of(worker);
        // Filled here and moved into its slot at the end: neighbouring slots share cache lines, and
        // writing a slot for every hit would have the threads fight over them.
        Part part;
        const std::size_t from = index * kPartLines;
        const std::size_t to = std::min(total, from + kPartLines);
        const auto keep = [&] { results[index] = std::move(part); };
        // False when the search ends here.
        const auto take = [&](std::size_t i, LineMatcher::Result result) {
            if (result == LineMatcher::Result::Cancelled) {
                cancelled = true;
                return false;
            }
            if (result == LineMatcher::Result::Failed) {
                part.failedAt = i;
                keep();
                std::size_t seen = firstFailedPart.load();
                while (index < seen && !firstFailedPart.compare_exchange_weak(seen, index)) {
                }
                return false;
            }
            if (result == LineMatcher::Result::Hit) {
                ++part.count;
                if (hits)
                    part.hits.push_back(static_cast<std::uint32_t>(i - from));
            }
            return true;
        };
        if (matcher.hasSieve() && adjoining(entries, from, to)) {
            // The part's lines are one run of bytes, with at most their line ends between them: the
            // sieve's texts are looked for across all of them at once, as in a file, and only a line
            // that holds one is matched. An occurrence of one text
            // that runs over the end of its line is none, nor is any later one that begins in the same
            // line; of one of several texts, the line is matched, as another may be in it.
            const char* const bytes = entries[from].line.data();
            const auto offsetOf = [&](std::size_t k) {
                return static_cast<std::size_t>(entries[k].line.data() - bytes);
            };
            const std::string_view run(bytes, offsetOf(to - 1) + entries[to - 1].line.size());
            std::size_t i = from;
            std::size_t lastTaken = from;
            std::size_t settled = SIZE_MAX; // a line passed over by the scan once it is decided
            for (std::size_t at = 0;;) {
                std::size_t length = 0;
                bool leftEarly = false; // the line is a hit found before its end
                const std::size_t found = matcher.sieveFind(run.substr(at), length);
                if (found == TextFinder::npos)
                    break;
                const std::size_t occurrence = at + found;
                while (i + 1 < to && offsetOf(i + 1) <= occurrence)
                    ++i;
                at = occurrence + 1;
                const std::string_view line = entries[i].line;
                const std::size_t lineFrom = offsetOf(i);
                // Found in the line ends after the line, or in a line already decided.
                if (i == settled || occurrence >= lineFrom + line.size())
                    continue;
                const bool inside = occurrence + length <= lineFrom + line.size();
                if (inside || !matcher.sieveIsOneText()) {
                    if (progress.stopRequested()) {
                        cancelled = true;
                        return;
                    }
                    const bool decided = inside && matcher.sieveDecides();
                    // The scan went through the line from its start: no text of the sieve begins before.
                    const LineMatcher::Result result =
                        decided ? LineMatcher::Result::Hit : matcher.match(line, occurrence - lineFrom, inside);
                    if (!take(i, result))
                        return;
                    leftEarly = result == LineMatcher::Result::Hit;
                }
                // Where such lines come one after another, the scan goes on at the next line and the
                // lines after it are asked for as in the loop below. Where they are few, it goes on
                // from here: a jump past the rest of a long line would leave the processor's own
                // prefetching behind and wait for memory, which on long lines cost more than the
                // bytes it saves. Over lines of more than a kilobyte, the rest of a hit is asked for
                // instead of a line ahead: the processor's prefetching, which follows the bytes asked
                // for, then runs on into the next lines as it does under a scan. A line that is no
                // hit was read to its end, and one found at its first byte is left whole.
                if (i <= lastTaken + 2) {
                    if (i + 1 == to)
                        break;
                    const bool lineAhead = !longLines || (leftEarly && occurrence == lineFrom);
                    if (lineAhead && i + kPrefetchAhead < to)
                        prefetchLine(entries[i + kPrefetchAhead].line, prefetchLines);
                    else if (!lineAhead && leftEarly)
                        prefetchLine(line.substr(occurrence - lineFrom), prefetchLines);
                    ++i;
                    at = offsetOf(i);
                } else {
                    settled = i;
                }
                lastTaken = i;
            }
        } else {
            // Over short lines the whole line ahead is asked for all the same: asked for a piece of each,
            // the lines came in later than whole (a match from the start of lines of 560 bytes 1.5x slower).
            const LineMatcher::Reads reads = longLines ? matcher.reads() : LineMatcher::Reads::Whole;
            for (std::size_t i = from; i < to; ++i) {
                if (progress.stopRequested()) {
                    cancelled = true;
                    return;
                }
                // The lines lie one after another, but at uneven distances that the processor does not
                // foresee: a line a few ahead is asked for now, so that it is in cache when its turn comes;
                // over long lines, of a plan that reads a line's first or last bytes, only those.
                if (i + kPrefetchAhead < total)
                    prefetchFor(entries[i + kPrefetchAhead].line, reads, prefetchLines);
                if (!take(i, matcher.match(entries[i].line)))
                    return;
            }
        }
        keep();
        progress.advance(to - from);
    });
    if (cancelled) {
        outcome.status = SearchOutcome::Status::Cancelled;
        return Matched::Cancelled;
    }
    if (const std::size_t failedPart = firstFailedPart.load(); failedPart != SIZE_MAX) {
        if (reportFirstFailure(first, source, entries, results[failedPart].failedAt, outcome))
            return Matched::Failed;
        outcome = {};
        outcome.status = SearchOutcome::Status::Cancelled;
        return Matched::Cancelled;
    }

    std::size_t count = 0;
    for (const Part& part : results)
        count += part.count;
    if (hits) {
        hits->reserve(count);
        for (std::size_t index = 0; index < parts; ++index)
            for (const std::uint32_t offset : results[index].hits)
                hits->push_back(&entries[index * kPartLines + offset]);
    }
    outcome.hits = static_cast<int>(count);
    return Matched::Ok;
}

// Hits per part of the formatting: a display text takes some microseconds.
constexpr std::size_t kPartHits = 512;

// With a sink, the parts go to it a batch at a time and are freed, so that only a batch of them is
// held beside what the sink makes of them.
constexpr std::size_t kSinkBatchParts = 16;

// The display texts of the hits in key order, each followed by "\r\n\r\n", made in parts across
// the pool and joined in order, into `text` or into `sink`. False when cancelled.
// `alongside` runs as one more part beside them (the map of the hits is filed meanwhile).
bool formatHits(std::span<const ObjectEntry* const> ordered, WorkerPool& pool, ProgressReport& progress,
                std::string& text, std::vector<std::size_t>& hitStarts, const std::function<void()>& alongside,
                HitTextSink* sink, const GameShape& shape) {
    const std::size_t count = ordered.size();
    const std::size_t parts = partsOf(count, kPartHits);
    hitStarts.resize(count); // first from the start of the part's text, then of the whole
    if (parts == 0) {
        alongside();
        return true;
    }
    const std::size_t batch = sink ? std::min(kSinkBatchParts, parts) : parts;
    if (sink) {
        std::size_t lineBytes = 0;
        for (const ObjectEntry* hit : ordered)
            lineBytes += hit->line.size();
        sink->expect(lineBytes + lineBytes / 8 + count * 4);
    }
    std::vector<std::string> texts(batch);
    std::atomic<bool> cancelled{false};
    std::size_t joined = 0; // bytes of the parts before the batch
    for (std::size_t first = 0; first < parts; first += batch) {
        const std::size_t inBatch = std::min(batch, parts - first);
        const bool withAlongside = first == 0;
        pool.run(inBatch + (withAlongside ? 1 : 0), [&](std::size_t k, unsigned) {
            if (k == inBatch) {
                alongside();
                return;
            }
            if (cancelled.load(std::memory_order_relaxed) || progress.stopRequested()) {
                cancelled = true;
                return;
            }
            const std::size_t from = (first + k) * kPartHits;
            const std::size_t to = std::min(count, from + kPartHits);
            std::size_t lineBytes = 0;
            for (std::size_t i = from; i < to; ++i)
                lineBytes += ordered[i]->line.size();
            // Display texts are the line plus a break before each keyword; a little room for those
            // spares most of the regrowing.
            // Made apart and moved into its slot, as the parts of the matching are.
            std::string out;
            out.reserve(lineBytes + lineBytes / 8 + (to - from) * 4);
            for (std::size_t i = from; i < to; ++i) {
                hitStarts[i] = out.size();
                appendFormattedLore(ordered[i]->line, out, shape);
                out += "\r\n\r\n";
            }
            texts[k] = std::move(out);
            progress.advance(to - from);
        });
        if (cancelled)
            return false;
        if (!sink) {
            std::size_t bytes = 0;
            for (const std::string& t : texts)
                bytes += t.size();
            text.reserve(bytes);
        }
        for (std::size_t k = 0; k < inBatch; ++k) {
            const std::size_t index = first + k;
            for (std::size_t i = index * kPartHits; i < std::min(count, (index + 1) * kPartHits); ++i)
                hitStarts[i] += joined;
            joined += texts[k].size();
            if (sink)
                sink->append(texts[k]);
            else
                text += texts[k];
            std::string().swap(texts[k]);
        }
    }
    return true;
}

// The hits, met in the store's order, in the source's key order: a walk of that order that picks
// the marked entries, where a sort of the hits would compare their names.
std::vector<const ObjectEntry*> inKeyOrder(const ObjectMap& source, std::span<const ObjectEntry* const> hits) {
    const std::span<const ObjectEntry> entries = source.unordered();
    std::vector<bool> isHit(entries.size());
    for (const ObjectEntry* hit : hits)
        isHit[static_cast<std::size_t>(hit - entries.data())] = true;
    std::vector<const ObjectEntry*> ordered;
    ordered.reserve(hits.size());
    for (const ObjectEntry& entry : source)
        if (isHit[static_cast<std::size_t>(&entry - entries.data())])
            ordered.push_back(&entry);
    return ordered;
}

SearchOutcome outOfMemory() {
    SearchOutcome outcome;
    outcome.status = SearchOutcome::Status::OutOfMemory;
    return outcome;
}

} // namespace

SearchOutcome runSearch(std::string_view searchText, bool searchInFound, const ObjectMap& allObjects,
                        const ObjectMap& found, const WorkControl* control, const SearchOptions& options) {
    try {
        SearchOutcome outcome;
        const ObjectMap& source = searchInFound ? found : allObjects;
        ProgressReport progress(control, 2 * static_cast<std::uint64_t>(source.size()));

        std::vector<const ObjectEntry*> hits;
        if (matchSource(searchText, source, options, control, progress, &hits, outcome) != Matched::Ok)
            return outcome;
        progress.advance(source.size() - hits.size()); // the misses need no formatting
        progress.flush();

        // The hits were met in the store's order; the text follows the key order. Where the source
        // knows its key order, the hits are picked out of it and the map is filed while the texts
        // are made; else the map sorts the hits alone, and the texts follow it.
        const auto fileHits = [&](std::span<const ObjectEntry* const> inOrder) {
            outcome.found.reserve(inOrder.size());
            for (const ObjectEntry* hit : inOrder)
                outcome.found.insert(hit->name, hit->line);
            (void)outcome.found.begin(); // the key order settled here, not in the window
        };
        std::vector<const ObjectEntry*> ordered;
        std::function<void()> alongside = [] {};
        if (source.keyOrderKnown()) {
            ordered = inKeyOrder(source, hits);
            alongside = [&] { fileHits(ordered); };
        } else {
            fileHits(hits);
            ordered.reserve(hits.size());
            for (const ObjectEntry& hit : outcome.found)
                ordered.push_back(&hit);
        }
        std::vector<const ObjectEntry*>().swap(hits);
        WorkerPool& pool = poolFor(options, ordered.size(), kPartHits);
        if (!options.displayTexts) {
            alongside();
            progress.advance(ordered.size());
        } else if (!formatHits(ordered, pool, progress, outcome.text, outcome.hitStarts, alongside, options.textSink,
                               options.shape ? *options.shape : defaultGameShape())) {
            SearchOutcome cancelled;
            cancelled.status = SearchOutcome::Status::Cancelled;
            return cancelled;
        }
        outcome.hits = static_cast<int>(outcome.found.size());
        progress.flush();
        return outcome;
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    } catch (const std::length_error&) {
        return outOfMemory();
    }
}

SearchOutcome countMatches(std::string_view searchText, const ObjectMap& source, const WorkControl* control,
                           const SearchOptions& options) {
    try {
        SearchOutcome outcome;
        ProgressReport progress(control, source.size());
        if (matchSource(searchText, source, options, control, progress, nullptr, outcome) == Matched::Ok)
            progress.flush();
        return outcome;
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    } catch (const std::length_error&) {
        return outOfMemory();
    }
}

} // namespace hoardex
