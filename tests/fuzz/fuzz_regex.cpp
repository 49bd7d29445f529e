// pRegex::match and pRegex::substitute on arbitrary patterns and subjects of up to some kilobytes, with templates and
// modifier letters as callers may pass them, with and without a work control that polls for a stop. Nothing may
// crash, hang or end the process. The reference is PCRE's interpreter called directly, without study data or JIT,
// under the same limits, and the substitution rules done by hand: every result is the reference's, and a failure
// of the wrapper is a failure of the reference, with the same code.
//
// Input: an options byte, a limits byte, then pattern NUL template NUL match modifiers NUL substitute modifiers NUL,
// a repeat count and the subject, which is repeated that many times. Modifiers keep only the letters "imsxog".
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

#include <pcre.h>

#include "base/WorkControl.h"
#include "fuzz_oracle.h"
#include "regex/pRegex.h"

namespace {

constexpr std::size_t kMaxSubject = 4096;
// PCRE's own limits cost the interpreter up to 100,000 steps at each start position: short subjects there.
constexpr std::size_t kMaxSubjectUnderPcreLimits = 256;
constexpr int kVector = 300;

struct Input {
    bool jit = false;
    bool fixedLimits = false;
    int control = 0; // 0 none, 1 one that is never stopped, 2 one that is stopped already
    pRegexLimits limits;
    std::string pattern, tmpl, matchModifiers, substituteModifiers, subject;
};

std::string_view field(std::string_view& rest) {
    const std::size_t end = rest.find('\0');
    const std::string_view f = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return f;
}

std::string lettersOf(std::string_view text) {
    std::string out;
    for (const char c : text)
        if (std::string_view("imsxog").find(c) != std::string_view::npos && out.size() < 6)
            out += c;
    return out;
}

// Every '$' is followed by a digit or '&'.
std::string wellFormed(std::string_view text) {
    text = text.substr(0, 32);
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

Input parse(const std::uint8_t* data, std::size_t size) {
    Input in;
    if (size < 2)
        return in;
    const std::uint8_t options = data[0];
    const std::uint8_t limits = data[1];
    in.jit = options & 1;
    in.fixedLimits = options & 2;
    in.control = (options >> 2) % 3;
    if (in.fixedLimits) {
        static constexpr unsigned long kMatch[] = {1, 10, 50, 200, 1000, 3000};
        static constexpr unsigned long kRecursion[] = {2, 10, 50, 300, 1000};
        in.limits.match = kMatch[(limits & 0x0f) % std::size(kMatch)];
        in.limits.recursion = kRecursion[(limits >> 4) % std::size(kRecursion)];
    }
    // A slice of a few steps sends most polled matches to their second, polled try.
    in.limits.cancelSlice = (options >> 4) == 0 ? 0 : (options >> 4);
    std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    in.pattern = std::string(field(rest).substr(0, 160));
    in.tmpl = wellFormed(field(rest));
    in.matchModifiers = lettersOf(field(rest));
    in.substituteModifiers = lettersOf(field(rest));
    const std::size_t repeat = rest.empty() ? 1 : static_cast<std::uint8_t>(rest[0]) % 64 + 1;
    if (!rest.empty())
        rest.remove_prefix(1);
    // JIT code that runs out hands the subject to the interpreter, so the JIT gets no longer subjects.
    const std::size_t cap = in.fixedLimits ? kMaxSubject : kMaxSubjectUnderPcreLimits;
    for (std::size_t i = 0; i < repeat && in.subject.size() < cap; ++i)
        in.subject.append(rest);
    in.subject.resize(std::min(in.subject.size(), cap));
    return in;
}

std::uint32_t wordOf(const std::string& letters, std::uint32_t previous) {
    if (letters.empty())
        return previous;
    std::uint32_t word = 0;
    for (const char c : letters)
        word |= c == 'i'   ? PCRE_CASELESS
                : c == 'm' ? PCRE_MULTILINE
                : c == 's' ? PCRE_DOTALL
                : c == 'x' ? PCRE_EXTENDED
                : c == 'o' ? PREGEX_STUDY
                           : PREGEX_GLOBAL;
    return word;
}

// PCRE's interpreter on its own, under the limits the wrapper gives the same subject.
struct Reference {
    pcre* code = nullptr;
    std::string error;
    int errorOffset = 0;
    const Input& in;

    Reference(const Input& input, std::uint32_t word) : in(input) {
        const char* text = nullptr;
        code = pcre_compile(in.pattern.c_str(), static_cast<int>(word & 0xfff), &text, &errorOffset, nullptr);
        if (!code)
            error = text ? text : "";
    }
    ~Reference() {
        if (code)
            pcre_free(code);
    }
    int exec(const std::string& subject, int start, int* vector) const {
        pcre_extra limits{};
        limits.flags = PCRE_EXTRA_MATCH_LIMIT_RECURSION | PCRE_EXTRA_MATCH_LIMIT;
        limits.match_limit = in.fixedLimits ? in.limits.match : pRegex::matchLimit(subject.size(), start);
        limits.match_limit_recursion = in.fixedLimits ? in.limits.recursion : pRegex::recursionLimit();
        return pcre_exec(code, &limits, subject.data(), static_cast<int>(subject.size()), start, 0, vector, kVector);
    }
};

// The template's expansion for one match: "$n" is group n (nothing for a group that is not there), "$&" the whole
// match with any digits after it as plain text.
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

struct ByHand {
    enum { Done, Failed, Unknown } outcome = Done;
    int code = 0; // the failing exec's result
    std::string result;
    int total = 0;
};

// The substitution as the rules give it. Unknown: \K moved a match's start where the rules say nothing about it.
ByHand substituteByHand(const Reference& ref, const std::string& subject, const std::string& tmpl, bool global) {
    ByHand out;
    int vector[kVector];
    std::size_t copied = 0;
    int start = 0;
    bool matched = false;
    for (;;) {
        const int rc = ref.exec(subject, start, vector);
        if (rc == PCRE_ERROR_NOMATCH)
            break;
        if (rc <= 0)
            return {ByHand::Failed, rc, {}, 0};
        const int from = vector[0];
        const int to = vector[1];
        if (from < static_cast<int>(copied) || to < from || to < start)
            return {ByHand::Unknown, 0, {}, 0};
        matched = true;
        out.result.append(subject, copied, static_cast<std::size_t>(from) - copied);
        copied = static_cast<std::size_t>(to);
        out.total += expand(subject, tmpl, vector, rc, out.result);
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
    if (!matched)
        out.result = subject;
    else
        out.result.append(subject, copied, std::string::npos);
    return out;
}

// Where the wrapper may rightly succeed though the reference ran into a limit: JIT code and study data do less
// work for the same result. A pattern with a verb runs in the interpreter alone, and so does a plain object.
bool mayDoLessWork(const Input& in, bool studied) {
    return (in.jit || studied) && in.pattern.find("(*") == std::string::npos;
}

// The wrapper's failure against the reference's result `rc` for the same call.
void checkFailure(const Input& in, const pRegex& re, int rc, const char* call) {
    if (re.failure().kind == pRegexFailure::Cancelled) {
        FUZZ_CHECK(in.control == 2, "%s cancelled with no stop requested", call);
        return;
    }
    FUZZ_CHECK(in.control != 2, "%s ran on with a stop requested", call);
    // The recursion limit follows the stack room where the wrapper stands; a frame more or less moves it.
    if (!in.fixedLimits && (rc == PCRE_ERROR_RECURSIONLIMIT || re.failure().code == PCRE_ERROR_RECURSIONLIMIT))
        return;
    FUZZ_CHECK(re.failure().code == rc, "'%s' %s fails with %d, PCRE's interpreter gives %d (jit %d)",
               fuzz::printable(in.pattern).c_str(), call, re.failure().code, rc, in.jit);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Input in = parse(data, size);
    pRegex::setLimits(in.limits);
    std::stop_source source;
    if (in.control == 2)
        source.request_stop();
    const hoardex::WorkControl control{source.get_token(), {}};

    pRegex re(in.pattern);
    re.enableJit(in.jit);
    if (in.control != 0)
        re.setWorkControl(&control);

    // ---- match
    const std::uint32_t matchWord = wordOf(in.matchModifiers, 0);
    const bool studied = matchWord & PREGEX_STUDY;
    const std::int32_t matched = re.match(in.subject, in.matchModifiers.c_str());
    const Reference matchRef(in, matchWord);
    FUZZ_CHECK(matched >= 0, "match gave %d", matched);
    if (!matchRef.code) {
        FUZZ_CHECK(re.failure().kind == pRegexFailure::Compile && matched == 0, "'%s' compiled for pRegex only",
                   fuzz::printable(in.pattern).c_str());
        FUZZ_CHECK(re.failure().text == matchRef.error && re.failure().offset == matchRef.errorOffset,
                   "compile failure reported as '%s' at %d, PCRE says '%s' at %d", re.failure().text.c_str(),
                   re.failure().offset, matchRef.error.c_str(), matchRef.errorOffset);
    } else {
        FUZZ_CHECK(re.failure().kind != pRegexFailure::Compile, "'%s' failed to compile: %s",
                   fuzz::printable(in.pattern).c_str(), re.failure().text.c_str());
        int vector[kVector];
        const int rc = matchRef.exec(in.subject, 0, vector);
        if (re.failed()) {
            FUZZ_CHECK(matched == 0, "a failed match gave %d", matched);
            checkFailure(in, re, rc, "match");
        } else {
            FUZZ_CHECK(in.control != 2, "match ran on with a stop requested");
            if (rc >= 0 || rc == PCRE_ERROR_NOMATCH)
                FUZZ_CHECK(matched == (rc > 0 ? rc : 0), "'%s' /%s on '%s': pRegex %d, PCRE's interpreter %d (jit %d)",
                           fuzz::printable(in.pattern).c_str(), in.matchModifiers.c_str(),
                           fuzz::printable(in.subject).c_str(), matched, rc, in.jit);
            else
                FUZZ_CHECK(mayDoLessWork(in, studied) || (!in.fixedLimits && rc == PCRE_ERROR_RECURSIONLIMIT),
                           "'%s' on '%s' matched (%d) where PCRE's interpreter fails with %d",
                           fuzz::printable(in.pattern).c_str(), fuzz::printable(in.subject).c_str(), matched, rc);
        }
    }

    // ---- substitute, on the same object: a changed word compiles again, an empty one keeps it
    const std::uint32_t substituteWord = wordOf(in.substituteModifiers, matchWord);
    std::string changed = in.subject;
    const std::int32_t references = re.substitute(changed, in.tmpl.c_str(), in.substituteModifiers.c_str());
    FUZZ_CHECK(references >= 0, "substitute gave %d", references);
    if (re.failed())
        FUZZ_CHECK(changed == in.subject && references == 0, "a failed substitute changed the subject or counted %d",
                   references);
    const Reference ref(in, substituteWord);
    if (!ref.code) {
        FUZZ_CHECK(re.failure().kind == pRegexFailure::Compile, "'%s' compiled for substitute only",
                   fuzz::printable(in.pattern).c_str());
        return 0;
    }
    FUZZ_CHECK(re.failure().kind != pRegexFailure::Compile, "'%s' failed to compile for substitute",
               fuzz::printable(in.pattern).c_str());
    const ByHand byHand = substituteByHand(ref, in.subject, in.tmpl, (substituteWord & PREGEX_GLOBAL) != 0);
    if (byHand.outcome == ByHand::Unknown)
        return 0;
    if (re.failed()) {
        checkFailure(in, re, byHand.outcome == ByHand::Failed ? byHand.code : PCRE_ERROR_NOMATCH, "substitute");
        return 0;
    }
    FUZZ_CHECK(in.control != 2, "substitute ran on with a stop requested");
    if (byHand.outcome == ByHand::Failed) {
        FUZZ_CHECK(mayDoLessWork(in, studied || (substituteWord & PREGEX_STUDY)) ||
                       (!in.fixedLimits && byHand.code == PCRE_ERROR_RECURSIONLIMIT),
                   "'%s' substituted where PCRE's interpreter fails with %d", fuzz::printable(in.pattern).c_str(),
                   byHand.code);
        return 0;
    }
    FUZZ_CHECK(changed == byHand.result && references == byHand.total,
               "'%s' /%s, template '%s', on '%s':\n  pRegex '%s' (%d), by hand '%s' (%d), jit %d",
               fuzz::printable(in.pattern).c_str(), in.substituteModifiers.c_str(), fuzz::printable(in.tmpl).c_str(),
               fuzz::printable(in.subject).c_str(), fuzz::printable(changed).c_str(), references,
               fuzz::printable(byHand.result).c_str(), byHand.total, in.jit);
    return 0;
}
