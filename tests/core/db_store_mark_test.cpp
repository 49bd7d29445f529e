// The store's rollback mark, the file each held line came from, and the replace of held lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "db/ObjectStore.h"
#include "support/PrintStore.h"

using hoardex::ObjectLine;
using hoardex::ObjectStore;
using testtext::printStore;

namespace {

TEST(StoreMark, RollbackRemovesEveryAddAfterTheMark) {
    ObjectStore store;
    store.add("sword", "WEAPON", "sword line");
    store.add("shield", "ARMOR", "shield line");
    const std::string before = printStore(store);
    const std::size_t keptBefore = store.keptBytes();

    const ObjectStore::Mark mark = store.mark();
    store.beginSource("second.txt");
    // New names, a held name under a new type and under a held type, a new type, and enough
    // lines to take the store past its first blocks and its first index.
    store.add("sword", "STAFF", "sword as staff");
    store.add("shield", "WEAPON", "shield as weapon");
    std::vector<std::string> lines;
    for (int i = 0; i < 50000; ++i)
        lines.push_back("object " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 200), 'x'));
    for (int i = 0; i < 50000; ++i)
        store.add(std::string_view(lines[i]).substr(0, lines[i].find('x')), i % 3 ? "WEAPON" : "NEW", lines[i]);
    ASSERT_NE(printStore(store), before);

    store.rollback(mark);
    EXPECT_EQ(printStore(store), before);
    EXPECT_EQ(store.keptBytes(), keptBefore);
    EXPECT_FALSE(store.allObjects().contains("object 7"));
    EXPECT_EQ(store.sourceOf("sword"), std::nullopt);

    // The store works on as if the rolled-back adds had never been: each is taken again.
    EXPECT_TRUE(store.add("sword", "STAFF", "sword as staff, again"));
    EXPECT_TRUE(store.add("shield", "WEAPON", "shield as weapon, again"));
    EXPECT_TRUE(store.add("object 7", "NEW", "object 7 again"));
    EXPECT_EQ(store.byType().at("STAFF").find("sword"), std::optional<std::string_view>("sword as staff, again"));
    EXPECT_EQ(store.byType().at("WEAPON").find("shield"), std::optional<std::string_view>("shield as weapon, again"));
    EXPECT_EQ(store.allObjects().find("sword"), std::optional<std::string_view>("sword line"));
    EXPECT_EQ(store.allObjects().find("object 7"), std::optional<std::string_view>("object 7 again"));
}

TEST(StoreMark, RollbackToAnEmptyStore) {
    ObjectStore store;
    const ObjectStore::Mark mark = store.mark();
    store.add("a", "T", "a line");
    store.rollback(mark);
    EXPECT_EQ(printStore(store), "all:\n");
    EXPECT_TRUE(store.add("a", "T", "a line"));
    EXPECT_EQ(printStore(store), "[T]\n  a = a line\nall:\n  a = a line\n");
}

// Lines added from the slab a load reads its file into are kept where they lie; a line or name
// from elsewhere, added between them, is kept apart, never over the slab's bytes still to come. A
// rollback to a mark inside the load gives the slab's lines after the mark back, and they can be
// added again.
TEST(StoreSlab, LinesFromTheSlabStayWhereTheyLieAndNothingElseIsWrittenThere) {
    ObjectStore store;
    const std::string file = "a line|b line|c line";
    const std::span<char> slab = store.reserveText(file.size());
    ASSERT_EQ(slab.size(), file.size());
    std::copy(file.begin(), file.end(), slab.begin());
    const std::string_view text(slab.data(), slab.size());
    const auto lineOf = [&](std::size_t at) { return text.substr(at, 6); };
    ASSERT_TRUE(store.add(lineOf(0).substr(0, 1), "T", lineOf(0)));
    const ObjectStore::Mark mark = store.mark();
    ASSERT_TRUE(store.add("elsewhere", "T", "a line from elsewhere, longer than the slab"));
    ASSERT_TRUE(store.add(lineOf(7).substr(0, 1), "T", lineOf(7)));
    EXPECT_EQ(text, file) << "the slab was written over";
    EXPECT_EQ(store.allObjects().find("b")->data(), slab.data() + 7) << "the line was copied";
    store.rollback(mark);
    ASSERT_TRUE(store.add(lineOf(7).substr(0, 1), "T", lineOf(7)));
    ASSERT_TRUE(store.add(lineOf(14).substr(0, 1), "T", lineOf(14)));
    EXPECT_EQ(printStore(store),
              "[T]\n  a = a line\n  b = b line\n  c = c line\nall:\n  a = a line\n  b = b line\n  c = c line\n");
    EXPECT_EQ(text, file);
}

