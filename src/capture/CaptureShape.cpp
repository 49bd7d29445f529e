#include "capture/CaptureShape.h"

#include <algorithm>

#include "base/Blanks.h"
#include "base/Cp1251Literal.h"

namespace hoardex {

namespace {

std::vector<std::string> texts(std::initializer_list<std::string_view> from) {
    return {from.begin(), from.end()};
}

// Identify headers of both games: a new identification begins at each.
const std::vector<std::string> kHeaders = texts({"Вы узнали некоторую информацию:"_cp, "Вы узнали следующее:"_cp});

// The first game prints each field on a line of its own, starting with the formatter's keyword or with a label
// the value filter is most often given. Its view breaks at keywords, so this table is the capture's.
CaptureShape first(const GameShape& game) {
    CaptureShape shape;
    shape.objectStart = std::string(game.objectStart);
    shape.headers = kHeaders;
    shape.lists = texts({"Флаги"_cp, "Аффекты"_cp, "Класс"_cp, "Кто носит"_cp, "Заклинани"_cp, "Эффект"_cp});
    shape.fields =
        texts({"Наверное, вы"_cp, "Вес:"_cp,   "Цена:"_cp,     "Рента:"_cp,    "Наименьший"_cp, "Уровень "_cp,
               "Сколько "_cp,     "Примеч"_cp, "Наносимые"_cp, "Прочность"_cp, "Материал"_cp,   "Таймер"_cp,
               "Требует"_cp,      "СИЛА"_cp,   "ЛОВКОСТЬ"_cp,  "МУДРОСТЬ"_cp,  "ИНТЕЛЛЕКТ"_cp,  "СТОЙКОСТЬ"_cp,
               "ТЕЛОСЛОЖЕНИЕ"_cp, "РАЗУМ"_cp,  "ВОДА"_cp,      "ЗЕМЛЯ"_cp,     "ВОЗДУХ"_cp,     "ОГОНЬ"_cp,
               "ВОСТ"_cp,         "ВСЕГО"_cp,  "HITROLL",      "DAMROLL",      "ADD_SLOT_"});
    shape.prompt = std::string(game.promptPattern);
    return shape;
}

// A game whose fields start its printed lines: the shape's own field starts; its comma lists, which the game
// wraps at about 80 columns; and the indented bonus lines under its list heads.
CaptureShape byFields(const GameShape& game) {
    CaptureShape shape;
    shape.objectStart = std::string(game.objectStart);
    shape.headers = kHeaders;
    for (const std::string_view start : game.identifyStarts)
        if (start != game.objectStart &&
            std::find(shape.headers.begin(), shape.headers.end(), start) == shape.headers.end())
            shape.headers.emplace_back(start);
    for (const FieldStart& field : game.fieldStarts)
        if (field.text != game.objectStart)
            shape.fields.emplace_back(field.text);
    shape.lists = texts({"Неудобен"_cp, "Недоступен"_cp, "Имеет экстрафлаги"_cp, "Накладывает на вас аффекты"_cp});
    if (!game.better.empty())
        shape.indentedParts.push_back(' ' + std::string(game.better) + ' ');
    if (!game.worse.empty())
        shape.indentedParts.push_back(' ' + std::string(game.worse) + ' ');
    shape.prompt = std::string(game.promptPattern);
    return shape;
}

bool startsWithAny(std::string_view text, const std::vector<std::string>& starts) {
    return std::any_of(starts.begin(), starts.end(), [&](const std::string& start) { return text.starts_with(start); });
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// «+2 к силе», «-1 к ловкости»: the signed bonus lines of the first game.
bool signedBonus(std::string_view text) {
    if (text.size() < 2 || (text[0] != '+' && text[0] != '-') || !isDigit(text[1]))
        return false;
    std::size_t at = 1;
    while (at < text.size() && isDigit(text[at]))
        ++at;
    return text.substr(at).starts_with(" к "_cp);
}

} // namespace

const CaptureShape& captureShape(GameShapeId id) {
    const auto make = [](GameShapeId of) {
        const GameShape& game = gameShape(of);
        return game.layout == GameShape::Layout::Keywords ? first(game) : byFields(game);
    };
    static const CaptureShape firstShape = make(GameShapeId::First);
    static const CaptureShape secondShape = make(GameShapeId::Second);
    return id == GameShapeId::Second ? secondShape : firstShape;
}

LineKind kindOfLine(const CaptureShape& shape, std::string_view line) {
    const std::size_t first = firstNonBlank(line);
    if (first == std::string_view::npos)
        return LineKind::Blank;
    if (line.find(shape.objectStart) != std::string_view::npos)
        return LineKind::Start;
    const std::string_view text = line.substr(first);
    if (startsWithAny(text, shape.headers))
        return LineKind::Header;
    if (startsWithAny(text, shape.lists))
        return LineKind::ListField;
    if (startsWithAny(text, shape.fields) || signedBonus(text))
        return LineKind::Field;
    if (first >= 2 && std::any_of(shape.indentedParts.begin(), shape.indentedParts.end(),
                                  [&](const std::string& part) { return text.find(part) != std::string_view::npos; }))
        return LineKind::Indented;
    if (text.find_first_of(":'\"") != std::string_view::npos)
        return LineKind::Foreign;
    const char last = text[text.find_last_not_of(" \t")];
    return last == '.' || last == '!' || last == '?' ? LineKind::Sentence : LineKind::Continuation;
}

} // namespace hoardex
