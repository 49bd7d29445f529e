// Replacing held lines in a database file: every other byte stays, the old file becomes the
// ".bak", and a failure at any step leaves the file as it was.
#include <gtest/gtest.h>

#include "support/Cp1251Text.h"
#include "support/FaultyFile.h"
#include "support/FileBytes.h"
#include "support/ShortLockWait.h"
#include "support/TempFolder.h"

#include <chrono>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "db/FileReplace.h"

using namespace hoardex;
using testfiles::readAll;
using testtext::cp;
using testtext::weaponLine;
namespace fs = std::filesystem;

namespace {

// Mixed line ends, a name three times (twice of its type), noise, and a last line without a line end.
const std::string kArmourSword = cp("Объект 'меч', Тип предмета: БРОНЯ");
const std::string kOld = weaponLine("меч", "old") + "\r\n" + "noise\n" + weaponLine("щит", "old") + "\n" +
                         weaponLine("меч", "second") + "\r\n" + kArmourSword + "\r\n" + weaponLine("лук", "old");
const std::vector<NewObjectLine> kNew = {{cp("меч"), weaponLine("меч", "new")}, {cp("лук"), weaponLine("лук", "new")}};
// The older line of the same name and type goes with the first; the one of another type stays.
const std::string kReplaced = weaponLine("меч", "new") + "\r\n" + "noise\n" + weaponLine("щит", "old") + "\n" +
                              kArmourSword + "\r\n" + weaponLine("лук", "new");

// Adds to the whole file name, giving "db.txt.bak"; replacing the extension would give "db.bak".
fs::path bak(const fs::path& file) {
    return file.string() + ".bak";
}

TEST(Replace, KeepsEveryOtherByteTheModeAndTheOwnerAndTheOldFileAsBak) {
    TempFolder dir;
    const fs::path db = dir.write("db.txt", kOld);
#ifndef _WIN32 // a new file takes its folder's access rules there
    // Set after the file is written, because the mode at creation depends on the umask. The
    // replacement is a new file and would not get this mode by itself.
    ASSERT_EQ(::chmod(db.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    // Giving a file to another owner needs root, so the owner is checked just in that case. The
    // ids need no account to exist.
    if (root) {
        ASSERT_EQ(::chown(db.c_str(), 1234, 4321), 0);
    }
#endif

    const ReplaceResult result = replaceObjectLines(db, kNew);
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(result.replaced, 2);
    EXPECT_EQ(readAll(db), kReplaced);
    EXPECT_EQ(readAll(bak(db)), kOld);
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(::stat(db.c_str(), &st), 0);
    // The mask drops the file type bits, which st_mode holds as well.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 4321u);
    }
#endif
    // The old file may be reachable through the ".bak" name alone. A second link left behind would
    // make it share its bytes with another name.
    EXPECT_EQ(fs::hard_link_count(bak(db)), 1u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2) << "a temporary file left";
}

// A file of several blocks goes through the replace in pieces: a line cut by a block's end, its
// CR LF cut between the two, and a last line without a line end are replaced whole.
TEST(Replace, ALargeFileIsRewrittenWholeAcrossItsBlocks) {
    constexpr std::size_t kBlock = 4u << 20;
    const std::string sword = weaponLine("меч", "old");
    std::string filler;
    // Stops with at least 65 bytes added short of the goal before the last pass, so a filler line
    // of up to 64 bytes, its LF included, keeps the unsigned subtraction below from wrapping.
    while (filler.size() + 64 < kBlock - 1 - sword.size())
        filler += weaponLine("нож", std::to_string(filler.size())) + "\n";
    // Pads with one line so that filler and sword together fill the block except for its last
    // byte. The further 1 taken off is the LF that ends the padding.
    filler += std::string(kBlock - 1 - sword.size() - filler.size() - 1, 'z') + "\n";
    // The LF of the sword line opens the second block, so the row of letters starts one byte later
    // and its last letter falls into the third block. That line is therefore cut by a block's end
    // too.
    const std::string tail = std::string(kBlock, 'y') + "\n" + weaponLine("лук", "old");
    TempFolder dir;
    const fs::path db = dir.write("db.txt", filler + sword + "\r\n" + tail);
    ASSERT_EQ((filler + sword).size(), kBlock - 1); // the CR ends the first block

    const ReplaceResult result = replaceObjectLines(db, kNew);
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(result.replaced, 2);
    const std::string expected =
        filler + weaponLine("меч", "new") + "\r\n" + std::string(kBlock, 'y') + "\n" + weaponLine("лук", "new");
    // Compared inside EXPECT_TRUE, as EXPECT_EQ would print both texts of more than 8 MB on a
    // failure.
    EXPECT_TRUE(readAll(db) == expected) << "the replaced file differs";
}

#ifndef _WIN32 // symbolic links need a privilege on Windows
// Renaming over the link would turn it into a regular file and leave the target with its old
// lines. So the target is what gets replaced, and the ".bak" lies beside it, not beside the link.
TEST(Replace, FollowsASymbolicLinkToItsTarget) {
    TempFolder dir;
    fs::create_directory(dir.path / "real");
    const fs::path target = dir.write("real/db.txt", kOld);
    const fs::path link = dir.path / "db.txt";
    fs::create_symlink(target, link);

    ASSERT_TRUE(replaceObjectLines(link, kNew).ok);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readAll(target), kReplaced);
    EXPECT_EQ(readAll(bak(target)), kOld);
    EXPECT_FALSE(fs::exists(bak(link)));
}
#endif

// A rename changes what one name points to, so the other name would keep the old contents and the
// two would drift apart. The replace is refused before a ".bak" is made.
TEST(Replace, AFileWithAnotherHardLinkIsLeftAlone) {
    TempFolder dir;
    const fs::path db = dir.write("db.txt", kOld);
    fs::create_hard_link(db, dir.path / "other-name.txt");
    const ReplaceResult result = replaceObjectLines(db, kNew);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.reason.find("hard links"), std::string::npos) << result.reason;
    EXPECT_EQ(readAll(db), kOld);
    EXPECT_FALSE(fs::exists(bak(db)));
}

