// Perl-style pattern object over PCRE 1 (8-bit, built-in tables, no UTF-8).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pcre.h>

namespace hoardex {
struct WorkControl;
}

#define PREGEX_DEBUG 0x20000000u
#define PREGEX_STUDY 0x40000000u
#define PREGEX_GLOBAL 0x80000000u

// What went wrong in the last call, so that no caller takes a cut-short result for a whole one.
struct pRegexFailure {
    enum Kind { None, Compile, Match, Cancelled };
    Kind kind = None;
    std::string text; // PCRE's error text (compile), or a description of the exec result (match)
    int offset = 0;   // error offset in the pattern (compile)
    int code = 0;     // pcre_exec result (match); PCRE_ERROR_CALLOUT when cancelled
};

// Limits that a test or a fuzzer fixes for every pRegex of the process, in place of the ones computed for each
// subject; 0 keeps the computed one. Set before any match runs.
struct pRegexLimits {
    unsigned long match = 0;       // PCRE's match limit for one pcre_exec
    unsigned long recursion = 0;   // its recursion limit
    unsigned long cancelSlice = 0; // the match limit of the first, unpolled try of a match that can be cancelled
};

class pRegex {
public:
    explicit pRegex(std::string pattern);
    ~pRegex();
    pRegex(const pRegex&) = delete;
    pRegex& operator=(const pRegex&) = delete;

    // 0 when there is no match, else PCRE's positive match count.
    std::int32_t match(std::string_view subject, const char* modifiers);
    // The same without "g", from PCRE's start offset `start`: a match begins there or later, and assertions
    // still see the subject before it.
    std::int32_t matchAt(std::string_view subject, int start, const char* modifiers);
    // Replaces the first (or, under "g", every) match; returns the number of group references expanded.
    // On a failure the subject is left as it was.
    std::int32_t substitute(std::string& subject, const char* replacement, const char* modifiers);

    // Every non-empty match, left to right, as [start, end) offsets, moving on after each as a global
    // substitution does. A failure ends the list where it happened; failed() then says so.
    std::vector<std::pair<int, int>> matchRanges(std::string_view subject, const char* modifiers);

    // Brings the compiled code in line with the modifiers without matching; false when it did not compile.
    bool prepare(const char* modifiers);
    // Compiles with PCRE's JIT where it is available (same results, its own stack). Takes effect at the
    // next compile, so call it before the first match.
    void enableJit(bool on = true);
    // A match, while it runs, polls the control's stop token (the control must outlive the calls); once a
    // stop is requested, match and substitute give 0 with a Cancelled failure, the subject left as it was.
    // Null: nothing polls.
    void setWorkControl(const hoardex::WorkControl* control) { m_control = control; }
    // Character tables for pcre_compile in place of PCRE's built-in ones (null: those); they must outlive
    // the object. Takes effect at the next compile, so call it before the first match.
    void setTables(const unsigned char* tables) { m_tables = tables; }

    const pRegexFailure& failure() const { return m_failure; }
    bool failed() const { return m_failure.kind != pRegexFailure::None; }

    // PCRE's interpreter recurses on the C stack: the depth a match may reach from the calling thread's
    // current stack position, and the bytes one level takes.
    static std::uint32_t recursionLimit();
    static std::size_t recursionFrameSize();
    // PCRE's match limit for one pcre_exec on this subject from this start.
    static unsigned long matchLimit(std::size_t subjectLength, int start);
    static void setLimits(const pRegexLimits& limits);

    // Which of PCRE's engines may give this pattern's results: where PCRE's study data or its JIT are known
    // to differ from its interpreter without study data, the interpreter decides.
    enum class Engine { Any, NoJit, InterpreterOnly };
    static Engine engineFor(std::string_view pattern);

private:
    static constexpr int kVectorSize = 300; // 100 offset pairs: the whole match and groups 1 to 99

    std::uint32_t parseModifiers(const char* modifiers);
    void checkOptions(std::uint32_t word);
    void compile();
    void study();
    void jitOnlyStudy();
    int exec(std::string_view subject, int start, int* vector);
    std::int32_t matchFrom(std::string_view subject, int start);
    int execPolling(const char* subject, int length, int start, int* vector, unsigned long limit,
                    unsigned long recursion);
    bool useJit() const { return m_jit && m_engine == Engine::Any; }
    bool stopRequested() const;
    void failAfterExec(int rc);
    void matchFailure(int rc);
    void resetFailure();
    std::int32_t expandReplacement(std::string_view subject, std::string& result, const char* replacement,
                                   const int* vector, int count);

    std::string pattern;
    pcre* code = nullptr;
    pcre_extra* extra = nullptr;
    std::uint32_t options = 0;
    std::int32_t offset = 0;
    std::string lastSubject;

    pRegexFailure m_failure;
    bool m_jit = false;
    // Whether the last requested study left study data, the condition for studying again at the next
    // compile. Kept apart from `extra`, which a JIT study always fills.
    bool m_studied = false;
    // Carries the recursion limit to PCRE while there is no study data.
    pcre_extra m_limits{};
    Engine m_engine = Engine::Any;
    const hoardex::WorkControl* m_control = nullptr;
    // The pattern compiled with a callout before every item, for a match that polls the stop token;
    // made when a match first needs it.
    pcre* m_pollingCode = nullptr;
    bool m_pollingCodeFailed = false;
    const unsigned char* m_tables = nullptr;
};
