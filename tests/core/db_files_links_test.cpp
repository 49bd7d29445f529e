// Links planted beside a database, where anyone who shares the folder could put them: no file this program makes
// there is written through one, and none of the link's targets changes. And the files a new file must never be
// written over, found by their identity through any link.
#include <gtest/gtest.h>

#include "support/Cp1251Text.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"

#include "db/FileReplace.h"
#include "db/ObjectAppender.h"
#include "db/PlatformFile.h"
#include "db/UnfinishedAdd.h"

using namespace hoardex;
using testfiles::readAll;
using testtext::cp;
using testtext::weaponLine;
namespace fs = std::filesystem;

namespace {

const std::string kOld = weaponLine("меч", "old") + "\n" + weaponLine("щит", "old") + "\n";

#ifndef _WIN32 // symbolic links need a privilege on Windows, and Wine shows Unix links as plain files
const std::vector<NewObjectLine> kNew = {{cp("меч"), weaponLine("меч", "new")}};
const std::string kVictim = "the player's own notes\n";

fs::path beside(const fs::path& db, const char* suffix) {
    return db.string() + suffix;
}

struct PlantedLink {
    const char* suffix; // the name beside the database the link is planted at
    bool dangling;      // the link names a file that does not exist yet
    bool replace;       // «Заменить старые», else an add
};
void PrintTo(const PlantedLink& row, std::ostream* out) {
    *out << row.suffix << (row.dangling ? " dangling" : "") << (row.replace ? " replace" : " add");
}

class PlantedLinks : public ::testing::TestWithParam<PlantedLink> {};

// The write is refused with a message, the base stays a plain file as it was, the link stays the link, and what it
// names is untouched (or still missing).
TEST_P(PlantedLinks, AreRefusedAndNothingIsWrittenThroughThem) {
    const PlantedLink& row = GetParam();
    TempFolder dir;
    const fs::path db = dir.write("db.txt", kOld);
    const fs::path victim = dir.path / "victim.txt";
    if (!row.dangling)
        testfiles::writeAll(victim, kVictim);
    const fs::path link = beside(db, row.suffix);
    fs::create_symlink(victim, link);

    std::string reason;
    if (row.replace) {
        const ReplaceResult result = replaceObjectLines(db, kNew);
        EXPECT_FALSE(result.ok);
        reason = result.reason;
    } else {
        const AppendResult result = appendObjects(db, weaponLine("лук", "new"));
        EXPECT_FALSE(result.ok);
        reason = result.reason;
    }
    EXPECT_NE(reason.find("symbolic link"), std::string::npos) << reason;
    EXPECT_FALSE(fs::is_symlink(db));
    EXPECT_EQ(readAll(db), kOld);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), victim);
    if (row.dangling)
        EXPECT_FALSE(fs::exists(victim));
    else
        EXPECT_EQ(readAll(victim), kVictim);
    EXPECT_FALSE(fs::exists(beside(db, ".bak")) && !fs::is_symlink(beside(db, ".bak")));
}

INSTANTIATE_TEST_SUITE_P(Beside, PlantedLinks,
                         ::testing::Values(PlantedLink{".hoardex-tmp", false, true},
                                           PlantedLink{".hoardex-tmp", true, true}, PlantedLink{".bak", false, true},
                                           PlantedLink{".bak.hoardex-tmp", false, true},
                                           PlantedLink{".hoardex-add", true, false},
                                           PlantedLink{".hoardex-add", false, false},
                                           PlantedLink{".hoardex-add", true, true}));

// A side file's text is never read through a link at its name, however well formed the file it names.
TEST(PlantedLinks, ASideFileIsNotReadThroughALink) {
    TempFolder dir;
    const fs::path db = dir.write("db.txt", kOld);
    const fs::path elsewhere =
        dir.write("elsewhere", encodeUnfinishedAdd({kOld.size(), weaponLine("лук", "x"), {}, {}}));
    fs::create_symlink(elsewhere, unfinishedAddPath(db));
    const Recovery recovery = finishUnfinishedAdd(db);
    EXPECT_EQ(recovery.objects, 0);
    EXPECT_NE(recovery.reason.find("symbolic link"), std::string::npos) << recovery.reason;
    EXPECT_EQ(readAll(db), kOld);
    EXPECT_TRUE(fs::is_symlink(unfinishedAddPath(db)));
}

