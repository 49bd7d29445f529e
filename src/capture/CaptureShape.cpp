#include "capture/CaptureShape.h"

#include <algorithm>

#include "db/TextEncoding.h"

namespace hoardex {

namespace {

// The tables are written here in UTF-8 for reading, and held in code page 1251 as the lines are.
std::string cp(std::string_view utf8) {
    return toCp1251(utf8, TextEncoding::Utf8).text;
}

std::vector<std::string> cps(std::initializer_list<std::string_view> utf8) {
    std::vector<std::string> out;
    for (const std::string_view text : utf8)
        out.push_back(cp(text));
    return out;
}

// The first game's lines: the formatter's keywords (each begins a line of the game's output) and the
// labels the value filter is most often given.
CaptureShape makeFirst() {
    CaptureShape shape;
    shape.objectStart = cp("Объект '");
    shape.headers = cps({"Вы узнали некоторую информацию:", "Вы узнали следующее:"});
    shape.lists = cps({"Флаги", "Аффекты", "Класс", "Кто носит", "Заклинани", "Эффект"});
    shape.fields = cps({"Наверное, вы", "Вес:", "Цена:", "Рента:", "Наименьший", "Уровень ", "Сколько ", "Примеч",
                        "Наносимые", "Прочность", "Материал", "Таймер", "Требует", "СИЛА", "ЛОВКОСТЬ",
                        "МУДРОСТЬ", "ИНТЕЛЛЕКТ", "СТОЙКОСТЬ", "ТЕЛОСЛОЖЕНИЕ", "РАЗУМ", "ВОДА", "ЗЕМЛЯ",
                        "ВОЗДУХ", "ОГОНЬ", "ВОСТ", "ВСЕГО", "HITROLL", "DAMROLL", "ADD_SLOT_"});
    shape.prompt = R"(^\s*\d+H\s+\d+M\s+\d+V.*>)";
    return shape;
}

// The second game's lines, as its server prints an identification.
CaptureShape makeSecond() {
    CaptureShape shape;
    shape.objectStart = cp("Предмет \"");
    shape.headers = cps({"Вы узнали следующее:", "Вы узнали некоторую информацию:"});
    shape.lists = cps({"Неудобен", "Недоступен", "Имеет экстрафлаги", "Накладывает на вас аффекты"});
    shape.fields = cps({"Принадлежит к классу", "Можно ", "Вес:", "Материал", "Требует перевоплощений",
                        "Сейчас в мире", "Наносимые повреждения", "защита (AC)", "броня ", "Содержит заклинание",
                        "Вызывает заклинания", "Зарядов", "содержит заклинание", "уровень изучения",
                        "можно применить", "Максимально вместимый вес", "Может вместить", "Заполнен",
                        "Дополнительные свойства", "Меняет умения", "Часть набора предметов"});
    shape.indentedParts = cps({" улучшает на ", " ухудшает на "});
    shape.prompt = R"(^\s*\d+H\s+\d+M\s+\d+o.*>)";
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
    return text.substr(at).starts_with(" \xEA "); // " к "
}

} // namespace

const CaptureShape& firstCaptureShape() {
    static const CaptureShape shape = makeFirst();
    return shape;
}

const CaptureShape& secondCaptureShape() {
    static const CaptureShape shape = makeSecond();
    return shape;
}

LineKind kindOfLine(const CaptureShape& shape, std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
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