// An empty name or type is no object: add and addAll refuse it, and addAll goes on past it.
TEST(StoreAdd, RefusesEmptyNameOrType) {
    ObjectStore store;
    EXPECT_FALSE(store.add("", "T", "no name"));
    EXPECT_FALSE(store.add("n", "", "no type"));
    const ObjectLine batch[] = {{"a", "", "a no type"}, {"", "T", "no name"}, {"b", "T", "b line"}};
    EXPECT_EQ(store.addAll(batch), 1u);
    EXPECT_EQ(printStore(store), "[T]\n  b = b line\nall:\n  b = b line\n");
}

TEST(StoreSource, EachHeldLineNamesItsFile) {
    ObjectStore store;
    store.add("early", "T", "added before any file");
    store.beginSource("one.txt");
    store.add("sword", "WEAPON", "sword from one");
    store.beginSource("empty.txt"); // a load that keeps nothing
    store.beginSource("two.txt");
    store.add("sword", "STAFF", "sword from two"); // the held line stays the one from one.txt
    store.add("axe", "WEAPON", "axe from two");
    EXPECT_EQ(store.sourceOf("early"), std::nullopt);
    EXPECT_EQ(store.sourceOf("sword"), std::filesystem::path("one.txt"));
    EXPECT_EQ(store.sourceOf("axe"), std::filesystem::path("two.txt"));
    EXPECT_EQ(store.sourceOf("missing"), std::nullopt);
}

TEST(StoreReplace, TakesTheNewLineOfExactlyTheNamedObjects) {
    struct Case {
        const char* what;
        std::vector<ObjectLine> replace;
        std::size_t replaced;
        std::string after;
    };
    const std::vector<Case> cases = {
        {"same type",
         {{"sword", "WEAPON", "sword new"}},
         1,
         "[STAFF]\n  sword = sword as staff\n"
         "[WEAPON]\n  axe = axe line\n  sword = sword new\n"
         "all:\n  axe = axe line\n  sword = sword new\n"},
        // The held line's type map lets the name go; the new type's map takes the new line, also
        // where it held a later line of that name.
        {"to a type that held the name",
         {{"sword", "STAFF", "sword now a staff"}},
         1,
         "[STAFF]\n  sword = sword now a staff\n"
         "[WEAPON]\n  axe = axe line\n"
         "all:\n  axe = axe line\n  sword = sword now a staff\n"},
        {"to a new type",
         {{"axe", "TOOL", "axe now a tool"}},
         1,
         "[STAFF]\n  sword = sword as staff\n"
         "[TOOL]\n  axe = axe now a tool\n"
         "[WEAPON]\n  sword = sword line\n"
         "all:\n  axe = axe now a tool\n  sword = sword line\n"},
        {"a name not held, passed over",
         {{"bow", "WEAPON", "bow line"}},
         0,
         "[STAFF]\n  sword = sword as staff\n"
         "[WEAPON]\n  axe = axe line\n  sword = sword line\n"
         "all:\n  axe = axe line\n  sword = sword line\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectStore store;
        store.beginSource("db.txt");
        store.add("sword", "WEAPON", "sword line");
        store.add("axe", "WEAPON", "axe line");
        store.add("sword", "STAFF", "sword as staff");
        EXPECT_EQ(store.replaceLines(c.replace), c.replaced);
        EXPECT_EQ(printStore(store), c.after);
        EXPECT_EQ(store.sourceOf(c.replace.front().name),
                  c.replaced ? std::optional<std::filesystem::path>("db.txt") : std::nullopt);
    }
}

// A type whose only object moves away goes; the store's record of types stays right, so later
// adds of that name are filed as the rules say.
TEST(StoreReplace, EmptiedTypeGoesAndLaterAddsFollowTheNewType) {
    ObjectStore store;
    store.add("ring", "JEWEL", "ring line");
    std::string line = "ring now armor";
    ASSERT_EQ(store.replaceLines(std::vector<ObjectLine>{{"ring", "ARMOR", line}}), 1u);
    line.assign(line.size(), '#'); // the store keeps its own copy
    EXPECT_EQ(printStore(store), "[ARMOR]\n  ring = ring now armor\nall:\n  ring = ring now armor\n");
    EXPECT_FALSE(store.add("ring", "ARMOR", "ring armor again"));
    EXPECT_TRUE(store.add("ring", "JEWEL", "ring jewel again"));
    EXPECT_EQ(printStore(store), "[ARMOR]\n  ring = ring now armor\n"
                                 "[JEWEL]\n  ring = ring jewel again\n"
                                 "all:\n  ring = ring now armor\n");
}

} // namespace
