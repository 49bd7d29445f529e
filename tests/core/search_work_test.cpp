// The search as long work: the same hits on any number of threads, progress, cancel, and a
// search that runs out of memory coming back as data.
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "db/WorkerPool.h"
#include "search/Search.h"
#ifndef _WIN32
#include "support/AddressSpace.h"
#endif

namespace {

using hoardex::ObjectMap;
using hoardex::SearchOptions;
using hoardex::SearchOutcome;
using hoardex::WorkControl;
using hoardex::WorkerPool;

// Lines enough for many parts of the work, filed out of key order, with hits spread unevenly.
class ManyLines : public testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 30000; ++i) {
            const int key = (i * 7919) % 30000; // a permutation: filed out of key order
            std::string line = "Object " + std::to_string(key) + " weight " + std::to_string(i % 97);
            if (key % 13 == 0)
                line += " rare mithril";
            if (i % 1000 < 3)
                line += " " + std::string(30, 'a') + "b"; // costs PCRE its limit under (a+)+$
            add("n" + std::to_string(key), line);
        }
    }
    void add(std::string name, std::string line) {
        m_all.insert(m_texts.emplace_back(std::move(name)), m_texts.emplace_back(std::move(line)));
    }
    std::deque<std::string> m_texts;
    ObjectMap m_all;
};

std::vector<std::pair<std::string, std::string>> entriesOf(const ObjectMap& map) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : map)
        out.emplace_back(e.name, e.line);
    return out;
}

TEST_F(ManyLines, AnyNumberOfThreadsGivesTheOneThreadOutcome) {
    WorkerPool one(1);
    WorkerPool four(4);
    // The same entries in a map whose key order is known before the search, which lets the search
    // pick its hits out of that order: the outcome must not tell the two apart.
    ObjectMap settled;
    for (const hoardex::ObjectEntry& e : m_all.unordered())
        settled.insert(e.name, e.line);
    ASSERT_NE(settled.begin(), settled.end());
    ASSERT_FALSE(m_all.keyOrderKnown());
    for (const char* text : {"mithril", "weight 5|rare", "weight \\d\\d mi", "", "(a+)+$", "Object 1\\d* w"}) {
        const SearchOutcome single = hoardex::runSearch(text, false, m_all, {}, nullptr, {false, &one});
        const SearchOutcome threaded = hoardex::runSearch(text, false, settled, {}, nullptr, {false, &four});
        EXPECT_EQ(threaded.status, single.status) << text;
        EXPECT_EQ(threaded.hits, single.hits) << text;
        EXPECT_EQ(threaded.failedName, single.failedName) << text;
        EXPECT_EQ(threaded.matchCode, single.matchCode) << text;
        EXPECT_TRUE(entriesOf(threaded.found) == entriesOf(single.found)) << text;
        EXPECT_TRUE(threaded.text == single.text) << text;
        EXPECT_EQ(threaded.hitStarts, single.hitStarts) << text;
        EXPECT_EQ(hoardex::countMatches(text, m_all, nullptr, {false, &four}).hits, single.hits) << text;
    }
}

// A sink takes the text in pieces, batch after batch, instead of the outcome: the same bytes in the same order,
// and the same starts, with one thread or several; nothing is left in the outcome's text.
TEST_F(ManyLines, ASinkTakesTheWholeTextInKeyOrder) {
    struct Joined : hoardex::HitTextSink {
        std::string text;
        void expect(std::size_t bytes) override { text.reserve(bytes); }
        void append(std::string_view piece) override { text += piece; }
    };
    WorkerPool four(4);
    for (const char* text : {"weight", "mithril", "no such text"}) {
        const SearchOutcome whole = hoardex::runSearch(text, false, m_all, {}, nullptr, {false, &four, nullptr});
        Joined sink;
        const SearchOutcome sunk = hoardex::runSearch(text, false, m_all, {}, nullptr, {false, &four, &sink});
        ASSERT_TRUE(whole.ok() && sunk.ok()) << text;
        EXPECT_TRUE(sink.text == whole.text) << text;
        EXPECT_TRUE(sunk.text.empty()) << text;
        EXPECT_EQ(sunk.hitStarts, whole.hitStarts) << text;
        EXPECT_EQ(sunk.hits, whole.hits) << text;
    }
}

