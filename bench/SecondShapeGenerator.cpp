#include "SecondShapeGenerator.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "LoreGenerator.h"
#include "OpenFile.h"

namespace hoardex::bench {

namespace {

struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    int between(int low, int high) { return low + static_cast<int>(below(static_cast<std::size_t>(high - low + 1))); }
    bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }
    template <class List> std::string_view pick(const List& list) { return list[below(list.size())]; }
};

enum Kind { Weapon, Armour, Potion, Scroll, Wand, Book, Ingredient, Container, Drink, Other };

struct Type {
    std::string_view name;
    Kind kind;
    int weight; // how often, against the others
};

// The game's types, as often as a player meets them; the Latin two rarely.
constexpr std::array<Type, 36> kTypes = {{
    {"ОРУЖИЕ", Weapon, 150},
    {"БРОНЯ", Armour, 200},
    {"ЛЕГКИЕ ДОСПЕХИ", Armour, 40},
    {"СРЕДНИЕ ДОСПЕХИ", Armour, 40},
    {"ТЯЖЕЛЫЕ ДОСПЕХИ", Armour, 40},
    {"ОДЕЖДА", Armour, 40},
    {"ВОЛШЕБНОЕ ЗЕЛЬЕ", Potion, 60},
    {"СВИТОК", Scroll, 50},
    {"ПАЛОЧКА", Wand, 25},
    {"ПОСОХ", Wand, 20},
    {"МАГИЧЕСКАЯ КНИГА", Book, 30},
    {"МАГИЧЕСКИЙ ИНГРЕДИЕНТ", Ingredient, 25},
    {"МАГИЧЕСКИЙ КОМПОНЕНТ", Ingredient, 10},
    {"КОНТЕЙНЕР", Container, 20},
    {"МАГИЧЕСКИЙ КОНТЕЙНЕР", Container, 5},
    {"ЕМКОСТЬ", Drink, 20},
    {"ИСТОЧНИК", Drink, 5},
    {"ОГНЕВОЕ ОРУЖИЕ", Weapon, 15},
    {"РАКЕТА", Weapon, 10},
    {"МАГИЧЕСКАЯ СТРЕЛА", Weapon, 10},
    {"СВЕТ", Other, 15},
    {"ДРАГОЦЕННОСТЬ", Other, 15},
    {"ДРУГОЕ", Other, 20},
    {"МУСОР", Other, 10},
    {"БУМАГА", Other, 5},
    {"КЛЮЧ", Other, 10},
    {"ЕДА", Other, 15},
    {"ДЕНЬГИ", Other, 3},
    {"ПЕРО", Other, 3},
    {"ЛОДКА", Other, 2},
    {"МАТЕРИАЛ", Other, 10},
    {"БИНТ", Other, 5},
    {"ЗАЧАРОВАНИЕ ПРЕДМЕТА", Other, 5},
    {"МАГИЧЕСКИЙ МАТЕРИАЛ", Other, 5},
    {"UNDEFINED", Other, 3},
    {"TRASH", Other, 4},
}};

constexpr std::array<std::string_view, 12> kNouns = {"клинок", "шлем",   "наруч",   "посох", "пояс",   "перстень",
                                                     "сосуд",  "свиток", "фолиант", "ларец", "флакон", "амулет"};
constexpr std::array<std::string_view, 14> kQualities = {"тусклый",   "звонкий", "резной",   "крепкий", "ветхий",
                                                         "узорчатый", "тяжелый", "легкий",   "мутный",  "багряный",
                                                         "холодный",  "кривой",  "чеканный", "древний"};
constexpr std::array<std::string_view, 10> kOwners = {"ловчего",   "скомороха", "волхва",  "кузнеца", "лешего",
                                                      "посадника", "странника", "сотника", "ведуньи", "бортника"};
constexpr std::array<std::string_view, 8> kClasses = {"длинные лезвия", "короткие лезвия",   "палицы и дубины",
                                                      "секиры",         "копья и рогатины",  "луки",
                                                      "иное оружие",    "проникающее оружие"};
