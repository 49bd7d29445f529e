// The first shape's name and type rule against PCRE's answers for its two patterns, on edge cases and on the
// generated files of the benchmarks.
#include <gtest/gtest.h>
#include <pcre.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "LoreGenerator.h"
#include "MarketLoreGenerator.h"
#include "base/Cp1251Literal.h"
#include "db/ObjectNaming.h"

namespace {

using hoardex::bench::toCp1251;
using hoardex::operator""_cp;

// The literals of the rules are the code page's bytes, Ё and ё and the ends of the alphabet among them.
static_assert("Объект '"_cp == std::string_view("\xCE\xE1\xFA\xE5\xEA\xF2 '"));
static_assert("АаЯяЁё \"x\""_cp == std::string_view("\xC0\xE0\xDF\xFF\xA8\xB8 \"x\""));

// Group 1 of the pattern's first match, by PCRE's interpreter, or nothing when there is no match.
class PcreGroup {
public:
    explicit PcreGroup(const char* pattern) {
        const char* error = nullptr;
        int offset = 0;
        m_code.reset(pcre_compile(pattern, 0, &error, &offset, nullptr));
    }
    std::optional<std::string_view> operator()(std::string_view subject) const {
        int ovector[30] = {};
        const int rc =
            pcre_exec(m_code.get(), nullptr, subject.data(), static_cast<int>(subject.size()), 0, 0, ovector, 30);
        if (rc < 2 || ovector[2] < 0)
            return std::nullopt;
        return subject.substr(static_cast<std::size_t>(ovector[2]), static_cast<std::size_t>(ovector[3] - ovector[2]));
    }

private:
    struct Free {
        void operator()(pcre* p) const { pcre_free(p); }
    };
    std::unique_ptr<pcre, Free> m_code;
};

struct Checker {
    PcreGroup name{hoardex::kFirstShapeNamePattern};
    PcreGroup type{hoardex::kFirstShapeTypePattern};

    // The rule's views must be PCRE's groups, at the same place, not only the same bytes.
    void check(std::string_view line) const {
        const std::optional<std::string_view> wantName = name(line);
        const std::string_view gotName = hoardex::firstShapeName(line);
        EXPECT_EQ(gotName.data(), wantName ? wantName->data() : gotName.data()) << line;
        EXPECT_EQ(gotName, wantName.value_or(std::string_view())) << line;
        const std::optional<std::string_view> wantType = type(line);
        const std::string_view gotType = hoardex::firstShapeType(line);
        EXPECT_EQ(gotType.data(), wantType ? wantType->data() : gotType.data()) << line;
        EXPECT_EQ(gotType, wantType.value_or(std::string_view())) << line;
        const auto object = hoardex::firstShapeObject(line);
        EXPECT_EQ(object.has_value(), wantName && !wantName->empty() && wantType && !wantType->empty()) << line;
    }
};

TEST(FirstShapeNaming, EdgeCasesGivePcresAnswers) {
    const Checker checker;
    const char* const cases[] = {
        "Объект 'меч', Тип предмета: ОРУЖИЕ Флаги: A",
        "Объект 'меч', Тип предмета: ЛЕГКАЯ БРОНЯ, Вес: 1", // the first word only
        "Объект 'меч', Тип предмета: ОРУЖИЕ",               // no space after the type
        "Объект 'меч', Тип предмета: оружие ",              // small letters
        "Объект 'меч', Тип предмета: ЁЛКА ",                // Ё is outside the class
        "Объект 'меч', Тип предмета: ОР,УЖИЕ ",             // a comma without a space
        "Объект 'меч', Тип предмета: ОРУЖИЕ,, ",            // two commas
        "Объект 'меч', Тип предмета:  ОРУЖИЕ ",             // a space first, in the class
        "Объект 'меч', Тип предмета:   ",                   // spaces alone
        "Объект 'меч', Тип предмета: , ",                   // nothing before the comma
        "Тип предмета: Ж Тип предмета: ОРУЖИЕ Объект 'а'",  // a later occurrence after a failed one
        "Тип предмета: ж Тип предмета: ОРУЖИЕ ",
        "Объект '', Тип предмета: ОРУЖИЕ ",               // an empty name
        "Объект 'меч",                                    // no apostrophe after
        "Объект 'а\nб' Объект 'в' Тип предмета: ОРУЖИЕ ", // '.' does not take a line feed
        "Объект 'а\rб' Тип предмета: ОРУЖИЕ ",            // but takes a carriage return
        "Объект Объект 'x' Тип предмета: ОРУЖИЕ\r ",
        "ОбъектОбъект ''' Тип предмета: Я ",
        "Объект 'Объект 'x'' Тип предмета: А, Тип предмета: Б ",
        "",
        "Объект '",
        "Тип предмета: ",
        "Тип предмета: А",
        "Тип предмета: А,",
        "Тип предмета: А, ",
    };
    for (const char* utf8 : cases)
        checker.check(toCp1251(utf8));
}

TEST(FirstShapeNaming, GeneratedFilesGivePcresAnswers) {
    const Checker checker;
    for (const bool noise : {true, false}) {
        const hoardex::bench::LoreGenerator generator({.seed = 7, .noise = noise});
        std::string line;
        for (std::uint64_t i = 0; i < 20000; ++i) {
            line.clear();
            generator.appendLine(i, line);
            checker.check(line);
        }
    }
    const hoardex::bench::MarketLoreGenerator market(3);
    std::string line;
    for (std::uint64_t i = 0; i < 5000; ++i) {
        line.clear();
        market.appendLine(i, line);
        checker.check(line);
    }
}

} // namespace
