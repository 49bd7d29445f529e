#include "regex/pRegex.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include "base/WindowsApi.h"
#else
#include <pthread.h>
#include <sys/resource.h>
#endif

#include "base/WorkControl.h"
#include "regex/PcreExec.h"

namespace {

constexpr std::uint32_t kCompileMask = 0xfff;
constexpr std::size_t kDefaultStack = 8 * 1024 * 1024;
// An unlimited stack limit lets glibc report a stack up to the next mapping; count on no more than this.
constexpr std::size_t kMaxStackCounted = 64 * 1024 * 1024;
// Used when PCRE's answer about its frame size is out of any plausible range.
constexpr std::size_t kFallbackFrame = 1024;
constexpr std::size_t kStackReserve = 256 * 1024;
constexpr unsigned long kPcreDefaultRecursion = 10000000;

void writeLine(std::FILE* stream, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stream);
}

[[noreturn]] void fatal(const std::string& line) {
    std::fflush(stdout); // keep the trace lines written before the failure
    writeLine(stderr, line);
    std::abort();
}

// Patterns that a match polls for a stop are compiled a second time with a callout before every item:
// PCRE then calls this between the steps of one match.
struct CancelPoll {
    const hoardex::WorkControl* control;
    unsigned countdown;
};
constexpr unsigned kPollEvery = 1024; // callouts between two looks at the stop token, some microseconds

int pollCancel(pcre_callout_block* block) {
    auto* poll = static_cast<CancelPoll*>(block->callout_data);
    if (!poll || --poll->countdown != 0)
        return 0; // a callout of the user's own pattern, outside a polled match, does what no callout does
    poll->countdown = kPollEvery;
    return poll->control->stopRequested() ? PCRE_ERROR_CALLOUT : 0;
}

void installCancelPoll() {
    static const bool installed = (pcre_callout = pollCancel, true);
    (void)installed;
}

// The first try of a match that can be cancelled gets about this many steps over the whole subject, some
// milliseconds (the JIT's steps are cheaper), and at least the floor at each start position; a longer match
// starts again, polled.
constexpr unsigned long kSliceBudget = 2'000'000;
constexpr unsigned long kJitSliceBudget = 20'000'000;
constexpr unsigned long kSliceFloor = 1'000;

pRegexLimits g_limits;

// The lowest address the calling thread's stack may reach, found once per thread.
struct StackBottom {
    std::uintptr_t low = 0;
    bool known = false;
};
thread_local StackBottom t_stackBottom;

#ifdef _WIN32
// The system gives every thread's reserved stack; its last pages are the guard, which the reserve covers.
std::uintptr_t threadStackLow() {
    if (t_stackBottom.known)
        return t_stackBottom.low;
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    if (high - low > kMaxStackCounted)
        low = high - kMaxStackCounted;
    t_stackBottom = {static_cast<std::uintptr_t>(low), true};
    return t_stackBottom.low;
}
#else
std::uintptr_t threadStackLow() {
    if (t_stackBottom.known)
        return t_stackBottom.low;
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    std::uintptr_t low = 0;
    std::uintptr_t high = 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* addr = nullptr;
        std::size_t size = 0;
        if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr) {
            low = reinterpret_cast<std::uintptr_t>(addr);
            high = low + size;
        }
        pthread_attr_destroy(&attr);
    }
    if (low == 0 || here < low || here > high) {
        // Without the thread's bounds: the process's stack limit, counted from about here.
        std::size_t size = kDefaultStack;
        rlimit limit{};
        if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > 0)
            size = static_cast<std::size_t>(limit.rlim_cur);
        high = here;
        low = here > size ? here - size : 0;
    }
    if (high - low > kMaxStackCounted)
        low = high - kMaxStackCounted;
    t_stackBottom = {low, true};
    return low;
}
#endif

} // namespace

std::size_t pRegex::recursionFrameSize() {
    // The call `pcretest -m -C` makes to print "Match recursion uses stack: approximate frame size" (see
    // pcrestack(3)): a null pattern and subject with length and start -999 make pcre_exec answer with
    // minus the bytes one level of its matcher takes.
    static const std::size_t frame = [] {
        const int rc = pcre_exec(nullptr, nullptr, nullptr, -999, -999, 0, nullptr, 0);
        return rc < -64 && rc > -65536 ? static_cast<std::size_t>(-rc) : kFallbackFrame;
    }();
    return frame;
}

