// Pasted objects with no "---" between them: which lines would be folded into the object before, and the text
// with a separator put before each.
#include <string>

#include <gtest/gtest.h>

#include "db/ObjectAppender.h"
#include "support/Cp1251Text.h"

namespace {

using testtext::cp;

struct SeparateCase {
    const char* name;
    const char* pasted;    // UTF-8
    std::size_t count;     // lines that begin an object folded into the one before
    const char* separated; // UTF-8
};

class SeparateObjectsTest : public testing::TestWithParam<SeparateCase> {};

TEST_P(SeparateObjectsTest, FindsTheObjectsFoldingWouldJoin) {
    const SeparateCase& c = GetParam();
    EXPECT_EQ(hoardex::unseparatedObjects(cp(c.pasted)), c.count);
    EXPECT_EQ(hoardex::separateObjects(cp(c.pasted)), cp(c.separated));
    // Separated, the text has nothing left to separate, and folds into one line per object.
    EXPECT_EQ(hoardex::unseparatedObjects(hoardex::separateObjects(cp(c.pasted))), 0u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, SeparateObjectsTest, testing::Values(
    SeparateCase{"TwoObjectLines", "Объект 'a' x\r\nОбъект 'b' y", 1, "Объект 'a' x\r\n---\r\nОбъект 'b' y"},
    SeparateCase{"ThreeWithLineFeeds", "Объект 'a'\nОбъект 'b'\nОбъект 'c'\n", 2,
                 "Объект 'a'\n---\r\nОбъект 'b'\n---\r\nОбъект 'c'\n"},
    SeparateCase{"SeparatedAlready", "Объект 'a'\r\n---\r\nОбъект 'b'", 0, "Объект 'a'\r\n---\r\nОбъект 'b'"},
    SeparateCase{"SeparatorAtALinesEnd", "Объект 'a' x ---\r\nОбъект 'b'", 0, "Объект 'a' x ---\r\nОбъект 'b'"},
    SeparateCase{"ObjectAfterASeparatorInALine", "--- Объект 'a'\r\nОбъект 'b'", 1,
                 "--- Объект 'a'\r\n---\r\nОбъект 'b'"},
    SeparateCase{"OneObjectOverManyLines", "Вы узнали:\r\nОбъект 'a', Тип\r\nВес: 1", 0,
                 "Вы узнали:\r\nОбъект 'a', Тип\r\nВес: 1"},
    SeparateCase{"IndentedObjectLine", "Объект 'a'\r\n  Объект 'b'", 1, "Объект 'a'\r\n---\r\n  Объект 'b'"},
    SeparateCase{"NameInsideALineIsNoStart", "Объект 'a'\r\nсм. Объект 'b'", 0, "Объект 'a'\r\nсм. Объект 'b'"},
    SeparateCase{"Empty", "", 0, ""}),
    [](const testing::TestParamInfo<SeparateCase>& row) { return std::string(row.param.name); });
// clang-format on

} // namespace
