// The search on an arbitrary search text over a store built from the input, over all objects or within earlier
// hits, with case or without it (the code page's tables, against a case rule of the reference's own), with or
// without a work control. The reference is PCRE's
// interpreter called directly on the escaped text (no wrapper, no study, no JIT) under the same limits, line by line in
// key order as the search is specified: a search that works gives exactly its hits, in key order, with their display
// texts; one that fails names the first object in key order on which the interpreter fails, with its code, and gives
// nothing else. The search text is also an object line for the formatter, whose display text is the keyword pattern's,
// here matched by PCRE and substituted by hand.
//
// Input: an options byte (within the hits, without case, with a control, the lines adjoining in one buffer), a limits
// byte, a byte that picks the fixed lore lines, the search text, NUL, then object lines of the input separated by line
// feeds. An object is named as the loader names it, or by its line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <iconv.h>
#include <locale.h>
#include <pcre.h>
#include <wctype.h>

#include "base/WorkControl.h"
#include "db/LoreFormatter.h"
#include "fuzz_oracle.h"
#include "regex/PcreTables.h"
#include "regex/pRegex.h"
#include "search/Search.h"

using hoardex::ObjectMap;
using hoardex::SearchOutcome;
using namespace std::string_literals;

namespace {

constexpr std::size_t kMaxSearchText = 160;
constexpr std::size_t kMaxLines = 40;
constexpr int kVector = 300;

// Lore lines in code page 1251 with keywords, signed bonuses, Latin and Cyrillic names (Ё, capitals, small
// letters), a NUL, a lone CR, a long run, and one line of no lore at all.
const std::string kLore[] = {
    "\xCE\xE1\xFA\xE5\xEA\xF2 'Sword', \xD2\xE8\xEF \xEF\xF0\xE5\xE4\xEC\xE5\xF2\xE0: "
    "\xCE\xD0\xD3\xC6\xC8\xC5 \xD4\xEB\xE0\xE3\xE8: A \xC2\xE5\xF1: 3, +2 \xEA \xF1\xE8\xEB\xE5",
    "\xCE\xE1\xFA\xE5\xEA\xF2 '\xA8\xEB\xEA\xE0', \xD2\xE8\xEF \xEF\xF0\xE5\xE4\xEC\xE5\xF2\xE0: "
    "\xC1\xD0\xCE\xCD\xDF \xC0\xF4\xF4\xE5\xEA\xF2\xFB: HITROLL -1 \xCF\xF0\xE8\xEC\xE5\xF7\xE0\xED\xE8\xE5: x.y^z",
    "\xCE\xE1\xFA\xE5\xEA\xF2 '\xCC\xC5\xD7', \xD2\xE8\xEF \xEF\xF0\xE5\xE4\xEC\xE5\xF2\xE0: "
    "\xCE\xD0\xD3\xC6\xC8\xC5 \xD1\xE8\xEB\xE0 +1 \xCA\xEB\xE0\xF1\xF1 [0-9]",
    "\xCE\xE1\xFA\xE5\xEA\xF2 '\xEC\xE5\xF7' \xC2\xE5\xF1: 1\r\0tail"s,
    "abc def 123 aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab",
    std::string(300, 'z') + " ADD_SLOT_1 \xC2\xD1\xC5\xC3\xCE: 5",
    "\xCE\xE1\xFA\xE5\xEA\xF2 '\xF1\xE8\xEB\xE0', \xD2\xE8\xEF \xEF\xF0\xE5\xE4\xEC\xE5\xF2\xE0: "
    "\xCA\xCE\xCB\xDC\xD6\xCE \xD1\xC8\xCB\xC0 \xD1\xE8\xEB\xE0 \xF1\xE8\xEB\xE0 \xB8\xEB\xEA\xE0",
    "\r\n\t \xFF\xFE\x80",
};

using ByKey = std::map<std::string, std::string, fuzz::ByteLess>;

struct Store {
    std::deque<std::string> texts; // the map holds views
    // With room made beforehand: the lines one after another in it, as a loaded file holds them.
    std::string joined;
    bool adjoining = false;
    ObjectMap all;
    ObjectMap found;
    ByKey allByKey; // the same entries by hand, first line wins
    ByKey foundByKey;

