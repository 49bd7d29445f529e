// What the add decides before it writes: the kind of each pasted name, what each choice keeps,
// the line diff of the comparison view, and the encoding of a file to import.
#include <gtest/gtest.h>

#include "support/Cp1251Text.h"
#include "support/LoadFile.h"
#include "support/TempFolder.h"

#include <string>
#include <vector>

#include "db/KnownNames.h"
#include "db/LineDiff.h"
#include "db/ObjectAppender.h"
#include "db/SameLore.h"
#include "db/TextEncoding.h"

#include <fstream>
#include <sstream>

namespace hoardex {
// Has to stand in the namespace of DiffRow, where GoogleTest finds it by argument-dependent
// lookup. A line without a partner prints as {-1,1}, a common one as {0,0,same}.
void PrintTo(const DiffRow& row, std::ostream* out) {
    *out << "{" << row.left << "," << row.right << (row.same ? ",same}" : "}");
}
} // namespace hoardex

using namespace hoardex;
using testtext::cp;
using testtext::weaponLine;
namespace fs = std::filesystem;

namespace {

// ---- the kinds of name ----

struct Held {
    // Declared first because the paths below are initialised by writing into it; as the first
    // member it is also destroyed last, after the store.
    TempFolder dir;
    fs::path inUse = dir.write("db.txt", weaponLine("меч", "Вес: 1") + "\n" + weaponLine("щит", "Вес: 2") + "\n");
    fs::path other = dir.write("other.txt", weaponLine("лук", "Вес: 3") + "\n");
    ObjectStore store;
    // Both files go into one store. Tests pass inUse as the file being added to, so what comes
    // from other counts as held elsewhere.
    Held() {
        testfiles::loadFile(store, inUse);
        testfiles::loadFile(store, other);
    }
};

TEST(KnownNames, SortsEachPastedLineByWhatIsHeld) {
    Held held;
    // Folded text has one object per line, and the sorted result keeps that order, one entry per
    // line, including the line without an object.
    const std::string folded = weaponLine("новый", "x") + "\n" + weaponLine("меч", "Вес: 1") + "  \n" +
                               weaponLine("щит", "Вес: 5") + "\n" + weaponLine("лук", "Вес: 9") + "\n" +
                               cp("просто текст");
    const std::vector<PastedLine> sorted = sortPasted(folded, held.store, held.inUse);
    ASSERT_EQ(sorted.size(), 5u);
    struct Expected {
        NameKind kind;
        const char* name;
        bool elsewhere;
    };
    const Expected expected[] = {{NameKind::New, "новый", false},
                                 {NameKind::Same, "меч", false}, // trailing spaces aside
                                 {NameKind::Different, "щит", false},
                                 {NameKind::Different, "лук", true},
                                 {NameKind::NoObject, "", false}};
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sorted[i].kind, expected[i].kind);
        EXPECT_EQ(sorted[i].name, cp(expected[i].name));
        EXPECT_EQ(sorted[i].heldElsewhere, expected[i].elsewhere);
    }
    // A differing line carries the held text with it, here the one with weight 2 against the
    // pasted 5.
    EXPECT_EQ(sorted[2].held, weaponLine("щит", "Вес: 2"));
    EXPECT_TRUE(anyKnown(sorted));
    // A single new name is not enough to count as known.
    EXPECT_FALSE(anyKnown(sortPasted(weaponLine("новый", "x"), held.store, held.inUse)));
}

// «Тот же текст» is the lore as a player reads it: spaces, tabs and line ends aside at both ends, runs inside one.
TEST(KnownNames, SameTextIsTheTextAsItReads) {
    // White space at the ends vanishes and a run of any kind reads as one space, so "a \r\n b"
    // equals "a b" and a text of white space alone equals the empty one.
    const std::pair<std::string_view, std::string_view> same[] = {
        {"a b", " a b"}, {"a b", "a b \r"}, {"a  b", "a\tb"}, {"a \r\n b", "a b"}, {"\t\n", ""}, {"", ""}};
    for (const auto& [a, b] : same) {
        EXPECT_TRUE(sameLore(a, b)) << a << "|" << b;
        EXPECT_EQ(readableLore(a), readableLore(b));
    }
    // Spacing is evened out but never added or removed between characters: "a.b" and "a. b" stay
    // different.
    const std::pair<std::string_view, std::string_view> different[] = {
        {"ab", "a b"}, {"a b", "a b c"}, {"a.b", "a. b"}, {"", "a"}};
    for (const auto& [a, b] : different)
        EXPECT_FALSE(sameLore(a, b)) << a << "|" << b;
    EXPECT_EQ(readableLore(" \tВес:  1\r\n Сила: 2 "), "Вес: 1 Сила: 2");
}

