// Following a log on disk: a writer process appends in bursts, the log is truncated, refilled, rotated
// and removed, and a follower that stops and starts again, or runs beside another, adds no item twice.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "capture/CapturedItems.h"
#include "capture/LogFile.h"
#include "capture/LogReader.h"
#include "db/ObjectAppender.h"
#include "support/Cp1251Text.h"
#include "support/FileBytes.h"
#include "support/LoadFile.h"
#include "support/TempFolder.h"
#include "support/Watchdog.h"

namespace {

using hoardex::LogBlock;
using hoardex::LogPosition;
using hoardex::LogReader;
using hoardex::LogTail;
using hoardex::TextEncoding;
using testtext::cp;
namespace fs = std::filesystem;

// As a client writes: at the end of the file, which stays the same file.
void append(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::app) << bytes;
}

// The window's loop without the window: read what came, feed it, take the blocks. No quiet spell
// ends a block here unless asked.
struct Follower {
    Follower(const fs::path& log, LogTail::Start start, const LogPosition& saved = {},
             TextEncoding from = TextEncoding::Cp1251)
        : tail(log, start, saved), encoding(from) {}

    std::vector<LogBlock> poll(bool quiet = false) {
        for (;;) {
            LogTail::Read read = tail.read(7); // small reads: lines cut anywhere
            missing = read.missing;
            if (read.restarted) {
                reader = std::make_unique<LogReader>(encoding, hoardex::defaultLogPatterns(), read.from);
                ++restarts;
            }
            if (read.bytes.empty())
                break;
            reader->feed(read.bytes, LogReader::Clock::time_point{});
        }
        if (quiet && reader)
            reader->quiet(LogReader::Clock::time_point{} + LogReader::kQuietEnd);
        std::vector<LogBlock> blocks = reader ? reader->take() : std::vector<LogBlock>{};
        for (LogBlock& block : blocks)
            found.push_back(block.line);
        return blocks;
    }

    LogTail tail;
    TextEncoding encoding;
    std::unique_ptr<LogReader> reader;
    std::vector<std::string> found;
    int restarts = 0;
    bool missing = false;
};

std::string object(const char* name, const char* rest = "Вес: 1") {
    return std::string("Объект '") + name + "', Тип предмета: ОРУЖИЕ\r\n" + rest + "\r\n\r\n";
}
std::string line(const char* name, const char* rest = "Вес: 1") {
    return cp(std::string("Объект '") + name + "', Тип предмета: ОРУЖИЕ " + rest);
}