    void add(std::string_view line, bool inFound) {
        std::string name(fuzz::nameOf(line));
        if (name.empty())
            name = std::string(line.substr(0, 24));
        const std::string& n = texts.emplace_back(std::move(name));
        std::string_view l = texts.emplace_back(line);
        if (adjoining) {
            l = std::string_view(joined.data() + joined.size(), line.size());
            joined += line;
        }
        all.insert(n, l);
        allByKey.emplace(n, l);
        if (inFound) {
            found.insert(n, l);
            foundByKey.emplace(n, l);
        }
    }
};

// The tables the reference compiles a caseless pattern with. Its case rule is not the tables' under test, which
// a fault would share: each byte goes to its character by the C library's own code page (iconv), that character's
// small letter and other case come from the wide character functions of a UTF-8 locale, and they go back to the
// code page; a byte whose case has no byte is itself. The classes and byte types stay the tested tables'.
const unsigned char* referenceCaselessTables() {
    constexpr std::size_t kLowerCase = 0, kFlipCase = 256, kTablesLength = 1088;
    static const std::vector<unsigned char> tables = [] {
        std::vector<unsigned char> t(hoardex::cp1251Tables(), hoardex::cp1251Tables() + kTablesLength);
        const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        const iconv_t toWide = iconv_open("WCHAR_T", "CP1251");
        const iconv_t fromWide = iconv_open("CP1251", "WCHAR_T");
        if (!utf8 || toWide == reinterpret_cast<iconv_t>(-1) || fromWide == reinterpret_cast<iconv_t>(-1)) {
            std::fprintf(stderr, "fuzz_search: no C.UTF-8 locale or no CP1251 in iconv\n");
            std::abort();
        }
        const auto convert = [](iconv_t how, const char* from, std::size_t fromSize, char* to, std::size_t toSize) {
            char* in = const_cast<char*>(from);
            char* out = to;
            std::size_t inLeft = fromSize, outLeft = toSize;
            iconv(how, nullptr, nullptr, nullptr, nullptr);
            const bool ok = iconv(how, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0;
            return ok ? toSize - outLeft : 0;
        };
        const auto byteOf = [&](wint_t c, unsigned char self) {
            const wchar_t wide = static_cast<wchar_t>(c);
            char back[8];
            const std::size_t n =
                convert(fromWide, reinterpret_cast<const char*>(&wide), sizeof wide, back, sizeof back);
            return n == 1 ? static_cast<unsigned char>(back[0]) : self;
        };
        for (unsigned b = 0; b < 256; ++b) {
            const auto byte = static_cast<unsigned char>(b);
            const char in = static_cast<char>(b);
            wchar_t wide = 0;
            if (convert(toWide, &in, 1, reinterpret_cast<char*>(&wide), sizeof wide) != sizeof wide) {
                t[kLowerCase + b] = t[kFlipCase + b] = byte;
                continue;
            }
            const auto c = static_cast<wint_t>(wide);
            t[kLowerCase + b] = byteOf(towlower_l(c, utf8), byte);
            t[kFlipCase + b] = byteOf(iswupper_l(c, utf8) ? towlower_l(c, utf8) : towupper_l(c, utf8), byte);
        }
        iconv_close(toWide);
        iconv_close(fromWide);
        freelocale(utf8);
        return t;
    }();
    return tables.data();
}

// The first '.', '+', '-' and '^' each get a backslash.
std::string escapedByHand(std::string_view text) {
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

// The keyword pattern's display text: "\r\n" and group 1 for every match, the notice where there is none.
std::string formattedByHand(const std::string& line) {
    static pcre* const keywords = [] {
        const char* error = nullptr;
        int offset = 0;
        return pcre_compile(std::string(hoardex::kLoreKeywordPattern).c_str(), 0, &error, &offset, nullptr);
    }();
    std::string out;
    std::size_t copied = 0;
    int start = 0;
    bool matched = false;
    int vector[kVector];
    for (;;) {
        const int rc =
            pcre_exec(keywords, nullptr, line.data(), static_cast<int>(line.size()), start, 0, vector, kVector);
        if (rc <= 0)
            break;
        matched = true;
        out.append(line, copied, static_cast<std::size_t>(vector[0]) - copied);
        copied = static_cast<std::size_t>(vector[1]);
        out += "\r\n";
        if (rc > 1 && vector[2] >= 0)
            out.append(line, static_cast<std::size_t>(vector[2]), static_cast<std::size_t>(vector[3] - vector[2]));
        if (vector[0] != vector[1])
            start = vector[1];
        else if (static_cast<std::size_t>(vector[1]) == line.size())
            break;
        else
            start = vector[1] + 1;
    }
    if (!matched)
        return std::string(hoardex::kNotLoreNotice);
    out.append(line, copied, std::string::npos);
    return out;
}

void checkFormatter(const std::string& line) {
    const std::string shown = hoardex::formatLore(line);
    FUZZ_CHECK(shown == formattedByHand(line), "'%s' shows as '%s'", fuzz::printable(line).c_str(),
               fuzz::printable(shown).c_str());
    std::string appended = "x";
    hoardex::appendFormattedLore(line, appended);
    FUZZ_CHECK(appended == "x" + shown, "appendFormattedLore differs on '%s'", fuzz::printable(line).c_str());
}

void checkFailureAlone(const SearchOutcome& out) {
    FUZZ_CHECK(out.found.empty() && out.text.empty() && out.hits == 0, "a failed search gave %d hits, %zu bytes",
               out.hits, out.text.size());
}

// Where the search may do less work than the interpreter for the same hits. A pattern that starts with a verb or
// a setting such as (*COMMIT) or (*CRLF) goes to PCRE's interpreter alone, and has no literal text the search could
// look for first.
bool mayDoLessWork(std::string_view pattern) {
    return !pattern.starts_with("(*");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const bool inFound = data[0] & 1;
    hoardex::SearchOptions options;
    options.caseless = data[0] & 2;
    // A control that is never stopped sends long matches through the polled path.
    std::stop_source neverStopped;
    const hoardex::WorkControl control{neverStopped.get_token(), {}};
    const hoardex::WorkControl* work = data[0] & 4 ? &control : nullptr;
    const std::uint8_t lorePick = data[2];
    std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
    const std::size_t end = rest.find('\0');
    const std::string text(rest.substr(0, std::min(end, kMaxSearchText)));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);

    pRegex::setLimits({});
    checkFormatter(text);
    // From here on the search and its formatting run under limits small enough to be met.
    static constexpr unsigned long kMatch[] = {1, 20, 300, 3000, 30000};
    static constexpr unsigned long kRecursion[] = {3, 30, 300, 3000};
    pRegexLimits limits;
    limits.match = kMatch[(data[1] & 0x0f) % std::size(kMatch)];
    limits.recursion = kRecursion[(data[1] >> 4) % std::size(kRecursion)];
    pRegex::setLimits(limits);

    // Lines of the input first, so that the store's order is not the key order.
    Store s;
    if (data[0] & 8) {
        std::size_t room = rest.size();
        for (const std::string& line : kLore)
            room += line.size();
        s.joined.reserve(room);
        s.adjoining = true;
    }
    std::size_t lines = 0;
    while (!rest.empty() && lines < kMaxLines) {
        const std::size_t lf = rest.find('\n');
        s.add(rest.substr(0, lf), lines % 2 == 0);
        rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
        ++lines;
    }
    for (std::size_t i = 0; i < std::size(kLore); ++i)
        if (lorePick & (1u << i))
            s.add(kLore[i], i % 3 != 1);
    const ObjectMap& source = inFound ? s.found : s.all;
    const ByKey& sourceByKey = inFound ? s.foundByKey : s.allByKey;

    const std::string pattern = hoardex::escapeSearchText(text);
    FUZZ_CHECK(pattern == escapedByHand(text), "'%s' escaped as '%s'", fuzz::printable(text).c_str(),
               fuzz::printable(pattern).c_str());

    const SearchOutcome out = hoardex::runSearch(text, inFound, s.all, s.found, work, options);
    const SearchOutcome counted = hoardex::countMatches(text, source, work, options);
    FUZZ_CHECK(counted.status == out.status && counted.hits == out.hits && counted.failedName == out.failedName,
               "countMatches disagrees on '%s'", fuzz::printable(text).c_str());

    const char* error = nullptr;
    int errorOffset = 0;
    pcre* code = options.caseless
                     ? pcre_compile(pattern.c_str(), PCRE_CASELESS, &error, &errorOffset, referenceCaselessTables())
                     : pcre_compile(pattern.c_str(), 0, &error, &errorOffset, nullptr);
    if (!code) {
        FUZZ_CHECK(out.status == SearchOutcome::Status::CompileFailed, "'%s' does not compile, but searched",
                   fuzz::printable(pattern).c_str());
        FUZZ_CHECK(out.errorText == error && out.errorOffset == errorOffset,
                   "compile failure '%s' at %d, PCRE: '%s' at %d", out.errorText.c_str(), out.errorOffset, error,
                   errorOffset);
        checkFailureAlone(out);
        return 0;
    }
    FUZZ_CHECK(out.status != SearchOutcome::Status::CompileFailed, "'%s' compiles, but the search says: %s",
               fuzz::printable(pattern).c_str(), out.errorText.c_str());

    // The interpreter on every line of the source, in key order.
    struct Verdict {
        const std::string* name;
        const std::string* line;
        int rc;
        bool failed() const { return rc <= 0 && rc != PCRE_ERROR_NOMATCH; }
    };
    std::vector<Verdict> verdicts;
    const Verdict* firstFailure = nullptr;
    for (const auto& [name, line] : sourceByKey) {
        pcre_extra extra{};
        extra.flags = PCRE_EXTRA_MATCH_LIMIT | PCRE_EXTRA_MATCH_LIMIT_RECURSION;
        extra.match_limit = limits.match;
        extra.match_limit_recursion = limits.recursion;
        int vector[kVector];
        const int rc = pcre_exec(code, &extra, line.data(), static_cast<int>(line.size()), 0, 0, vector, kVector);
        verdicts.push_back({&name, &line, rc});
    }
    pcre_free(code);
    for (const Verdict& v : verdicts)
        if (v.failed()) {
            firstFailure = &v;
            break;
        }
    // Without a verb, a line may be settled by JIT code or a literal text without PCRE's interpreter, which does
    // more work for the same result and may run out of a limit first: on such a line nothing is known.
    const bool exact = !mayDoLessWork(pattern);

    if (out.status == SearchOutcome::Status::MatchFailed) {
        checkFailureAlone(out);
        const Verdict* at = nullptr;
        for (const Verdict& v : verdicts)
            if (*v.name == out.failedName)
                at = &v;
        FUZZ_CHECK(at, "failed on '%s', which is not searched", fuzz::printable(out.failedName).c_str());
        // Where the search asks PCRE only from the starts a match can have, the interpreter's run from the line's
        // start may meet another of its limits first.
        FUZZ_CHECK(at->failed() && (at->rc == out.matchCode || !exact),
                   "'%s' fails on '%s' with %d, where PCRE's interpreter gives %d", fuzz::printable(pattern).c_str(),
                   fuzz::printable(out.failedName).c_str(), out.matchCode, at->rc);
        FUZZ_CHECK(!exact || at == firstFailure,
                   "'%s' fails on '%s', but the first object in key order it fails on is '%s'",
                   fuzz::printable(pattern).c_str(), fuzz::printable(out.failedName).c_str(),
                   fuzz::printable(*firstFailure->name).c_str());
        return 0;
    }
    FUZZ_CHECK(!exact || !firstFailure, "'%s' searched, but PCRE's interpreter fails on '%s' with %d",
               fuzz::printable(pattern).c_str(), fuzz::printable(*firstFailure->name).c_str(), firstFailure->rc);

    FUZZ_CHECK(out.hits == static_cast<int>(out.found.size()), "%d hits, %zu found", out.hits, out.found.size());
    // The hits in key order, where the interpreter settled the line.
    auto hit = out.found.begin();
    std::string expectedText;
    for (const Verdict& v : verdicts) {
        const bool found = hit != out.found.end() && hit->name == *v.name;
        if (found) {
            FUZZ_CHECK(hit->line == *v.line, "hit '%s' holds another line", fuzz::printable(*v.name).c_str());
            expectedText += hoardex::formatLore(*v.line) + "\r\n\r\n"; // checked above, under PCRE's limits
            ++hit;
        }
        if (!v.failed())
            FUZZ_CHECK(found == (v.rc > 0), "'%s' on '%s': PCRE's interpreter gives %d, the search says %s",
                       fuzz::printable(pattern).c_str(), fuzz::printable(*v.line).c_str(), v.rc,
                       found ? "hit" : "miss");
    }
    FUZZ_CHECK(hit == out.found.end(), "hit '%s' is not in the source, or out of key order",
               fuzz::printable(hit->name).c_str());
    FUZZ_CHECK(out.text == expectedText, "the text of '%s' is not the hits' display texts in key order",
               fuzz::printable(text).c_str());
    return 0;
}
