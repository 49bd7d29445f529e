#include "filter/FrequentLabels.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/CodePage.h"
#include "filter/LoreValues.h"

namespace hoardex {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isWordByte(char c) {
    return cp1251IsWordByte(static_cast<unsigned char>(c));
}

// A capital of the code page: one the lower-case table changes.
bool isCapital(char c) {
    const unsigned char b = static_cast<unsigned char>(c);
    return cp1251LowerCase()[b] != b;
}

// The word that ends right before `end`, if one does and it starts with no digit.
std::string_view wordBefore(std::string_view line, std::size_t end) {
    std::size_t from = end;
    while (from > 0 && isWordByte(line[from - 1]))
        --from;
    if (from == end || isDigit(line[from]))
        return {};
    return line.substr(from, end - from);
}

std::string_view wordAt(std::string_view line, std::size_t from) {
    std::size_t end = from;
    while (end < line.size() && isWordByte(line[end]))
        ++end;
    if (end == from || isDigit(line[from]))
        return {};
    return line.substr(from, end - from);
}

constexpr std::string_view kWith = " \xEA "; // « к »
constexpr std::string_view kOn = "\xED\xE0"; // «на», as in «HITROLL на +2»

// The labels the words around the number at `at` (its sign or first digit) may be. A word in front of a number
// that is another label's («Аффекты: +1 к ловкости») goes to `borrowing`: such a label only lists the others.
void candidatesAt(std::string_view line, std::size_t at, std::vector<std::string_view>& out,
                  std::vector<std::string_view>& borrowing) {
    std::size_t end = at + ((line[at] == '+' || line[at] == '-') ? 1 : 0);
    while (end < line.size() && (isDigit(line[end]) || line[end] == '.'))
        ++end;
    // «+2 к силе»: «к» and the word after it.
    bool ownedByWith = false;
    if ((line[at] == '+' || line[at] == '-') && line.substr(end, kWith.size()) == kWith) {
        const std::string_view word = wordAt(line, end + kWith.size());
        if (!word.empty()) {
            out.push_back(line.substr(end + 1, word.data() + word.size() - (line.data() + end + 1)));
            ownedByWith = true;
        }
    }
    // «Вес: 5», «Требует : Сила 14»: the word before, past spaces and a colon.
    std::size_t p = at;
    while (p > 0 && line[p - 1] == ' ')
        --p;
    if (p > 0 && line[p - 1] == ':') {
        --p;
        while (p > 0 && line[p - 1] == ' ')
            --p;
    }
    std::string_view last = wordBefore(line, p);
    if (last.empty())
        return;
    if (ownedByWith) {
        borrowing.push_back(last);
        return;
    }
    if (foldLabel(last) == kOn) {
        // «РАЗУМ на +5»: the label is the word before «на».
        std::size_t q = static_cast<std::size_t>(last.data() - line.data());
        while (q > 0 && line[q - 1] == ' ')
            --q;
        last = wordBefore(line, q);
        if (last.empty())
            return;
    }
    // «Наименьший уровень: 10»: a capitalised word and a small one name one thing; a capital after a small word
    // («ничего Вес: 7») starts a label of its own.
    const std::size_t lastFrom = static_cast<std::size_t>(last.data() - line.data());
    if (lastFrom > 1 && line[lastFrom - 1] == ' ' && !isCapital(last.front())) {
        const std::string_view first = wordBefore(line, lastFrom - 1);
        if (!first.empty() && isCapital(first.front())) {
            out.push_back(line.substr(lastFrom - 1 - first.size(), first.size() + 1 + last.size()));
            return;
        }
    }
    out.push_back(last);
}

// The second kind of shape: the label of each bonus line, the text between its indent (a run of blanks) and the
// blanks before «улучшает на» or «ухудшает на»; and each labelled number the line holds, as the line writes it.
void bonusCandidates(std::string_view line, const GameShape& shape, std::vector<std::string>& out) {
    for (const std::string_view verb : {shape.better, shape.worse})
        for (std::size_t at = line.find(verb); at != std::string_view::npos; at = line.find(verb, at + 1)) {
            std::size_t end = at;
            while (end > 0 && line[end - 1] == ' ')
                --end;
            if (end == at)
                continue;
            std::size_t begin = end;
            while (begin > 0 && !(line[begin - 1] == ' ' && (begin < 2 || line[begin - 2] == ' ')))
                --begin;
            if (begin < end && (begin == 0 || line[begin - 1] == ' '))
                out.emplace_back(line.substr(begin, end - begin));
        }
    const unsigned char* lower = cp1251LowerCase();
    // Whether the line writes `words` (in either case) at `p` as whole words with a colon, a digit or a parenthesis
    // after.
    const auto labelAt = [&](std::string_view words, std::size_t p) {
        if (p + words.size() > line.size() || (p > 0 && isWordByte(line[p - 1])))
            return false;
        for (std::size_t k = 0; k < words.size(); ++k)
            if (lower[static_cast<unsigned char>(line[p + k])] != static_cast<unsigned char>(words[k]))
                return false;
        std::size_t q = p + words.size();
        if (q < line.size() && isWordByte(line[q]))
            return false;
        while (q < line.size() && line[q] == ' ')
            ++q;
        return q < line.size() && (line[q] == ':' || line[q] == '(' || isDigit(line[q]));
    };
    // One pass over the line, trying the labels at the bytes they start with; each label where it is first met.
    const std::span<const LabelledNumber> labelled = shape.labelledNumbers;
    std::vector<std::size_t> place(labelled.size(), std::string_view::npos);
    for (std::size_t p = 0; p < line.size(); ++p) {
        const unsigned char first = lower[static_cast<unsigned char>(line[p])];
        for (std::size_t n = 0; n < labelled.size(); ++n)
            if (place[n] == std::string_view::npos && static_cast<unsigned char>(labelled[n].written[0]) == first &&
                labelAt(labelled[n].written, p))
                place[n] = p;
    }
    for (std::size_t n = 0; n < labelled.size(); ++n) {
        const std::size_t at = place[n];
        if (at == std::string_view::npos)
            continue;
        // «защита (AC)» as the line writes it; «Рента в инвентаре», which it does not, after its «Рента».
        const std::string_view own = line.substr(at, labelled[n].label.size());
        if (foldLabel(own) == labelled[n].label)
            out.emplace_back(own);
        else
            out.push_back(std::string(line.substr(at, labelled[n].written.size())) +
                          std::string(labelled[n].label.substr(labelled[n].written.size())));
    }
}

std::vector<LabelCount> frequentBonusLabels(std::span<const ObjectEntry> hits, std::size_t most,
                                            const WorkControl* control, const GameShape& shape, bool& stopped) {
    std::vector<LabelCount> counts;
    std::unordered_map<std::string, std::size_t> byFolded;
    std::vector<std::string> candidates;
    std::vector<std::size_t> seen;
    constexpr std::size_t kPollEvery = 1024;
    for (std::size_t h = 0; h < hits.size(); ++h) {
        if (control && h % kPollEvery == 0) {
            if (control->stopRequested()) {
                stopped = true;
                return {};
            }
            control->report(h, hits.size());
        }
        const std::string_view line = hits[h].line;
        candidates.clear();
        bonusCandidates(line, shape, candidates);
        seen.clear();
        for (const std::string& candidate : candidates) {
            std::string folded = foldLabel(candidate);
            const auto found = byFolded.find(folded);
            const std::size_t place = found == byFolded.end() ? counts.size() : found->second;
            if (std::find(seen.begin(), seen.end(), place) != seen.end() || !loreValue(line, folded, shape))
                continue;
            seen.push_back(place);
            if (found == byFolded.end()) {
                byFolded.emplace(folded, place);
                counts.push_back({{candidate, std::move(folded)}, 0});
            }
            ++counts[place].hits;
        }
    }
    std::stable_sort(counts.begin(), counts.end(),
                     [](const LabelCount& a, const LabelCount& b) { return a.hits > b.hits; });
    if (counts.size() > most)
        counts.resize(most);
    return counts;
}

} // namespace

