// Folding pasted objects onto lines, and appending them to a database file without ever leaving
// half a line behind.
#include <gtest/gtest.h>

#include "support/FaultyFile.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "db/ObjectAppender.h"

using namespace hoardex;
using testfiles::readAll;
using testfiles::writeAll;
namespace fs = std::filesystem;

namespace {

// The add dialog's prompt, "Введите текст объекта\r\nРазличные объекты разделяйте строкой '---'".
const std::string kPromptLine1 = "\xC2\xE2\xE5\xE4\xE8\xF2\xE5 \xF2\xE5\xEA\xF1\xF2 \xEE\xE1\xFA\xE5\xEA\xF2\xE0";
// Spelled as escaped bytes so that the encoding of this source file cannot change them. It stops
// before the quoted hyphens, because kPrompt adds those and folding splits there, which lets the
// expected results reuse both lines.
const std::string kPromptLine2 = "\xD0\xE0\xE7\xEB\xE8\xF7\xED\xFB\xE5 \xEE\xE1\xFA\xE5\xEA\xF2\xFB "
                                 "\xF0\xE0\xE7\xE4\xE5\xEB\xFF\xE9\xF2\xE5 \xF1\xF2\xF0\xEE\xEA\xEE\xE9 ";
const std::string kPrompt = kPromptLine1 + "\r\n" + kPromptLine2 + "'---'";

// Expected wherever the file has no line end of its own to copy: it is missing, empty, or a single
// line without an end.
const std::string kNl = platformLineEnd() == LineEnd::CrLf ? "\r\n" : "\n";

// Builds the part of a reason after "open: " or "write: ". It is computed at run time because the
// wording of the message differs between platforms.
std::string errorText(int code) {
    return std::generic_category().message(code);
}

// ---- folding ----

struct FoldCase {
    // Becomes the last part of the test's name, so it must be unique within its table and hold
    // just letters, digits and underscores.
    const char* name;
    std::string pasted;
    std::string folded;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FoldCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const FoldCase& row, std::ostream* out) {
    *out << row.name;
}

class FoldTest : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FoldTest, GivesOneLinePerObject) {
    EXPECT_EQ(foldObjects(GetParam().pasted), GetParam().folded);
}