#ifndef _WIN32 // a writer in a child process by fork
TEST(FollowLog, AWriterInBurstsGivesEveryBlockOnceInOrder) {
    const Watchdog watchdog(60);
    const TempFolder folder;
    const fs::path log = folder.write("client.log", "");
    // In UTF-8 as most clients write: half lines, CR LF, several blocks in one write, a block
    // split over writes with pauses between, colour codes and time stamps.
    const std::vector<std::string> bursts = {
        "болтовня\r\n[12:00:00] Объект 'ме",
        "ч', Тип предмета: ОРУЖИЕ\r\nВес: 1\r",
        "\n\r\n" + object("щит") + object("шлем") + "\x1b[32m",
        "Объект 'кольцо'\x1b[0m, Тип предмета: КОЛЬЦО\r\n",
        "12:00:05 Вес: 2\r\n",
        "123H 45M 678V> \r\n",
    };
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        for (const std::string& burst : bursts) {
            append(log, burst);
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        ::_exit(0);
    }
    Follower follower(log, LogTail::Start::FromStart, {}, TextEncoding::Utf8);
    int status = 0;
    while (::waitpid(writer, &status, WNOHANG) == 0) {
        follower.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    follower.poll();
    EXPECT_EQ(follower.found, (std::vector<std::string>{line("меч"), line("щит"), line("шлем"),
                                                        cp("Объект 'кольцо', Тип предмета: КОЛЬЦО Вес: 2")}));
    EXPECT_EQ(follower.restarts, 1);
}

#endif

TEST(FollowLog, TruncatedRotatedAndRemovedLogsStartOverAtTheirBeginning) {
    const TempFolder folder;
    const fs::path log = folder.write("client.log", cp(object("меч", "Вес: 1 длинная строка") + object("щит")));
    Follower follower(log, LogTail::Start::FromStart);
    follower.poll();

    fs::resize_file(log, 0);
    append(log, cp(object("шлем")));
    follower.poll();
    EXPECT_EQ(follower.restarts, 2);

    fs::rename(log, folder.path / "client.log.1");
    append(log, cp(object("кольцо")));
    follower.poll();
    EXPECT_EQ(follower.restarts, 3);

    fs::remove(log);
    follower.poll();
    EXPECT_TRUE(follower.missing);
    append(log, cp(object("посох")));
    follower.poll();
    EXPECT_FALSE(follower.missing);

    EXPECT_EQ(follower.found, (std::vector<std::string>{line("меч", "Вес: 1 длинная строка"), line("щит"), line("шлем"),
                                                        line("кольцо"), line("посох")}));
}

TEST(FollowLog, FromTheEndStartsAtTheLastLineAndASavedPositionOnlyInTheSameFile) {
    const TempFolder folder;
    const fs::path log = folder.write("client.log", cp(object("меч") + "Объект 'щит', Тип предмета: БР"));
    Follower fromEnd(log, LogTail::Start::FromEnd);
    fromEnd.poll(); // the end is where the first read finds it
    append(log, cp("ОНЯ\r\nВес: 5\r\n\r\n"));
    fromEnd.poll();
    EXPECT_EQ(fromEnd.found, std::vector<std::string>{cp("Объект 'щит', Тип предмета: БРОНЯ Вес: 5")});

    const LogPosition saved{*hoardex::identityOf(log), cp(object("меч")).size(), {}};
    Follower same(log, LogTail::Start::FromPosition, saved);
    same.poll();
    EXPECT_EQ(same.found.size(), 1u);
    LogPosition other = saved;
    other.identity.file += 1;
    Follower elsewhere(log, LogTail::Start::FromPosition, other);
    elsewhere.poll();
    EXPECT_EQ(elsewhere.found.size(), 2u);

    EXPECT_EQ(hoardex::parsePosition(hoardex::formatPosition(saved)), saved);
    const LogPosition withHead{saved.identity, 5, {40, 123}};
    EXPECT_EQ(hoardex::parsePosition(hoardex::formatPosition(withHead)), withHead);
    for (const char* bad : {"", "1:2", "1:2:", "1:2:3x", "a:2:3", "1:2:-3", "1:2:3:4", "1:2:3:4:", "1:2:3:4:5:6"})
        EXPECT_FALSE(hoardex::parsePosition(bad)) << bad;
}

// A client that empties its log and writes it again (JMC at each start, an HTML log rewritten) can make it
// longer than it was before the next look: the first bytes tell.
TEST(FollowLog, ALogEmptiedAndRefilledPastItsOldLengthIsReadFromItsStart) {
    const TempFolder folder;
    const fs::path log = folder.write("client.log", cp(object("меч")));
    Follower follower(log, LogTail::Start::FromStart);
    follower.poll();
    const LogPosition kept{follower.tail.identity(), follower.tail.offset(), follower.tail.head()};
    {
        std::ofstream rewrite(log, std::ios::binary | std::ios::trunc);
        rewrite << cp(object("шлем") + object("кольцо"));
    }
    follower.poll();
    EXPECT_EQ(follower.found, (std::vector<std::string>{line("меч"), line("шлем"), line("кольцо")}));
    EXPECT_EQ(follower.restarts, 2);

    // And after a restart: the kept place holds only while the head is the same.
    Follower restarted(log, LogTail::Start::FromPosition, kept);
    restarted.poll();
    EXPECT_EQ(restarted.found, (std::vector<std::string>{line("шлем"), line("кольцо")}));
}

// One run of the program with «Добавлять новые сразу»: follow from the saved position, add the
// new names, keep the rest listed; the position it would save.
struct Session {
    std::vector<hoardex::CapturedItem> listed;
    LogPosition position;
};
Session runSession(const fs::path& log, const fs::path& database, const LogPosition& saved) {
    Session session;
    hoardex::ObjectStore store;
    testfiles::loadFile(store, database);
    Follower follower(log, LogTail::Start::FromPosition, saved);
    std::vector<hoardex::CapturedItem> items =
        hoardex::sortCaptured(follower.poll(true), store, database, session.listed);
    std::string add;
    for (hoardex::CapturedItem& item : items) {
        if (hoardex::addsAtOnce(item))
            add += (add.empty() ? "" : "\n") + item.block.line;
        else if (hoardex::worthListing(item))
            session.listed.push_back(std::move(item));
    }
    if (!add.empty()) {
        EXPECT_TRUE(hoardex::appendObjects(database, add).ok);
    }
    session.position = {follower.tail.identity(),
                        hoardex::positionToKeep(session.listed, follower.reader->resumePosition()),
                        follower.tail.head()};
    return session;
}

TEST(FollowLog, ARestartAddsNothingTwice) {
    const TempFolder folder;
    const fs::path database = folder.write("base.txt", line("щит") + "\n");
    const fs::path log = folder.write(
        "client.log", cp(object("щит") + object("меч") + object("кольцо") + object("меч", "Вес: 2") + "болтовня\r\n"));

    const Session first = runSession(log, database, {});
    ASSERT_EQ(first.listed.size(), 1u); // the second text of «меч»
    EXPECT_EQ(first.listed[0].sorted.kind, hoardex::NameKind::Different);
    EXPECT_EQ(first.listed[0].sorted.held, line("меч"));
    EXPECT_EQ(first.position.offset, first.listed[0].block.start);
    const std::string added = line("щит") + "\n" + line("меч") + "\n" + line("кольцо") + "\n";
    EXPECT_EQ(testfiles::readAll(database), added);

    // Killed after the add but before the position was kept: all of it is read again.
    const Session again = runSession(log, database, {});
    EXPECT_EQ(testfiles::readAll(database), added);
    EXPECT_EQ(again.listed.size(), 1u);
    EXPECT_EQ(again.position, first.position);

    const Session later = runSession(log, database, first.position);
    EXPECT_EQ(later.listed.size(), 1u);
    append(log, cp(object("посох")));
    runSession(log, database, later.position);
    runSession(log, database, later.position);
    EXPECT_EQ(testfiles::readAll(database), added + line("посох") + "\n");
}

// What is never added by itself: a block cut at the limit, one with bytes that could not be read (a name
// damaged to «( ме»), one ended only by a quiet spell, and any name held already.
TEST(CapturedItems, OnlyWholeCleanNewItemsAreAddedAtOnce) {
    const TempFolder folder;
    const fs::path database = folder.write("base.txt", line("щит") + "\n");
    hoardex::ObjectStore store;
    testfiles::loadFile(store, database);
    struct Case {
        const char* name;
        std::string line;
        void (*mark)(LogBlock&);
        bool atOnce;
    };
    const Case cases[] = {
        {"New", line("меч"), [](LogBlock&) {}, true},
        {"Cut", line("меч"), [](LogBlock& b) { b.cut = true; }, false},
        {"Dropped", line("( ме"), [](LogBlock& b) { b.dropped = 2; }, false},
        {"Nul", line("меч"), [](LogBlock& b) { b.nul = 1; }, false},
        {"Quiet", line("меч"), [](LogBlock& b) { b.quiet = true; }, false},
        {"Held", line("щит"), [](LogBlock&) {}, false},
    };
    for (const Case& c : cases) {
        LogBlock block;
        block.line = c.line;
        c.mark(block);
        const std::vector<hoardex::CapturedItem> items = hoardex::sortCaptured({block}, store, database);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(hoardex::addsAtOnce(items[0]), c.atOnce) << c.name;
    }
}

// Most pasted lines begin with the identify header; the capture leaves it out. Both are the same text.
TEST(CapturedItems, ABaseLineThatBeginsWithTheIdentifyHeaderIsTheSameText) {
    const TempFolder folder;
    const fs::path database = folder.write("base.txt", cp("Вы узнали некоторую информацию: ") + line("меч") + "\n");
    hoardex::ObjectStore store;
    testfiles::loadFile(store, database);
    LogBlock block;
    block.line = line("меч");
    const std::vector<hoardex::CapturedItem> items = hoardex::sortCaptured({block}, store, database);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].sorted.kind, hoardex::NameKind::Same);
    EXPECT_TRUE(hoardex::sameObjectText(cp("Вы узнали следующее:  ") + line("меч"), line("меч")));
    EXPECT_FALSE(hoardex::sameObjectText(cp("Вы узнали следующее: ") + line("меч"), line("меч", "Вес: 2")));
}