std::optional<std::vector<LabelCount>> frequentLabels(std::span<const ObjectEntry> hits, std::size_t most,
                                                      const WorkControl* control, const GameShape& shape) {
    if (shape.values == GameShape::Values::Bonuses) {
        bool stopped = false;
        std::vector<LabelCount> counts = frequentBonusLabels(hits, most, control, shape, stopped);
        if (stopped)
            return std::nullopt;
        if (control)
            control->report(hits.size(), hits.size());
        return counts;
    }
    std::vector<LabelCount> counts;
    std::unordered_map<std::string, std::size_t> byFolded; // folded label -> its place in counts
    std::vector<std::string_view> candidates;
    std::vector<std::string_view> borrowing;
    std::unordered_set<std::string> borrowed; // folded
    std::vector<std::size_t> seen;            // places in counts found in this hit
    constexpr std::size_t kPollEvery = 1024;
    for (std::size_t h = 0; h < hits.size(); ++h) {
        if (control && h % kPollEvery == 0) {
            if (control->stopRequested())
                return std::nullopt;
            control->report(h, hits.size());
        }
        const std::string_view line = hits[h].line;
        candidates.clear();
        borrowing.clear();
        for (std::size_t i = 0; i < line.size(); ++i) {
            const bool sign = (line[i] == '+' || line[i] == '-') && i + 1 < line.size() && isDigit(line[i + 1]);
            if ((sign || isDigit(line[i])) && (i == 0 || !isWordByte(line[i - 1]))) {
                candidatesAt(line, i, candidates, borrowing);
                while (i + 1 < line.size() && (isDigit(line[i + 1]) || line[i + 1] == '.'))
                    ++i;
            }
        }
        for (const std::string_view word : borrowing)
            borrowed.insert(foldLabel(word));
        seen.clear();
        for (const std::string_view candidate : candidates) {
            std::string folded = foldLabel(candidate);
            const auto found = byFolded.find(folded);
            const std::size_t place = found == byFolded.end() ? counts.size() : found->second;
            if (std::find(seen.begin(), seen.end(), place) != seen.end())
                continue;
            if (!loreValue(line, folded))
                continue;
            seen.push_back(place);
            if (found == byFolded.end()) {
                byFolded.emplace(folded, place);
                counts.push_back({{std::string(candidate), std::move(folded)}, 0});
            }
            ++counts[place].hits;
        }
    }
    // A label that lists others' numbers has none of its own, and «силе» reads what «к силе» reads.
    std::erase_if(counts, [&](const LabelCount& count) {
        return borrowed.count(count.label.folded) != 0 ||
               byFolded.count(std::string("\xEA ") + count.label.folded) != 0; // «к » and the label
    });
    std::stable_sort(counts.begin(), counts.end(),
                     [](const LabelCount& a, const LabelCount& b) { return a.hits > b.hits; });
    if (counts.size() > most)
        counts.resize(most);
    if (control)
        control->report(hits.size(), hits.size());
    return counts;
}

} // namespace hoardex