// A damaged side file is set aside under the first name that holds nothing, a link there included.
TEST(PlantedLinks, ADamagedSideFileIsSetAsidePastALink) {
    TempFolder dir;
    const fs::path db = dir.write("db.txt", kOld);
    testfiles::writeAll(unfinishedAddPath(db), "Hoardex unfinished add 2\ncut");
    const fs::path victim = dir.path / "victim.txt";
    const fs::path broken = beside(unfinishedAddPath(db), ".broken");
    fs::create_symlink(victim, broken);
    const Recovery recovery = finishUnfinishedAdd(db);
    EXPECT_EQ(recovery.setAsideAs, beside(unfinishedAddPath(db), ".broken-2"));
    EXPECT_TRUE(fs::is_symlink(broken));
    EXPECT_FALSE(fs::exists(victim));
}

// A base that is itself a link is resolved once: its side files stand beside the real file, and the replace rewrites
// the real file and leaves the link a link.
TEST(LinkedBase, SideFilesStandBesideTheRealFile) {
    TempFolder dir;
    fs::create_directory(dir.path / "real");
    const fs::path real = dir.write("real/db.txt", kOld);
    const fs::path link = dir.path / "db.txt";
    fs::create_symlink(real, link);
    EXPECT_EQ(unfinishedAddPath(link), beside(real, ".hoardex-add"));
    ASSERT_TRUE(appendObjects(link, weaponLine("лук", "new")).ok);
    ASSERT_TRUE(replaceObjectLines(link, kNew).ok);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readAll(real),
              weaponLine("меч", "new") + "\n" + weaponLine("щит", "old") + "\n" + weaponLine("лук", "new") + "\n");
    EXPECT_FALSE(fs::exists(dir.path / "db.txt.bak"));
    EXPECT_TRUE(fs::exists(beside(real, ".bak")));
}

#endif

// What a new file at a path would be written over, after links are resolved.
TEST(WriteTarget, FindsTheGuardedFilesByIdentityThroughAnyName) {
    TempFolder dir;
    const fs::path db = dir.write("db.txt", kOld);
    const fs::path other = dir.write("other.txt", kOld);
    const std::vector<fs::path> guarded = {other, db};
    std::size_t which = 99;
    EXPECT_EQ(platform::checkWriteTarget(db, guarded, &which), platform::WriteTarget::Guarded);
    EXPECT_EQ(which, 1u);
    EXPECT_EQ(platform::checkWriteTarget(dir.path / "." / "db.txt", guarded), platform::WriteTarget::Guarded);
    EXPECT_EQ(platform::checkWriteTarget(dir.path / "new.csv", guarded), platform::WriteTarget::New);
    EXPECT_EQ(platform::checkWriteTarget(dir.path, guarded), platform::WriteTarget::NotRegular);
    const fs::path same = dir.write("same-bytes.txt", kOld);
    EXPECT_EQ(platform::checkWriteTarget(same, guarded), platform::WriteTarget::Regular);
    fs::create_hard_link(db, dir.path / "second-name.txt");
    EXPECT_EQ(platform::checkWriteTarget(dir.path / "second-name.txt", guarded), platform::WriteTarget::Guarded);
#ifndef _WIN32
    fs::create_symlink(db, dir.path / "link.csv");
    EXPECT_EQ(platform::checkWriteTarget(dir.path / "link.csv", guarded), platform::WriteTarget::Guarded);
    EXPECT_EQ(platform::checkWriteTarget("/dev/null", guarded), platform::WriteTarget::NotRegular);
#endif
}

} // namespace