// What a replace killed just before or just after its rename leaves beside the file.
TEST(ReplaceLeftover, ASecondNameGoesAndAnOlderFileIsKeptUnderAFreeBakName) {
    for (const bool sameFile : {true, false}) {
        SCOPED_TRACE(sameFile ? "before the rename" : "after the rename");
        TempFolder dir;
        const fs::path db = dir.write("db.txt", kOld);
        const fs::path leftover = db.string() + ".bak.hoardex-tmp";
        dir.write("db.txt.hoardex-tmp", "half a new file");
        dir.write("db.txt.bak", "the replace before");
        // As a hard link the leftover is a second name of the current file, so dropping it loses
        // nothing, and it must not count as a foreign hard link. As a separate file it may be the
        // last copy of older contents, so it is kept.
        if (sameFile)
            fs::create_hard_link(db, leftover);
        else
            dir.write("db.txt.bak.hoardex-tmp", "the file before the cut replace");

        const ReplaceResult result = replaceObjectLines(db, kNew);
        ASSERT_TRUE(result.ok) << result.reason;
        EXPECT_EQ(readAll(db), kReplaced);
        EXPECT_EQ(readAll(bak(db)), kOld);
        EXPECT_FALSE(fs::exists(leftover));
        EXPECT_FALSE(fs::exists(db.string() + ".hoardex-tmp"));
        if (sameFile) {
            EXPECT_TRUE(result.leftoverKeptAs.empty());
        } else {
            // The plain ".bak" name is needed for the file replaced now, so the older one moves on
            // to the first numbered name.
            EXPECT_EQ(result.leftoverKeptAs, fs::path(db.string() + ".bak-2"));
            EXPECT_EQ(readAll(result.leftoverKeptAs), "the file before the cut replace");
        }
    }
}

struct StepCase {
    const char* name;
    ReplaceStep step;
    // Just the prefix is compared, since the rest is the text of the error.
    std::string reasonStart;
};
void PrintTo(const StepCase& row, std::ostream* out) {
    *out << row.name;
}

class ReplaceFailure : public ::testing::TestWithParam<StepCase> {};

TEST_P(ReplaceFailure, LeavesTheFileByteIdenticalAndNoBak) {
    TempFolder dir;
    const fs::path db = dir.write("db.txt", kOld);
    // An earlier backup lies there from the start, so the test shows that a failed replace neither
    // overwrites nor removes it.
    testfiles::writeAll(bak(db), "an older backup");
    ReplaceOptions options;
    options.failAt = GetParam().step;
    const ReplaceResult result = replaceObjectLines(db, kNew, options);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason.substr(0, GetParam().reasonStart.size()), GetParam().reasonStart) << result.reason;
    EXPECT_EQ(readAll(db), kOld);
    EXPECT_EQ(readAll(bak(db)), "an older backup");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2) << "a temporary file left";
}