std::uint32_t pRegex::recursionLimit() {
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    const std::uintptr_t low = threadStackLow();
    const std::size_t room = here > low ? here - low : 0;
    // The matcher's levels are measured exactly; a quarter of what is left (at least 256 KB) stays
    // for what the measurement does not see: pcre_exec's own frame, instrumented builds, signal handlers.
    const std::size_t reserve = std::max<std::size_t>(room / 4, kStackReserve);
    const std::size_t levels = room > reserve ? (room - reserve) / recursionFrameSize() : 0;
    return static_cast<std::uint32_t>(std::clamp<std::size_t>(levels, 1, kPcreDefaultRecursion));
}

unsigned long pRegex::matchLimit(std::size_t subjectLength, int start) {
    if (g_limits.match)
        return g_limits.match;
    // PCRE counts its match limit afresh at every start position, so one subject could cost its
    // length times the limit. The limit per position shrinks with the subject, down to a floor far
    // above what an ordinary pattern needs at one position of a long object line.
    constexpr unsigned long kSubjectBudget = 10'000'000; // PCRE's own default, for one position
    constexpr unsigned long kPositionFloor = 100'000;
    const unsigned long positions = static_cast<unsigned long>(subjectLength) - static_cast<unsigned long>(start) + 1;
    return std::max(kPositionFloor, kSubjectBudget / positions);
}

void pRegex::setLimits(const pRegexLimits& limits) {
    g_limits = limits;
}

pRegex::Engine pRegex::engineFor(std::string_view p) {
    // Verbs such as (*ACCEPT) or (*COMMIT) escape the study's minimum length and start bytes; so does a back
    // reference into a group of a branch reset «(?|», whose length the study takes from the group's first branch.
    if (p.find("(*") != std::string_view::npos || p.find("(?|") != std::string_view::npos)
        return Engine::InterpreterOnly;
    // The JIT matches \X over CR LF where the interpreter does not, and counts the groups of a possessive
    // group repeat differently. Read plainly: an escaped bracket or a class only costs the JIT.
    if (p.find("\\X") != std::string_view::npos)
        return Engine::NoJit;
    const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    for (std::size_t close = p.find(')'); close != std::string_view::npos; close = p.find(')', close + 1)) {
        std::size_t i = close + 1;
        while (i < p.size() && isSpace(p[i])) // the x modifier lets space stand before a quantifier
            ++i;
        if (i >= p.size())
            break;
        if (p[i] == '*' || p[i] == '+' || p[i] == '?') {
            ++i;
        } else if (p[i] == '{') {
            const std::size_t end = p.find('}', i);
            if (end == std::string_view::npos)
                break;
            i = end + 1;
        } else {
            continue;
        }
        if (i < p.size() && p[i] == '+')
            return Engine::NoJit;
    }
    return Engine::Any;
}

pRegex::pRegex(std::string p) : pattern(std::move(p)), m_engine(engineFor(pattern)) {}

pRegex::~pRegex() {
    if (code)
        pcre_free(code);
    if (extra)
        pcre_free_study(extra);
    if (m_pollingCode)
        pcre_free(m_pollingCode);
}

void pRegex::enableJit(bool on) {
    m_jit = on && hoardex::jitAvailable();
}

void pRegex::resetFailure() {
    m_failure.kind = pRegexFailure::None;
    m_failure.text.clear();
    m_failure.offset = 0;
    m_failure.code = 0;
}