// Under the add's lock every line of the file counts, not only the first of a name the store holds: a
// second text added once (by «Добавить», by another Hoardex, before a restart) is never added again, and
// NUL never reaches the file.
TEST(CapturedItems, TheAppendLeavesOutWhatAnyLineOfTheFileHolds) {
    // A few names are looked for one by one, many line by line: both ways.
    for (const std::size_t more : {std::size_t{0}, std::size_t{20}}) {
        const TempFolder folder;
        const std::string base = line("меч") + "\n" + line("щит") + "\n" + line("меч", "Вес: 2") + "\n";
        const fs::path database = folder.write("base.txt", base);
        std::vector<hoardex::PastedLine> lines(4);
        lines[0].line = line("меч", "Вес:  2"); // the file's second line of «меч», spaced otherwise
        lines[1].line = line("меч", "Вес: 3");
        lines[2].line = line("кольцо");
        lines[2].line.insert(lines[2].line.size() - 2, 1, '\0');
        lines[3].line = cp("Вы узнали следующее: ") + line("щит");
        lines[0].name = lines[1].name = cp("меч");
        lines[2].name = cp("кольцо");
        lines[3].name = cp("щит");
        std::string added = line("меч", "Вес: 3") + "\n" + line("кольцо") + "\n";
        for (std::size_t i = 0; i < more; ++i) {
            hoardex::PastedLine extra;
            extra.name = cp("посох") + std::to_string(i);
            extra.line = cp("Объект '") + extra.name + cp("', Тип предмета: ОРУЖИЕ Вес: 1");
            added += extra.line + "\n";
            lines.push_back(extra);
        }
        const hoardex::CapturedAppend appended = hoardex::appendCapturedLines(database, lines);
        ASSERT_TRUE(appended.written.ok) << appended.written.reason;
        std::vector<bool> held(lines.size(), false);
        held[0] = held[3] = true;
        EXPECT_EQ(appended.held, held) << more;
        EXPECT_EQ(appended.added, 2u + more);
        EXPECT_EQ(testfiles::readAll(database), base + added);
        // Everything held: nothing is written, and that is no failure.
        const hoardex::CapturedAppend again = hoardex::appendCapturedLines(database, lines);
        EXPECT_TRUE(again.written.ok);
        EXPECT_EQ(again.added, 0u) << more;
    }
}

