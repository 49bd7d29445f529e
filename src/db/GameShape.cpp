#include "db/GameShape.h"

#include "base/Cp1251Literal.h"
#include "db/LoreFormatter.h"
#include "db/ObjectNaming.h"

namespace hoardex {

namespace {

constexpr std::string_view kFirstStarts[] = {"Объект '"_cp};

// The first shape's games print «123H 45M 678V ...>».
constexpr std::string_view kFirstPrompt = R"(^\s*\d+H\s+\d+M\s+\d+V.*>)";

constexpr std::string_view kSecondTypes[] = {
    "ОГНЕВОЕ ОРУЖИЕ"_cp,
    "ВОЛШЕБНОЕ ЗЕЛЬЕ"_cp,
    "МАГИЧЕСКАЯ КНИГА"_cp,
    "МАГИЧЕСКИЙ ИНГРЕДИЕНТ"_cp,
    "МАГИЧЕСКИЙ КОМПОНЕНТ"_cp,
    "ЛЕГКИЕ ДОСПЕХИ"_cp,
    "СРЕДНИЕ ДОСПЕХИ"_cp,
    "ТЯЖЕЛЫЕ ДОСПЕХИ"_cp,
    "ЗАЧАРОВАНИЕ ПРЕДМЕТА"_cp,
    "МАГИЧЕСКИЙ МАТЕРИАЛ"_cp,
    "МАГИЧЕСКАЯ СТРЕЛА"_cp,
    "МАГИЧЕСКИЙ КОНТЕЙНЕР"_cp,
    "СВЕТ"_cp,
    "СВИТОК"_cp,
    "ПАЛОЧКА"_cp,
    "ПОСОХ"_cp,
    "ОРУЖИЕ"_cp,
    "РАКЕТА"_cp,
    "ДРАГОЦЕННОСТЬ"_cp,
    "БРОНЯ"_cp,
    "ОДЕЖДА"_cp,
    "ДРУГОЕ"_cp,
    "МУСОР"_cp,
    "КОНТЕЙНЕР"_cp,
    "БУМАГА"_cp,
    "ЕМКОСТЬ"_cp,
    "КЛЮЧ"_cp,
    "ЕДА"_cp,
    "ДЕНЬГИ"_cp,
    "ПЕРО"_cp,
    "ЛОДКА"_cp,
    "ИСТОЧНИК"_cp,
    "МАТЕРИАЛ"_cp,
    "БИНТ"_cp,
    "UNDEFINED",
    "TRASH",
};

// Each starts a printed line of the second shape's identification.
constexpr FieldStart kSecondFields[] = {
    {"Предмет \""_cp},
    {"Принадлежит к классу"_cp},
    {"Можно "_cp},
    {"Вес: "_cp},
    {"Материал : "_cp},
    {"Неудобен : "_cp},
    {"Недоступен : "_cp},
    {"Требует перевоплощений : "_cp},
    {"Имеет экстрафлаги:"_cp},
    {"Сейчас в мире : "_cp},
    {"Наносимые повреждения "_cp},
    {"защита (AC)"_cp, true},
    {"броня"_cp, true},
    {"Содержит заклинание: "_cp},
    {"Вызывает заклинания: "_cp},
    {"Зарядов "_cp},
    {"содержит заклинание"_cp, true},
    {"уровень изучения "_cp},
    {"можно применить "_cp},
    {"Максимально вместимый вес:"_cp},
    {"Может вместить "_cp},
    {"Заполнен "_cp},
    {"Накладывает на вас аффекты:"_cp},
    {"Дополнительные свойства :"_cp},
    {"Меняет умения :"_cp},
    {"Часть набора предметов:"_cp},
};

constexpr std::string_view kSecondListHeads[] = {"Дополнительные свойства :"_cp, "Меняет умения :"_cp};

constexpr LabelledNumber kSecondNumbers[] = {
    {"вес"_cp, "вес"_cp, {}},
    {"цена"_cp, "цена"_cp, {}},
    {"рента"_cp, "рента"_cp, {}},
    {"рента в инвентаре"_cp, "рента"_cp, {}, true},
    {"макс.прочность"_cp, "макс.прочность"_cp, {}},
    {"тек.прочность"_cp, "тек.прочность"_cp, {}},
    {"защита (ac)"_cp, "защита"_cp, "(ac)"},
    {"броня"_cp, "броня"_cp, {}},
    {"среднее"_cp, "среднее"_cp, {}},
    {"требует перевоплощений"_cp, "требует перевоплощений"_cp, {}},
    {"зарядов"_cp, "зарядов"_cp, {}},
    {"уровень изучения"_cp, "уровень изучения"_cp, "(для вас)"_cp},
};

constexpr std::string_view kSecondStarts[] = {"Вы узнали следующее:"_cp, "Предмет \""_cp};

// «113H 96M 1499o Зауч:0 37L 7G Вых:СЮ> »: the move points take an «o», Latin or Cyrillic.
constexpr std::string_view kSecondPrompt = "^\\s*\\d+H\\s+\\d+M\\s+\\d+[o\xEE].*>";

GameShape firstShape() {
    GameShape shape;
    shape.id = GameShapeId::First;
    shape.objectOf = firstShapeObject;
    shape.objectStart = kFirstStarts[0];
    shape.layout = GameShape::Layout::Keywords;
    shape.keywordPattern = kLoreKeywordPattern;
    shape.values = GameShape::Values::SignedOrAfter;
    shape.identifyStarts = kFirstStarts;
    shape.promptPattern = kFirstPrompt;
    return shape;
}

GameShape secondShape() {
    GameShape shape;
    shape.id = GameShapeId::Second;
    shape.objectOf = secondShapeObject;
    shape.objectStart = kSecondStarts[1];
    shape.layout = GameShape::Layout::Fields;
    shape.fieldStarts = kSecondFields;
    shape.listHeads = kSecondListHeads;
    shape.values = GameShape::Values::Bonuses;
    shape.better = "улучшает на"_cp;
    shape.worse = "ухудшает на"_cp;
    shape.labelledNumbers = kSecondNumbers;
    shape.identifyStarts = kSecondStarts;
    shape.promptPattern = kSecondPrompt;
    return shape;
}

} // namespace

const GameShape& gameShape(GameShapeId id) {
    static const GameShape first = firstShape();
    static const GameShape second = secondShape();
    return id == GameShapeId::Second ? second : first;
}

std::optional<GameShapeId> gameShapeNumbered(std::string_view number) {
    if (number == "1")
        return GameShapeId::First;
    if (number == "2")
        return GameShapeId::Second;
    return std::nullopt;
}

std::span<const std::string_view> secondShapeTypes() {
    return kSecondTypes;
}

} // namespace hoardex