// The later steps are the harder ones: at "rename" the new file is already written and the backup
// prepared, and both must be undone without touching the older ".bak".
INSTANTIATE_TEST_SUITE_P(Steps, ReplaceFailure,
                         ::testing::Values(StepCase{"open", ReplaceStep::Open, "open: "},
                                           StepCase{"hard_links", ReplaceStep::HardLinks, "links: "},
                                           StepCase{"read", ReplaceStep::Read, "read: "},
                                           StepCase{"temp", ReplaceStep::Temp, "create: "},
                                           StepCase{"write", ReplaceStep::Write, "write: "},
                                           StepCase{"sync", ReplaceStep::Sync, "sync: "},
                                           StepCase{"owner", ReplaceStep::Owner, "mode and owner: "},
                                           StepCase{"backup", ReplaceStep::Backup, "backup: "},
                                           StepCase{"rename", ReplaceStep::Rename, "rename: "}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ReplaceFailure, AWriterThatFillsTheDiskLeavesTheFileAsItWas) {
    TempFolder dir;
    const fs::path db = dir.write("db.txt", kOld);
    FaultyFile temp;
    // Far less than the new contents need, so the temporary file is cut short. The database is not
    // written to directly, which is why it needs no repair.
    temp.writeLimit = 10;
    ReplaceOptions options;
    options.temp = &temp;
    const ReplaceResult result = replaceObjectLines(db, kNew, options);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, "write: " + std::generic_category().message(ENOSPC));
    EXPECT_EQ(readAll(db), kOld);
    EXPECT_FALSE(fs::exists(bak(db)));
}

// A replace that finds none of its names counts as a failure, and it must not make a ".bak"
// identical to the file.
TEST(ReplaceFailure, NamesNoLongerInTheFileReplaceNothing) {
    TempFolder dir;
    const fs::path db = dir.write("db.txt", kOld);
    EXPECT_FALSE(replaceObjectLines(db, {{cp("копьё"), weaponLine("копьё", "x")}}).ok);
    EXPECT_EQ(readAll(db), kOld);
    EXPECT_FALSE(fs::exists(bak(db)));
}

// An add that waited for the lock while the file was replaced takes the lock again on the new
// file: its lines never go into the old one, which only the ".bak" still names.
TEST(ReplaceLock, AnAddWaitingMeanwhileWritesToTheNewFile) {
    TempFolder dir;
    const fs::path db = dir.write("db.txt", kOld);
    SystemFile replacing;
    // Opening also takes the lock, which is held until close() and stands in for a running
    // replace.
    ASSERT_EQ(replacing.open(db), 0);
    AppendResult added;
    std::thread adder([&] { added = appendObjects(db, weaponLine("топор", "x")); });
    // Gives the adder time to reach the lock. Should it start later, it simply opens the new file
    // and the checks below still hold.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // What a replace does while it holds the lock.
    testfiles::writeAll(dir.path / "new.txt", kReplaced);
    // Must come before the rename, which takes the old file's only other name away.
    fs::create_hard_link(db, bak(db));
    const int renamed = platform::replaceFile(dir.path / "new.txt", db);
    replacing.close();
    // Comes before the skip, because GTEST_SKIP returns and destroying a thread that is still
    // joinable ends the program. It also makes reading `added` free of a race.
    adder.join();
    if (renamed != 0)
        GTEST_SKIP() << "this system renames over no file that is open (Wine, Windows before 10 1809)";

    ASSERT_TRUE(added.ok) << added.reason;
    // The replaced file has no final line end, so the add first completes that line, with CR LF as
    // the nearest line end before it.
    EXPECT_EQ(readAll(db), kReplaced + "\r\n" + weaponLine("топор", "x") + "\r\n");
    EXPECT_EQ(readAll(bak(db)), kOld);
}

TEST(ReplaceLock, WaitsForARunningAddThenSaysTheFileIsBusy) {
    TempFolder dir;
    const fs::path db = dir.write("db.txt", kOld);
    SystemFile adding;
    ASSERT_EQ(adding.open(db), 0);
    // Shortens the wait for the lock, which `adding` never lets go during the call.
    const testfiles::ShortLockWait wait(std::chrono::milliseconds(100));
    const ReplaceResult result = replaceObjectLines(db, kNew);
    EXPECT_TRUE(result.busy);
    EXPECT_EQ(readAll(db), kOld);
}

} // namespace
