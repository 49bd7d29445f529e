// PCRE's interpreter recurses on the C stack: a deep match must come back as a failure, never overflow it.
#include "regex/pRegex.h"

#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

namespace {

constexpr unsigned char kPaint = 0xA5;

// Every level of the group repeat takes about two levels of recursion.
const char* const kDeepPattern = "(.|\\s)*c";

std::string deepSubject(std::size_t length) {
    return std::string(length - 1, 'a') + "c";
}

__attribute__((no_sanitize_address)) std::size_t untouchedBytes(const unsigned char* low, std::size_t size) {
    std::size_t n = 0;
    while (n < size && low[n] == kPaint)
        ++n;
    return n;
}

// The size of the last stack stackUsedBy ran on: Windows rounds the size asked for up.
std::size_t g_stackSize = 0;

#ifdef _WIN32
// Windows makes a thread's stack itself and commits it page by page from the top: the thread paints
// what lies below its own frame, top down so that each page is touched after the one above, and
// leaves the last pages (the guard and the overflow reserve) alone.
constexpr std::size_t kLeftAlone = 64 * 1024;

template <class F> struct PaintedRun {
    F* body;
    std::size_t used = 0;
};

template <class F> __attribute__((noinline)) DWORD WINAPI paintedThread(void* arg) {
    auto* run = static_cast<PaintedRun<F>*>(arg);
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    auto* bottom = reinterpret_cast<volatile unsigned char*>(low + kLeftAlone);
    auto* top = static_cast<volatile unsigned char*>(__builtin_frame_address(0)) - 4096;
    for (volatile unsigned char* p = top; p >= bottom; --p)
        *p = kPaint;
    (*run->body)();
    const std::size_t untouched =
        untouchedBytes(const_cast<const unsigned char*>(bottom), static_cast<std::size_t>(top - bottom));
    g_stackSize = static_cast<std::size_t>(high - low);
    run->used = g_stackSize - kLeftAlone - untouched;
    return 0;
}

// Runs body on a thread whose stack is `size` bytes; returns the bytes it touched.
template <class F> std::size_t stackUsedBy(std::size_t size, F body) {
    PaintedRun<F> run{&body};
    HANDLE thread = CreateThread(nullptr, size, paintedThread<F>, &run, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread)
        return 0;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return run.used;
}
#else
template <class F> void* trampoline(void* body) {
    (*static_cast<F*>(body))();
    return nullptr;
}

// Runs body on a thread whose stack is `size` painted bytes over a guard page; returns the bytes it touched.
template <class F> std::size_t stackUsedBy(std::size_t size, F body) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (map == MAP_FAILED)
        return 0;
    mprotect(map, page, PROT_NONE);
    auto* low = static_cast<unsigned char*>(map) + page;
    std::memset(low, kPaint, size);
    g_stackSize = size;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, low, size);
    pthread_t thread;
    std::size_t used = 0;
    if (pthread_create(&thread, &attr, trampoline<F>, &body) == 0) {
        pthread_join(thread, nullptr);
        used = size - untouchedBytes(low, size);
    }
    pthread_attr_destroy(&attr);
    munmap(map, size + page);
    return used;
}

#endif