std::uint32_t pRegex::parseModifiers(const char* modifiers) {
    if (!modifiers || !*modifiers)
        return options;
    std::uint32_t word = 0;
    for (const char* p = modifiers; *p; ++p) {
        switch (*p) {
        case 'i':
            word |= PCRE_CASELESS;
            break;
        case 'm':
            word |= PCRE_MULTILINE;
            break;
        case 's':
            word |= PCRE_DOTALL;
            break;
        case 'x':
            word |= PCRE_EXTENDED;
            break;
        case 'd':
            word |= PREGEX_DEBUG;
            break;
        case 'o':
            word |= PREGEX_STUDY;
            break;
        case 'g':
            word |= PREGEX_GLOBAL;
            break;
        case 'e':
            fatal("pRegex /e : excercise for the reader.\n");
        default:
            fatal(std::string("illegal pattern modifier: '") + *p + "'\n");
        }
    }
    return word;
}

void pRegex::checkOptions(std::uint32_t word) {
    if (code && word == options)
        return;
    options = word;
    compile();
}

void pRegex::compile() {
    if (code) {
        pcre_free(code);
        code = nullptr;
    }
    if (m_pollingCode) {
        pcre_free(m_pollingCode);
        m_pollingCode = nullptr;
    }
    m_pollingCodeFailed = false;
    if (options & PREGEX_DEBUG)
        writeLine(stdout, "PREGEX compiling '" + pattern + "'...\n");
    const char* error = nullptr;
    int errorOffset = 0;
    code = pcre_compile(pattern.c_str(), static_cast<int>(options & kCompileMask), &error, &errorOffset, m_tables);
    if (!code) {
        m_failure.kind = pRegexFailure::Compile;
        m_failure.text = error ? error : "";
        m_failure.offset = errorOffset;
        writeLine(stderr, "compilation of pRegex(" + pattern + ") failed at: " + std::to_string(errorOffset) +
                              " because " + m_failure.text + "\n");
        return;
    }
    if (m_studied || (options & PREGEX_STUDY))
        study();
    else if (useJit())
        jitOnlyStudy();
    else if (extra) {
        // JIT data left from before the JIT was switched off belongs to the old code.
        pcre_free_study(extra);
        extra = nullptr;
    }
}

void pRegex::study() {
    if (extra) {
        pcre_free_study(extra);
        extra = nullptr;
    }
    if (options & PREGEX_DEBUG)
        writeLine(stdout, "PREGEX studying '" + pattern + "'...\n");
    const char* error = nullptr;
    extra = pcre_study(code, useJit() ? PCRE_STUDY_JIT_COMPILE : 0, &error);
    if (!extra && error)
        fatal("study of pRegex(" + pattern + ") failed: " + error + "\n");
    m_studied = extra != nullptr;
    if (extra && useJit()) {
        // A JIT study always hands back a block; whether a plain study would have is what counts.
        unsigned char* startBytes = nullptr;
        int minLength = -1;
        pcre_fullinfo(code, extra, PCRE_INFO_FIRSTTABLE, &startBytes);
        pcre_fullinfo(code, extra, PCRE_INFO_MINLENGTH, &minLength);
        m_studied = startBytes != nullptr || minLength > 0;
    }
}

void pRegex::jitOnlyStudy() {
    if (extra) {
        pcre_free_study(extra);
        extra = nullptr;
    }
    const char* error = nullptr;
    extra = pcre_study(code, PCRE_STUDY_JIT_COMPILE, &error);
    if (!extra && error)
        fatal("study of pRegex(" + pattern + ") failed: " + error + "\n");
}

bool pRegex::stopRequested() const {
    return m_control && m_control->stopRequested();
}