// The held objects of the example file pasted again as a player pastes them, a line of «---» and CR LF between
// them: each after the first folds to a line that starts with a space, and each is still the same text.
TEST(KnownNames, ObjectsPastedAgainAreTheSameText) {
    const fs::path example = fs::path(HOARDEX_EXAMPLES) / "items.txt";
    ObjectStore store;
    testfiles::loadFile(store, example);
    std::ifstream in(example, std::ios::binary);
    std::string pasted;
    int objects = 0;
    // Collects the first six lines whose object the store holds; the assertion after the loop
    // fails if the file has fewer.
    for (std::string line; objects < 6 && std::getline(in, line);) {
        // The file is open in binary mode, so getline leaves the CR of a CR LF line end in place.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // In code page 1251 the opening word, a space and the quote take 8 bytes, so the name
        // starts at offset 8 and runs to the next quote. For «меч» that quote is at 11, which
        // gives 11 - 8 = 3 bytes. Lines whose name the store does not hold are passed over.
        if (!store.allObjects().find(line.substr(8, line.find('\'', 8) - 8)))
            continue;
        // The separator goes between objects only, so the first one has nothing in front of it.
        if (objects++ > 0)
            pasted += "\r\n---\r\n";
        pasted += line;
    }
    ASSERT_EQ(objects, 6);
    const std::vector<PastedLine> sorted = sortPasted(foldObjects(pasted), store, example);
    ASSERT_EQ(sorted.size(), 6u);
    for (const PastedLine& line : sorted)
        EXPECT_EQ(line.kind, NameKind::Same) << line.line;
    EXPECT_EQ(sorted[1].line.front(), ' '); // stored as folded: the text's own bytes
    // With every line the same as what is held, skipping the same ones leaves nothing to write.
    EXPECT_FALSE(planAdd(sorted, AddChoice::SkipSame).appendAny);
}

// One choice applied to one fixed paste, with the names expected in each half of the plan, in
// order.
struct PlanCase {
    const char* name;
    AddChoice choice;
    std::vector<std::string> appended; // names of the appended lines, "-" for the line with no object
    std::vector<std::string> replaced;
};
void PrintTo(const PlanCase& row, std::ostream* out) {
    *out << row.name;
}

class AddPlans : public ::testing::TestWithParam<PlanCase> {};

TEST_P(AddPlans, KeepWhatTheChoiceSays) {
    Held held;
    // «щит» comes twice with different texts, neither of them the held one, to show how a repeated
    // name is treated within one paste.
    const std::string folded = weaponLine("новый", "x") + "\n" + weaponLine("меч", "Вес: 1") + "\n" +
                               weaponLine("щит", "Вес: 5") + "\n" + weaponLine("лук", "Вес: 9") + "\n" + cp("текст") +
                               "\n" + weaponLine("щит", "Вес: 6");
    const AddPlan plan = planAdd(sortPasted(folded, held.store, held.inUse), GetParam().choice);
    // The text to append is sorted again to get the names back out of it, which also shows that it
    // still has one object per line.
    const std::vector<PastedLine> again = sortPasted(plan.append, held.store, held.inUse);
    std::vector<std::string> appended;
    for (const PastedLine& pasted : again)
        appended.push_back(pasted.kind == NameKind::NoObject ? "-" : pasted.name);
    std::vector<std::string> names;
    for (const std::string& name : GetParam().appended)
        names.push_back(cp(name));
    EXPECT_EQ(appended, names);
    std::vector<std::string> replaced;
    for (const PastedLine& pasted : plan.replace)
        replaced.push_back(pasted.name);
    // The vector is used again for the second expectation; without the clearing it would still
    // hold the appended names.
    names.clear();
    for (const std::string& name : GetParam().replaced)
        names.push_back(cp(name));
    EXPECT_EQ(replaced, names);
}

// Of the six pasted lines, skipping drops only «меч», the one whose text equals the held one.
// Replacing drops it too and takes one of the two «щит» lines as the replacement, while the other
// is appended. The line without an object is kept by all three choices.
INSTANTIATE_TEST_SUITE_P(
    Choices, AddPlans,
    ::testing::Values(PlanCase{"add_all", AddChoice::AddAll, {"новый", "меч", "щит", "лук", "-", "щит"}, {}},
                      PlanCase{"skip_same", AddChoice::SkipSame, {"новый", "щит", "лук", "-", "щит"}, {}},
                      // «лук» is held from another file: appended, not replaced; «щит» replaced once.
                      PlanCase{"replace_old", AddChoice::ReplaceOld, {"новый", "лук", "-", "щит"}, {"щит"}}),
    [](const auto& row) { return std::string(row.param.name); });

