#include "MarketLoreGenerator.h"

#include "OpenFile.h"

#include <cstdio>
#include <random>
#include <string_view>
#include <vector>

#include "LoreGenerator.h"

namespace hoardex::bench {

namespace {

// Syllables of the made-up proper names: four of them number 2.8 million names.
constexpr const char* kSyllables[] = {"ар",  "бо",  "ве",  "гри", "да",  "ель", "жу",  "зо",  "ил",  "ка",  "ло",
                                      "ми",  "на",  "ор",  "пе",  "ра",  "сту", "та",  "ур",  "фе",  "хо",  "це",
                                      "ша",  "эр",  "юн",  "яр",  "бар", "вил", "гор", "дан", "зим", "кор", "лин",
                                      "мор", "нир", "рад", "сол", "тор", "вен", "гал", "дир"};

struct Kind {
    const char* type; // capitals and spaces, as the loader's type pattern takes them
    // Separated by '|', with at least one noun: an empty list would make the pick below divide by
    // zero.
    const char* nouns;
};
constexpr Kind kKinds[] = {
    {"ОРУЖИЕ", "тесак|чекан|цеп|гизарма|фальшион|ятаган|моргенштерн|протазан|эсток|шестопер|клевец"},
    {"ДОСПЕХ", "панцирь|бехтерец|зерцало|хауберк|бригандина|ламеллярка|чешуйчатка"},
    {"ШЛЕМ", "шишак|ерихонка|бацинет|барбют|армет|мисюрка|салад"},
    {"ЩИТ", "павеза|тарч|рондаш|баклер|экю|мантелет"},
    {"ОБУВЬ", "чоботы|ичиги|поршни|ботфорты|сандалии"},
    {"УКРАШЕНИЕ", "фибула|диадема|серьга|браслет|подвеска|запонка|камея"},
    {"МАГИЧЕСКИЙ ПРЕДМЕТ", "кристалл|сфера|тотем|идол|руна|талисман|фетиш"},
    {"КНИГА", "фолиант|гримуар|трактат|бестиарий|летопись|часослов"},
    {"ИНСТРУМЕНТ", "кирка|лопата|пила|клещи|зубило|рубанок|долото"},
    {"ЗЕЛЬЕ", "декокт|тинктура|микстура|капли|притирание"},
};

constexpr const char* kEpithets[] = {
    "дозорного", "пилигрима",   "звездочета", "алхимика", "ростовщика", "менестреля",   "каторжника", "бургомистра",
    "корсара",   "ландскнехта", "отшельника", "егеря",    "кравчего",   "сокольничего", "летописца",  "ключника"};
constexpr const char* kFlags[] = {"нерушимо", "проклято",   "искрится",  "холодит", "!донат",  "!реморт", "клановое",
                                  "именное",  "!выбросить", "!обменять", "тяжелое", "хрупкое", "звенит"};
constexpr const char* kAffects[] = {"слепота",
                                    "сон",
                                    "молчание",
                                    "ярость",
                                    "свобода движений",
                                    "стойкость к яду",
                                    "быстрое восстановление",
                                    "тайное знание",
                                    "осторожность",
                                    "отражение"};
constexpr const char* kMaterials[] = {"ДУБ",   "ЯСЕНЬ",   "ГРАНИТ", "КОСТЬ", "ЛЕН",    "ШЕРСТЬ", "ОЛОВО",
                                      "ЧУГУН", "ПЛАТИНА", "ОНИКС",  "АГАТ",  "ЖЕМЧУГ", "МИФРИЛ"};
constexpr const char* kStats[] = {"к силе",    "к ловкости", "к мудрости", "к уму",       "к здоровью",
                                  "к обаянию", "к удаче",    "к броне",    "к попаданию", "к урону"};
constexpr const char* kElements[] = {"ОГОНЬ", "ВОДА", "ВОЗДУХ", "ЗЕМЛЯ", "РАЗУМ"};
constexpr const char* kClasses[] = {"воин", "маг", "вор", "жрец", "следопыт", "наемник", "волхв", "витязь"};
constexpr const char* kNoteWords[] = {
    "оценено",      "скупщиком",  "на",         "торгу",    "в",       "слободе", "за",        "рекой",
    "просили",      "втридорога", "но",         "уступили", "после",   "долгого", "спора",     "клеймо",
    "стерто",       "ремень",     "заменен",    "недавно",  "пахнет",  "дымом",   "и",         "смолой",
    "нашли",        "у",          "старой",     "мельницы", "под",     "камнем",  "бывший",    "хозяин",
    "уехал",        "на",         "север",      "сделка",   "честная", "товар",   "подлинный", "подделка",
    "маловероятна", "годится",    "для",        "обмена",   "дешево",  "дорого",  "в",         "меру",
    "весна",        "осень",      "ярмарка",    "гильдия",  "печать",  "проба",   "серебра",   "видна",
    "слабо",        "таможня",    "пропустила", "без",      "пошлины", "караван", "пришел",    "с",
    "юга",          "кузня",      "мастера",    "Ольгерда", "лавка",   "Фомы",    "меняла",    "с",
    "площади",      "—",          "купил",      "продал",   "отдал",   "в",       "залог"};

// The word lists in code page 1251, converted once.
struct Words {
    std::vector<std::string> syllables, epithets, flags, affects, materials, stats, elements, classes, notes, types;
    std::vector<std::vector<std::string>> nouns;
    std::string object, typeLabel, weight, price, rent, flagsLabel, affectsLabel, material, requirement, strength,
        classLabel, effects, resist, note, nothing;

