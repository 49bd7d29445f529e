#include "regex/PcreExec.h"

#include "base/WindowsApi.h"

namespace hoardex {

namespace {

struct ExecResultName {
    int rc;
    const char* name;
};

// The # operator takes the argument before macro expansion, so the text is the constant's name
// while rc becomes its number.
#define HOARDEX_EXEC_NAME(rc)                                                                                          \
    { rc, #rc }
// PCRE_ERROR_NOMATCH is not listed, being an ordinary answer; it and other absent codes get the
// generic text from execResultName.
const ExecResultName kExecResultNames[] = {
    {0, "more groups than the result vector holds"}, HOARDEX_EXEC_NAME(PCRE_ERROR_NULL),
    HOARDEX_EXEC_NAME(PCRE_ERROR_BADOPTION),         HOARDEX_EXEC_NAME(PCRE_ERROR_BADMAGIC),
    HOARDEX_EXEC_NAME(PCRE_ERROR_UNKNOWN_OPCODE),    HOARDEX_EXEC_NAME(PCRE_ERROR_NOMEMORY),
    HOARDEX_EXEC_NAME(PCRE_ERROR_NOSUBSTRING),       HOARDEX_EXEC_NAME(PCRE_ERROR_MATCHLIMIT),
    HOARDEX_EXEC_NAME(PCRE_ERROR_CALLOUT),           HOARDEX_EXEC_NAME(PCRE_ERROR_BADUTF8),
    HOARDEX_EXEC_NAME(PCRE_ERROR_BADUTF8_OFFSET),    HOARDEX_EXEC_NAME(PCRE_ERROR_PARTIAL),
    HOARDEX_EXEC_NAME(PCRE_ERROR_BADPARTIAL),        HOARDEX_EXEC_NAME(PCRE_ERROR_INTERNAL),
    HOARDEX_EXEC_NAME(PCRE_ERROR_BADCOUNT),          HOARDEX_EXEC_NAME(PCRE_ERROR_RECURSIONLIMIT),
    HOARDEX_EXEC_NAME(PCRE_ERROR_BADNEWLINE),        HOARDEX_EXEC_NAME(PCRE_ERROR_BADOFFSET),
    HOARDEX_EXEC_NAME(PCRE_ERROR_RECURSELOOP),       HOARDEX_EXEC_NAME(PCRE_ERROR_JIT_STACKLIMIT),
    HOARDEX_EXEC_NAME(PCRE_ERROR_BADMODE),           HOARDEX_EXEC_NAME(PCRE_ERROR_BADENDIANNESS),
    HOARDEX_EXEC_NAME(PCRE_ERROR_JIT_BADOPTION),     HOARDEX_EXEC_NAME(PCRE_ERROR_BADLENGTH),
};
#undef HOARDEX_EXEC_NAME

constexpr int kJitStackStart = 32 * 1024;
constexpr int kJitStackMax = 1024 * 1024;

// One JIT stack per thread, shared by every pattern on it: a match uses it only while it runs.
#ifdef _WIN32
// A thread_local with a destructor is freed twice at a thread's end under MinGW's run-time; the
// system's fiber-local slot gives the stack back when the thread ends instead.
thread_local pcre_jit_stack* t_jitStack = nullptr;

void WINAPI freeJitStack(void* stack) {
    if (stack)
        pcre_jit_stack_free(static_cast<pcre_jit_stack*>(stack));
}

pcre_jit_stack* threadJitStack() {
    // One slot index serves the whole process, while its value is separate for each thread; the
    // system passes that value to freeJitStack.
    static const DWORD slot = FlsAlloc(freeJitStack);
    // Without a slot no stack is allocated, since nothing would release it at the thread's end.
    // After a failed allocation the pointer stays null and the next call tries again.
    if (!t_jitStack && slot != FLS_OUT_OF_INDEXES) {
        t_jitStack = pcre_jit_stack_alloc(kJitStackStart, kJitStackMax);
        FlsSetValue(slot, t_jitStack);
    }
    return t_jitStack;
}
#else
struct JitStack {
    pcre_jit_stack* stack = nullptr;
    ~JitStack() {
        if (stack)
            pcre_jit_stack_free(stack);
    }
};
thread_local JitStack t_jitStack;

// Null when it cannot be had: PCRE then uses its small stack, and a match that outgrows it goes to the interpreter.
pcre_jit_stack* threadJitStack() {
    if (!t_jitStack.stack)
        t_jitStack.stack = pcre_jit_stack_alloc(kJitStackStart, kJitStackMax);
    return t_jitStack.stack;
}
#endif

} // namespace

const char* execResultName(int rc) {
    for (const auto& entry : kExecResultNames)
        if (entry.rc == rc)
            return entry.name;
    return "unknown pcre_exec error";
}

bool jitAvailable() {
    static const bool available = [] {
        int on = 0;
        // pcre_config returns nonzero for an option it does not know, which counts as having no
        // JIT.
        return pcre_config(PCRE_CONFIG_JIT, &on) == 0 && on != 0;
    }();
    return available;
}

int execOnThreadStack(const pcre* code, pcre_extra* extra, const char* subject, int length, int start, int* vector,
                      int vectorSize) {
    // Assigned before each JIT match because the block may last have been used on another thread,
    // whose stack must not be touched. This writes to `extra`, so two threads must not match with
    // the same block at once.
    if (extra && (extra->flags & PCRE_EXTRA_EXECUTABLE_JIT))
        pcre_assign_jit_stack(extra, nullptr, threadJitStack());
    return pcre_exec(code, extra, subject, length, start, 0, vector, vectorSize);
}

// Without the JIT flag a match limit came from the interpreter itself, and running it again would
// only fail the same way.
bool jitRanOut(const pcre_extra* extra, int rc) {
    return extra && (extra->flags & PCRE_EXTRA_EXECUTABLE_JIT) &&
           (rc == PCRE_ERROR_JIT_STACKLIMIT || rc == PCRE_ERROR_MATCHLIMIT);
}

int execInterpreter(const pcre* code, const pcre_extra* limits, const char* subject, int length, int start, int* vector,
                    int vectorSize) {
    // Only the limits are carried over. Leaving out the JIT flag is what keeps pcre_exec in the
    // interpreter, and fields whose flag is unset are ignored. With null `limits` the library's
    // defaults apply.
    pcre_extra plain{};
    if (limits) {
        plain.flags = limits->flags & (PCRE_EXTRA_MATCH_LIMIT | PCRE_EXTRA_MATCH_LIMIT_RECURSION);
        plain.match_limit = limits->match_limit;
        plain.match_limit_recursion = limits->match_limit_recursion;
    }
    return pcre_exec(code, &plain, subject, length, start, 0, vector, vectorSize);
}

int execWithInterpreterRetry(const pcre* code, pcre_extra* extra, const char* subject, int length, int start,
                             int* vector, int vectorSize) {
    const int rc = execOnThreadStack(code, extra, subject, length, start, vector, vectorSize);
    if (!jitRanOut(extra, rc))
        return rc;
    // The second run starts over from `start` and fills the vector anew, so nothing of the
    // abandoned JIT run remains in the result.
    return execInterpreter(code, extra, subject, length, start, vector, vectorSize);
}

} // namespace hoardex
