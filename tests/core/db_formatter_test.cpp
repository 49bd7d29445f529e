// The lore formatter: the keyword cases, its agreement with pRegex::substitute on the keyword
// pattern, and the constants it is built from.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/Cp1251Text.h"

#include "db/LoreFormatter.h"
#include "regex/pRegex.h"

namespace {

using testtext::cp;

const std::string kNotice = cp("Объект не соответствует формату лоров.");

struct FormatCase {
    const char* label;
    const char* line;     // UTF-8
    const char* expected; // UTF-8; null: the notice
};

class FormatLoreTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatLoreTest, BreaksBeforeEveryKeyword) {
    const FormatCase& c = GetParam();
    const std::string expected = c.expected ? cp(c.expected) : kNotice;
    EXPECT_EQ(hoardex::formatLore(cp(c.line)), expected);
    std::string appended = "before";
    hoardex::appendFormattedLore(cp(c.line), appended);
    EXPECT_EQ(appended, "before" + expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FormatLoreTest,
    testing::Values(
        FormatCase{"Example", "Кольцо. Флаги: A Вес: 3, +2 к силе", "Кольцо. \r\nФлаги: A \r\nВес: 3, \r\n+2 к силе"},
        FormatCase{"NoKeyword", "abc", nullptr}, FormatCase{"Empty", "", nullptr},
        FormatCase{"BeginsWithKeyword", "Флаги: X", "\r\nФлаги: X"},
        FormatCase{"AdjacentKeywords", "Вес: 1Кто: 2", "\r\nВес: 1\r\nКто: 2"},
        FormatCase{"PrimechTakesTheRest", "A Примечание: B Вес: 1", "A \r\nПримечание: B Вес: 1"},
        FormatCase{"AddSlotTakesTheRest", "x ADD_SLOT_HEAD Вес: 1 +2 к силе", "x \r\nADD_SLOT_HEAD Вес: 1 +2 к силе"},
        FormatCase{"VostTakesTheRest", "a ВОСТАНОВЛЕНИЕ Флаги", "a \r\nВОСТАНОВЛЕНИЕ Флаги"},
        FormatCase{"VsegoTakesTheRest", "a ВСЕГО: 5 Сила", "a \r\nВСЕГО: 5 Сила"},
        FormatCase{"SignedBonuses", "+3 к силе, -1 к ловкости, +12 к уму",
                   "\r\n+3 к силе, \r\n-1 к ловкости, \r\n+12 к уму"},
        FormatCase{"NoSpaceBeforeK", "+3к силе", nullptr}, FormatCase{"SpaceAfterSign", "+ 3 к силе", nullptr},
        FormatCase{"NoSpaceAfterK", "+3 кожи", nullptr},
        FormatCase{"ZaklinaniAtTheEnd", "Вес Заклинани", "\r\nВес Заклинани"},
        FormatCase{"ZaklinaniAloneAtTheEnd", "Заклинани", nullptr},
        FormatCase{"ZaklinaniWithOneMore", "Заклинания: свет", "\r\nЗаклинания: свет"},
        FormatCase{"LetterCase", "ФЛАГИ флаги", nullptr},
        FormatCase{"SilaAndSILATwoKeywords", "Сила СИЛА сила", "\r\nСила \r\nСИЛА сила"},
        FormatCase{"StartOfALongerWord", "Весь", "\r\nВесь"},
        FormatCase{"EffektWithOrWithoutY", "Эффект Эффекты: x", "\r\nЭффект \r\nЭффекты: x"},
        FormatCase{"LatinWords", "HITROLL DAMROLL hitroll", "\r\nHITROLL \r\nDAMROLL hitroll"}),
    [](const testing::TestParamInfo<FormatCase>& row) { return std::string(row.param.label); });

TEST(FormatLore, KeepsTheConstantsItIsBuiltFrom) {
    const std::string pattern = cp(
        "(Наверное|Флаги|Аффекты|Вес|Кто|Наименьший|Заклинани.|Сколько|Примеч.*|Эффекты?|СИЛА|ЛОВКОСТЬ|МУДРОСТЬ|"
        "ИНТЕЛЛЕКТ|СТОЙКОСТЬ|ТЕЛОСЛОЖЕНИЕ|HITROLL|DAMROLL|РАЗУМ|ВОДА|ЗЕМЛЯ|ВОЗДУХ|ОГОНЬ|ADD_SLOT_.*|((\\+|\\-)\\d+ к )|"
        "ВОСТ.*|ВСЕГО.*|Требует|Сила|Класс)");
    EXPECT_EQ(std::string(hoardex::kLoreKeywordPattern), pattern);
    EXPECT_STREQ(hoardex::kLoreTemplate, "\r\n$1");
    EXPECT_EQ(std::string(hoardex::kNotLoreNotice), kNotice);
}

// What the keyword pattern makes of a line through the wrapper, the formatter's definition.
std::string throughRegex(pRegex& keywords, std::string line) {
    if (keywords.substitute(line, hoardex::kLoreTemplate, "g") == 0)
        return std::string(hoardex::kNotLoreNotice);
    return line;
}

// Lines pieced together from keywords, their near misses, line feeds, signs, digits and stray
// bytes: the formatter runs the pattern under PCRE's JIT, and must give what the interpreter gives.
TEST(FormatLore, GivesTheTextOfTheKeywordPatternThroughTheWrapper) {
    // clang-format off
    const std::vector<std::string> pieces = {
        cp("Наверное"), cp("Наименьший"), cp("Наи"), cp("На"), cp("Флаги"), cp("Флаг"), cp("Аффекты"), cp("Вес"),
        cp("Ве"), cp("Кто"), cp("Класс"), cp("Клас"), cp("Заклинани"), cp("ЗЕМЛЯ"), cp("Сколько"), cp("Примеч"),
        cp("Прим"), cp("Эффект"), cp("ы"), cp("СИЛА"), cp("Сила"), cp("СИЛ"), cp("ЛОВКОСТЬ"), cp("МУДРОСТЬ"),
        cp("ИНТЕЛЛЕКТ"), cp("СТОЙКОСТЬ"), cp("ТЕЛОСЛОЖЕНИЕ"), cp("Требует"), cp("РАЗУМ"), cp("ВОДА"), cp("ВОЗДУХ"),
        cp("ВОСТ"), cp("ВСЕГО"), cp("ВСЕГ"), cp("ОГОНЬ"), "HITROLL", "DAMROLL", "ADD_SLOT_", "ADD_SLOT", "HIT",
        "+", "-", "1", "42", " ", cp(" к "), cp("к"), "\n", "\r", std::string(1, '\0'), "A", "D", "H", "x",
        cp("МИФРИЛ"), cp("нерушимо"), "\xFF", "\xC0", "\xDD"};
    // clang-format on
    pRegex plain{std::string(hoardex::kLoreKeywordPattern)};
    pRegex jit{std::string(hoardex::kLoreKeywordPattern)};
    jit.enableJit();
    std::uint64_t rng = 0x9E3779B97F4A7C15u;
    const auto next = [&rng] {
        rng ^= rng << 13;
        rng ^= rng >> 7;
        rng ^= rng << 17;
        return rng;
    };
    for (int round = 0; round < 20000; ++round) {
        std::string line;
        const int count = static_cast<int>(next() % 12);
        for (int i = 0; i < count; ++i)
            line += pieces[next() % pieces.size()];
        const std::string expected = throughRegex(plain, line);
        ASSERT_EQ(hoardex::formatLore(line), expected) << "line: " << testing::PrintToString(line);
        ASSERT_EQ(throughRegex(jit, line), expected) << "line: " << testing::PrintToString(line);
    }
}

} // namespace