constexpr std::array<std::string_view, 9> kWear = {
    "Можно надеть на тело.", "Можно надеть на голову.",   "Можно обуть.",
    "Можно надеть на руки.", "Можно надеть на палец.",    "Можно надеть на шею.",
    "Можно надеть на пояс.", "Можно надеть на запястья.", "Можно надеть на плечи."};
constexpr std::array<std::string_view, 9> kMaterials = {"СТАЛЬ",  "БРОНЗА",  "КОЖА",   "ДЕРЕВО",       "КОСТЬ",
                                                        "ЖЕЛЕЗО", "МАТЕРИЯ", "СТЕКЛО", "КОВАНАЯ.СТАЛЬ"};
constexpr std::array<std::string_view, 10> kClassesShort = {
    "!маги", "!клерики", "!воры", "!воины", "!наемники", "!дружинники", "!витязи", "!купцы", "!охотники", "!кудесники"};
constexpr std::array<std::string_view, 10> kExtra = {"магический", "благословлен", "!рассыпется", "плавает",
                                                     "светится",   "гудит",        "невидимый",   "нельзя продать",
                                                     "проклят",    "не ломается"};
constexpr std::array<std::string_view, 8> kSpells = {"огненный шар", "защита", "исцеление", "невидимость",
                                                     "полет",        "молния", "сон",       "слепота"};
constexpr std::array<std::string_view, 7> kAffects = {"полет",     "опр.невидимости",  "инфравидение", "ускорение",
                                                      "освящение", "устойчив к магии", "дыхание водой"};
constexpr std::array<std::string_view, 10> kBonuses = {
    "сила",       "ловкость",     "телосложение",     "мудрость",      "ум",
    "макс.жизнь", "макс.энергия", "успех.колдовства", "защита.от.яда", "запоминание"};
constexpr std::array<std::string_view, 6> kSkills = {"длинные лезвия", "парирование", "уклонение",
                                                     "оглушение",      "точный удар", "метание"};
constexpr std::array<std::string_view, 5> kDrinks = {"пивом", "квасом", "водой", "медом", "сбитнем"};
constexpr std::array<std::string_view, 6> kSets = {"доспехи Бурого Медведя",   "снаряжение Лесного Дозора",
                                                   "наряд Черной Вдовы",       "доспехи Железного Вихря",
                                                   "облачение Степного Ветра", "убор Речной Девы"};
constexpr std::array<std::string_view, 8> kChat = {
    "Ярополк дружинникам: 'кто в Киев?'",
    "Дружинник сказал : 'Проходи, не задерживайся.'",
    "Вы ударили волка. Волк пошатнулся.",
    "Волк укусил вас. Больно!",
    "Любава крикнула : 'Продам меч, недорого!'",
    "Вы попали в светлую горницу. Здесь тихо и пахнет хлебом.",
    "Вы заметили дверь на севере.",
    "Путник прибыл с юга.",
};
constexpr std::array<std::string_view, 4> kExits = {"СЮ", "СВЗ", "ЮЗ", "СВЮЗ"};

const Type& typeAt(std::uint64_t seed, std::uint64_t index) {
    Random random{seed * 0x100000001B3ull + index};
    static const std::size_t total = [] {
        std::size_t sum = 0;
        for (const Type& type : kTypes)
            sum += static_cast<std::size_t>(type.weight);
        return sum;
    }();
    std::size_t at = random.below(total);
    for (const Type& type : kTypes) {
        if (at < static_cast<std::size_t>(type.weight))
            return type;
        at -= static_cast<std::size_t>(type.weight);
    }
    return kTypes.back();
}

std::string list(Random& random, const auto& words, int most) {
    const int count = random.between(1, most);
    std::string out;
    for (int i = 0; i < count; ++i)
        out += std::string(i ? "," : "") + std::string(random.pick(words));
    return out;
}

