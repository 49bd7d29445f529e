// The object map and store: byte order, first line wins, exact lookup, and views that last.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "db/ObjectStore.h"

using hoardex::ObjectMap;
using hoardex::ObjectStore;

namespace {

std::vector<std::string> keys(const ObjectMap& map) {
    std::vector<std::string> out;
    for (const auto& e : map)
        out.emplace_back(e.name);
    return out;
}

TEST(StoreMap, OrderedByUnsignedBytes) {
    // Ё (0xA8) sorts before А (0xC0), capitals before small letters (а is 0xE0), a proper
    // prefix first, and every byte over 0x7F after ASCII: the bytes are unsigned.
    const std::vector<std::string> sorted = {"",     std::string("\0", 1), "a",    "ab",   "b",   "\x7F", "\xA8",
                                             "\xC0", "\xC0\xC0",           "\xDF", "\xE0", "\xFF"};
    std::vector<std::string> shuffled = sorted;
    std::mt19937 rng(7);
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    std::vector<std::string> lines;
    for (const auto& k : shuffled)
        lines.push_back("line of " + k);
    ObjectMap map;
    for (std::size_t i = 0; i < shuffled.size(); ++i)
        EXPECT_TRUE(map.insert(shuffled[i], lines[i]));
    EXPECT_EQ(keys(map), sorted);
}

TEST(StoreMap, InsertNeverReplacesAndFindIsExact) {
    ObjectMap map;
    EXPECT_TRUE(map.insert("ab", "first"));
    EXPECT_FALSE(map.insert("ab", "second"));
    // The map holds views, so the keys must outlive it: literals do.
    EXPECT_TRUE(map.insert(std::string_view("ab\0", 3), "with a NUL"));
    EXPECT_EQ(map.find("ab"), std::optional<std::string_view>("first"));
    EXPECT_EQ(map.find(std::string_view("ab\0", 3)), std::optional<std::string_view>("with a NUL"));
    EXPECT_FALSE(map.find("a"));
    EXPECT_FALSE(map.find("abc"));
    EXPECT_FALSE(map.find("AB"));
    EXPECT_EQ(map.size(), 2u);
    map.clear();
    EXPECT_TRUE(map.empty());
    EXPECT_FALSE(map.find("ab"));
    EXPECT_TRUE(map.insert("ab", "again"));
    EXPECT_EQ(keys(map), std::vector<std::string>{"ab"});
}

// The key order is kept up to date in several ways (appending, a few among many, a full merge);
// a reference map checks all of them, with reads between batches of every size.
TEST(StoreMap, MatchesAnOrderedMapUnderMixedUse) {
    std::mt19937 rng(2024);
    std::vector<std::string> pool;
    for (int i = 0; i < 60000; ++i) {
        // Names that share long prefixes, as item names do, and some short ones.
        std::string name = (i % 3 ? "\xF1\xF2\xE0\xEB\xFC\xED\xEE\xE9 " : "");
        for (int n = 1 + static_cast<int>(rng() % 12); n > 0; --n)
            name += static_cast<char>(rng() % 5 == 0 ? 0xC0 + rng() % 64 : 'a' + rng() % 4);
        pool.push_back(name);
    }
    ObjectMap map;
    std::map<std::string, std::string, std::less<>> reference;
    std::size_t at = 0;
    for (const std::size_t batch : {1, 1, 500, 3, 20000, 2, 1, 7000, 30000, 1490}) {
        for (std::size_t i = 0; i < batch && at < pool.size(); ++i, ++at) {
            const std::string line = "line " + std::to_string(at);
            const bool fresh = reference.emplace(pool[at], line).second;
            ASSERT_EQ(map.insert(pool[at], reference.find(pool[at])->second), fresh) << at;
        }
        ASSERT_EQ(map.size(), reference.size());
        auto it = map.begin();
        for (const auto& [name, line] : reference) {
            ASSERT_NE(it, map.end());
            ASSERT_EQ(it->name, name);
            ASSERT_EQ(it->line, line);
            ++it;
        }
        ASSERT_EQ(it, map.end());
    }
    // Hits added in key order, as a search adds them to its result.
    ObjectMap hits;
    for (const auto& e : map)
        if (e.name.size() % 2)
            hits.insert(e.name, e.line);
    std::vector<std::string> expected;
    for (const auto& [name, line] : reference)
        if (name.size() % 2)
            expected.push_back(name);
    EXPECT_EQ(keys(hits), expected);
    EXPECT_EQ(map.end() - map.begin(), static_cast<std::ptrdiff_t>(reference.size()));
}

// Names that are prefixes of each other, hold NUL bytes, or share long runs of bytes, around
// every multiple of eight: the sort reads names eight bytes at a time and pads with zeros.
TEST(StoreMap, OrdersPrefixesAndZeroBytes) {
    std::mt19937 rng(99);
    std::set<std::string> names;
    const std::string stem = "0123456789abcdef0123456789ABCDEF0123456789";
    for (const std::size_t shared : {0, 1, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 32, 33, 40}) {
        for (int i = 0; i < 400; ++i) {
            std::string name = stem.substr(0, shared);
            for (int n = static_cast<int>(rng() % 12); n > 0; --n)
                name += "\0a\xFF"[rng() % 3];
            names.insert(name);
        }
    }
    std::vector<std::string> shuffled(names.begin(), names.end());
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    ObjectMap map;
    for (const auto& name : shuffled)
        ASSERT_TRUE(map.insert(name, name));
    EXPECT_EQ(keys(map), std::vector<std::string>(names.begin(), names.end()));
    for (const auto& name : names)
        ASSERT_EQ(map.find(name), std::optional<std::string_view>(name));
}

TEST(StoreAdd, FirstLineWinsPerMapAndLinesAreKeptOnce) {
    ObjectStore store;
    std::string line = "N:sword T:WEAPON first";
    EXPECT_TRUE(store.add(std::string_view(line).substr(2, 5), "WEAPON", line));
    EXPECT_FALSE(store.add("sword", "WEAPON", "N:sword T:WEAPON second"));
    EXPECT_TRUE(store.add("sword", "STAFF", "N:sword T:STAFF third"));
    EXPECT_EQ(store.allObjects().find("sword"), std::optional<std::string_view>("N:sword T:WEAPON first"));
    EXPECT_EQ(store.byType().at("WEAPON").find("sword"), std::optional<std::string_view>("N:sword T:WEAPON first"));
    EXPECT_EQ(store.byType().at("STAFF").find("sword"), std::optional<std::string_view>("N:sword T:STAFF third"));
    // Only the lines a map kept were copied, and the caller's buffer is not referred to.
    EXPECT_EQ(store.keptBytes(), line.size() + std::string("N:sword T:STAFF third").size() + 5);
    line.assign(line.size(), '#');
    EXPECT_EQ(store.allObjects().find("sword"), std::optional<std::string_view>("N:sword T:WEAPON first"));
    EXPECT_EQ(store.allObjects().begin()->name, "sword");
    // The name is a view into the kept line when it came from the line.
    const auto held = *store.allObjects().find("sword");
    EXPECT_EQ(store.allObjects().begin()->name.data(), held.data() + 2);
}

// Views taken from the store stay valid and unchanged while the store grows by far more than
// its first blocks, and after reading the maps in between.
TEST(StoreAdd, ViewsStayValidAsTheStoreGrows) {
    ObjectStore store;
    std::vector<std::pair<std::string_view, std::string>> taken;
    for (int i = 0; i < 200000; ++i) {
        const std::string name = "object " + std::to_string(i);
        const std::string line = name + " " + std::string(static_cast<std::size_t>(i % 300), 'x') +
                                 (i % 5000 == 0 ? std::string(100000, 'L') : std::string());
        ASSERT_TRUE(store.add(name, i % 2 ? "ODD" : "EVEN", line));
        if (i % 997 == 0) {
            taken.emplace_back(*store.allObjects().find(name), line);
            (void)store.allObjects().begin();
        }
    }
    for (const auto& [view, copy] : taken)
        ASSERT_EQ(view, copy);
    EXPECT_EQ(store.allObjects().size(), 200000u);
    EXPECT_EQ(store.byType().at("ODD").size(), 100000u);
}

} // namespace