// A plain TEST may share the name AddPlans with the parameterised suite, because GoogleTest
// registers that one with its prefix, as Choices/AddPlans. The only pasted line is already held
// with the same text, so this choice drops it and has nothing to replace.
TEST(AddPlans, NothingLeftMeansNothingToAppend) {
    Held held;
    const AddPlan plan = planAdd(sortPasted(weaponLine("меч", "Вес: 1"), held.store, held.inUse), AddChoice::SkipSame);
    EXPECT_FALSE(plan.appendAny);
    EXPECT_TRUE(plan.replace.empty());
}

// ---- the line diff ----

struct DiffCase {
    const char* name;
    // Views of string literals, which live as long as the program; a view of a temporary string
    // would dangle by the time the test runs.
    std::vector<std::string_view> left, right;
    // Each row holds an index into left and one into right, with -1 where that side has no line to
    // show.
    std::vector<DiffRow> rows;
};
void PrintTo(const DiffCase& row, std::ostream* out) {
    *out << row.name;
}

class LineDiffs : public ::testing::TestWithParam<DiffCase> {};

TEST_P(LineDiffs, AlignTheCommonLines) {
    EXPECT_EQ(diffLines(GetParam().left, GetParam().right), GetParam().rows);
}

// Common lines anchor the rows and the changed lines between them are paired in order. In
// two_changed_one_added, "a" and "z" are the anchors: "b" faces "B", "c" faces "C", and "D" is
// left over with -1 on its left. Lines that differ in spacing alone count as the same, as in
// spaces_alone_differ.
INSTANTIATE_TEST_SUITE_P(
    Texts, LineDiffs,
    ::testing::Values(DiffCase{"same", {"a", "b"}, {"a", "b"}, {{0, 0, true}, {1, 1, true}}},
                      DiffCase{"changed_line_faces_its_new_form",
                               {"a", "b", "c"},
                               {"a", "B", "c"},
                               {{0, 0, true}, {1, 1, false}, {2, 2, true}}},
                      DiffCase{"line_added", {"a", "c"}, {"a", "b", "c"}, {{0, 0, true}, {-1, 1, false}, {1, 2, true}}},
                      DiffCase{"line_removed_first", {"x", "a"}, {"a"}, {{0, -1, false}, {1, 0, true}}},
                      DiffCase{"two_changed_one_added",
                               {"a", "b", "c", "z"},
                               {"a", "B", "C", "D", "z"},
                               {{0, 0, true}, {1, 1, false}, {2, 2, false}, {-1, 3, false}, {3, 4, true}}},
                      DiffCase{"nothing_common", {"a"}, {"b", "c"}, {{0, 0, false}, {-1, 1, false}}},
                      DiffCase{"spaces_alone_differ",
                               {" a  b", "c\t", "d"},
                               {"a b", "c", "e"},
                               {{0, 0, true}, {1, 1, true}, {2, 2, false}}},
                      DiffCase{"empty_left", {}, {"a"}, {{-1, 0, false}}}),
    [](const auto& row) { return std::string(row.param.name); });

// Within a changed line, the words each side does not share with the other; spaces alone change no word.
TEST(LineDiffs, MarkTheWordsThatDiffer) {
    // A word is a start and a size in bytes of the original line, not of a tidied copy, so cutting
    // the line at these positions gives the word despite double spaces and tabs.
    const auto marked = [](std::string_view line, const std::vector<Word>& words) {
        std::vector<std::string_view> texts;
        for (const Word& word : words)
            texts.push_back(line.substr(word.start, word.size));
        return texts;
    };
    // Both sides share «Вес:», «1», «Сила:» and «огонь» in this order. That leaves «2» on the left
    // and «5» and «вода» on the right; the added word does not make «огонь» after it count as
    // changed.
    const std::string_view left = "Вес: 1  Сила: 2 огонь";
    const std::string_view right = " Вес:\t1 Сила: 5 вода огонь";
    const WordDiff diff = differingWords(left, right);
    EXPECT_EQ(marked(left, diff.left), (std::vector<std::string_view>{"2"}));
    EXPECT_EQ(marked(right, diff.right), (std::vector<std::string_view>{"5", "вода"}));
    EXPECT_TRUE(differingWords("a  b", " a b").left.empty());
}

TEST(LineDiffs, SplitsAtTheSeparator) {
    // A separator at the very end is followed by an empty last piece, and an empty text gives one
    // empty piece, not an empty list.
    EXPECT_EQ(splitLines("a\r\nb\r\n", "\r\n"), (std::vector<std::string_view>{"a", "b", ""}));
    EXPECT_EQ(splitLines("", "\r\n"), (std::vector<std::string_view>{""}));
}

