// Reading numbers next to labels in the lore, the item type, and condition texts.
#include <charconv>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/Cp1251Text.h"

#include "filter/Decimal.h"
#include "filter/LoreValues.h"
#include "filter/ValueConditions.h"
#include "filter/ValueFilter.h"

namespace {

using testtext::cp;

// One row of the lore table, read by both tests of the fixture below. The name becomes the suffix
// of the test's own name, so it must be unique in the table and made of letters and digits. A null
// `expected` says that the label has no value in the line, which is not the same as a value of 0.
struct ValueCase {
    const char* name;
    const char* line;     // UTF-8
    const char* label;    // UTF-8, as the user writes it
    const char* expected; // the value's shortest text, or null for none
};

std::optional<std::string> text(const std::optional<hoardex::Decimal>& value) {
    return value ? std::optional(value->toString()) : std::nullopt;
}
// The null test has to come first, since building a std::string from a null pointer is undefined.
std::optional<std::string> text(const char* value) {
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Holds no state; it lets the two tests below run over one table, so a row added there is checked
// both alone and among other labels.
class LoreValueTest : public testing::TestWithParam<ValueCase> {};

// The label is folded by the caller and the line goes in as it is, so ignoring case and runs of
// spaces in the lore is up to loreValue.
TEST_P(LoreValueTest, ReadsThePhrasingsOfTheLore) {
    const ValueCase& c = GetParam();
    EXPECT_EQ(text(hoardex::loreValue(cp(c.line), hoardex::foldLabel(cp(c.label)))), text(c.expected));
}

// Reading several labels in one pass over the line gives each the value it has alone, whether the label shares its
// first letter with others, and whether there are few first letters to look for or many.
TEST_P(LoreValueTest, ReadsTheSameAmongOtherLabels) {
    const ValueCase& c = GetParam();
    const std::string line = cp(c.line);
    // The row's own label stays at index 0, where its expected value is looked for. It may occur
    // again further on: a row about "к силе" then asks for the same folded label twice, and both
    // places must be filled.
    std::vector<const char*> few = {c.label, "к силе", "Сила", "вес"};
    std::vector<const char*> many = few;
    // The seven labels bring six new first letters; "среднее" shares its own with "Сила". They are
    // appended, so index 0 still belongs to the row.
    many.insert(many.end(), {"ловкости", "Рента", "Цена", "Прочность", "hitroll", "среднее", "Наименьший уровень"});
    for (const std::vector<const char*>* labels : {&few, &many}) {
        std::vector<std::string> folded;
        for (const char* label : *labels)
            folded.push_back(hoardex::foldLabel(cp(label)));
        std::vector<std::optional<hoardex::Decimal>> values;
        hoardex::LoreValueReader(folded).read(line, values);
        // A fatal check, because the lines below index `values` by the position of the label and
        // would read past the end of a shorter vector.
        ASSERT_EQ(values.size(), folded.size());
        EXPECT_EQ(text(values[0]), text(c.expected));
        // The table has no expectations for the added labels, so loreValue on one label at a time
        // serves as the reference. Index 0 was compared with the table above.
        for (std::size_t i = 1; i < folded.size(); ++i)
            EXPECT_EQ(text(values[i]), text(hoardex::loreValue(line, folded[i]))) << (*labels)[i];
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, LoreValueTest, testing::Values(
    ValueCase{"PlusBeforeLabel", "Рента: 25 +2 к силе +1 к ловкости", "к силе", "2"},
    ValueCase{"MinusBeforeLabel", "+5 к броне -1 к ловкости Кто носит", "к ловкости", "-1"},
    ValueCase{"LabelWithoutItsK", "+5 к броне -1 к ловкости Кто", "ловкости", "-1"},
    ValueCase{"RepeatedPlusFormsAddUp", "+2 к силе ОГОНЬ +3 к силе", "к силе", "5"},
    ValueCase{"CaseOfRussianLetters", "+2 К СИЛЕ", "к силе", "2"},
    ValueCase{"AfterColon", "Вес: 5, Цена: 250, Рента: 124", "Рента", "124"},
    ValueCase{"AfterColonCommaEnds", "Вес: 7, Цена: 250", "вес", "7"},
    ValueCase{"TwoWordLabel", "Наименьший уровень: 10 Наносимые", "Наименьший уровень", "10"},
    ValueCase{"AfterLabelNoColon", "Требует : Сила 14 Класс : воин", "Сила", "14"},
    ValueCase{"SignedAfterLabel", "ЛОВКОСТЬ HITROLL +1 Класс", "hitroll", "1"},
    ValueCase{"NaBeforeTheNumber", "Аффекты: HITROLL на +2 РАЗУМ на -1", "hitroll", "2"},
    ValueCase{"NaBeforeANegativeNumber", "Аффекты: HITROLL на +2 РАЗУМ на -1", "разум", "-1"},
    ValueCase{"NaInCapitalsAfterAColon", "РАЗУМ: НА +5", "разум", "5"},
    ValueCase{"NaOnlyAsAWord", "Сила наверное 3", "сила", nullptr},
    ValueCase{"NeighbourSignedNumberIsNotBefore", "РАЗУМ +3 ЛОВКОСТЬ +1", "ЛОВКОСТЬ", "1"},
    ValueCase{"FirstNumberOfAFraction", "Прочность : 82/100 Вес: 1", "Прочность", "82"},
    ValueCase{"DecimalEndsAtSecondPoint", "'3D4' среднее 7.5. +2 к силе", "среднее", "7.5"},
    ValueCase{"WholeWordsOnly", "Весь вес: 3", "Вес", "3"},
    ValueCase{"NotInsideALongerWord", "Силач 14", "Сила", nullptr},
    ValueCase{"LabelWithoutNumber", "Заклинания: сила Сколько глотков: 2 СИЛА", "Сила", nullptr},
    ValueCase{"FirstOccurrenceWithANumberCounts", "Заклинания: сила Требует : Сила 12 Сила 3", "Сила", "12"},
    ValueCase{"AbsentLabel", "Вес: 1, Цена: 900", "к силе", nullptr},
    ValueCase{"UnsignedNumberBeforeIsNotAPlusForm", "Уровень заклинания: 12 к силе", "к силе", nullptr},
    ValueCase{"LabelAtTheVeryEnd", "ВСЕГО +4", "всего", "4"},
    // A run of spaces or tabs in the lore is one space, in and around the label.
    ValueCase{"RunsAroundThePlusForm", "Рента: 25 +2  к \tсиле", "к силе", "2"},
    ValueCase{"TabRightAfterTheK", "+2 к\tсиле, Вес: 3, Цена: 250", "к силе", "2"},
    ValueCase{"RunsAroundThePlusFormWithoutK", "+2\t\tК  силе", "силе", "2"},
    ValueCase{"RunInsideALabel", "Наименьший  уровень: 11", "Наименьший уровень", "11"},
    ValueCase{"RunsAroundTheColon", "Вес\t:\t 5", "вес", "5"},
    ValueCase{"KMustStandAlone", "+2 ак силе", "силе", nullptr},
    // Sums are exact, and a number keeps every digit it is written with.
    ValueCase{"DecimalSumIsExact", "+0.1 к силе, +0.2 к силе", "к силе", "0.3"},
    ValueCase{"SumThatCancels", "+1.5 к силе -1.50 к силе", "к силе", "0"},
    ValueCase{"LongNumberKeepsItsDigits", "Рента: 123456789012345678901234567890.000000000000000000001", "рента",
              "123456789012345678901234567890.000000000000000000001"}),
    [](const testing::TestParamInfo<ValueCase>& row) { return std::string(row.param.name); });
// clang-format on

// The type a condition names is the one the loader files the line under: the first word of capitals.
TEST(TypeCondition, TakesTheTypeAsTheLoaderDoes) {
    // The map holds one object, so a hit count of 1 means that the condition chose it and 0 that
    // it did not.
    const auto chosen = [](const char* line, const char* condition) {
        // Declared before the map, so the text is still there while the filter runs and until the
        // map is gone.
        const std::string kept = cp(line);
        hoardex::ObjectMap source;
        source.insert("x", kept);
        return hoardex::runValueFilter(hoardex::parseConditions(cp(condition)).conditions, source).hits == 1;
    };
    EXPECT_TRUE(chosen("Объект 'x', Тип предмета: КОЛЬЦО Наверное", "тип = КОЛЬЦО"));
    EXPECT_TRUE(chosen("Объект 'x', Тип предмета: КОЛЬЦО Наверное", "тип = кольцо"));
    EXPECT_TRUE(chosen("Объект 'x', Тип предмета: ЛЕГКАЯ БРОНЯ, Наверное", "тип = ЛЕГКАЯ"));
    // The type ends at the first space, so it is "ЛЕГКАЯ" alone, and a condition of two words
    // cannot equal it.
    EXPECT_FALSE(chosen("Объект 'x', Тип предмета: ЛЕГКАЯ БРОНЯ, Наверное", "тип = ЛЕГКАЯ БРОНЯ"));
    EXPECT_TRUE(chosen("Объект 'x', Тип предмета: ОРУЖИЕ, Наверное", "тип = ОРУЖИЕ"));
    EXPECT_FALSE(chosen("Объект 'x', Тип предмета: ОРУЖИЕ, Наверное", "тип != ОРУЖИЕ"));
    // No type at all: the line at its end, or in small letters.
    EXPECT_FALSE(chosen("Объект 'x', Тип предмета: КОЛЬЦО", "тип = КОЛЬЦО"));
    // The space after the word keeps this apart from the case above: here the type is refused for
    // its small letters, not for standing at the end of the line.
    EXPECT_FALSE(chosen("Объект 'x', Тип предмета: кольцо ", "тип = кольцо"));
}

// Whole conditions on one line, as the user types them: the signs compare exact values, and runs of spaces or tabs
// are one space in the lore and in the typed label.
struct ChoiceCase {
    const char* line;      // UTF-8, after «Объект 'x', Тип предмета: КОЛЬЦО »
    const char* condition; // UTF-8
    bool chosen;
};

TEST(ValueFilter, ChoosesByExactValuesAndLabelsWithRunsOfSpaces) {
    // As doubles, 0.1 + 0.2 gives 0.30000000000000004, so "= 0.3" and "<= 0.3" would fail, and
    // 9007199254740993 rounds to 9007199254740992, so ">" between them would fail as well. The
    // last row sets the limit for spaces: a run counts as one, but a missing space is not made up
    // for.
    const ChoiceCase cases[] = {
        {"+0.1 к силе, +0.2 к силе", "к силе = 0.3", true},
        {"+0.1 к силе, +0.2 к силе", "к силе != 0.3", false},
        {"+0.1 к силе, +0.2 к силе", "к силе <= 0.3", true},
        {"+0.1 к силе, +0.2 к силе", "к силе >= 0.30", true},
        {"+0.1 к силе, +0.2 к силе", "к силе < 0.3", false},
        {"+0.1 к силе, +0.2 к силе", "к силе > 0.3", false},
        {"Вес: 0.1", "Вес = 0.10", true},
        {"Рента: 9007199254740993", "Рента > 9007199254740992", true},
        {"Рента: 9007199254740993", "Рента = 9007199254740992", false},
        {"+2  к  силе", "к силе >= 2", true},
        {"+2\tк\tсиле", "к силе = 2", true},
        {"Наименьший  уровень: 11", "Наименьший уровень > 10", true},
        {"Наименьший уровень: 11", "Наименьший \t уровень > 10", true},
        {"Наименьшийуровень: 11", "Наименьший уровень > 10", false},
    };
    for (const ChoiceCase& c : cases) {
        const std::string line = cp(std::string("Объект 'x', Тип предмета: КОЛЬЦО ") + c.line);
        hoardex::ObjectMap source;
        source.insert("x", line);
        const hoardex::ConditionsParse parsed = hoardex::parseConditions(cp(c.condition));
        // Stops at a condition that does not parse, which would otherwise show up below as a wrong
        // choice.
        ASSERT_TRUE(parsed.ok) << c.condition;
        EXPECT_EQ(hoardex::runValueFilter(parsed.conditions, source).hits == 1, c.chosen)
            << c.line << " / " << c.condition;
    }
}

// Values a double cannot tell apart are ranked by what they are, not by name.
TEST(ValueFilter, RanksByExactValues) {
    // By name `a` comes before `b`, and as doubles their values are equal, so only an exact
    // comparison puts `b` above `a`. The value of `c` exceeds 0.3 by 1e-17, which a double loses
    // too.
    const std::string a = cp("Объект 'a', Тип предмета: КОЛЬЦО Рента: 9007199254740992");
    const std::string b = cp("Объект 'b', Тип предмета: КОЛЬЦО Рента: 9007199254740993");
    const std::string c = cp("Объект 'c', Тип предмета: КОЛЬЦО +0.1 к силе +0.2 к силе Рента: 0.30000000000000001");
    hoardex::ObjectMap source;
    source.insert("a", a);
    source.insert("b", b);
    source.insert("c", c);
    // Joins the names in ranked order, so one string shows both who was chosen and in what order.
    // The loop binds directly to a data member of the returned outcome, which keeps that temporary
    // alive until the loop ends.
    const auto ranked = [&](const char* condition) {
        std::string names;
        for (const hoardex::ObjectEntry& e :
             hoardex::runValueFilter(hoardex::parseConditions(cp(condition)).conditions, source).ranked)
            names += e.name;
        return names;
    };
    // With ">" the largest value comes first: 9007199254740993, 9007199254740992, then
    // 0.30000000000000001.
    EXPECT_EQ(ranked("Рента > 0"), "bac");
    // With "<" the smallest comes first. `b` equals the bound and drops out, though as a double
    // `a` would equal it too and be lost.
    EXPECT_EQ(ranked("Рента < 9007199254740993"), "ca");
    // `c` stays in only because its last digit is kept; rounded to a double it would equal 0.3 and
    // fail the condition.
    EXPECT_EQ(ranked("Рента > 0.3"), "bac");
}

// `bad` is compared in both outcomes, so a row that parses must have an empty string there, not
// null. `count` is read only when `ok` is true.
struct ParseCase {
    const char* name;
    const char* text; // UTF-8
    bool ok;
    const char* bad; // UTF-8: the condition named in the error
    std::size_t count;
};

class ParseConditionsTest : public testing::TestWithParam<ParseCase> {};

// The text is cut at commas before a piece is read, so "Вес <= 5,5" becomes "Вес <= 5" and "5",
// and the second is the one named. Blank text fails with no condition to name, so an empty
// badCondition alone does not mean success.
TEST_P(ParseConditionsTest, ReadsOrNamesTheBadCondition) {
    const ParseCase& c = GetParam();
    const hoardex::ConditionsParse parsed = hoardex::parseConditions(cp(c.text));
    EXPECT_EQ(parsed.ok, c.ok);
    EXPECT_EQ(parsed.badCondition, cp(c.bad));
    if (c.ok) {
        EXPECT_EQ(parsed.conditions.size(), c.count);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, ParseConditionsTest, testing::Values(
    ParseCase{"Example", "тип = КОЛЬЦО, к силе >= 2, Вес <= 5", true, "", 3},
    ParseCase{"EveryOperator", "a = 1, b != 2, c < 3, d <= 4, e > 5, f >= -6.5", true, "", 6},
    ParseCase{"NoSpaces", "Вес<=5", true, "", 1},
    ParseCase{"EmptyPiecesPassedOver", " , Вес <= 5 ,", true, "", 1},
    ParseCase{"NothingAtAll", "  ", false, "", 0},
    ParseCase{"NoOperator", "тип = КОЛЬЦО, к силе 2", false, "к силе 2", 0},
    ParseCase{"NoLabel", ">= 2", false, ">= 2", 0},
    ParseCase{"NoNumber", "Вес <=", false, "Вес <=", 0},
    ParseCase{"NotANumber", "Вес <= пять", false, "Вес <= пять", 0},
    // A decimal comma, as the CSV writes numbers, where the comma cannot part two conditions.
    ParseCase{"DecimalComma", "Вес <= 7,5", true, "", 1},
    ParseCase{"DecimalCommaThenACondition", "Вес <= 7,5, к силе >= 2", true, "", 2},
    ParseCase{"DecimalCommaThenAConditionWithoutSpace", "Вес <= 7,5,к силе >= 2", true, "", 2},
    ParseCase{"CommaAfterAPointParts", "Вес <= 7.5,5", false, "5", 0},
    ParseCase{"SecondCommaParts", "Вес <= 7,5,5", false, "5", 0},
    ParseCase{"CommaInTheLabelParts", "тип = КОЛЬЦО,5", false, "5", 0},
    ParseCase{"TypeTakesOnlyEquality", "тип > КОЛЬЦО", false, "тип > КОЛЬЦО", 0},
    ParseCase{"TwoOperators", "Вес <= 5 >= 2", false, "Вес <= 5 >= 2", 0},
    ParseCase{"UnknownOperator", "Вес => 2", false, "Вес => 2", 0}),
    [](const testing::TestParamInfo<ParseCase>& row) { return std::string(row.param.name); });
// clang-format on

TEST(ParseConditions, KeepsWhatEachConditionSays) {
    const hoardex::ConditionsParse parsed = hoardex::parseConditions(cp("Тип != кольцо , к  СИЛЕ >= +2.5"));
    ASSERT_TRUE(parsed.ok);
    ASSERT_EQ(parsed.conditions.size(), 2u);
    EXPECT_EQ(parsed.conditions[0].kind, hoardex::ValueCondition::Kind::Type);
    EXPECT_EQ(parsed.conditions[0].op, hoardex::ValueCondition::Op::NotEqual);
    EXPECT_EQ(parsed.conditions[0].type, cp("кольцо"));
    EXPECT_EQ(parsed.conditions[1].kind, hoardex::ValueCondition::Kind::Number);
    EXPECT_EQ(parsed.conditions[1].label, cp("к силе"));
    EXPECT_EQ(parsed.conditions[1].op, hoardex::ValueCondition::Op::GreaterOrEqual);
    EXPECT_EQ(parsed.conditions[1].number, hoardex::Decimal::parse("2.5"));
    EXPECT_EQ(parsed.conditions[1].text, cp("к  СИЛЕ >= +2.5"));

    const hoardex::ConditionsParse comma = hoardex::parseConditions(cp("Вес <= 7,5, Рента > 1,25"));
    ASSERT_TRUE(comma.ok);
    ASSERT_EQ(comma.conditions.size(), 2u);
    EXPECT_EQ(comma.conditions[0].number, hoardex::Decimal::parse("7.5"));
    EXPECT_EQ(comma.conditions[0].text, cp("Вес <= 7,5"));
    EXPECT_EQ(comma.conditions[1].number, hoardex::Decimal::parse("1.25"));
}

} // namespace

namespace {

TEST(ValueFilter, AStoppedChoiceGivesNothing) {
    // The weight of 1 meets "Вес <= 5", so the empty results below come from the stop and not from
    // a condition that chose nothing.
    const std::string line = testtext::cp("Объект 'a', Тип предмета: КОЛЬЦО Вес: 1,");
    hoardex::ObjectMap source;
    source.insert("a", line);
    std::stop_source stop;
    // Requested before the filter starts, so the outcome does not depend on timing and no second
    // thread is needed.
    stop.request_stop();
    hoardex::WorkControl control{stop.get_token(), {}};
    const hoardex::FilterOutcome outcome =
        hoardex::runValueFilter(hoardex::parseConditions(testtext::cp("Вес <= 5")).conditions, source, &control);
    // The status is what tells a cancelled run from one that found nothing, as the lists are empty
    // in both.
    EXPECT_EQ(outcome.status, hoardex::FilterOutcome::Status::Cancelled);
    EXPECT_TRUE(outcome.found.empty());
    EXPECT_TRUE(outcome.ranked.empty());
}

} // namespace

namespace {

// equalsFolded takes raw text and an already folded one, and must answer as if the first had been
// folded and then compared. The test asks for agreement on each of the 18 pairs, not for a
// particular answer.
TEST(EqualsFolded, AgreesWithFoldLabel) {
    using testtext::cp;
    // The texts aim at the edges of a comparison done letter by letter: one that stops a letter
    // short, one with a leading space, one with a double space inside. In CP1251 Ё lies 0x10 below
    // ё, while А to Я lie 0x20 below their small letters, so it needs a case of its own.
    for (const char* text : {"КОЛЬЦО", "кольцо", "КОЛЬЦ", " КОЛЬЦО", "ЛЕГКАЯ  БРОНЯ", "Ёж"})
        for (const char* folded : {"кольцо", "легкая броня", "ёж"})
            EXPECT_EQ(hoardex::equalsFolded(cp(text), cp(folded)), hoardex::foldLabel(cp(text)) == cp(folded))
                << text << " / " << folded;
}

} // namespace

namespace {

// A lone "-" stands for text that was refused; it cannot be mistaken for a number, which has at
// least one digit.
std::string decimal(const char* text) {
    const std::optional<hoardex::Decimal> d = hoardex::Decimal::parse(text);
    return d ? d->toString() : "-";
}

TEST(Decimal, ReadsOnlyWholeNumbersInOneForm) {
    // "+05.50" loses its plus, the leading zero and the trailing zero, and "-0.0" loses its sign.
    // A point needs digits on both sides, and a space in front is refused, so a caller has to trim
    // first.
    const std::pair<const char*, const char*> cases[] = {
        {"5", "5"},     {"+05.50", "5.5"}, {"-0.0", "0"}, {"0.05", "0.05"}, {"-12.340", "-12.34"},
        {"5.", "-"},    {".5", "-"},       {"1e3", "-"},  {"", "-"},        {"+", "-"},
        {"1.2.3", "-"}, {" 1", "-"},       {"--1", "-"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(decimal(text), shown) << text;
}

// The double made from the digits must be the one reading the number's text gives, bit for bit: the table sorts
// and groups by it.
TEST(Decimal, ShortDoubleIsTheTextsNearestDouble) {
    const auto fromText = [](const hoardex::Decimal& number) {
        const std::string text = number.toString();
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    };
    const char* const cases[] = {"0",
                                 "-0.0",
                                 "1",
                                 "-7.5",
                                 "0.1",
                                 "0.3",
                                 "123456789012345",
                                 "-99999999999999.9",
                                 "0.000000000000001",
                                 "1.23456789012345",
                                 "9007199254740.99",
                                 "0.30000000000000"};
    for (const char* text : cases) {
        const hoardex::Decimal number = *hoardex::Decimal::parse(text);
        ASSERT_TRUE(number.shortDouble()) << text;
        EXPECT_EQ(*number.shortDouble(), fromText(number)) << text;
    }
    std::mt19937_64 random(39);
    for (int i = 0; i < 20000; ++i) {
        const auto digits = static_cast<int>(random() % 15 + 1);
        std::string text = random() % 2 ? "-" : "";
        for (int d = 0; d < digits; ++d)
            text += static_cast<char>('0' + random() % 10);
        // A point somewhere after the first digit, or none.
        const auto after = static_cast<std::size_t>(random() % static_cast<std::uint64_t>(digits));
        if (after > 0)
            text.insert(text.size() - after, ".");
        const hoardex::Decimal number = *hoardex::Decimal::parse(text);
        ASSERT_TRUE(number.shortDouble()) << text;
        EXPECT_EQ(*number.shortDouble(), fromText(number)) << text;
    }
    for (const char* text : {"1234567890123456", "0.0000000000000001", "-1000000000000000"})
        EXPECT_FALSE(hoardex::Decimal::parse(text)->shortDouble()) << text;
}

TEST(Decimal, AddsAndComparesExactly) {
    // Dereferences without a check, so each text given to it must be one that parse accepts.
    const auto d = [](const char* text) { return *hoardex::Decimal::parse(text); };
    // The rows take addition through its separate paths: a carry across the point (99.99 + 0.01),
    // opposite signs with the larger magnitude on either side (-1 and 0.25), fractions of
    // different length (-0.5 and -0.55), full cancelling, and a carry through a number too big for
    // 64 bits.
    const std::tuple<const char*, const char*, const char*> sums[] = {
        {"0.1", "0.2", "0.3"},
        {"99.99", "0.01", "100"},
        {"-1", "0.25", "-0.75"},
        {"0.25", "-1", "-0.75"},
        {"-0.5", "-0.55", "-1.05"},
        {"1.5", "-1.5", "0"},
        {"999999999999999999999", "1", "1000000000000000000000"},
        {"-100", "99.999", "-0.001"},
    };
    for (const auto& [a, b, sum] : sums)
        EXPECT_EQ((d(a) + d(b)).toString(), sum) << a << " + " << b;

    // Each row in increasing order.
    const std::vector<const char*> order = {"-1000",
                                            "-2.5",
                                            "-2.05",
                                            "-0.001",
                                            "0",
                                            "0.05",
                                            "0.5",
                                            "0.51",
                                            "2",
                                            "10",
                                            "10.000001",
                                            "9007199254740992",
                                            "9007199254740993"};
    // Compares all 169 pairs, each in both directions and each value with itself, against the
    // order of the indices. A new value must therefore go in its right place and must not equal
    // one already listed: "2.50" next to "2.5" would fail.
    for (std::size_t i = 0; i < order.size(); ++i)
        for (std::size_t j = 0; j < order.size(); ++j)
            EXPECT_EQ(d(order[i]) <=> d(order[j]), i <=> j) << order[i] << " vs " << order[j];
    // Equal values written differently have no place in the list above, so they are compared here;
    // zero has no sign.
    EXPECT_EQ(d("-0"), d("0"));
    EXPECT_EQ(d("+2.50"), d("2.5"));
}

} // namespace
