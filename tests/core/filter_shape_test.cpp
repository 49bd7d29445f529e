// The value filter and the values table over lines of the second game shape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/GameShape.h"
#include "filter/FrequentLabels.h"
#include "filter/LoreValues.h"
#include "filter/ValueFilter.h"
#include "filter/ValueTable.h"
#include "support/Cp1251Text.h"

namespace {

using testtext::cp;

const hoardex::GameShape& second() {
    return hoardex::gameShape(hoardex::GameShapeId::Second);
}

// One identification as the capture joins it: every labelled number of the shape, and numbers in other fields.
const char* const kBoots =
    "Вы узнали следующее: Предмет \"сапоги\", тип : БРОНЯ Можно обуть. Можно взять в правую руку (требуется 12 "
    "силы). Вес: 36, Цена: 75000, Рента: 15000(3500) Материал : СТАЛЬ, макс.прочность : 500, тек.прочность : 492 "
    "Требует перевоплощений : 3 Наносимые повреждения '4D5' среднее 12.0. защита (AC) : 4 броня       : 3 "
    "Содержит заклинание: защита (сила 50, базовая) Зарядов 10 (осталось 7). уровень изучения (для вас) : 25 "
    "Дополнительные свойства :    сила улучшает на 2    макс.жизнь улучшает на 55    успех.колдовства ухудшает "
    "на 5    СИЛА улучшает на 1 Меняет умения :    длинные лезвия улучшает на 10%";

TEST(SecondShapeValues, LabelsReadAsTheGameWritesThem) {
    const std::string line = cp(kBoots);
    struct Case {
        const char* label;
        const char* value; // nullptr: none
    };
    const Case cases[] = {
        {"сила", "3"}, // both bonus lines, in either case; not the spell's power nor the requirement
        {"Макс.Жизнь", "55"},
        {"успех.колдовства", "-5"},
        {"длинные лезвия", "10"},
        {"Вес", "36"},
        {"Цена", "75000"},
        {"Рента", "15000"},
        {"Рента в инвентаре", "3500"},
        {"макс.прочность", "500"},
        {"тек.прочность", "492"},
        {"защита (AC)", "4"},
        {"броня", "3"},
        {"среднее", "12"},
        {"Требует перевоплощений", "3"},
        {"зарядов", "10"},
        {"уровень изучения", "25"},
        {"жизнь", nullptr},    // part of another bonus's label
        {"силы", nullptr},     // a requirement is no value
        {"осталось", nullptr}, // not a label of the shape
        {"защита", nullptr},   // only with its «(AC)»
    };
    for (const Case& c : cases) {
        const auto value = hoardex::loreValue(line, hoardex::foldLabel(cp(c.label)), second());
        if (!c.value)
            EXPECT_FALSE(value) << c.label << " = " << value->toString();
        else
            EXPECT_EQ(value ? value->toString() : "none", c.value) << c.label;
    }
    // The table reads the same values, all labels in one go.
    std::vector<std::string> labels;
    for (const Case& c : cases)
        labels.push_back(hoardex::foldLabel(cp(c.label)));
    const hoardex::LoreValueReader reader(labels, second());
    std::vector<std::optional<hoardex::Decimal>> values;
    reader.read(line, values);
    for (std::size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ(values[i], hoardex::loreValue(line, labels[i], second())) << cases[i].label;
}

TEST(SecondShapeValues, FrequentLabelsAreTheBonusesAndTheLabelledNumbers) {
    const std::string boots = cp(kBoots);
    const std::string name = cp("сапоги");
    const std::vector<hoardex::ObjectEntry> hits = {{name, boots}};
    const auto counts = hoardex::frequentLabels(hits, 100, nullptr, second());
    ASSERT_TRUE(counts);
    std::vector<std::string> written;
    for (const hoardex::LabelCount& count : *counts)
        written.push_back(count.label.written);
    const char* const expected[] = {"сила",
                                    "макс.жизнь",
                                    "длинные лезвия",
                                    "успех.колдовства",
                                    "Вес",
                                    "Цена",
                                    "Рента",
                                    "Рента в инвентаре",
                                    "макс.прочность",
                                    "тек.прочность",
                                    "защита (AC)",
                                    "броня",
                                    "среднее",
                                    "Требует перевоплощений",
                                    "Зарядов",
                                    "уровень изучения"};
    std::vector<std::string> want;
    for (const char* label : expected)
        want.push_back(cp(label));
    EXPECT_EQ(written, want);
}

TEST(SecondShapeValues, FilterChoosesByBonusesAndTypes) {
    const std::string boots = cp(kBoots);
    const std::string potion = cp("Предмет \"зелье\", тип : ВОЛШЕБНОЕ ЗЕЛЬЕ Вес: 1, Цена: 20, Рента: 1(1) Содержит "
                                  "заклинание: сила (сила 50, базовая)");
    const std::string ring = cp("Предмет \"кольцо\", тип : БРОНЯ Можно надеть на палец. Вес: 1 Дополнительные "
                                "свойства :    сила ухудшает на 2");
    // The map holds views: the names live here.
    const std::string names[] = {cp("сапоги"), cp("зелье"), cp("кольцо")};
    hoardex::ObjectMap source;
    source.insert(names[0], boots);
    source.insert(names[1], potion);
    source.insert(names[2], ring);
    const auto chosen = [&](const char* conditions) {
        const auto outcome =
            hoardex::runValueFilter(hoardex::parseConditions(cp(conditions)).conditions, source, nullptr, second());
        std::string chosenNames;
        for (const hoardex::ObjectEntry& entry : outcome.ranked)
            chosenNames.append(chosenNames.empty() ? "" : ",").append(entry.name);
        return chosenNames;
    };
    EXPECT_EQ(chosen("сила >= 3"), cp("сапоги"));
    EXPECT_EQ(chosen("сила < 0"), cp("кольцо"));
    EXPECT_EQ(chosen("тип = ВОЛШЕБНОЕ ЗЕЛЬЕ"), cp("зелье"));
    EXPECT_EQ(chosen("тип = волшебное  зелье"), cp("зелье"));
    EXPECT_EQ(chosen("тип != БРОНЯ, Вес > 0"), cp("зелье"));
    EXPECT_EQ(chosen("Вес >= 1"), cp("сапоги,зелье,кольцо"));

    const std::vector<hoardex::ObjectEntry> hits = {{names[1], potion}, {names[2], ring}};
    const auto table =
        hoardex::makeValueTable(hits, hoardex::parseLabels(cp("сила, Рента")).labels, {}, nullptr, second());
    ASSERT_TRUE(table.ok());
    const std::string potionType = cp("ВОЛШЕБНОЕ ЗЕЛЬЕ");
    const std::string ringType = cp("БРОНЯ");
    EXPECT_EQ(table.table.types, (std::vector<std::string_view>{potionType, ringType}));
    ASSERT_EQ(table.table.values.size(), 4u);
    EXPECT_FALSE(table.table.values[0]);
    EXPECT_EQ(table.table.values[1], hoardex::Decimal::parse("1"));
    EXPECT_EQ(table.table.values[2], hoardex::Decimal::parse("-2"));
    EXPECT_FALSE(table.table.values[3]);
}

} // namespace