// «Добавить» on another text appends a second line of the name, which the store never holds: found again (after a
// restart, or in another run), that text is the same, and only a third one is another.
TEST(CapturedItems, AnotherTextAddedOnceIsTheSameWhenFoundAgain) {
    const TempFolder folder;
    const fs::path database =
        folder.write("base.txt", line("меч") + "\n" + line("щит") + "\n" + line("меч", "Вес: 2") + "\n");
    hoardex::ObjectStore store;
    testfiles::loadFile(store, database);
    LogBlock second;
    second.line = line("меч", "Вес:  2");
    LogBlock third;
    third.line = line("меч", "Вес: 3");
    std::vector<hoardex::CapturedItem> items = hoardex::sortCaptured({second, third}, store, database);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].sorted.kind, hoardex::NameKind::Different);
    hoardex::sameAsLaterLines(items, database);
    EXPECT_EQ(items[0].sorted.kind, hoardex::NameKind::Same);
    EXPECT_EQ(items[1].sorted.kind, hoardex::NameKind::Different);
}

#ifndef _WIN32 // two programs by fork
TEST(CapturedItems, TwoProgramsAddingTheSameItemAtOnceAddItOnce) {
    const Watchdog watchdog(60);
    const TempFolder folder;
    const fs::path database = folder.write("base.txt", line("щит") + "\n");
    std::vector<hoardex::PastedLine> lines(1);
    lines[0].line = line("меч");
    lines[0].name = cp("меч");
    std::vector<pid_t> children;
    for (int i = 0; i < 4; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            ::_exit(hoardex::appendCapturedLines(database, lines).written.ok ? 0 : 1);
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(testfiles::readAll(database), line("щит") + "\n" + line("меч") + "\n");
}
#endif

} // namespace