    // Takes the array by reference so that its length is deduced; a list can grow without a count
    // to keep in step.
    template <std::size_t N> static std::vector<std::string> of(const char* const (&list)[N]) {
        std::vector<std::string> out;
        for (const char* w : list)
            out.push_back(toCp1251(w));
        return out;
    }

    Words()
        : syllables(of(kSyllables)), epithets(of(kEpithets)), flags(of(kFlags)), affects(of(kAffects)),
          materials(of(kMaterials)), stats(of(kStats)), elements(of(kElements)), classes(of(kClasses)),
          notes(of(kNoteWords)), object(toCp1251("Объект '")), typeLabel(toCp1251("', Тип предмета: ")),
          weight(toCp1251("Вес: ")), price(toCp1251(", Цена: ")), rent(toCp1251(", Рента: ")),
          flagsLabel(toCp1251("Флаги предмета : ")), affectsLabel(toCp1251("Аффекты : ")),
          material(toCp1251("Материал : ")), requirement(toCp1251("Требует : ")), strength(toCp1251("Сила ")),
          classLabel(toCp1251("Класс : ")), effects(toCp1251("Эффекты на вас : ")),
          resist(toCp1251("Защита от стихий : ")), note(toCp1251("Заметка оценщика: ")), nothing(toCp1251("ничего")) {
        // One pass fills both lists, so types[k] and nouns[k] belong to the same kind; appendLine
        // relies on that when it uses one drawn number for both.
        for (const Kind& k : kKinds) {
            types.push_back(toCp1251(k.type));
            std::vector<std::string>& list = nouns.emplace_back();
            std::string_view rest = k.nouns;
            // Cuts one noun off the front per round. Without a further bar, substr(0, npos) takes
            // the whole rest and the loop ends. A bar at the very end adds nothing, but two in a
            // row would add an empty noun.
            while (!rest.empty()) {
                const std::size_t bar = rest.find('|');
                list.push_back(toCp1251(rest.substr(0, bar)));
                rest = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
            }
        }
    }
};

const Words& words() {
    // Built on the first call and kept until the program ends, so references into the lists stay
    // valid; the language makes this first construction safe across threads.
    static const Words w;
    return w;
}

class Dice {
public:
    // The product is taken before the XOR, so under one seed two different indexes always start
    // the engine from different values.
    Dice(std::uint64_t seed, std::uint64_t index) : m_engine(seed * 0x9E3779B97F4A7C15ull ^ (index + 1)) {
        m_engine.discard(2);
    }
    // n must not be zero. The plain remainder slightly favours small results, which is negligible
    // against 64-bit draws.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(m_engine() % n); }
    // Both ends are included: from(100, 2000) is 100 plus a remainder of 0 to 1900. It needs lo <=
    // hi, and the full 64-bit range would wrap the divisor to zero.
    std::uint64_t from(std::uint64_t lo, std::uint64_t hi) { return lo + m_engine() % (hi - lo + 1); }
    bool percent(unsigned p) { return m_engine() % 100 < p; }
    template <class List> const std::string& pick(const List& list) { return list[below(list.size())]; }

private:
    std::mt19937_64 m_engine;
};

void appendProperName(std::uint64_t index, std::string& out) {
    const std::vector<std::string>& s = words().syllables;
    const std::uint64_t n = s.size();
    const std::size_t first = out.size();
    // Four syllables number the lines one to one; a fifth and more only past n^4.
    std::uint64_t rest = index;
    // Writes the index in base n, lowest digit first, with one syllable per digit. With 41
    // syllables, index 42 has the digits 1, 1, 0, 0 and gives "Бобоарар". Distinct names also need
    // a list in which no two chains of syllables spell the same text, so check that before adding
    // one.
    for (int i = 0; i < 4 || rest > 0; ++i) {
        out += s[rest % n];
        rest /= n;
    }
    // Capital first letter: small Cyrillic letters lie 32 above their capitals.
    auto& c = reinterpret_cast<unsigned char&>(out[first]);
    if (c >= 0xE0)
        c = static_cast<unsigned char>(c - 32);
}

} // namespace

void MarketLoreGenerator::appendLine(std::uint64_t index, std::string& out) const {
    const Words& w = words();
    // The sequence of draws is part of the result: a draw added, removed or moved shifts what the
    // later ones return and changes the text for a given seed.
    Dice dice(m_seed, index);
    // `out` may already hold earlier lines, as it does in write(), so lengths are measured from
    // here.
    const std::size_t start = out.size();
    const std::size_t target = dice.from(kShortest, kLongest);
    const std::size_t kind = dice.below(w.types.size());

    out += w.object;
    out += dice.pick(w.nouns[kind]);
    out += ' ';
    appendProperName(index, out);
    if (dice.percent(30)) {
        out += ' ';
        out += dice.pick(w.epithets);
    }
    out += w.typeLabel;
    out += w.types[kind];
    out += ' ';

    // The fields, each at most once, in an order drawn for this line, while the line has room.
    const auto length = [&] { return out.size() - start; };
    int order[7] = {0, 1, 2, 3, 4, 5, 6};
    // Fisher-Yates shuffle: position i swaps with one of 0 to i, itself included, so each order
    // can come up.
    for (int i = 6; i > 0; --i)
        std::swap(order[i], order[dice.below(static_cast<std::size_t>(i) + 1)]);
    for (const int field : order) {
        // 60 bytes is an estimate of a field's size, not a bound: with a target of 500, a field
        // may start at up to 440 bytes, and three long bonuses take more than 60. The first field
        // without room ends the loop, even if a later one is shorter.
        if (length() + 60 > target)
            break;
        switch (field) {
        case 0:
            out += w.weight + std::to_string(dice.from(0, 60)) + w.price + std::to_string(dice.from(1, 99999)) +
                   w.rent + std::to_string(dice.from(0, 999)) + ' ';
            break;
        case 1:
            out += w.flagsLabel;
            if (dice.percent(25)) {
                out += w.nothing;
            } else {
                out += dice.pick(w.flags);
                // Drawn independently of the first, so the same flag can appear twice.
                if (dice.percent(40))
                    out += ", " + dice.pick(w.flags);
            }
            out += ' ';
            break;
        case 2:
            out += w.affectsLabel + (dice.percent(40) ? w.nothing : dice.pick(w.affects)) + ' ';
            break;
        case 3:
            out += w.material + dice.pick(w.materials) + ' ';
            break;
        case 4:
            out += w.effects;
            // Counts down so that n > 1 means another bonus follows and needs a comma; the last
            // gets the space that ends the field.
            for (std::uint64_t n = dice.from(1, 3); n > 0; --n) {
                out += dice.percent(75) ? '+' : '-';
                out += std::to_string(dice.from(1, 12)) + ' ' + dice.pick(w.stats);
                out += n > 1 ? ", " : " ";
            }
            break;
        case 5:
            out += w.requirement;
            if (dice.percent(60))
                out += w.strength + std::to_string(dice.from(8, 40)) + ' ';
            else
                out += w.classLabel + dice.pick(w.classes) + ' ';
            break;
        case 6:
            out += w.resist + dice.pick(w.elements) + ' ' + std::to_string(dice.from(1, 30)) + ' ';
            break;
        }
    }
    out += w.note;
    // Stops at or just past the target, since whole words are added. A target of 2000 can
    // therefore overshoot, and the cut below brings it back, possibly in mid-word; with one byte
    // per letter no character is split.
    while (length() < target) {
        out += dice.pick(w.notes);
        out += ' ';
    }
    if (length() > kLongest)
        out.resize(start + kLongest);
    // Runs after the cut, which may itself leave a space at the end. A line of exactly 100 bytes
    // drops to 99 here and is then lengthened to 106.
    while (out.back() == ' ')
        out.pop_back();
    if (length() < kShortest) { // only a trailing space went; one more word puts it back over
        out += ' ';
        out += w.nothing;
    }
}

bool MarketLoreGenerator::write(const std::filesystem::path& path, std::uint64_t count, std::uint64_t* bytes) const {
    return writeLines(
        path, count, [this](std::uint64_t index, std::string& out) { appendLine(index, out); }, bytes);
}

} // namespace hoardex::bench