// CR LF, LF CR and a lone LF each turn into one space, while a lone CR is kept. Three hyphens turn
// into the line feed between two objects, wherever they stand: of "----" the first three are taken
// and "-" is left. Breaks around the hyphens still give their spaces, so "A\r\nB\r\n---\r\nC"
// becomes "A B ", a line feed, then " C".
INSTANTIATE_TEST_SUITE_P(
    Pastes, FoldTest,
    ::testing::Values(FoldCase{"two_objects", "A\r\nB\r\n---\r\nC", "A B \n C"},
                      FoldCase{"every_break_kind", "x\r\ny\n\rz\nw", "x y z w"},
                      FoldCase{"empty_line_inside", "\r\n\r\n", "  "}, FoldCase{"lf_then_crlf", "\n\r\n", "  "},
                      FoldCase{"lone_cr_stays", "\r\n\r", " \r"}, FoldCase{"four_hyphens", "----", "\n-"},
                      FoldCase{"six_hyphens", "------", "\n\n"}, FoldCase{"trailing_break", "A\r\n", "A "},
                      FoldCase{"prompt_unchanged", kPrompt, kPromptLine1 + " " + kPromptLine2 + "'\n'"},
                      FoldCase{"empty", "", ""}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- appending ----

struct AppendCase {
    const char* name;
    std::optional<std::string> before; // none: the file does not exist
    // Objects are separated by a bare line feed here, whatever line ends the file has; the append
    // translates them.
    std::string folded;
    std::string after;
};
void PrintTo(const AppendCase& row, std::ostream* out) {
    *out << row.name;
}

class AppendTest : public ::testing::TestWithParam<AppendCase> {};

// Goes through the real file system with the default writer. A success must also leave the reason
// empty, so leftover error text fails the test too.
TEST_P(AppendTest, AddsTheLinesInTheFilesOwnLineEnds) {
    const AppendCase& c = GetParam();
    TempFolder dir;
    const fs::path db = dir.path / "items.txt";
    // Tests whether there is a value, not whether the text is empty: an empty string still creates
    // a file of zero bytes, and nullopt creates none.
    if (c.before)
        writeAll(db, *c.before);

    const AppendResult result = appendObjects(db, c.folded);
    EXPECT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(result.reason, "");
    EXPECT_EQ(readAll(db), c.after);
}

// A line of 65535 bytes puts the file's last CR LF across the boundary of the blocks read back.
const std::string kLongLine(65535, 'x');

// The last line end found in the file sets the style, so "L1\nL2\r\n" gets CR LF. A last line
// without an end is completed first; after "L2\r" just the LF is missing. In
// crlf_across_read_blocks the LF and the 65535 letters make 65536 bytes counted from the end, with
// the CR one byte further back. The byte case passes its lengths, 6 and 8, because a plain literal
// would stop at the zero byte.
INSTANTIATE_TEST_SUITE_P(
    Files, AppendTest,
    ::testing::Values(AppendCase{"lf_file", "L1\nL2\n", "A B \n C", "L1\nL2\nA B \n C\n"},
                      AppendCase{"crlf_file", "L1\r\nL2\r\n", "A B \n C", "L1\r\nL2\r\nA B \r\n C\r\n"},
                      AppendCase{"lf_file_without_final_end", "L1\nL2", "X", "L1\nL2\nX\n"},
                      AppendCase{"crlf_file_without_final_end", "L1\r\nL2", "X", "L1\r\nL2\r\nX\r\n"},
                      AppendCase{"crlf_file_cut_after_cr", "L1\r\nL2\r", "X", "L1\r\nL2\r\nX\r\n"},
                      AppendCase{"last_line_decides", "L1\nL2\r\n", "X", "L1\nL2\r\nX\r\n"},
                      AppendCase{"crlf_far_back", "L1\r\n" + std::string(200000, 'x'), "X",
                                 "L1\r\n" + std::string(200000, 'x') + "\r\nX\r\n"},
                      AppendCase{"crlf_across_read_blocks", "a\r\n" + kLongLine, "X",
                                 "a\r\n" + kLongLine + "\r\nX\r\n"},
                      AppendCase{"one_line_without_end", "L1", "X", "L1" + kNl + "X" + kNl},
                      AppendCase{"missing_file_is_created", std::nullopt, "A\nB", "A" + kNl + "B" + kNl},
                      AppendCase{"empty_file", "", "A\nB", "A" + kNl + "B" + kNl},
                      AppendCase{"empty_text_adds_an_empty_line", "L1\r\n", "", "L1\r\n\r\n"},
                      AppendCase{"prompt_adds_its_two_lines", "L1\n", foldObjects(kPrompt),
                                 "L1\n" + kPromptLine1 + " " + kPromptLine2 + "'\n'\n"},
                      AppendCase{"bytes_as_they_are", "L1\r\n", std::string("a\r\0\xFF b", 6),
                                 "L1\r\n" + std::string("a\r\0\xFF b\r\n", 8)}),
    [](const auto& row) { return std::string(row.param.name); });

// The removed file ended its lines in LF, yet the new one must use the platform's line end:
// nothing may be remembered from the earlier contents.
TEST(AppendChangedFile, DeletedSinceItWasOpenedIsCreated) {
    TempFolder dir;
    const fs::path db = dir.path / "items.txt";
    writeAll(db, "L1\nL2\n");
    fs::remove(db);

    EXPECT_TRUE(appendObjects(db, "X").ok);
    EXPECT_EQ(readAll(db), "X" + kNl);
}

// Both the position and the line end must come from the file now under the name: the text goes
// after its 16 bytes, not after the 3 of the old one, and ends in CR LF although the old file used
// LF.
TEST(AppendChangedFile, ReplacedByALargerOneGetsTheLinesAtItsEnd) {
    TempFolder dir;
    const fs::path db = dir.path / "items.txt";
    writeAll(db, "L1\n");
    const std::string larger = "N1\r\nN2\r\nN3\r\nN4\r\n";
    writeAll(dir.path / "new.txt", larger);
    fs::rename(dir.path / "new.txt", db);

    EXPECT_TRUE(appendObjects(db, "X").ok);
    EXPECT_EQ(readAll(db), larger + "X\r\n");
}

// ---- failures ----

struct PathFailure {
    const char* name;
    // A function, because the temporary folder's path is known only once the test runs. The
    // lambdas in the table must capture nothing to convert to this pointer.
    std::string (*where)(const fs::path& dir); // the path to append to, made inside `dir`
    std::string reason;
};
void PrintTo(const PathFailure& row, std::ostream* out) {
    *out << row.name;
}

class AppendPathFailure : public ::testing::TestWithParam<PathFailure> {};

// Every case fails for root as well, so none depends on permission bits.
TEST_P(AppendPathFailure, ReportsTheStepAndLeavesEverythingAsItWas) {
    const PathFailure& c = GetParam();
    TempFolder dir;
    // Has no final line end, so even a lone line end added before the failure would show. It also
    // serves as the "parent folder" of one case.
    writeAll(dir.path / "items.txt", "L1\nL2");
    fs::create_directory(dir.path / "folder");
    const fs::path target = c.where(dir.path);

    const AppendResult result = appendObjects(target, "A B \n C");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(readAll(dir.path / "items.txt"), "L1\nL2");
    EXPECT_TRUE(fs::is_empty(dir.path / "folder"));
    // A missing folder must be reported, not created on the way to the file.
    EXPECT_FALSE(fs::exists(dir.path / "gone"));
}

#ifdef _WIN32
constexpr const char* kDevice = "NUL";
constexpr int kUnderAFile = ENOENT; // Windows says "path not found"
#else
// Opens normally but fails each write with ENOSPC. Since the expected reason starts with "open: ",
// the device has to be refused before the first write.
constexpr const char* kDevice = "/dev/full";
// POSIX reports a path that runs through a regular file as "not a directory", unlike a missing
// folder.
constexpr int kUnderAFile = ENOTDIR;
#endif
INSTANTIATE_TEST_SUITE_P(
    Paths, AppendPathFailure,
    ::testing::Values(PathFailure{"under_a_regular_file",
                                  [](const fs::path& d) { return (d / "items.txt" / "db.txt").string(); },
                                  "open: " + errorText(kUnderAFile)},
                      PathFailure{"folder_as_the_file", [](const fs::path& d) { return (d / "folder").string(); },
                                  "open: " + errorText(EISDIR)},
                      PathFailure{"folder_gone", [](const fs::path& d) { return (d / "gone" / "items.txt").string(); },
                                  "open: " + errorText(ENOENT)},
                      // A device keeps nothing, even one that takes writes; a full disk is the FaultyFile's.
                      PathFailure{"device", [](const fs::path&) { return std::string(kDevice); },
                                  "open: not a regular file (a device or a pipe), it would keep nothing"}),
    [](const auto& row) { return std::string(row.param.name); });

struct WriterFailure {
    const char* name;
    std::string before;
    // Sets the fault on a fresh writer just before the append, so no case inherits a limit or an
    // error from another.
    void (*arm)(FaultyFile& writer);
    std::string reason;
    bool textStays; // only a failed close comes too late to take the text back
};
void PrintTo(const WriterFailure& row, std::ostream* out) {
    *out << row.name;
}

class AppendWriterFailure : public ::testing::TestWithParam<WriterFailure> {};

// Hands the append a writer that works on the real file, so the bytes written before the fault do
// reach the disk and have to be taken back.
TEST_P(AppendWriterFailure, IsReportedAndLeavesNoHalfLine) {
    const WriterFailure& c = GetParam();
    TempFolder dir;
    const fs::path db = dir.path / "items.txt";
    writeAll(db, c.before);
    FaultyFile writer;
    c.arm(writer);

    const AppendResult result = appendObjects(db, "A B \n C", {&writer});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, c.reason);
    // Used only where the text stays. The rows that start with "L1" and no line end expect the
    // file unchanged, so this value does not matter to them.
    const std::string nl = c.before.empty() ? kNl : "\n";
    EXPECT_EQ(readAll(db), c.textStays ? c.before + "A B " + nl + " C" + nl : c.before);
}

// After "L1\n" the append writes 8 bytes, "A B ", LF, " C", LF. A limit of 2 stops inside the
// first line and 7 leaves out the last LF alone. With "L1" and a limit of 1, the line end added to
// the old last line is written before the failure, and it must go as well.
INSTANTIATE_TEST_SUITE_P(
    Faults, AppendWriterFailure,
    ::testing::Values(WriterFailure{"write_fails_at_once", "L1\n", [](FaultyFile& w) { w.writeLimit = 0; },
                                    "write: " + errorText(ENOSPC), false},
                      WriterFailure{"write_fails_in_the_first_line", "L1\n", [](FaultyFile& w) { w.writeLimit = 2; },
                                    "write: " + errorText(ENOSPC), false},
                      WriterFailure{"write_fails_one_byte_short", "L1\n", [](FaultyFile& w) { w.writeLimit = 7; },
                                    "write: " + errorText(ENOSPC), false},
                      WriterFailure{"write_fails_after_the_added_line_end", "L1",
                                    [](FaultyFile& w) { w.writeLimit = 1; }, "write: " + errorText(ENOSPC), false},
                      WriterFailure{"write_fails_on_a_new_file", "", [](FaultyFile& w) { w.writeLimit = 3; },
                                    "write: " + errorText(ENOSPC), false},
                      WriterFailure{"sync_fails", "L1\n", [](FaultyFile& w) { w.syncError = EIO; },
                                    "sync: " + errorText(EIO), false},
                      WriterFailure{"close_fails", "L1\n", [](FaultyFile& w) { w.closeError = EIO; },
                                    "close: " + errorText(EIO), true}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
