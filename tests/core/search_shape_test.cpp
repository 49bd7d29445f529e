// Marks of a search in the display text of a line of the second game shape, whose breaks stand in place of spaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/GameShape.h"
#include "db/LoreFormatter.h"
#include "search/MatchMarks.h"
#include "support/Cp1251Text.h"

namespace {

using testtext::cp;

TEST(SecondShapeMarks, MarksStandOnTheTextTheyMatchedInTheView) {
    const hoardex::GameShape& shape = hoardex::gameShape(hoardex::GameShapeId::Second);
    const std::string line = cp("Предмет \"сила\", тип : БРОНЯ Вес: 6 Дополнительные свойства :    сила улучшает на 3");
    const std::string display = hoardex::formatLore(line, shape);
    struct Case {
        const char* search;
        std::vector<const char*> marked; // the display text under each mark
    };
    const Case cases[] = {
        {"сила", {"сила", "сила"}},
        {"6 Д", {"6\r\nД"}},             // across a break: the break is marked with it
        {" Вес", {"\r\nВес"}},           // the joining space itself
        {":    сила", {":\r\n   сила"}}, // the space before a list line's indent
        {"на 3", {"на 3"}},
    };
    for (const Case& c : cases) {
        hoardex::MatchMarker marker(cp(c.search), false, shape);
        std::vector<std::string> got;
        for (const hoardex::TextRange& r : marker.displayMarks(line))
            got.push_back(display.substr(r.from, r.to - r.from));
        std::vector<std::string> want;
        for (const char* text : c.marked)
            want.push_back(cp(text));
        EXPECT_EQ(got, want) << c.search;
    }
}

} // namespace
