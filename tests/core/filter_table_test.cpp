// The hits' values as a table: its columns against the value filter, its orders, the labels offered, the chart's
// bins and the CSV.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LoreGenerator.h"
#include "support/Cp1251Text.h"
#include "support/LoadFile.h"
#include "support/TempFolder.h"

#include "db/DatabaseLoader.h"
#include "db/ObjectStore.h"
#include "db/RussianNameOrder.h"
#include "db/WorkerPool.h"
#include "filter/FrequentLabels.h"
#include "filter/LoreValues.h"
#include "filter/ValueBins.h"
#include "filter/ValueCsv.h"
#include "filter/ValueFilter.h"
#include "filter/ValueTable.h"

namespace {

using testtext::cp;

// Turns a readable list into table labels for the tests below. The check is an EXPECT because an
// ASSERT cannot be used in a function that returns a value; after a failure the test goes on with
// whatever labels were parsed.
std::vector<hoardex::TableLabel> labels(const char* utf8) {
    const hoardex::LabelsParse parsed = hoardex::parseLabels(cp(utf8));
    EXPECT_TRUE(parsed.ok) << utf8;
    return parsed.labels;
}

// Keeps the store's own order, which ColumnsHoldTheFiltersValues relies on: ties in the table are
// settled by the order given, ties in the filter by name.
std::vector<hoardex::ObjectEntry> allOf(const hoardex::ObjectStore& store) {
    return {store.allObjects().begin(), store.allObjects().end()};
}

// `order` holds row numbers into `table.hits`, as the sorting functions return them, and may cover
// just some of the rows.
std::vector<std::string> namesIn(const hoardex::ValueTable& table, const std::vector<std::uint32_t>& order) {
    std::vector<std::string> names;
    for (const std::uint32_t row : order)
        names.emplace_back(table.hits[row].name);
    return names;
}

// The example file and a generated one, loaded as the window loads them.
class Corpus : public testing::TestWithParam<const char*> {
protected:
    // The parameter picks the file: «Generated» writes 20000 lines into the temporary folder
    // first, any other value loads the example. The size check keeps the tests from passing on an
    // almost empty store.
    void SetUp() override {
        std::filesystem::path file = HOARDEX_EXAMPLES "/items.txt";
        if (std::string(GetParam()) == "Generated") {
            hoardex::bench::LoreOptions options;
            options.durability = true;
            file = m_folder.path / "generated.txt";
            ASSERT_TRUE(hoardex::bench::LoreGenerator(options).write(file, 20000));
        }
        ASSERT_TRUE(testfiles::loadFile(m_store, file).ok());
        ASSERT_GT(m_store.allObjects().size(), 10u);
    }
    // Declared before the store and so destroyed after it: the folder with the generated file
    // outlives whatever was loaded from it.
    TempFolder m_folder;
    hoardex::ObjectStore m_store;
};

const char* const kLabels = "к силе, Вес, Цена, Рента, среднее, Прочность, Наименьший уровень, HITROLL";

// Sorted by a label, the rows in key order come out as the value filter ranks its hits on that label (the filter
// breaks ties by name, which is key order): the same rows have the value, and the same values.
TEST_P(Corpus, ColumnsHoldTheFiltersValues) {
    const std::vector<hoardex::ObjectEntry> hits = allOf(m_store);
    const hoardex::ValueTableOutcome made = hoardex::makeValueTable(hits, labels(kLabels));
    ASSERT_TRUE(made.ok());
    const hoardex::ValueTable& table = made.table;
    ASSERT_EQ(table.rows(), hits.size());
    for (std::size_t label = 0; label < table.labels.size(); ++label) {
        const std::string written = table.labels[label].written;
        // The bounds are so wide that the condition only asks whether the label has a value, and
        // the sign then sets the ranking: «>=» puts the largest first, «<=» the smallest. Each is
        // paired with the matching `ascending` flag.
        for (const auto& [sign, ascending] : {std::pair{">= -1000000000", false}, std::pair{"<= 1000000000", true}}) {
            const hoardex::ConditionsParse parsed = hoardex::parseConditions(written + " " + sign);
            ASSERT_TRUE(parsed.ok);
            const hoardex::FilterOutcome chosen = hoardex::runValueFilter(parsed.conditions, m_store.allObjects());
            std::vector<std::string> expected;
            for (const hoardex::ObjectEntry& hit : chosen.ranked)
                expected.emplace_back(hit.name);
            // Starts from the given order, which is key order here, so rows with equal values stay
            // sorted by name as they are in the filter's ranking.
            const std::vector<std::uint32_t> sorted =
                hoardex::sortRows(table, hoardex::givenOrder(table), hoardex::kFirstLabelColumn + label, ascending);
            std::vector<std::string> got = namesIn(table, sorted);
            // Rows without a value sort last in both directions, so cutting the list to the
            // filter's count leaves just the rows that have one. The loop below checks the part
            // that was cut off.
            got.resize(expected.size());
            EXPECT_EQ(got, expected) << written << " " << sign;
            // Everything after the chosen rows is without the label.
            for (std::size_t i = expected.size(); i < sorted.size(); ++i)
                EXPECT_FALSE(table.value(sorted[i], label)) << written;
        }
    }
    // And the type is the one the tree files the object under.
    std::map<std::string, std::string> typeOf;
    for (const auto& [type, objects] : m_store.byType())
        for (const hoardex::ObjectEntry& object : objects.unordered())
            typeOf[std::string(object.name)] = type;
    for (std::size_t row = 0; row < table.rows(); ++row)
        EXPECT_EQ(table.types[row], typeOf[std::string(table.hits[row].name)]);
}

// Every label offered is counted as the value filter's own reader counts it.
TEST_P(Corpus, OfferedLabelsAreCountedByTheReader) {
    const std::vector<hoardex::ObjectEntry> hits = allOf(m_store);
    const std::vector<hoardex::LabelCount> counts = hoardex::frequentLabels(hits, 12).value();
    ASSERT_FALSE(counts.empty());
    std::vector<std::string> offered;
    for (const hoardex::LabelCount& count : counts) {
        offered.push_back(count.label.folded);
        // Counts again the slow way, reading each line for this one label. A line counts once
        // however often the label occurs in it, because only the presence of a value is asked for.
        const std::size_t holding = static_cast<std::size_t>(std::count_if(hits.begin(), hits.end(), [&](auto& hit) {
            return hoardex::loreValue(hit.line, count.label.folded).has_value();
        }));
        EXPECT_EQ(count.hits, holding) << count.label.written;
        // The two forms of a label must belong together: folding the spelling shown to the user
        // has to give the form used for the search.
        EXPECT_EQ(hoardex::foldLabel(count.label.written), count.label.folded);
    }
    // With «>» as the comparison, sorted means that the counts never rise. Equal counts may stand
    // in any order.
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.hits > b.hits; }));
    for (const char* common : {"вес", "цена", "рента"})
        EXPECT_NE(std::find(offered.begin(), offered.end(), cp(common)), offered.end()) << common;
}