TEST_F(ManyLines, ProgressGoesForwardToTheWholeInLines) {
    WorkerPool pool(4);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    WorkControl control;
    control.progress = [&](std::uint64_t done, std::uint64_t total) { reports.emplace_back(done, total); };

    const SearchOutcome out = hoardex::runSearch("mithril", false, m_all, {}, &control, {false, &pool});
    ASSERT_TRUE(out.ok());
    ASSERT_FALSE(reports.empty());
    for (std::size_t i = 1; i < reports.size(); ++i)
        EXPECT_LE(reports[i - 1].first, reports[i].first);
    EXPECT_EQ(reports.back(), std::make_pair(std::uint64_t{60000}, std::uint64_t{60000}));

    reports.clear();
    ASSERT_TRUE(hoardex::countMatches("mithril", m_all, &control, {false, &pool}).ok());
    EXPECT_EQ(reports.back(), std::make_pair(std::uint64_t{30000}, std::uint64_t{30000}));
}

TEST_F(ManyLines, ACancelledSearchGivesThatAlone) {
    WorkerPool four(4);
    WorkerPool one(1); // counting has no later step: one thread meets the stop at its next part
    // Stopped before it starts, at the first report while matching, and once all is matched.
    for (const std::uint64_t stopAt : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{30000}}) {
        for (const bool counting : {false, true}) {
            if (counting && stopAt == 30000)
                continue; // counting is done by then
            std::stop_source source;
            WorkControl control{source.get_token(), [&](std::uint64_t done, std::uint64_t) {
                                    if (done >= stopAt)
                                        source.request_stop();
                                }};
            if (stopAt == 0)
                source.request_stop();
            const SearchOutcome out = counting ? hoardex::countMatches("", m_all, &control, {false, &one})
                                               : hoardex::runSearch("", false, m_all, {}, &control, {false, &four});
            EXPECT_EQ(out.status, SearchOutcome::Status::Cancelled) << stopAt << (counting ? " counting" : "");
            EXPECT_EQ(out.hits, 0);
            EXPECT_TRUE(out.found.empty());
            EXPECT_TRUE(out.text.empty());
        }
    }
}

#ifndef _WIN32 // an address-space limit (setrlimit) on a child process (fork)
// The child's half: run in a fresh process of this test program, where nothing earlier has left
// free memory lying about, with one malloc arena, so that the limit holds on every thread.
TEST(SearchMemoryChild, DISABLED_RunsUnderALimit) {
    if (!std::getenv("HOARDEX_SEARCH_OOM_CHILD"))
        GTEST_SKIP() << "run by SearchMemory in a process of its own";
    // 24 MB of lines, each with the keyword «Вес», whose display texts, all of them hits,
    // cannot get the room they need.
    std::deque<std::string> texts;
    ObjectMap all;
    for (int i = 0; i < 6000; ++i)
        all.insert(texts.emplace_back("n" + std::to_string(i)),
                   texts.emplace_back("\xC2\xE5\xF1 " + std::string(4000, 'x') + " rare" + std::to_string(i)));
    WorkerPool pool(2);
    const SearchOptions options{false, &pool};
    hoardex::runSearch("rare1", false, all, {}, nullptr, options); // the matchers' and formatters' first allocations
    const rlimit limit{mappedBytes() + 16 * 1024 * 1024, RLIM_INFINITY};
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &limit), 0);
    const SearchOutcome big = hoardex::runSearch("", false, all, {}, nullptr, options);
    const SearchOutcome small = hoardex::runSearch("rare5999", false, all, {}, nullptr, options);
    std::printf("search-oom: %d %d %d\n", static_cast<int>(big.status), static_cast<int>(small.status), small.hits);
}

TEST(SearchMemory, ASearchThatCannotAllocateSaysSoAndTheNextOneWorks) {
    if (underAddressSanitizer())
        GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::close(pipeEnds[0]);
        ::setenv("HOARDEX_SEARCH_OOM_CHILD", "1", 1);
        ::setenv("MALLOC_ARENA_MAX", "1", 1);
        ::execl("/proc/self/exe", "search_work_test", "--gtest_also_run_disabled_tests",
                "--gtest_filter=SearchMemoryChild.DISABLED_RunsUnderALimit", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status) << "\n" << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    int big = -1, small = -1, hits = -1;
    const std::size_t at = output.find("search-oom: ");
    ASSERT_NE(at, std::string::npos) << output;
    ASSERT_EQ(std::sscanf(output.c_str() + at, "search-oom: %d %d %d", &big, &small, &hits), 3);
    EXPECT_EQ(big, static_cast<int>(SearchOutcome::Status::OutOfMemory));
    EXPECT_EQ(small, static_cast<int>(SearchOutcome::Status::Ok));
    EXPECT_EQ(hits, 1);
}

#endif

} // namespace
