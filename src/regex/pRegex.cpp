#include "regex/pRegex.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <pthread.h>
#include <sys/resource.h>

namespace {

constexpr std::uint32_t kCompileMask = 0xfff;
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kDefaultStack = 8 * 1024 * 1024;
// An unlimited stack limit lets glibc report a stack up to the next mapping; count on no more than this.
constexpr std::size_t kMaxStackCounted = 64 * 1024 * 1024;
// Used when PCRE cannot tell its frame size (a build that keeps its frames on the heap says nothing).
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

struct ExecResultName {
    int rc;
    const char* name;
};

#define PREGEX_NAME(rc)                                                                                                \
    { rc, #rc }
const ExecResultName kExecResultNames[] = {
    {0, "more groups than the result vector holds"},
    PREGEX_NAME(PCRE_ERROR_NULL),
    PREGEX_NAME(PCRE_ERROR_BADOPTION),
    PREGEX_NAME(PCRE_ERROR_BADMAGIC),
    PREGEX_NAME(PCRE_ERROR_UNKNOWN_OPCODE),
    PREGEX_NAME(PCRE_ERROR_NOMEMORY),
    PREGEX_NAME(PCRE_ERROR_NOSUBSTRING),
    PREGEX_NAME(PCRE_ERROR_MATCHLIMIT),
    PREGEX_NAME(PCRE_ERROR_CALLOUT),
    PREGEX_NAME(PCRE_ERROR_BADUTF8),
    PREGEX_NAME(PCRE_ERROR_BADUTF8_OFFSET),
    PREGEX_NAME(PCRE_ERROR_PARTIAL),
    PREGEX_NAME(PCRE_ERROR_BADPARTIAL),
    PREGEX_NAME(PCRE_ERROR_INTERNAL),
    PREGEX_NAME(PCRE_ERROR_BADCOUNT),
    PREGEX_NAME(PCRE_ERROR_RECURSIONLIMIT),
    PREGEX_NAME(PCRE_ERROR_BADNEWLINE),
    PREGEX_NAME(PCRE_ERROR_BADOFFSET),
    PREGEX_NAME(PCRE_ERROR_RECURSELOOP),
    PREGEX_NAME(PCRE_ERROR_JIT_STACKLIMIT),
    PREGEX_NAME(PCRE_ERROR_BADMODE),
    PREGEX_NAME(PCRE_ERROR_BADENDIANNESS),
    PREGEX_NAME(PCRE_ERROR_JIT_BADOPTION),
    PREGEX_NAME(PCRE_ERROR_BADLENGTH),
};
#undef PREGEX_NAME

const char* execResultName(int rc) {
    for (const auto& entry : kExecResultNames)
        if (entry.rc == rc)
            return entry.name;
    return "unknown pcre_exec error";
}

bool jitAvailable() {
    static const bool available = [] {
        int on = 0;
        return pcre_config(PCRE_CONFIG_JIT, &on) == 0 && on != 0;
    }();
    return available;
}

// One JIT stack per thread, shared by every object on it: a match uses it only while it runs.
struct JitStack {
    pcre_jit_stack* stack = nullptr;
    ~JitStack() {
        if (stack)
            pcre_jit_stack_free(stack);
    }
};
thread_local JitStack t_jitStack;

pcre_jit_stack* threadJitStack() {
    if (!t_jitStack.stack)
        t_jitStack.stack =
            pcre_jit_stack_alloc(static_cast<int>(kJitStackStart), static_cast<int>(pRegex::kJitStackMax));
    return t_jitStack.stack; // null: PCRE falls back to its small stack, which then fails as a match failure
}

// The lowest address the calling thread's stack may reach, found once per thread.
struct StackBottom {
    std::uintptr_t low = 0;
    bool known = false;
};
thread_local StackBottom t_stackBottom;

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

} // namespace

std::size_t pRegex::recursionFrameSize() {
    // PCRE answers this odd call with minus the bytes between two nested levels of its matcher.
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

pRegex::pRegex(std::string p) : pattern(std::move(p)) {}

pRegex::~pRegex() {
    if (code)
        pcre_free(code);
    if (extra)
        pcre_free_study(extra);
}

void pRegex::enableJit(bool on) {
    m_jit = on && jitAvailable();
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
    if (options & PREGEX_DEBUG)
        writeLine(stdout, "PREGEX compiling '" + pattern + "'...\n");
    const char* error = nullptr;
    int errorOffset = 0;
    code = pcre_compile(pattern.c_str(), static_cast<int>(options & kCompileMask), &error, &errorOffset, nullptr);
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
    else if (m_jit)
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
    extra = pcre_study(code, m_jit ? PCRE_STUDY_JIT_COMPILE : 0, &error);
    if (!extra && error)
        fatal("study of pRegex(" + pattern + ") failed: " + error + "\n");
    m_studied = extra != nullptr;
    if (extra && m_jit) {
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

int pRegex::exec(std::string_view subject, int start, int* vector) {
    if (subject.size() > static_cast<std::size_t>(INT_MAX))
        return PCRE_ERROR_BADLENGTH;
    pcre_extra* block = extra ? extra : &m_limits;
    block->flags |= PCRE_EXTRA_MATCH_LIMIT_RECURSION | PCRE_EXTRA_MATCH_LIMIT;
    block->match_limit_recursion = recursionLimit();
    // PCRE counts its match limit afresh at every start position, so one subject could cost its
    // length times the limit. The limit per position shrinks with the subject, down to a floor far
    // above what an ordinary pattern needs at one position of a long object line.
    constexpr unsigned long kSubjectBudget = 10'000'000; // PCRE's own default, for one position
    constexpr unsigned long kPositionFloor = 100'000;
    const unsigned long positions = static_cast<unsigned long>(subject.size()) - static_cast<unsigned long>(start) + 1;
    block->match_limit = std::max(kPositionFloor, kSubjectBudget / positions);
    if (extra && (extra->flags & PCRE_EXTRA_EXECUTABLE_JIT))
        pcre_assign_jit_stack(extra, nullptr, threadJitStack());
    const char* bytes = subject.data() ? subject.data() : "";
    return pcre_exec(code, block, bytes, static_cast<int>(subject.size()), start, 0, vector, kVectorSize);
}

void pRegex::matchFailure(int rc) {
    m_failure.kind = pRegexFailure::Match;
    m_failure.code = rc;
    m_failure.text = execResultName(rc);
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
    int vector[kVectorSize];
    const int rc = exec(subject, offset, vector);
    if (rc > 0)
        return rc;
    if (rc != PCRE_ERROR_NOMATCH)
        matchFailure(rc);
    return 0;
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
        const int rc = exec(subject, start, vector);
        if (rc == PCRE_ERROR_NOMATCH)
            break;
        if (rc <= 0) {
            matchFailure(rc);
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