// The bars of every column together hold each row that has the value, each in the bar of its value.
TEST_P(Corpus, BinsAddUpToTheRowsWithTheLabel) {
    const std::vector<hoardex::ObjectEntry> hits = allOf(m_store);
    const hoardex::ValueTable table = hoardex::makeValueTable(hits, labels(kLabels)).table;
    // A limit of 2 forces grouping as soon as a column has three different values; 24 leaves room
    // for more columns to keep one bar for each value.
    for (const std::size_t most : {2u, 5u, 24u}) {
        for (std::size_t label = 0; label < table.labels.size(); ++label) {
            const hoardex::ValueBins bins = hoardex::binValues(table, label, most);
            EXPECT_LE(bins.bins.size(), most);
            // Starts from the rows without a value, so that the bars and the missing ones together
            // must give the number of rows. A row lost or counted twice would change the total.
            std::size_t total = bins.missing;
            for (const hoardex::ValueBin& bin : bins.bins)
                total += bin.count;
            EXPECT_EQ(total, table.rows()) << table.labels[label].written;
            for (std::size_t row = 0; row < table.rows(); ++row) {
                const std::optional<hoardex::TableNumber>& value = table.value(row, label);
                if (!value)
                    continue;
                // Asks for the bar of this one value and checks the index before it is used, since
                // reading past the last bar would be undefined.
                const std::size_t at = hoardex::binOf(bins, *value);
                ASSERT_LT(at, bins.bins.size());
                const double v = hoardex::numberAsDouble(*value);
                EXPECT_LE(bins.bins[at].low, v);
                // The upper end shown may lie below a value that still belongs to the bar. With
                // bars 0-19 and 20-39, a 19.5 is above the first one's `high` but below the next
                // one's `low`, and so falls in the first. The last bar has no neighbour, so there
                // the value must not exceed `high`.
                EXPECT_TRUE(v <= bins.bins[at].high || (at + 1 < bins.bins.size() && v < bins.bins[at + 1].low));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Corpus, testing::Values("Example", "Generated"),
                         [](const testing::TestParamInfo<const char*>& row) { return std::string(row.param); });

// A small table: the lines are kept here, the table holds views of them.
struct Fixture {
    std::vector<std::string> lines;
    std::vector<hoardex::ObjectEntry> hits;
    hoardex::ValueTable table;

    // All lines are stored before the first view is taken. Growing the vector moves its strings,
    // so building both lists in one loop could leave earlier views pointing at freed or moved
    // text.
    Fixture(std::initializer_list<std::pair<const char*, const char*>> objects, const char* labelText) {
        for (const auto& [name, rest] : objects)
            lines.push_back(cp("Объект '") + cp(name) + cp("', Тип предмета: ") + cp(rest));
        for (const std::string& line : lines) {
            // The name runs from the first quote to the second, so a fixture name must not contain
            // a single quote itself.
            const std::size_t from = line.find('\'') + 1;
            hits.push_back({std::string_view(line).substr(from, line.find('\'', from) - from), line});
        }
        table = hoardex::makeValueTable(hits, labels(labelText)).table;
    }
};

TEST(ValueTableOrder, SortsStablyWithMissingValuesLast) {
    const Fixture f({{"a", "КОЛЬЦО Вес: 3,"},
                     {"b", "КОЛЬЦО Цена: 9,"},
                     {"c", "ОРУЖИЕ Вес: 10,"},
                     {"d", "КОЛЬЦО Вес: 3,"},
                     {"e", "БРОНЯ Вес: 2.5,"},
                     {"f", "ОРУЖИЕ Вес: -1,"}},
                    "Вес");
    const std::vector<std::uint32_t> given = hoardex::givenOrder(f.table);
    using Names = std::vector<std::string>;
    // Numbers as numbers (10 after 3), ties in the order they came, «b» without a weight last both ways.
    EXPECT_EQ(namesIn(f.table, hoardex::sortRows(f.table, given, hoardex::kFirstLabelColumn, true)),
              (Names{"f", "e", "a", "d", "c", "b"}));
    // Descending order does not reverse ties: a and d both weigh 3 and keep their order, which
    // simply reading the ascending result backwards would not give.
    EXPECT_EQ(namesIn(f.table, hoardex::sortRows(f.table, given, hoardex::kFirstLabelColumn, false)),
              (Names{"c", "a", "d", "e", "f", "b"}));
    // Stable on the order it is given: by type, then by weight, keeps the types together in the weight's order.
    const std::vector<std::uint32_t> byWeight = hoardex::sortRows(f.table, given, hoardex::kFirstLabelColumn, false);
    // By weight the rows are c, a, d, e, f, b. Sorting that by type gives e for БРОНЯ, then a, d,
    // b for КОЛЬЦО, then c, f for ОРУЖИЕ.
    EXPECT_EQ(namesIn(f.table, hoardex::sortRows(f.table, byWeight, hoardex::kTypeColumn, true)),
              (Names{"e", "a", "d", "b", "c", "f"}));
    // Only the groups change places; inside each type the rows are still in the order of the
    // weight sort.
    EXPECT_EQ(namesIn(f.table, hoardex::sortRows(f.table, byWeight, hoardex::kTypeColumn, false)),
              (Names{"c", "f", "a", "d", "b", "e"}));
}

TEST(ValueTableOrder, LongDecimalsSortBeyondTheirNearestDouble) {
    // Each pair ties as doubles: the decimals decide, also against an exact number.
    const Fixture f({{"long", "КОЛЬЦО Вес: 0.10000000000000000001,"},
                     {"exact", "КОЛЬЦО Вес: 0.1,"},
                     {"longer", "КОЛЬЦО Вес: 0.10000000000000000002,"}},
                    "Вес");
    using Names = std::vector<std::string>;
    const std::vector<std::uint32_t> given = hoardex::givenOrder(f.table);
    EXPECT_EQ(namesIn(f.table, hoardex::sortRows(f.table, given, hoardex::kFirstLabelColumn, true)),
              (Names{"exact", "long", "longer"}));
    EXPECT_EQ(namesIn(f.table, hoardex::sortRows(f.table, given, hoardex::kFirstLabelColumn, false)),
              (Names{"longer", "long", "exact"}));
}

TEST(ValueTableOrder, NamesGoInRussianOrder) {
    // The names are chosen to tell this order from a plain byte sort: 9 goes before 10 although
    // the digit 1 is smaller, capitals and small letters mix, and the Latin name comes after the
    // Cyrillic ones.
    const Fixture f({{"кольцо 10", "КОЛЬЦО "},
                     {"Кольцо 9", "КОЛЬЦО "},
                     {"ёж", "БРОНЯ "},
                     {"Жезл", "ОРУЖИЕ "},
                     {"яшма", "КОЛЬЦО "},
                     {"Ель", "КОЛЬЦО "},
                     {"axe", "ОРУЖИЕ "}},
                    "");
    using Names = std::vector<std::string>;
    // Ё sorts as Е: «ёж» before «Ель».
    const Names russian = {cp("ёж"), cp("Ель"), cp("Жезл"), cp("Кольцо 9"), cp("кольцо 10"), cp("яшма"), "axe"};
    EXPECT_EQ(namesIn(f.table, hoardex::sortRows(f.table, hoardex::givenOrder(f.table), hoardex::kNameColumn, true)),
              russian);
    // An exact mirror image is right only because no two names here rank the same; equal names
    // would keep their given order in both directions.
    EXPECT_EQ(namesIn(f.table, hoardex::sortRows(f.table, hoardex::givenOrder(f.table), hoardex::kNameColumn, false)),
              Names(russian.rbegin(), russian.rend()));
    // The tree's order: the types by their bytes, each type's names in Russian order.
    EXPECT_EQ(namesIn(f.table, hoardex::treeOrder(f.table)),
              (Names{cp("ёж"), cp("Ель"), cp("Кольцо 9"), cp("кольцо 10"), cp("яшма"), cp("Жезл"), "axe"}));
}

struct LabelsCase {
    const char* name;
    const char* text; // UTF-8
    bool ok;
    const char* result; // UTF-8: the labels joined again, or the bad piece
};

class ParseLabelsTest : public testing::TestWithParam<LabelsCase> {};

TEST_P(ParseLabelsTest, ReadsOrNamesTheBadLabel) {
    const LabelsCase& c = GetParam();
    const hoardex::LabelsParse parsed = hoardex::parseLabels(cp(c.text));
    EXPECT_EQ(parsed.ok, c.ok);
    // The case's own `ok` chooses the field to compare, not the parser's. For a repeated label the
    // joined text shows that the first spelling is the one kept, as in «к  силе» with its two
    // spaces.
    EXPECT_EQ(c.ok ? hoardex::joinLabels(parsed.labels) : parsed.badLabel, cp(c.result));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, ParseLabelsTest, testing::Values(
    LabelsCase{"Several", "к силе, Вес,Цена", true, "к силе, Вес, Цена"},
    LabelsCase{"EmptyPiecesPassedOver", " , Вес ,, ", true, "Вес"},
    LabelsCase{"Nothing", "", true, ""},
    LabelsCase{"RepeatCountsOnce", "Вес, ВЕС, к  силе, к силе", true, "Вес, к  силе"},
    LabelsCase{"AConditionIsNoLabel", "Вес, к силе >= 2", false, "к силе >= 2"},
    LabelsCase{"TypeHasItsColumn", "Вес, Тип", false, "Тип"}),
    [](const testing::TestParamInfo<LabelsCase>& row) { return std::string(row.param.name); });
// clang-format on

TEST(ValueTableLabels, TakenFromTheConditionsAsWritten) {
    // Has a type condition, a label with a double space, and one label twice in different case and
    // with different signs.
    const hoardex::ConditionsParse parsed = hoardex::parseConditions(cp("тип = КОЛЬЦО, к  Силе >= 2, Вес<=5, вес > 1"));
    ASSERT_TRUE(parsed.ok);
    const std::vector<hoardex::TableLabel> taken = hoardex::labelsOf(parsed.conditions);
    // The type gives no label because it has a column of its own, and «вес» is dropped as a repeat
    // of «Вес». The written form keeps its double space, while the folded one checked next has a
    // single space.
    EXPECT_EQ(hoardex::joinLabels(taken), cp("к  Силе, Вес"));
    EXPECT_EQ(taken[0].folded, cp("к силе"));
}

TEST(FrequentLabels, TakesTheWordsInFrontOfNumbers) {
    // «Аффекты» only lists the others' numbers; «силе» reads what «к силе» reads; «на» names no label.
    const Fixture f({{"a", "КОЛЬЦО Аффекты : ничего Вес: 7, Наименьший уровень: 10 +2 к силе HITROLL +1 3D4"},
                     {"b", "КОЛЬЦО Вес: 1, +1 к силе Требует : Сила 14 Аффекты: +2 к ловкости, РАЗУМ на +5"},
                     {"c", "КОЛЬЦО Аффекты: 3 силе: 2"}},
                    "");
    std::map<std::string, std::size_t> got;
    const std::vector<hoardex::LabelCount> counts = hoardex::frequentLabels(f.hits, 10).value();
    for (const hoardex::LabelCount& count : counts)
        got[count.label.written] = count.hits;
    const std::map<std::string, std::size_t> expected = {
        {cp("Вес"), 2},  {cp("Наименьший уровень"), 1}, {cp("к силе"), 2}, {"HITROLL", 1},
        {cp("Сила"), 1}, {cp("к ловкости"), 1},         {cp("РАЗУМ"), 1}};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(hoardex::frequentLabels(f.hits, 2)->size(), 2u);
}

// What the window runs as long work over many hits: the table and the offered labels say how far they have come,
// give nothing once asked to stop, and with a control that never stops give what they give without one.
TEST(ValueTableWork, ReportsProgressAndStopsWhenAsked) {
    TempFolder folder;
    hoardex::ObjectStore store;
    ASSERT_TRUE(hoardex::bench::LoreGenerator({}).write(folder.path / "many.txt", 20000));
    ASSERT_TRUE(testfiles::loadFile(store, folder.path / "many.txt").ok());
    const std::vector<hoardex::ObjectEntry> hits = allOf(store);
    // Progress is measured in hits, so the total comes from the loaded store and not from the
    // number of lines written.
    const std::uint64_t total = hits.size();

    // Records each report and can ask for a stop from inside one. The callback captures `this`, so
    // a Watched must stay where it was built: a copy's callback would still write to the first
    // object.
    struct Watched {
        std::stop_source source;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
        hoardex::WorkControl control;
        explicit Watched(bool stopAtFirstReport) {
            control.stop = source.get_token();
            control.progress = [this, stopAtFirstReport](std::uint64_t done, std::uint64_t of) {
                // The vector is filled without a lock, so reports must come one at a time, even if
                // the work itself is spread over threads.
                reports.emplace_back(done, of);
                // Asking for the stop inside the first report makes it arrive when work is already
                // under way, not before the start.
                if (stopAtFirstReport)
                    source.request_stop();
            };
        }
        void expectRanToTheEnd(std::uint64_t total) const {
            ASSERT_GT(reports.size(), 2u);
            // Pairs compare by their first member and then by the second, so with one fixed total
            // this means that the count done never goes backwards. Equal reports in a row are
            // allowed.
            EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
            EXPECT_TRUE(std::all_of(reports.begin(), reports.end(), [&](auto& r) { return r.second == total; }));
            EXPECT_EQ(reports.back().first, total);
        }
    };
    // Reduces the counts to plain pairs, which can be compared with ==, and keeps their order, so
    // the watched and the unwatched result must also list the labels alike.
    const auto countsOf = [](const std::vector<hoardex::LabelCount>& counts) {
        std::vector<std::pair<std::string, std::size_t>> out;
        for (const hoardex::LabelCount& count : counts)
            out.emplace_back(count.label.written, count.hits);
        return out;
    };

    // The result without a control is the baseline. Values and both kinds of ranks are compared
    // with it, because the ranks are computed as well and could go wrong separately.
    const hoardex::ValueTable plain = hoardex::makeValueTable(hits, labels(kLabels)).table;
    Watched table(false);
    const hoardex::ValueTableOutcome watched = hoardex::makeValueTable(hits, labels(kLabels), {}, &table.control);
    ASSERT_TRUE(watched.ok());
    table.expectRanToTheEnd(total);
    EXPECT_EQ(watched.table.values, plain.values);
    EXPECT_EQ(watched.table.nameRanks, plain.nameRanks);
    EXPECT_EQ(watched.table.typeRanks, plain.typeRanks);

    Watched counted(false);
    const std::optional<std::vector<hoardex::LabelCount>> counts = hoardex::frequentLabels(hits, 15, &counted.control);
    ASSERT_TRUE(counts);
    counted.expectRanToTheEnd(total);
    EXPECT_EQ(countsOf(*counts), countsOf(hoardex::frequentLabels(hits, 15).value()));

    Watched stoppedTable(true);
    const hoardex::ValueTableOutcome stopped =
        hoardex::makeValueTable(hits, labels(kLabels), {}, &stoppedTable.control);
    // A stopped table comes back with its own status and no rows, so a half-filled one cannot be
    // taken for a result. The label count has no status and returns an empty optional instead.
    EXPECT_EQ(stopped.status, hoardex::ValueTableOutcome::Status::Cancelled);
    EXPECT_EQ(stopped.table.rows(), 0u);
    EXPECT_TRUE(stopped.table.values.empty());
    Watched stoppedCount(true);
    EXPECT_FALSE(hoardex::frequentLabels(hits, 15, &stoppedCount.control));
    // Exactly one report: after the request made inside it, the counting must not report again.
    EXPECT_EQ(stoppedCount.reports.size(), 1u);
}

TEST(ValueBins, OneBarAValueUntilThereAreTooMany) {
    const Fixture f({{"a", "КОЛЬЦО Вес: 1, Цена: 0.5"},
                     {"b", "КОЛЬЦО Вес: 1, Цена: 0.75"},
                     {"c", "КОЛЬЦО Вес: 3, Цена: 2.25"},
                     {"d", "КОЛЬЦО Вес: 40,"},
                     {"e", "КОЛЬЦО Рента: 1"}},
                    "Вес, Цена");
    // The weights 1, 1, 3 and 40 are three different values, which just fits the limit, so each
    // gets a bar of its own. Row e has no weight and is counted as missing.
    const hoardex::ValueBins few = hoardex::binValues(f.table, 0, 3);
    EXPECT_FALSE(few.grouped);
    ASSERT_EQ(few.bins.size(), 3u);
    EXPECT_EQ(few.bins[0].lowText, "1");
    EXPECT_EQ(few.bins[0].count, 2u);
    EXPECT_EQ(few.missing, 1u);
    // Whole numbers grouped into whole ranges of a round width: 0-19, 20-39, 40-59 is one too many for two.
    const hoardex::ValueBins grouped = hoardex::binValues(f.table, 0, 2);
    EXPECT_TRUE(grouped.grouped);
    ASSERT_EQ(grouped.bins.size(), 1u);
    // With a width of 50 one bar holds all four weights, so a round width may give fewer bars than
    // allowed. The values are whole, so the bar ends at 49 and not at 50.
    EXPECT_EQ(grouped.bins[0].lowText + "-" + grouped.bins[0].highText, "0-49");
    EXPECT_EQ(grouped.bins[0].count, 4u);
    // The prices 0.5, 0.75 and 2.25 are one too many for two bars and are grouped by a width of 2.
    // The first bar takes two of them, the second one. Rows d and e have no price.
    const hoardex::ValueBins fractions = hoardex::binValues(f.table, 1, 2);
    ASSERT_EQ(fractions.bins.size(), 2u);
    // With fractions among the values the upper end is written as 4, not 3: a whole-number end
    // would leave out prices such as 3.5.
    EXPECT_EQ(fractions.bins[1].lowText + "-" + fractions.bins[1].highText, "2-4");
    EXPECT_EQ(fractions.bins[0].count, 2u);
    EXPECT_EQ(fractions.missing, 2u);
}

// Over many hits the table is read in parts across threads: each row's values, type and place are what one
// thread reading the rows in turn finds, names that share long beginnings included.
TEST(ValueTableWork, ManyHitsReadOnThreadsAsOneThreadReadsThem) {
    TempFolder folder;
    hoardex::ObjectStore store;
    ASSERT_TRUE(hoardex::bench::LoreGenerator({}).write(folder.path / "many.txt", 80000));
    ASSERT_TRUE(testfiles::loadFile(store, folder.path / "many.txt").ok());
    std::vector<hoardex::ObjectEntry> hits = allOf(store);
    ASSERT_GT(hits.size(), 70000u);
    std::reverse(hits.begin(), hits.end()); // not in the store's order
    const hoardex::ValueTable table = hoardex::makeValueTable(hits, labels(kLabels)).table;
    ASSERT_EQ(table.rows(), hits.size());

    hoardex::DatabaseLoader loader;
    ASSERT_TRUE(loader.compile().ok);
    std::vector<std::string> folded;
    for (const hoardex::TableLabel& label : table.labels)
        folded.push_back(label.folded);
    const hoardex::LoreValueReader reader(folded);
    std::vector<std::optional<hoardex::Decimal>> values;
    std::vector<std::string_view> types;
    for (std::size_t row = 0; row < hits.size(); ++row) {
        reader.read(hits[row].line, values);
        for (std::size_t label = 0; label < values.size(); ++label)
            ASSERT_EQ(table.value(row, label), values[label]) << row;
        types.push_back(loader.objectOf(hits[row].line)->type);
        ASSERT_EQ(table.types[row], types.back());
    }
    std::vector<std::string_view> sortedTypes = types;
    std::sort(sortedTypes.begin(), sortedTypes.end());
    sortedTypes.erase(std::unique(sortedTypes.begin(), sortedTypes.end()), sortedTypes.end());
    for (std::size_t row = 0; row < hits.size(); ++row)
        ASSERT_EQ(sortedTypes[table.typeRanks[row]], types[row]);

    // Names with long shared beginnings, in either case, beside the generated ones; every name once, as a map holds it.
    std::vector<std::string> names;
    for (const hoardex::ObjectEntry& hit : hits)
        names.emplace_back(hit.name);
    for (int i = 0; i < 30000; ++i)
        names.push_back(cp(i % 2 ? "Северная рубиновая трость скелета " : "северная рубиновая трость скелета ") +
                        std::to_string(i));
    const auto nameAt = [&](std::size_t i) { return std::string_view(names[i]); };
    hoardex::WorkerPool pool(4);
    EXPECT_EQ(hoardex::russianNameOrder(names.size(), nameAt, {}, &pool),
              hoardex::russianNameOrder(names.size(), nameAt));
    const std::vector<std::uint32_t> byName =
        hoardex::russianNameOrder(hits.size(), [&](std::size_t i) { return hits[i].name; });
    for (std::size_t place = 0; place < byName.size(); ++place)
        ASSERT_EQ(table.nameRanks[byName[place]], place);
    // Each bar holds the rows whose value falls in it, counted in parts as well.
    for (std::size_t label = 0; label < table.labels.size(); ++label) {
        const hoardex::ValueBins bins = hoardex::binValues(table, label, 12);
        std::vector<std::size_t> counts(bins.bins.size());
        std::size_t missing = 0;
        for (std::size_t row = 0; row < table.rows(); ++row)
            if (const std::optional<hoardex::Decimal>& value = table.value(row, label))
                ++counts.at(hoardex::binOf(bins, *value));
            else
                ++missing;
        EXPECT_EQ(missing, bins.missing);
        for (std::size_t bar = 0; bar < counts.size(); ++bar)
            EXPECT_EQ(counts[bar], bins.bins[bar].count) << label << " " << bar;
    }
    const std::vector<std::uint32_t> tree = hoardex::treeOrder(table);
    EXPECT_TRUE(std::is_sorted(tree.begin(), tree.end(), [&](std::uint32_t a, std::uint32_t b) {
        return std::pair(table.typeRanks[a], table.nameRanks[a]) < std::pair(table.typeRanks[b], table.nameRanks[b]);
    }));
}

// Values of more digits than a double tells apart keep bars of their own.
TEST(ValueBins, LongDecimalsThatShareADoubleStayApart) {
    const Fixture f({{"a", "КОЛЬЦО Вес: 1"},
                     {"b", "КОЛЬЦО Вес: 1.0000000000000000001"},
                     {"c", "КОЛЬЦО Вес: 1.0000000000000000002"},
                     {"d", "КОЛЬЦО Вес: 1.0000000000000000002"}},
                    "Вес");
    const hoardex::ValueBins bins = hoardex::binValues(f.table, 0, 3);
    ASSERT_EQ(bins.bins.size(), 3u);
    EXPECT_EQ(bins.bins[1].lowText, "1.0000000000000000001");
    EXPECT_EQ(bins.bins[2].count, 2u);
}

TEST(ValueCsv, QuotesWhatNeedsItAndWritesDecimalsThePlacesWay) {
    const Fixture f({{"меч, острый", "ОРУЖИЕ Вес: 7.5, Цена: 3"},
                     {"щит; \"старый\"", "БРОНЯ Цена: 12"},
                     {"кольцо", "КОЛЬЦО Вес: 1,"}},
                    "Вес, Цена");
    // Row numbers in the order they are to be written, so the ring comes first although it was
    // added last.
    const std::vector<std::uint32_t> order = {2, 0, 1};
    const std::string bom = "\xEF\xBB\xBF";
    // A semicolon between fields goes with a decimal comma, so 7.5 is written as 7,5 without
    // quotes. The name with a comma is quoted even here. Quotes inside a name are doubled, and a
    // missing value leaves its field empty.
    EXPECT_EQ(hoardex::valueTableCsv(f.table, order, hoardex::CsvSeparator::Semicolon),
              bom + "Название;Тип;Вес;Цена\r\n"
                    "кольцо;КОЛЬЦО;1;\r\n"
                    "\"меч, острый\";ОРУЖИЕ;7,5;3\r\n"
                    "\"щит; \"\"старый\"\"\";БРОНЯ;;12\r\n");
    // With commas between fields the decimal sign is a point, as 7,5 would otherwise split into
    // two fields.
    EXPECT_EQ(hoardex::valueTableCsv(f.table, order, hoardex::CsvSeparator::Comma),
              bom + "Название,Тип,Вес,Цена\r\n"
                    "кольцо,КОЛЬЦО,1,\r\n"
                    "\"меч, острый\",ОРУЖИЕ,7.5,3\r\n"
                    "\"щит; \"\"старый\"\"\",БРОНЯ,,12\r\n");
}

// Names come from shared bases and logs: whatever a spreadsheet would run as a formula is written as text, while the
// values, «-5» among them, stay numbers.
TEST(ValueCsv, TextThatLooksLikeAFormulaGetsAnApostrophe) {
    const Fixture f({{"=HYPERLINK(\"http://x\")", "КОЛЬЦО Вес: -5,"},
                     {"+1 к силе", "КОЛЬЦО Вес: 1,"},
                     {"-щит", "БРОНЯ x"},
                     {"@SUM(A1)", "БРОНЯ x"},
                     {"\tтаб", "МУСОР x"},
                     {"\rвозврат", "МУСОР x"},
                     {"меч-кладенец", "ОРУЖИЕ x"}},
                    "Вес");
    const std::vector<std::uint32_t> order = {0, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(hoardex::valueTableCsv(f.table, order, hoardex::CsvSeparator::Semicolon),
              "\xEF\xBB\xBF"
              "Название;Тип;Вес\r\n"
              "\"'=HYPERLINK(\"\"http://x\"\")\";КОЛЬЦО;-5\r\n"
              "'+1 к силе;КОЛЬЦО;1\r\n"
              "'-щит;БРОНЯ;\r\n"
              "'@SUM(A1);БРОНЯ;\r\n"
              "'\tтаб;МУСОР;\r\n"
              "\"'\rвозврат\";МУСОР;\r\n"
              "меч-кладенец;ОРУЖИЕ;\r\n");
}

} // namespace
