// The search on an arbitrary search text over a small fixed store, over all objects or within
// a fixed set of earlier hits. A search that works gives exactly the lines on which a fresh
// pRegex per line matches (its shortcuts for literal texts change no hit), in key order, with their display texts; one
// that fails gives its failure and nothing else. The search text also serves as an object line for the formatter, whose
// display text must be the one the keyword pattern gives through pRegex.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include <pcre.h>

#include "db/LoreFormatter.h"
#include "fuzz_oracle.h"
#include "regex/pRegex.h"
#include "search/Search.h"

using hoardex::ObjectMap;
using hoardex::SearchOutcome;
using namespace std::string_literals;

namespace {

constexpr std::size_t kMaxSearchText = 160;

struct Store {
    std::deque<std::string> texts;
    ObjectMap all;
    ObjectMap found;

    void add(std::string name, std::string line, bool inFound) {
        const std::string& n = texts.emplace_back(std::move(name));
        const std::string& l = texts.emplace_back(std::move(line));
        all.insert(n, l);
        if (inFound)
            found.insert(n, l);
    }

    Store() {
        // Lore lines in code page 1251 with keywords, signed bonuses, Latin and Cyrillic names
        // (Ё, capitals, small letters), a NUL, a lone CR, and one line of no lore at all.
        add("Sword",
            "\xCE\xE1\xFA\xE5\xEA\xF2 'Sword', \xD2\xE8\xEF \xEF\xF0\xE5\xE4\xEC\xE5\xF2\xE0: "
            "\xCE\xD0\xD3\xC6\xC8\xC5 \xD4\xEB\xE0\xE3\xE8: A \xC2\xE5\xF1: 3, +2 \xEA \xF1\xE8\xEB\xE5",
            true);
        add("\xA8\xEB\xEA\xE0",
            "\xCE\xE1\xFA\xE5\xEA\xF2 '\xA8\xEB\xEA\xE0', \xD2\xE8\xEF \xEF\xF0\xE5\xE4\xEC"
            "\xE5\xF2\xE0: \xC1\xD0\xCE\xCD\xDF \xC0\xF4\xF4\xE5\xEA\xF2\xFB: HITROLL -1 "
            "\xCF\xF0\xE8\xEC\xE5\xF7\xE0\xED\xE8\xE5: x.y^z",
            false);
        add("\xCC\xC5\xD7",
            "\xCE\xE1\xFA\xE5\xEA\xF2 '\xCC\xC5\xD7', \xD2\xE8\xEF \xEF\xF0\xE5\xE4\xEC\xE5\xF2"
            "\xE0: \xCE\xD0\xD3\xC6\xC8\xC5 \xD1\xE8\xEB\xE0 +1 \xCA\xEB\xE0\xF1\xF1 [0-9]",
            true);
        add("\xEC\xE5\xF7", "\xCE\xE1\xFA\xE5\xEA\xF2 '\xEC\xE5\xF7' \xC2\xE5\xF1: 1\r\0tail"s, false);
        add("abc", "abc def 123 aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", true);
        add("zz", std::string(300, 'z') + " ADD_SLOT_1 \xC2\xD1\xC5\xC3\xCE: 5", false);
    }
};

const Store& store() {
    static const Store s;
    return s;
}

// The first '.', '+', '-' and '^' each get a backslash.
std::string escapedByHand(const std::string& text) {
    bool seen[4] = {};
    std::string out;
    for (const char c : text) {
        const std::size_t which = std::string_view(".+-^").find(c);
        if (which != std::string_view::npos && !seen[which]) {
            seen[which] = true;
            out += '\\';
        }
        out += c;
    }
    return out;
}

// The display text as the keyword pattern and pRegex::substitute make it.
std::string formattedByPattern(const std::string& line) {
    static pRegex keywords{std::string(hoardex::kLoreKeywordPattern)};
    std::string text = line;
    if (keywords.substitute(text, hoardex::kLoreTemplate, "g") == 0 && !keywords.failed())
        return std::string(hoardex::kNotLoreNotice);
    return text;
}

void checkFormatter(const std::string& line) {
    const std::string shown = hoardex::formatLore(line);
    FUZZ_CHECK(shown == formattedByPattern(line), "'%s' shows as '%s'", fuzz::printable(line).c_str(),
               fuzz::printable(shown).c_str());
    std::string appended = "x";
    hoardex::appendFormattedLore(line, appended);
    FUZZ_CHECK(appended == "x" + shown, "appendFormattedLore differs on '%s'", fuzz::printable(line).c_str());
}

void checkFailureAlone(const SearchOutcome& out) {
    FUZZ_CHECK(out.found.empty() && out.text.empty() && out.hits == 0, "a failed search gave %d hits, %zu bytes",
               out.hits, out.text.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool inFound = in.ConsumeBool();
    const std::string text = in.ConsumeBytesAsString(std::min(in.remaining_bytes(), kMaxSearchText));
    checkFormatter(text);
    const Store& s = store();
    const ObjectMap& source = inFound ? s.found : s.all;

    const std::string pattern = hoardex::escapeSearchText(text);
    FUZZ_CHECK(pattern == escapedByHand(text), "'%s' escaped as '%s'", fuzz::printable(text).c_str(),
               fuzz::printable(pattern).c_str());

    const SearchOutcome out = hoardex::runSearch(text, inFound, s.all, s.found);
    const SearchOutcome counted = hoardex::countMatches(text, source);
    FUZZ_CHECK(counted.status == out.status && counted.hits == out.hits, "countMatches disagrees on '%s'",
               fuzz::printable(text).c_str());

    const char* error = nullptr;
    int errorOffset = 0;
    pcre* code = pcre_compile(pattern.c_str(), 0, &error, &errorOffset, nullptr);
    if (!code) {
        FUZZ_CHECK(out.status == SearchOutcome::Status::CompileFailed, "'%s' does not compile, but searched",
                   fuzz::printable(pattern).c_str());
        FUZZ_CHECK(out.errorText == error && out.errorOffset == errorOffset,
                   "compile failure '%s' at %d, PCRE: '%s' at %d", out.errorText.c_str(), out.errorOffset, error,
                   errorOffset);
        checkFailureAlone(out);
        return 0;
    }
    pcre_free(code);
    FUZZ_CHECK(out.status != SearchOutcome::Status::CompileFailed, "'%s' compiles, but the search says: %s",
               fuzz::printable(pattern).c_str(), out.errorText.c_str());

    if (out.status == SearchOutcome::Status::MatchFailed) {
        checkFailureAlone(out);
        FUZZ_CHECK(out.matchCode <= 0 && out.matchCode != PCRE_ERROR_NOMATCH, "match failure with code %d",
                   out.matchCode);
        FUZZ_CHECK(source.contains(out.failedName), "failed on '%s', which is not searched",
                   fuzz::printable(out.failedName).c_str());
        return 0;
    }

    FUZZ_CHECK(out.hits == static_cast<int>(out.found.size()), "%d hits, %zu found", out.hits, out.found.size());
    std::string expectedText;
    auto hit = out.found.begin();
    for (const hoardex::ObjectEntry& entry : source) {
        pRegex fresh(pattern);
        fresh.enableJit(); // the search's engine: PCRE's interpreter may take seconds a line within its limit
        const std::int32_t rc = fresh.match(entry.line, "");
        const bool isHit = hit != out.found.end() && hit->name == entry.name;
        if (isHit) {
            FUZZ_CHECK(hit->line == entry.line, "hit '%s' holds another line", fuzz::printable(entry.name).c_str());
            expectedText += hoardex::formatLore(std::string(entry.line));
            expectedText += "\r\n\r\n";
            ++hit;
        }
        if (!fresh.failed())
            FUZZ_CHECK(isHit == (rc > 0), "'%s' on '%s': search says %s, a fresh pRegex %d",
                       fuzz::printable(pattern).c_str(), fuzz::printable(entry.line).c_str(), isHit ? "hit" : "miss",
                       rc);
    }
    FUZZ_CHECK(hit == out.found.end(), "hit '%s' is not in the source, or out of order",
               fuzz::printable(hit->name).c_str());
    FUZZ_CHECK(out.text == expectedText, "the text of '%s' is not the hits' display texts in order",
               fuzz::printable(text).c_str());
    return 0;
}
