// pRegex::match and pRegex::substitute on arbitrary patterns and subjects, with templates and
// modifier letters as callers may pass them. Nothing may crash, hang or end the process; a
// failure is reported by failure() and leaves the subject alone. Where neither side hit a PCRE
// limit, the results are those of PCRE called directly and of the substitution rules done by hand.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include <pcre.h>

#include "fuzz_oracle.h"
#include "regex/pRegex.h"

namespace {

constexpr std::size_t kMaxPattern = 128;
constexpr std::size_t kMaxTemplate = 32; // several "$1" over a long group would only measure memory
constexpr std::size_t kMaxSubject = 1024;
// PCRE's interpreter counts its match limit afresh at every start position, so one exec may take
// the subject's length times the limit: a tenth of a second each. pRegex without its JIT is kept
// to subjects that stay well inside the fuzzer's timeout; the reference gets a smaller limit.
constexpr std::size_t kMaxInterpretedSubject = 16;
constexpr unsigned long kReferenceMatchLimit = 100000;
constexpr int kVector = 300;

// Up to four letters of "imsxog", repeats and any order allowed; none keeps the object's word.
std::string modifiers(FuzzedDataProvider& in, std::uint32_t& word, std::uint32_t previous) {
    static constexpr char kLetters[] = "imsxog";
    static constexpr std::uint32_t kBits[] = {PCRE_CASELESS, PCRE_MULTILINE, PCRE_DOTALL,
                                              PCRE_EXTENDED, PREGEX_STUDY,   PREGEX_GLOBAL};
    std::string letters;
    word = 0;
    const int count = in.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < count; ++i) {
        const int at = in.ConsumeIntegralInRange(0, 5);
        letters += kLetters[at];
        word |= kBits[at];
    }
    if (letters.empty())
        word = previous;
    return letters;
}

// Every '$' is followed by a digit or '&'; a NUL ends the template as it ends a C string.
std::string wellFormed(std::string text) {
    text = text.substr(0, text.find('\0'));
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '$') {
            const char next = i + 1 < text.size() ? text[i + 1] : '\0';
            if (!(next >= '0' && next <= '9') && next != '&')
                out += '&';
        }
    }
    return out;
}

// PCRE on its own, with the depth capped as pRegex caps it so that the reference cannot overflow
// the stack where the wrapper stops in time. Where it runs into a limit, nothing is compared.
struct Reference {
    pcre* code = nullptr;
    pcre_extra limits{};
    std::string error;
    int errorOffset = 0;

    Reference(const std::string& pattern, std::uint32_t word) {
        const char* text = nullptr;
        code = pcre_compile(pattern.c_str(), static_cast<int>(word & 0xfff), &text, &errorOffset, nullptr);
        if (!code)
            error = text ? text : "";
        limits.flags = PCRE_EXTRA_MATCH_LIMIT_RECURSION | PCRE_EXTRA_MATCH_LIMIT;
        limits.match_limit = kReferenceMatchLimit;
    }
    ~Reference() {
        if (code)
            pcre_free(code);
    }
    int exec(const std::string& subject, int start, int* vector) {
        limits.match_limit_recursion = pRegex::recursionLimit();
        return pcre_exec(code, &limits, subject.data(), static_cast<int>(subject.size()), start, 0, vector, kVector);
    }
};

// The template's expansion for one match: "$n" is group n (nothing for a group that is not
// there), "$&" the whole match with any digits after it as plain text.
int expand(const std::string& subject, const std::string& tmpl, const int* vector, int count, std::string& out) {
    int references = 0;
    for (std::size_t i = 0; i < tmpl.size(); ++i) {
        if (tmpl[i] != '$') {
            out += tmpl[i];
            continue;
        }
        long long group = 0;
        if (tmpl[i + 1] == '&') {
            ++i;
        } else {
            while (i + 1 < tmpl.size() && tmpl[i + 1] >= '0' && tmpl[i + 1] <= '9') {
                group = std::min<long long>(group * 10 + (tmpl[i + 1] - '0'), INT32_MAX);
                ++i;
            }
        }
        ++references;
        if (group < count && vector[2 * group] >= 0 && vector[2 * group + 1] > vector[2 * group])
            out.append(subject, static_cast<std::size_t>(vector[2 * group]),
                       static_cast<std::size_t>(vector[2 * group + 1] - vector[2 * group]));
    }
    return references;
}

enum class Outcome { Done, Failed, Unknown };