// ---- the encoding of a file to import ----

// "Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1, Материал: МИФРИЛ, Аффекты: сила +2" in KOI8-R.
const std::string kKoi8Line = "\xEF\xC2\xDF\xC5\xCB\xD4 '\xCD\xC5\xDE', \xF4\xC9\xD0 "
                              "\xD0\xD2\xC5\xC4\xCD\xC5\xD4\xC1: \xEF\xF2\xF5\xF6\xE9\xE5 \xF7\xC5\xD3: 1, "
                              "\xED\xC1\xD4\xC5\xD2\xC9\xC1\xCC: \xED\xE9\xE6\xF2\xE9\xEC, "
                              "\xE1\xC6\xC6\xC5\xCB\xD4\xD9: \xD3\xC9\xCC\xC1 +2";
// Must stay the same text as kKoi8Line, letter for letter: the conversion test turns both into
// code page 1251 and expects equal bytes.
const std::string kUtf8Line = "Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1, Материал: МИФРИЛ, Аффекты: сила +2";

struct DetectCase {
    const char* name;
    // The raw content of the file, exactly as the detection gets it.
    std::string bytes;
    TextEncoding detected;
};
void PrintTo(const DetectCase& row, std::ostream* out) {
    *out << row.name;
}

class Detection : public ::testing::TestWithParam<DetectCase> {};

TEST_P(Detection, TellsTheEncoding) {
    EXPECT_EQ(detectEncoding(GetParam().bytes), GetParam().detected);
}

// Capitals alone are the hard case, since the two code pages hold capitals and small letters in
// opposite halves of 0xC0 to 0xFF. «ОРУЖИЕ» in KOI8-R reads as «птхцйе» in code page 1251, so
// letter case cannot settle it and the letters themselves have to. Pure ASCII is the same in all
// three encodings and is reported as code page 1251.
INSTANTIATE_TEST_SUITE_P(
    Files, Detection,
    ::testing::Values(DetectCase{"utf8", kUtf8Line + "\n", TextEncoding::Utf8},
                      DetectCase{"koi8r", kKoi8Line + "\n", TextEncoding::Koi8r},
                      DetectCase{"cp1251", cp(kUtf8Line) + "\n", TextEncoding::Cp1251},
                      DetectCase{"koi8r_capitals_only", "\xEF\xf2\xf5\xf6\xe9\xe5 \xed\xe9\xe6\xf2\xe9\xec",
                                 TextEncoding::Koi8r},
                      DetectCase{"cp1251_capitals_only", cp("ОРУЖИЕ МИФРИЛ"), TextEncoding::Cp1251},
                      DetectCase{"ascii_is_cp1251", "Object 'sword'\n", TextEncoding::Cp1251},
                      // One stray byte breaks UTF-8; the statistics then read the rest.
                      DetectCase{"utf8_with_a_broken_byte", kUtf8Line + "\xFF", TextEncoding::Cp1251}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Conversion, GivesCodePage1251AndReportsWhatItLacks) {
    const std::string expected = cp(kUtf8Line);
    // The KOI8-R bytes are written out by hand, so this checks the decoder's letters independently
    // of its own table.
    EXPECT_EQ(toCp1251(kKoi8Line, TextEncoding::Koi8r).text, expected);
    // The three bytes in front are the UTF-8 byte order mark, which must leave no trace in the
    // text.
    EXPECT_EQ(toCp1251("\xEF\xBB\xBF" + kUtf8Line, TextEncoding::Utf8).text, expected);
    // Text already in code page 1251 comes back unchanged.
    EXPECT_EQ(toCp1251(expected, TextEncoding::Cp1251).text, expected);

    const Converted umbrella = toCp1251("a\xE2\x98\x82 b \xE2\x98\x83", TextEncoding::Utf8); // ☂ and ☃
    // Characters without a place are left out with no substitute, while the spaces around them
    // stay.
    EXPECT_EQ(umbrella.text, "a b ");
    // Counts characters, not bytes: the two signs take three bytes each in UTF-8.
    EXPECT_EQ(umbrella.unconvertible, 2u);
    EXPECT_EQ(umbrella.firstUnconvertible, U'\u2602');
    // KOI8-R's box drawing has no place in code page 1251; its Ё has.
    const Converted box = toCp1251("\x80\xB3", TextEncoding::Koi8r);
    EXPECT_EQ(box.text, cp("Ё"));
    // The first lost character is reported as its Unicode code point, not as the byte 0x80 it had
    // in the file.
    EXPECT_EQ(box.firstUnconvertible, U'\u2500');
}

} // namespace
