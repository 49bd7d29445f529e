// A whole client's log into a database at once: what is counted as what, what is written (under the add's lock,
// nothing the file holds again), a dry run, a database made anew, a stop before anything is written.
#include <filesystem>
#include <stop_token>
#include <string>

#include <gtest/gtest.h>

#include "capture/LogImport.h"
#include "support/Cp1251Text.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"

namespace {

using hoardex::ImportCounts;
using hoardex::ImportOutcome;
using testtext::cp;
namespace fs = std::filesystem;

std::string line(const char* name, const char* rest = "Вес: 1") {
    return cp(std::string("Объект '") + name + "', Тип предмета: ОРУЖИЕ " + rest);
}
std::string block(const char* name, const char* rest = "Вес: 1") {
    return cp(std::string("Вы узнали некоторую информацию:\r\nОбъект '") + name + "', Тип предмета: ОРУЖИЕ\r\n" + rest +
              "\r\n123H 45M 678V> \r\n");
}

// A NUL byte inside its field line.
std::string withNul(std::string text) {
    text.insert(text.find(cp("Вес:")) + 4, 1, '\0');
    return text;
}

struct ImportLog : testing::Test {
    TempFolder folder;
    // A base whose lines begin with the identify header, as pasted ones do.
    const std::string base = cp("Вы узнали некоторую информацию: ") + line("щит") + "\n" + line("меч") + "\n";
    fs::path db = folder.write("base.txt", base);
    fs::path log =
        folder.write("client.log", block("щит") + cp("Ярополк: 'привет'\r\n") + block("меч", "Вес: 2") +
                                       block("кольцо") + block("кольцо") + block("посох") + block("посох", "Вес: 9") +
                                       withNul(block("топор", "Вес: 4")) + block("лук"));
};

TEST_F(ImportLog, NewNamesAreAddedAndEveryOtherBlockCounted) {
    const ImportOutcome outcome = hoardex::importLog(log, db, {});
    ASSERT_EQ(outcome.status, ImportOutcome::Status::Done) << outcome.reason;
    // щит and the second кольцо the same; меч and the second посох another text; the NUL flags топор.
    EXPECT_EQ(outcome.counts, (ImportCounts{8, 3, 2, 2, 0, 1, 0}));
    EXPECT_EQ(testfiles::readAll(db), base + line("кольцо") + "\n" + line("посох") + "\n" + line("лук") + "\n");
    // The flagged one as it came, then the other texts.
    ASSERT_EQ(outcome.listed.size(), 3u);
    EXPECT_TRUE(outcome.listed[0].block.flagged());
    EXPECT_EQ(outcome.listed[1].sorted.kind, hoardex::NameKind::Different);
    EXPECT_EQ(outcome.listed[1].block.line, line("меч", "Вес: 2"));
    for (const hoardex::CapturedItem& item : outcome.listed)
        EXPECT_TRUE(item.imported);

    // Again: the file holds them all now.
    const ImportOutcome again = hoardex::importLog(log, db, {});
    EXPECT_EQ(again.counts, (ImportCounts{8, 0, 5, 2, 0, 1, 0}));
    EXPECT_EQ(testfiles::readAll(db), base + line("кольцо") + "\n" + line("посох") + "\n" + line("лук") + "\n");
}

TEST_F(ImportLog, ADryRunWritesNothingAndANewDatabaseIsMade) {
    hoardex::ImportOptions dry;
    dry.dryRun = true;
    EXPECT_EQ(hoardex::importLog(log, db, dry).counts.added, 3u);
    EXPECT_EQ(testfiles::readAll(db), base);
    const fs::path fresh = folder.path / "новая.txt";
    EXPECT_EQ(hoardex::importLog(log, fresh, dry).counts.added, 5u);
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(hoardex::importLog(log, fresh, {}).counts.added, 5u);
    EXPECT_TRUE(fs::exists(fresh));
}

TEST_F(ImportLog, FailuresAndAStopLeaveTheFileAsItWas) {
    EXPECT_EQ(hoardex::importLog(folder.path / "нет.log", db, {}).status, ImportOutcome::Status::LogUnreadable);
    EXPECT_EQ(hoardex::importLog(log, folder.path / "нет" / "base.txt", {}).status,
              ImportOutcome::Status::DatabaseUnreadable);
    EXPECT_EQ(hoardex::importLog(log, folder.path, {}).status, ImportOutcome::Status::DatabaseUnreadable);
    std::stop_source stop;
    stop.request_stop();
    hoardex::WorkControl control;
    control.stop = stop.get_token();
    EXPECT_EQ(hoardex::importLog(log, db, {}, &control).status, ImportOutcome::Status::Cancelled);
    EXPECT_EQ(testfiles::readAll(db), base);
}

} // namespace