// The substitution as the rules give it. Unknown: \K moved a match's start where the rules say
// nothing about it.
Outcome substituteByHand(Reference& ref, const std::string& subject, const std::string& tmpl, bool global,
                         std::string& result, int& total) {
    int vector[kVector];
    std::size_t copied = 0;
    int start = 0;
    bool matched = false;
    total = 0;
    for (;;) {
        const int rc = ref.exec(subject, start, vector);
        if (rc == PCRE_ERROR_NOMATCH)
            break;
        if (rc <= 0)
            return Outcome::Failed;
        const int from = vector[0];
        const int to = vector[1];
        if (from < static_cast<int>(copied) || to < from || to < start)
            return Outcome::Unknown;
        matched = true;
        result.append(subject, copied, static_cast<std::size_t>(from) - copied);
        copied = static_cast<std::size_t>(to);
        total += expand(subject, tmpl, vector, rc, result);
        if (!global)
            break;
        if (from != to) {
            start = to;
        } else {
            if (static_cast<std::size_t>(to) == subject.size())
                break;
            start = to + 1;
        }
    }
    if (!matched) {
        result = subject;
        return Outcome::Done;
    }
    result.append(subject, copied, std::string::npos);
    return Outcome::Done;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool jit = in.ConsumeBool();
    std::uint32_t matchWord = 0;
    const std::string matchModifiers = modifiers(in, matchWord, 0);
    std::uint32_t substituteWord = 0;
    const std::string substituteModifiers = modifiers(in, substituteWord, matchWord);
    const std::string pattern = in.ConsumeRandomLengthString(kMaxPattern);
    const std::string tmpl = wellFormed(in.ConsumeRandomLengthString(kMaxTemplate));
    const std::string subject =
        in.ConsumeBytesAsString(std::min(in.remaining_bytes(), jit ? kMaxSubject : kMaxInterpretedSubject));

    pRegex re(pattern);
    re.enableJit(jit);

    // ---- match
    const std::int32_t matched = re.match(subject, matchModifiers.c_str());
    Reference matchRef(pattern, matchWord);
    FUZZ_CHECK(matched >= 0, "match gave %d", matched);
    if (!matchRef.code) {
        FUZZ_CHECK(re.failure().kind == pRegexFailure::Compile && matched == 0, "'%s' compiled for pRegex only",
                   fuzz::printable(pattern).c_str());
        FUZZ_CHECK(re.failure().text == matchRef.error && re.failure().offset == matchRef.errorOffset,
                   "compile failure reported as '%s' at %d, PCRE says '%s' at %d", re.failure().text.c_str(),
                   re.failure().offset, matchRef.error.c_str(), matchRef.errorOffset);
    } else {
        FUZZ_CHECK(re.failure().kind != pRegexFailure::Compile, "'%s' failed to compile: %s",
                   fuzz::printable(pattern).c_str(), re.failure().text.c_str());
        if (re.failure().kind == pRegexFailure::Match) {
            FUZZ_CHECK(matched == 0 && re.failure().code <= 0 && re.failure().code != PCRE_ERROR_NOMATCH,
                       "match failure %d with result %d", re.failure().code, matched);
        } else {
            int vector[kVector];
            const int rc = matchRef.exec(subject, 0, vector);
            if (rc >= 0 || rc == PCRE_ERROR_NOMATCH)
                FUZZ_CHECK(matched == (rc > 0 ? rc : 0), "'%s' /%s on '%s': pRegex %d, PCRE %d (jit %d)",
                           fuzz::printable(pattern).c_str(), matchModifiers.c_str(), fuzz::printable(subject).c_str(),
                           matched, rc, jit);
        }
    }

    // ---- substitute, on the same object: a changed word compiles again, an empty one keeps it
    std::string changed = subject;
    const std::int32_t references = re.substitute(changed, tmpl.c_str(), substituteModifiers.c_str());
    FUZZ_CHECK(references >= 0, "substitute gave %d", references);
    if (re.failed()) {
        FUZZ_CHECK(changed == subject && references == 0, "a failed substitute changed the subject or counted %d",
                   references);
        FUZZ_CHECK(re.failure().kind == pRegexFailure::Compile || re.failure().code != PCRE_ERROR_NOMATCH,
                   "'no match' reported as a failure");
    }
    Reference ref(pattern, substituteWord);
    if (!ref.code) {
        FUZZ_CHECK(re.failure().kind == pRegexFailure::Compile, "'%s' compiled for substitute only",
                   fuzz::printable(pattern).c_str());
        return 0;
    }
    FUZZ_CHECK(re.failure().kind != pRegexFailure::Compile, "'%s' failed to compile for substitute",
               fuzz::printable(pattern).c_str());
    std::string byHand;
    int total = 0;
    const Outcome outcome = substituteByHand(ref, subject, tmpl, (substituteWord & PREGEX_GLOBAL) != 0, byHand, total);
    if (outcome != Outcome::Done || re.failed())
        return 0; // a limit on one side only, or \K: the checks above are all there is
    FUZZ_CHECK(changed == byHand && references == total,
               "'%s' /%s, template '%s', on '%s':\n  pRegex '%s' (%d), by hand '%s' (%d), jit %d",
               fuzz::printable(pattern).c_str(), substituteModifiers.c_str(), fuzz::printable(tmpl).c_str(),
               fuzz::printable(subject).c_str(), fuzz::printable(changed).c_str(), references,
               fuzz::printable(byHand).c_str(), total, jit);
    return 0;
}