int pRegex::exec(std::string_view subject, int start, int* vector) {
    if (subject.size() > static_cast<std::size_t>(INT_MAX))
        return PCRE_ERROR_BADLENGTH;
    const char* bytes = subject.data() ? subject.data() : "";
    const int length = static_cast<int>(subject.size());
    const unsigned long limit = matchLimit(subject.size(), start);
    const unsigned long recursion = g_limits.recursion ? g_limits.recursion : recursionLimit();
    // A pattern that only the interpreter gets right keeps its study data for the trace alone.
    pcre_extra* block = extra && m_engine != Engine::InterpreterOnly ? extra : &m_limits;
    block->flags |= PCRE_EXTRA_MATCH_LIMIT_RECURSION | PCRE_EXTRA_MATCH_LIMIT;
    block->match_limit_recursion = recursion;
    block->match_limit = limit;

    if (!m_control || !m_control->canStop())
        return hoardex::execWithInterpreterRetry(code, block, bytes, length, start, vector, kVectorSize);

    // Polling costs the interpreter half again: first a try without it, short enough to end in
    // milliseconds; a match that needs more starts again in the interpreter, polled.
    const unsigned long positions = static_cast<unsigned long>(length - start) + 1;
    const unsigned long budget = block->flags & PCRE_EXTRA_EXECUTABLE_JIT ? kJitSliceBudget : kSliceBudget;
    const unsigned long slice =
        std::min(limit, g_limits.cancelSlice ? g_limits.cancelSlice : std::max(kSliceFloor, budget / positions));
    block->match_limit = slice;
    const int rc = hoardex::execOnThreadStack(code, block, bytes, length, start, vector, kVectorSize);
    const bool jitRanOut = hoardex::jitRanOut(block, rc);
    if (!jitRanOut && (rc != PCRE_ERROR_MATCHLIMIT || slice == limit))
        return rc;
    return execPolling(bytes, length, start, vector, limit, recursion);
}

int pRegex::execPolling(const char* subject, int length, int start, int* vector, unsigned long limit,
                        unsigned long recursion) {
    if (!m_pollingCode && !m_pollingCodeFailed) {
        const char* error = nullptr;
        int errorOffset = 0;
        m_pollingCode = pcre_compile(pattern.c_str(), static_cast<int>(options & kCompileMask) | PCRE_AUTO_CALLOUT,
                                     &error, &errorOffset, m_tables);
        m_pollingCodeFailed = m_pollingCode == nullptr; // the callouts made it too large: match unpolled
    }
    pcre_extra block{};
    block.flags = PCRE_EXTRA_MATCH_LIMIT | PCRE_EXTRA_MATCH_LIMIT_RECURSION;
    block.match_limit = limit;
    block.match_limit_recursion = recursion;
    if (!m_pollingCode)
        return pcre_exec(code, &block, subject, length, start, 0, vector, kVectorSize);
    installCancelPoll();
    CancelPoll poll{m_control, kPollEvery};
    block.flags |= PCRE_EXTRA_CALLOUT_DATA;
    block.callout_data = &poll;
    return pcre_exec(m_pollingCode, &block, subject, length, start, 0, vector, kVectorSize);
}

void pRegex::failAfterExec(int rc) {
    if (rc == PCRE_ERROR_CALLOUT && stopRequested()) {
        m_failure.kind = pRegexFailure::Cancelled;
        m_failure.code = rc;
        m_failure.text = "cancelled";
        return;
    }
    matchFailure(rc);
}

void pRegex::matchFailure(int rc) {
    m_failure.kind = pRegexFailure::Match;
    m_failure.code = rc;
    m_failure.text = hoardex::execResultName(rc);
    writeLine(stderr, "pcre_exec error = " + std::to_string(rc) + "\n");
}

bool pRegex::prepare(const char* modifiers) {
    resetFailure();
    checkOptions(parseModifiers(modifiers));
    return code != nullptr;
}

std::int32_t pRegex::match(std::string_view subject, const char* modifiers) {
    resetFailure();
    checkOptions(parseModifiers(modifiers));
    if (!code)
        return 0;
    if (!(options & PREGEX_GLOBAL)) {
        offset = 0;
    } else if (subject != lastSubject) {
        offset = 0;
        lastSubject.assign(subject);
    }
    return matchFrom(subject, offset);
}

std::int32_t pRegex::matchAt(std::string_view subject, int start, const char* modifiers) {
    resetFailure();
    checkOptions(parseModifiers(modifiers) & ~PREGEX_GLOBAL);
    if (!code)
        return 0;
    return matchFrom(subject, start);
}

std::int32_t pRegex::matchFrom(std::string_view subject, int start) {
    int vector[kVectorSize];
    const int rc = stopRequested() ? PCRE_ERROR_CALLOUT : exec(subject, start, vector);
    if (rc > 0)
        return rc;
    if (rc != PCRE_ERROR_NOMATCH)
        failAfterExec(rc);
    return 0;
}