std::string num(long long n) {
    return std::to_string(n);
}

} // namespace

std::string SecondShapeGenerator::nameOf(std::uint64_t index) const {
    Random random{m_seed ^ (index * 0xD1B54A32D192ED03ull)};
    std::string name = std::string(random.pick(kQualities)) + " " + std::string(random.pick(kNouns)) + " " +
                       std::string(random.pick(kOwners));
    // Distinct: the index in a form a player might use for copies of one item.
    return toCp1251(name) + " #" + num(static_cast<long long>(index));
}

std::string SecondShapeGenerator::typeOf(std::uint64_t index) const {
    return toCp1251(typeAt(m_seed, index).name);
}

std::vector<std::string> SecondShapeGenerator::printedLines(std::uint64_t index) const {
    const Type& type = typeAt(m_seed, index);
    Random random{(m_seed + 7) * 0x9E3779B97F4A7C15ull ^ index};
    std::vector<std::string> lines = {toCp1251("Вы узнали следующее:"),
                                      toCp1251("Предмет \"") + nameOf(index) +
                                          toCp1251("\", тип : " + std::string(type.name))};
    std::vector<std::string> rest; // UTF-8
    if (type.kind == Weapon)
        rest.push_back("Принадлежит к классу \"" + std::string(random.pick(kClasses)) + "\".");
    if (type.kind == Weapon)
        rest.push_back("Можно взять в правую руку (требуется " + num(random.between(8, 30)) + " силы).");
    if (type.kind == Armour) {
        rest.emplace_back(random.pick(kWear));
        if (random.chance(20))
            rest.back() += "   Можно взять в левую руку.";
    }
    const int weight = random.between(1, 60);
    const int price = random.between(1, 2000) * 10;
    rest.push_back("Вес: " + num(weight) + ", Цена: " + num(price) + ", Рента: " + num(price / 5) + "(" +
                   num(price / 20) + ")");
    const int most = random.between(50, 900);
    rest.push_back("Материал : " + std::string(random.pick(kMaterials)) + ", макс.прочность : " + num(most) +
                   ", тек.прочность : " + num(random.between(1, most)));
    rest.push_back("Неудобен : " + (random.chance(40) ? std::string("ничего") : list(random, kClassesShort, 4)));
    rest.push_back("Недоступен : " + (random.chance(70) ? std::string("ничего") : list(random, kClassesShort, 2)));
    if (random.chance(15))
        rest.push_back("Требует перевоплощений : " + num(random.between(1, 12)));
    rest.push_back("Имеет экстрафлаги: " + (random.chance(20) ? std::string("ничего") : list(random, kExtra, 4)));
    if (random.chance(30))
        rest.push_back("Сейчас в мире : " + num(random.between(0, 9)) + ". На постое : " + num(random.between(0, 5)) +
                       ". Макс. в мире : " + num(random.between(5, 50)) + ". Таймер: 1440/1440");
    if (type.kind == Weapon) {
        const int dice = random.between(1, 6), sides = random.between(2, 12);
        rest.push_back("Наносимые повреждения '" + num(dice) + "D" + num(sides) + "' среднее " +
                       num(dice * (sides + 1) / 2) + "." + num(dice * (sides + 1) % 2 * 5) + ".");
    }
    if (type.kind == Armour) {
        rest.push_back("защита (AC) : " + num(random.between(0, 12)));
        rest.push_back("броня       : " + num(random.between(0, 8)));
    }
    if (type.kind == Potion || type.kind == Scroll)
        rest.push_back("Содержит заклинание: " + std::string(random.pick(kSpells)) + " (сила " +
                       num(random.between(10, 60)) + ", базовая)");
    if (type.kind == Wand) {
        rest.push_back("Вызывает заклинания:  " + std::string(random.pick(kSpells)));
        const int charges = random.between(3, 20);
        rest.push_back("Зарядов " + num(charges) + " (осталось " + num(random.between(0, charges)) + ").");
    }
    if (type.kind == Book) {
        rest.push_back("содержит заклинание        : \"" + std::string(random.pick(kSpells)) + "\"");
        rest.push_back("уровень изучения (для вас) : " + num(random.between(1, 30)));
    }
    if (type.kind == Ingredient)
        rest.push_back("можно применить " + num(random.between(1, 1000)) + " раз");
    if (type.kind == Container)
        rest.push_back("Максимально вместимый вес: " + num(random.between(10, 500)) + ".");
    if (type.kind == Drink) {
        rest.push_back("Может вместить зелья: " + num(random.between(5, 40)) + " глотков");
        rest.push_back("Заполнен " + std::string(random.pick(kDrinks)) + " на " + num(random.between(0, 100)) + "%");
    }
    if (random.chance(25))
        rest.push_back("Накладывает на вас аффекты: " + list(random, kAffects, 3));
    if (random.chance(55)) {
        rest.emplace_back("Дополнительные свойства :");
        for (int i = random.between(1, 4); i > 0; --i)
            rest.push_back("   " + std::string(random.pick(kBonuses)) +
                           (random.chance(80) ? " улучшает на " : " ухудшает на ") + num(random.between(1, 60)));
    }
    if (random.chance(15)) {
        rest.emplace_back("Меняет умения :");
        for (int i = random.between(1, 2); i > 0; --i)
            rest.push_back("   " + std::string(random.pick(kSkills)) + " улучшает на " + num(random.between(1, 25)) +
                           "%");
    }
    if (random.chance(8))
        rest.push_back("Часть набора предметов: " + std::string(random.pick(kSets)));
    for (const std::string& line : rest)
        lines.push_back(toCp1251(line));
    return lines;
}

