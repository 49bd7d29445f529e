// The second game shape: the object and type of a line, and its view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SecondShapeGenerator.h"
#include "db/DatabaseLoader.h"
#include "db/GameShape.h"
#include "db/LoreFormatter.h"
#include "db/ObjectAppender.h"
#include "support/Cp1251Text.h"
#include "support/TempFolder.h"

namespace {

using testtext::cp;

const hoardex::GameShape& second() {
    return hoardex::gameShape(hoardex::GameShapeId::Second);
}

TEST(SecondShape, ObjectAndType) {
    struct Case {
        const char* what;
        const char* line;
        const char* name; // nullptr: not an object line
        const char* type;
    };
    const Case cases[] = {
        {"one word", "Предмет \"меч\", тип : ОРУЖИЕ Принадлежит к классу \"мечи\".", "меч", "ОРУЖИЕ"},
        {"several words, then a field", "Предмет \"зелье\", тип : ВОЛШЕБНОЕ ЗЕЛЬЕ Вес: 1, Цена: 5", "зелье",
         "ВОЛШЕБНОЕ ЗЕЛЬЕ"},
        {"the longest of the names", "Предмет \"лук\", тип : ОГНЕВОЕ ОРУЖИЕ Вес: 1", "лук", "ОГНЕВОЕ ОРУЖИЕ"},
        {"a book, not an arrow", "Предмет \"том\", тип : МАГИЧЕСКАЯ КНИГА Вес: 1", "том", "МАГИЧЕСКАЯ КНИГА"},
        {"Latin letters", "Предмет \"хлам\", тип : TRASH Вес: 1", "хлам", "TRASH"},
        {"Latin, at the end", "Предмет \"нечто\", тип : UNDEFINED", "нечто", "UNDEFINED"},
        {"a type the list lacks", "Предмет \"x\", тип : НОВЫЙ ВИД.ВЕЩИ Можно обуть.", "x", "НОВЫЙ ВИД.ВЕЩИ"},
        {"a known type is not run on into capitals", "Предмет \"x\", тип : БРОНЯ СТАЛЬ", "x", "БРОНЯ"},
        {"a known name begins a longer word", "Предмет \"x\", тип : СВЕТИЛО Вес: 1", "x", "СВЕТИЛО"},
        {"what stands before is no part of it", "Вы узнали следующее: Предмет \"щит\", тип : БРОНЯ", "щит", "БРОНЯ"},
        {"quotes, dots and dashes in the name", "Предмет \"кольцо \"Ворона\" -- ст.обр.\", тип : БРОНЯ",
         "кольцо \"Ворона\" -- ст.обр.", "БРОНЯ"},
        {"an empty name", "Предмет \"\", тип : БРОНЯ", nullptr, nullptr},
        {"no type", "Предмет \"x\", тип : броня", nullptr, nullptr},
        {"no end of the name", "Предмет \"x\" тип : БРОНЯ", nullptr, nullptr},
        {"the first shape's line", "Объект 'меч', Тип предмета: ОРУЖИЕ Вес: 1", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const std::string line = cp(c.line);
        const auto object = second().objectOf(line);
        if (!c.name) {
            EXPECT_FALSE(object) << c.what;
            continue;
        }
        ASSERT_TRUE(object) << c.what;
        EXPECT_EQ(object->name, cp(c.name)) << c.what;
        EXPECT_EQ(object->type, cp(c.type)) << c.what;
        EXPECT_EQ(object->line.data(), line.data()) << c.what;
    }
}

// The game's printed lines of one identification, every field of the shape among them.
const std::vector<const char*> kPrinted = {
    "Вы узнали следующее:",
    "Предмет \"сапоги с клеймом мастера\", тип : БРОНЯ",
    "Принадлежит к классу \"длинные лезвия\".",
    "Можно обуть.",
    "Можно надеть на палец.   Можно взять в правую руку (требуется 12 силы).",
    "Вес: 36, Цена: 75000, Рента: 15000(3500)",
    "Материал : СТАЛЬ, макс.прочность : 500, тек.прочность : 492",
    "Неудобен : !маги,!клерики",
    "Недоступен : ничего",
    "Требует перевоплощений : 3",
    "Имеет экстрафлаги: магический,благословлен,!рассыпется,плавает",
    "Сейчас в мире : 3. На постое : 1. Макс. в мире : 5. Таймер: 1440/1440",
    "Наносимые повреждения '4D5' среднее 12.0.",
    "защита (AC) : 4",
    "броня       : 3",
    "Содержит заклинание: защита (сила 50, базовая)",
    "Вызывает заклинания:  огненный шар",
    "Зарядов 10 (осталось 7).",
    "содержит заклинание        : \"огненный шар\"",
    "уровень изучения (для вас) : 25",
    "можно применить 1000 раз",
    "Максимально вместимый вес: 300.",
    "Может вместить зелья: 36 глотков",
    "Заполнен пивом на 100%",
    "Накладывает на вас аффекты: полет,опр.невидимости",
    "Дополнительные свойства :",
    "   сила улучшает на 2",
    "   макс.жизнь улучшает на 55",
    "   успех.колдовства ухудшает на 5",
    "Меняет умения :",
    "   длинные лезвия улучшает на 10%",
    "Часть набора предметов: доспехи Железного Вихря",
};

std::string joined(const std::vector<const char*>& lines, const char* between) {
    std::string text;
    for (const char* line : lines)
        text.append(text.empty() ? "" : between).append(cp(line));
    return text;
}

TEST(SecondShape, ViewGivesBackThePrintedLines) {
    const std::string line = joined(kPrinted, " ");
    EXPECT_EQ(hoardex::formatLore(line, second()), joined(kPrinted, "\r\n"));
    std::string out = "before";
    hoardex::appendFormattedLore(line, out, second());
    EXPECT_EQ(out, "before" + joined(kPrinted, "\r\n"));
}

TEST(SecondShape, ViewLeavesOtherTextAlone) {
    struct Case {
        const char* what;
        const char* line;
        const char* view; // nullptr: the notice
    };
    const Case cases[] = {
        {"a field's words inside the name", "Предмет \"броня Можно обуть\", тип : БРОНЯ Вес: 1",
         "Предмет \"броня Можно обуть\", тип : БРОНЯ\r\nВес: 1"},
        {"indented text outside a list", "Предмет \"x\", тип : БРОНЯ    сила улучшает на 2",
         "Предмет \"x\", тип : БРОНЯ    сила улучшает на 2"},
        {"a list ends at the next field",
         "Предмет \"x\", тип : БРОНЯ Дополнительные свойства :    сила улучшает на 1 Часть набора предметов: а    б",
         "Предмет \"x\", тип : БРОНЯ\r\nДополнительные свойства :\r\n   сила улучшает на 1\r\n"
         "Часть набора предметов: а    б"},
        {"броня without its colon", "Предмет \"x\", тип : БРОНЯ броня дракона",
         "Предмет \"x\", тип : БРОНЯ броня дракона"},
        {"no field at all", "просто текст Вес", nullptr},
        {"the first shape's keywords", "Объект 'x', Тип предмета: ОРУЖИЕ Флаги: A", nullptr},
    };
    for (const Case& c : cases) {
        const std::string view = hoardex::formatLore(cp(c.line), second());
        EXPECT_EQ(view, c.view ? cp(c.view) : std::string(hoardex::kNotLoreNotice)) << c.what;
        // Each break stands in place of one space: nothing of the line is lost or added.
        std::string back;
        for (std::size_t i = 0; i < view.size(); ++i) {
            const bool lineBreak = view[i] == '\r' && i + 1 < view.size() && view[i + 1] == '\n';
            back += lineBreak ? ' ' : view[i];
            i += lineBreak ? 1 : 0;
        }
        if (c.view) {
            EXPECT_EQ(back, cp(c.line)) << c.what;
        }
    }
}

// Identifications pasted one after another without "---": each begins at its header, or at «Предмет "» without one.
TEST(SecondShape, PastedIdentificationsAreSeparatedAtTheirStarts) {
    const std::string pasted =
        cp("Вы узнали следующее:\r\nПредмет \"a\", тип : БРОНЯ\r\nВес: 1\r\n"
           "Вы узнали следующее:\r\nПредмет \"b\", тип : БРОНЯ\r\nВес: 2\r\n"
           "  Предмет \"c\", тип : БРОНЯ\r\n---\r\nВы узнали следующее:\r\nПредмет \"d\", тип : ЕДА");
    EXPECT_EQ(hoardex::unseparatedObjects(pasted, second()), 2u);
    EXPECT_EQ(hoardex::foldObjects(hoardex::separateObjects(pasted, second())),
              cp("Вы узнали следующее: Предмет \"a\", тип : БРОНЯ Вес: 1 \n Вы узнали следующее: Предмет \"b\", тип : "
                 "БРОНЯ Вес: 2 \n   Предмет \"c\", тип : БРОНЯ \n Вы узнали следующее: Предмет \"d\", тип : ЕДА"));
    // The first shape's starts are its own.
    EXPECT_EQ(hoardex::unseparatedObjects(pasted), 0u);
}

// A generated base: every line loads with the generator's name and type, also across the steps and threads of a
// large read, and each line laid out gives back the printed lines it was joined from.
TEST(SecondShape, GeneratedBaseLoadsAndLaysOutAsPrinted) {
    const hoardex::bench::SecondShapeGenerator generator(11);
    constexpr std::uint64_t kCount = 3000;
    std::string file;
    for (std::uint64_t i = 0; i < kCount; ++i) {
        generator.appendLine(i, file);
        file += i % 2 ? "\r\n" : "\n";
    }
    const TempFolder folder;
    const auto path = folder.write("second.txt", file);
    hoardex::ObjectStore store;
    hoardex::DatabaseLoader loader(second());
    hoardex::DatabaseLoader::Seams seams;
    seams.blockSize = 4096;
    seams.threads = 3;
    loader.setSeams(seams);
    ASSERT_TRUE(loader.compile().ok);
    ASSERT_TRUE(loader.open(path).ok);
    const auto read = loader.read(store);
    ASSERT_TRUE(read.ok()) << read.reason;
    EXPECT_EQ(read.count, static_cast<int>(kCount));
    ASSERT_EQ(store.allObjects().size(), kCount);
    std::size_t latin = 0;
    for (std::uint64_t i = 0; i < kCount; ++i) {
        const std::string name = generator.nameOf(i);
        const std::string type = generator.typeOf(i);
        const auto byType = store.byType().find(type);
        ASSERT_NE(byType, store.byType().end()) << type;
        const std::optional<std::string_view> line = byType->second.find(name);
        ASSERT_TRUE(line) << name;
        latin += type == "TRASH" || type == "UNDEFINED";

        std::string printed;
        for (const std::string& piece : generator.printedLines(i))
            printed.append(printed.empty() ? "" : "\r\n").append(piece);
        ASSERT_EQ(hoardex::formatLore(std::string(*line), second()), printed) << name;
    }
    EXPECT_GT(latin, 0u);
}

} // namespace