std::vector<std::pair<int, int>> pRegex::matchRanges(std::string_view subject, const char* modifiers) {
    resetFailure();
    checkOptions(parseModifiers(modifiers));
    std::vector<std::pair<int, int>> ranges;
    if (!code)
        return ranges;
    int vector[kVectorSize];
    const int size = static_cast<int>(std::min<std::size_t>(subject.size(), INT_MAX));
    int start = 0;
    while (start <= size) {
        const int rc = exec(subject, start, vector);
        if (rc == PCRE_ERROR_NOMATCH)
            break;
        if (rc <= 0) {
            matchFailure(rc);
            break;
        }
        // \K inside an assertion can report a start before the search position; keep ranges ordered.
        const int from = std::max(vector[0], start), to = std::max(vector[1], from);
        if (to > from)
            ranges.emplace_back(from, to);
        start = std::max(to, start) + (to == from ? 1 : 0);
    }
    return ranges;
}

std::int32_t pRegex::substitute(std::string& subject, const char* replacement, const char* modifiers) {
    resetFailure();
    const std::uint32_t word = parseModifiers(modifiers);
    checkOptions(word);
    if (!code)
        return 0;

    int vector[kVectorSize];
    const std::size_t size = subject.size();
    std::string result;
    bool matched = false;
    std::int32_t total = 0;
    std::size_t copied = 0; // how far the subject's text has gone into the result
    int start = 0;
    for (;;) {
        const int rc = stopRequested() ? PCRE_ERROR_CALLOUT : exec(subject, start, vector);
        if (rc == PCRE_ERROR_NOMATCH)
            break;
        if (rc <= 0) {
            failAfterExec(rc);
            return 0;
        }
        if (!matched) {
            matched = true;
            result.reserve(size + size / 8 + std::strlen(replacement) + 16);
        }
        // \K inside an assertion can put the reported start before the copy position or past the end.
        const std::size_t matchStart = std::max(static_cast<std::size_t>(vector[0]), copied);
        result.append(subject, copied, matchStart - copied);
        copied = std::max(static_cast<std::size_t>(vector[1]), matchStart);
        total += expandReplacement(subject, result, replacement, vector, rc);
        if (!(options & PREGEX_GLOBAL))
            break;
        int next;
        if (vector[0] != vector[1]) {
            next = vector[1];
        } else {
            if (static_cast<std::size_t>(vector[1]) == size)
                break;
            next = vector[1] + 1; // the byte at the empty match goes out with the next stretch
        }
        if (next <= start) { // only a \K trick gets here; make sure the loop moves on
            if (static_cast<std::size_t>(start) >= size)
                break;
            next = start + 1;
        }
        start = next;
    }
    if (!matched)
        return 0; // no match: the subject stays as it is
    result.append(subject, copied, std::string::npos);
    subject = std::move(result);
    return total;
}

std::int32_t pRegex::expandReplacement(std::string_view subject, std::string& result, const char* replacement,
                                       const int* vector, int count) {
    std::int32_t expanded = 0;
    const char* p = replacement;
    while (*p) {
        if (*p != '$') {
            const char* run = p;
            while (*p && *p != '$')
                ++p;
            result.append(run, static_cast<std::size_t>(p - run));
            continue;
        }
        ++p;
        int group = 0;
        if (*p >= '0' && *p <= '9') {
            long long number = 0;
            while (*p >= '0' && *p <= '9') {
                number = std::min<long long>(number * 10 + (*p - '0'), INT_MAX);
                ++p;
            }
            group = static_cast<int>(number);
        } else if (*p == '&') {
            ++p; // digits after "$&" are plain text
        } else {
            fatal(std::string("badly formed replacement pattern: ") + replacement + "\n");
        }
        if (options & PREGEX_DEBUG)
            writeLine(stdout, "PREGEX appending substr #" + std::to_string(group) + "...\n");
        // A group beyond the match count or one that did not take part appends nothing; any other is
        // appended whole, however long.
        if (group < count) {
            const int from = vector[2 * group];
            const int to = vector[2 * group + 1];
            if (from >= 0 && to > from)
                result.append(subject.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
        }
        ++expanded;
    }
    return expanded;
}