void SecondShapeGenerator::appendLine(std::uint64_t index, std::string& out) const {
    bool first = true;
    for (const std::string& line : printedLines(index)) {
        if (!first)
            out += ' ';
        out += line;
        first = false;
    }
}

bool SecondShapeGenerator::write(const std::filesystem::path& path, std::uint64_t count, std::uint64_t* bytes) const {
    return writeLines(
        path, count, [this](std::uint64_t index, std::string& out) { appendLine(index, out); }, bytes);
}

std::string SecondShapeGenerator::log(std::uint64_t count, bool stamps) const {
    Random random{m_seed * 31 + 5};
    std::string out;
    int seconds = 12 * 3600;
    const auto line = [&](const std::string& text) {
        if (stamps) {
            char stamp[16] = {};
            std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d] ", seconds / 3600 % 24, seconds / 60 % 60,
                          seconds % 60);
            out += stamp;
            seconds += random.between(0, 3);
        }
        out += text;
        out += '\n';
    };
    const auto prompt = [&] {
        return toCp1251(num(random.between(20, 400)) + "H " + num(random.between(0, 300)) + "M " +
                        num(random.between(100, 2000)) + "o Зауч:" + num(random.between(0, 3)) + " " +
                        num(random.between(1, 50)) + "L " + num(random.between(0, 9999)) +
                        "G Вых:" + std::string(random.pick(kExits)) + "> ");
    };
    for (std::uint64_t i = 0; i < count; ++i) {
        for (int chat = random.between(0, 3); chat > 0; --chat) {
            line(prompt());
            std::string said = toCp1251(std::string(random.pick(kChat)));
            if (random.chance(20))
                said = "\x1b[0;36m" + said + "\x1b[0;37m";
            line(said);
        }
        // The prompt comes without a line end, and the command follows it on its line.
        const std::string name = nameOf(i);
        line(prompt() + toCp1251("опознать ") + name.substr(0, name.find(' ')));
        const std::vector<std::string> printed = printedLines(i);
        for (std::size_t k = 0; k < printed.size(); ++k)
            line(k == 1 && random.chance(20) ? "\x1b[1;33m" + printed[k] + "\x1b[0;37m" : printed[k]);
    }
    line(prompt());
    return out;
}

} // namespace hoardex::bench