// The least recursion limit under which the match still succeeds: the depth it reaches.
unsigned long depthOf(pcre* code, const std::string& subject) {
    unsigned long lo = 1;
    auto hi = static_cast<unsigned long>(4 * subject.size() + 100);
    while (lo < hi) {
        const unsigned long mid = (lo + hi) / 2;
        pcre_extra limits{};
        limits.flags = PCRE_EXTRA_MATCH_LIMIT_RECURSION;
        limits.match_limit_recursion = mid;
        int vector[30];
        if (pcre_exec(code, &limits, subject.data(), static_cast<int>(subject.size()), 0, 0, vector, 30) > 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

TEST(Stack, FrameSizeCoversWhatALevelReallyTakes) {
    const char* error = nullptr;
    int errorOffset = 0;
    pcre* code = pcre_compile(kDeepPattern, 0, &error, &errorOffset, nullptr);
    ASSERT_NE(code, nullptr);

    auto measure = [code](const std::string& subject) {
        int rc = 0;
        const std::size_t used = stackUsedBy(4 * 1024 * 1024, [&] {
            int vector[30];
            rc = pcre_exec(code, nullptr, subject.data(), static_cast<int>(subject.size()), 0, 0, vector, 30);
        });
        EXPECT_EQ(rc, 2);
        return used;
    };
    const std::string shorter = deepSubject(1000);
    const std::string longer = deepSubject(3000);
    const std::size_t levels = depthOf(code, longer) - depthOf(code, shorter);
    const std::size_t bytes = measure(longer) - measure(shorter);
    pcre_free(code);

    ASSERT_GT(levels, 0u);
    const double perLevel = static_cast<double>(bytes) / static_cast<double>(levels);
    std::printf("stack per recursion level: measured %.1f bytes, PCRE reports %zu\n", perLevel,
                pRegex::recursionFrameSize());
    RecordProperty("BytesPerLevel", std::to_string(perLevel));
    EXPECT_LE(perLevel, static_cast<double>(pRegex::recursionFrameSize()));
    EXPECT_GE(perLevel, 0.9 * static_cast<double>(pRegex::recursionFrameSize()));
}

TEST(Stack, DeepMatchOnASmallStackFailsInsteadOfOverflowing) {
    constexpr std::size_t kSize = 512 * 1024;
    const std::string deep = deepSubject(100 * 1024);
    int deepResult = -100;
    pRegexFailure deepFailure;
    int shallowResult = -100;
    std::uint32_t limit = 0;
    const std::size_t used = stackUsedBy(kSize, [&] {
        limit = pRegex::recursionLimit();
        pRegex re(kDeepPattern);
        deepResult = re.match(deep, "");
        deepFailure = re.failure();
        shallowResult = re.match(deepSubject(100), "");
    });
    std::printf("512 KB thread (%zu bytes): recursion limit %u, %zu bytes used\n", g_stackSize, limit, used);
    EXPECT_EQ(deepResult, 0);
    EXPECT_EQ(deepFailure.kind, pRegexFailure::Match);
    EXPECT_EQ(deepFailure.code, PCRE_ERROR_RECURSIONLIMIT);
    EXPECT_EQ(shallowResult, 2);
    EXPECT_LE(used, g_stackSize * 4 / 5) << "the margin held";
}

class MainStack : public testing::TestWithParam<bool> {};

TEST_P(MainStack, HundredKilobyteLineIsAFailureNotACrash) {
    pRegex re(kDeepPattern);
    re.enableJit(GetParam());
    std::string subject = deepSubject(100 * 1024);
    const std::string before = subject;

    testing::internal::CaptureStderr();
    EXPECT_EQ(re.match(subject, ""), 0);
    EXPECT_EQ(re.failure().kind, pRegexFailure::Match);
    EXPECT_EQ(re.substitute(subject, "x", "g"), 0);
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(subject, before);
    // The JIT runs out of its stack first; the interpreter, asked again, runs into its recursion limit.
    const int expected = PCRE_ERROR_RECURSIONLIMIT;
    EXPECT_EQ(re.failure().code, expected);
    EXPECT_EQ(lines, "pcre_exec error = " + std::to_string(expected) + "\n" +
                         "pcre_exec error = " + std::to_string(expected) + "\n");
}

TEST_P(MainStack, LongestObjectLineStillMatches) {
#ifndef _WIN32 // the executable names its own stack size there
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < 8u << 20)
        GTEST_SKIP() << "needs the usual 8 MB main stack";
#endif
    pRegex re(kDeepPattern);
    re.enableJit(GetParam());
    EXPECT_EQ(re.match(deepSubject(4095), ""), 2);
    EXPECT_FALSE(re.failed());
}

INSTANTIATE_TEST_SUITE_P(JitOrNot, MainStack, testing::Bool());

} // namespace
