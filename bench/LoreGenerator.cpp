/*
 * Builds pseudo-random lines of Russian item descriptions, as bytes of code page 1251, from word
 * lists kept here in UTF-8. The constructor converts and inflects the lists once, sets up the
 * permutation that turns a line number into a name, then generates sample lines to tune the
 * padding. After that appendLine makes a line through appendObject or appendNoise, and text and
 * write call it for a run of indexes. The random state is local to appendLine, so lines can be
 * made in any order; within a line, an added draw changes the fields after it.
 */
#include "LoreGenerator.h"

#include "OpenFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <string_view>

namespace hoardex::bench {

// Decodes one character of one to three UTF-8 bytes per turn and writes one byte for it. For «ж»,
// D0 B6 gives U+0436, and 0x436 - 0x410 + 0xC0 is 0xE6. Besides ASCII it knows the Russian
// letters, №, « » and the long dash; a word list with another character ends the program here
// until a branch is added for it.
std::string toCp1251(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = 0;
        if (c < 0x80) {
            cp = c;
            i += 1;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            cp = (char32_t(c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
            i += 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < utf8.size()) {
            cp = (char32_t(c & 0x0F) << 12) | (char32_t(static_cast<unsigned char>(utf8[i + 1]) & 0x3F) << 6) |
                 (static_cast<unsigned char>(utf8[i + 2]) & 0x3F);
            i += 3;
        } else {
            // Reached by a stray continuation byte, a four-byte character, or a character cut off
            // at the end of the text.
            std::fprintf(stderr, "toCp1251: unexpected byte in the vocabulary\n");
            std::abort();
        }
        unsigned char b = 0;
        // The letters А to я form one run in both sets, U+0410 to U+044F and 0xC0 to 0xFF; Ё and ё
        // stand outside it and need their own branches.
        if (cp < 0x80)
            b = static_cast<unsigned char>(cp);
        else if (cp >= 0x410 && cp <= 0x44F)
            b = static_cast<unsigned char>(cp - 0x410 + 0xC0);
        else if (cp == 0x401)
            b = 0xA8; // Ё
        else if (cp == 0x451)
            b = 0xB8; // ё
        else if (cp == 0x2116)
            b = 0xB9; // №
        else if (cp == 0xAB || cp == 0xBB)
            b = static_cast<unsigned char>(cp); // « »
        else if (cp == 0x2014)
            b = 0x97; // —
        else {
            std::fprintf(stderr, "toCp1251: U+%04X is not in code page 1251\n", unsigned(cp));
            std::abort();
        }
        out.push_back(static_cast<char>(b));
    }
    return out;
}

namespace {

// Adjective endings by gender (masculine, feminine, neuter, plural) for the stem classes used below.
constexpr const char* kEndings[][4] = {
    {"ый", "ая", "ое", "ые"}, // A: длинный
    {"ой", "ая", "ое", "ые"}, // B: стальной
    {"ий", "яя", "ее", "ие"}, // C: древний
    {"ий", "ая", "ое", "ие"}, // D: легкий
    {"ой", "ая", "ое", "ие"}, // E: дорогой
    {"ий", "ая", "ее", "ие"}, // F: пылающий
};

// The letter after the colon picks the row of kEndings. A change in the length of this list, of
// kSecond, of kOwners or of the nouns changes the name space, and with it the names a seed gives.
constexpr const char* kQuality[] = {
    "длинн:A",     "старинн:A", "зачарованн:A", "проклят:A", "благословенн:A", "ржав:A",      "искусн:A",  "изящн:A",
    "кровав:A",    "черн:A",    "бел:A",        "красн:A",   "стар:A",         "нов:A",       "темн:A",    "светл:A",
    "тяжел:A",     "прочн:A",   "огненн:A",     "северн:A",  "южн:A",          "стальн:B",    "золот:B",   "костян:B",
    "ледян:B",     "лесн:B",    "боев:B",       "родов:B",   "прост:B",        "вит:B",       "свят:B",    "древн:C",
    "син:C",       "зимн:C",    "последн:C",    "легк:D",    "крепк:D",        "тонк:D",      "гибк:D",    "редк:D",
    "звонк:D",     "велик:D",   "эльфийск:D",   "гномск:D",  "варварск:D",     "королевск:D", "рыцарск:D", "княжеск:D",
    "богатырск:D", "дорог:E",   "морск:E",      "городск:E", "колдовск:E",     "воровск:E",   "пылающ:F",  "мерцающ:F",
    "сверкающ:F",  "горящ:F",
};

// One of these, or none, stands between the quality and the noun; none counts as a choice of its
// own, so 20 entries make 21 choices.
constexpr const char* kSecond[] = {
    "серебрян:A", "мифрилов:A",   "бронзов:A", "железн:A",   "медн:A",    "кожан:A",     "шелков:A",
    "бархатн:A",  "позолоченн:A", "кован:A",   "расписн:B",  "резн:B",    "узорчат:A",   "чернен:A",
    "рунн:A",     "обсидианов:A", "янтарн:A",  "изумрудн:A", "рубинов:A", "хрустальн:A",
};

// Genitive forms, put after the noun as they are, so they need no class letter and no gender.
constexpr const char* kOwners[] = {
    "тролля",   "гнома",    "эльфа",     "короля",     "дракона",  "великана", "некроманта", "паладина",  "шамана",
    "ведьмы",   "кузнеца",  "стражника", "лесника",    "богатыря", "князя",    "жреца",      "вора",      "варвара",
    "рыцаря",   "орка",     "гоблина",   "кентавра",   "русалки",  "лешего",   "кощея",      "ворона",    "волхва",
    "купца",    "боярина",  "атамана",   "разбойника", "викинга",  "витязя",   "чародея",    "колдуна",   "знахаря",
    "охотника", "рыбака",   "мельника",  "пастуха",    "воеводы",  "королевы", "царевны",    "старосты",  "лича",
    "вампира",  "оборотня", "минотавра", "циклопа",    "сфинкса",  "гарпии",   "грифона",    "единорога", "василиска",
    "мертвеца", "скелета",  "призрака",  "демона",     "ангела",   "монаха",
};

// Kinds of item, for the fields that follow the wear line.
enum Kind { Weapon, Armour, Ring, Neck, Scroll, Potion, Wand, Light, Container, Food, Ingredient };

// One type name with the nouns it may go with. Several entries can share a kind, as the four
// armour entries do; a noun keeps the index of its entry, so it is printed with its own type name.
struct TypeSpec {
    const char* name;
    // Picks the branch in both switches of appendObject: the sentence about use and the fields
    // after the material.
    Kind kind;
    const char* nouns; // "word:gender[:wear place]" separated by '|'
};

// Wear places are given for Armour, Ring and Neck, the kinds whose sentence prints one.
constexpr TypeSpec kTypes[] = {
    {"ОРУЖИЕ", Weapon,
     "меч:m|топор:m|кинжал:m|булава:f|секира:f|сабля:f|копье:n|молот:m|палица:f|шпага:f|клинок:m|кистень:m|"
     "нож:m|глефа:f|алебарда:f|лук:m|арбалет:m|чекан:m|бердыш:m|рогатина:f|вилы:p|кастеты:p"},
    {"БРОНЯ", Armour,
     "доспех:m:на тело|шлем:m:на голову|наручи:p:на руки|поножи:p:на ноги|сапоги:p:на ноги|"
     "перчатки:p:на кисти|плащ:m:на плечи|щит:m:в левую руку|пояс:m:вокруг талии|шапка:f:на голову"},
    {"ЛЕГКАЯ БРОНЯ", Armour,
     "куртка:f:на тело|камзол:m:на тело|жилет:m:на тело|рубаха:f:на тело|кафтан:m:на тело|стеганка:f:на тело"},
    {"ТЯЖЕЛАЯ БРОНЯ", Armour, "латы:p:на тело|кираса:f:на тело|бахтерец:m:на тело|колонтарь:m:на тело|юшман:m:на тело"},
    {"СРЕДНЯЯ БРОНЯ", Armour, "кольчуга:f:на тело|бригантина:f:на тело|куяк:m:на тело|байдана:f:на тело"},
    {"КОЛЬЦО", Ring, "кольцо:n:на палец|перстень:m:на палец|печатка:f:на палец"},
    {"АМУЛЕТ", Neck,
     "амулет:m:на шею|ожерелье:n:на шею|медальон:m:на шею|оберег:m:на шею|ладанка:f:на шею|гривна:f:на шею"},
    {"СВИТОК", Scroll, "свиток:m|пергамент:m|манускрипт:m|грамота:f"},
    {"НАПИТОК", Potion, "зелье:n|эликсир:m|настой:m|снадобье:n|отвар:m|бальзам:m"},
    {"ЖЕЗЛ", Wand, "жезл:m|палочка:f|скипетр:m"},
    {"ПОСОХ", Wand, "посох:m|клюка:f|трость:f"},
    {"СВЕТ", Light, "факел:m|фонарь:m|лампада:f|светильник:m|свеча:f"},
    {"КОНТЕЙНЕР", Container, "мешок:m|сума:f|ларец:m|сундук:m|котомка:f|рюкзак:m|шкатулка:f"},
    {"ЕДА", Food, "хлеб:m|пирог:m|окорок:m|сухарь:m|краюха:f|ватрушка:f"},
    {"ИНГРЕДИЕНТ", Ingredient, "корень:m|коготь:m|клык:m|перо:n|чешуя:f|рог:m"},
};

// appendObject marks the flags it has used as bits of a 64-bit number, so this list must not grow
// past 64 entries.
constexpr const char* kFlags[] = {"светится",  "гудит",  "невидимо",   "магическое", "благословлено", "!продать",
                                  "!ломается", "!мусор", "!разобрать", "защищено",   "!полк",         "!аренда"};
constexpr const char* kAffects[] = {"невидимость",
                                    "полет",
                                    "инфравидение",
                                    "чувствовать жизнь",
                                    "обнаружение невидимости",
                                    "защита от зла",
                                    "освящение",
                                    "видеть в темноте",
                                    "дышать водой",
                                    "ускорение",
                                    "маскировка",
                                    "обнаружение магии"};
// МИФРИЛ is left out, because appendObject draws it apart with its own chance of 6%.
constexpr const char* kMaterials[] = {"СТАЛЬ",  "ЖЕЛЕЗО", "БРОНЗА",   "СЕРЕБРО", "ЗОЛОТО", "МЕДЬ",
                                      "КОЖА",   "ТКАНЬ",  "ДЕРЕВО",   "КОСТЬ",   "КАМЕНЬ", "АДАМАНТ",
                                      "СТЕКЛО", "БУМАГА", "ОРГАНИКА", "КРИСТАЛЛ"};
constexpr const char* kSpells[] = {"исцеление", "благословение", "невидимость",     "полет",         "огненный шар",
                                   "молния",    "защита",        "снять проклятие", "слепота",       "ускорение",
                                   "сон",       "страх",         "лечение ран",     "ледяной шторм", "воскрешение"};
// Dative forms that follow « к ». Strength is not among them: it has its own chance and its own
// piece, wToStrength.
constexpr const char* kStats[] = {"ловкости",    "телосложению", "мудрости",  "интеллекту",  "обаянию",
                                  "макс.жизни",  "макс.энергии", "попаданию", "повреждению", "защите",
                                  "запоминанию", "удаче",        "инициативе"};
constexpr const char* kClasses[] = {"!лекарь",    "!колдун",   "!тать",      "!богатырь",     "!наемник",
                                    "!дружинник", "!кудесник", "!волшебник", "!чернокнижник", "!витязь",
                                    "!охотник",   "!кузнец",   "!купец",     "!волхв"};
constexpr const char* kCaps[] = {"ЛОВКОСТЬ", "МУДРОСТЬ", "ИНТЕЛЛЕКТ", "СТОЙКОСТЬ", "ТЕЛОСЛОЖЕНИЕ",
                                 "HITROLL",  "DAMROLL",  "ОГОНЬ",     "ВОЗДУХ",    "РАЗУМ"};
// write looks for «Сила» and «Класс» anywhere in a line, so a sentence with either word would
// raise that count above the share set by the two fields.
constexpr const char* kSentences[] = {
    "Этот предмет хранит следы древней магии.",
    "На нем видны руны, значение которых давно забыто.",
    "Говорят, его выковали в подземных кузницах гномов.",
    "Предмет слегка теплый на ощупь.",
    "По краю идет тонкий узор из переплетенных ветвей.",
    "Его владелец, по слухам, пал в битве у Черной реки.",
    "Мастер оставил на нем свое клеймо.",
    "В полумраке предмет едва заметно мерцает.",
    "От него пахнет дымом и старой кожей.",
    "Такие вещи продают только в столичных лавках.",
    "Работа тонкая, видно руку опытного ремесленника.",
    "Кто-то выцарапал на нем несколько слов на незнакомом языке.",
    "Вещь выглядит старой, но еще послужит.",
    "Поверхность покрыта мелкими царапинами.",
    "Им дорожат воины северных земель.",
    "Находка из кургана за Медвежьим логом.",
    "Сняли с тела разбойника на лесной дороге.",
    "Купил у торговца на ярмарке за полцены.",
    "Выпало с хозяина подземелья после долгого боя.",
    "Лежало в сундуке на чердаке заброшенной мельницы.",
    "Редкая вещь, в продаже почти не встречается.",
    "Держать подальше от огня и воды.",
    "Хорошо подходит для новичков.",
    "Бесполезно для магов, но воинам пригодится.",
    "Ценят собиратели древностей.",
    "Отдал бы за него половину своего золота.",
    "Лучше всего носить вместе с родовым поясом.",
    "Светится ярче, когда рядом враг.",
    "В нем чувствуется чужая воля.",
    "Говорят, он приносит удачу в пути.",
};
// Lines a player's log holds besides lore texts; some come close to an object line on purpose.
constexpr const char* kNoise[] = {
    "Вы получили # очков опыта.",
    "Ратибор сказал : 'продам меч недорого, пишите'",
    "Милава сказала : 'кто идет в курганы?'",
    "Вы не видите здесь ничего подобного.",
    "Вы взяли сверток из сундука.",
    "Объект 'обломок', Тип предмета: мусор Наверное, это можно выбросить.",
    "Объект '', Тип предмета: ОРУЖИЕ Наверное, вы сможете вооружиться им.",
    "Тип предмета: БРОНЯ Наверное, вы сможете надеть это на тело. Вес: 3",
    "Объект 'безымянный камень', Вес: 1, Цена: 1, Рента: 0",
    "",
    "Вы устали и не можете больше идти.",
    "Здесь нет выходов.",
};
// The fixed pieces of the layout.
enum Word {
    // These numbers index kWords and m_words, so the enum and the texts must keep the same order.
    wObject,
    wType,
    wArm,
    // The four pronouns follow the gender numbers 0 to 3, because appendObject adds noun.gender to
    // this one: a plural noun gives wPronounM + 3, «ими.».
    wPronounM,
    wPronounF,
    wPronounN,
    wPronounP,
    wWear,
    wFlags,
    wNothing,
    wUnbreakable,
    wAffects,
    wWeight,
    wPrice,
    wRent,
    wInventory,
    wMaterial,
    wMithril,
    wDamage,
    wAverage,
    wAc,
    wArmour,
    wSpellLevel,
    wSpells,
    wCharges,
    wOutOf,
    wLight,
    wHours,
    wCapacity,
    wFeeds,
    wWho,
    wNeeds,
    wKlass,
    wEffects,
    wToStrength,
    wTo,
    wMore,
    wRegen,
    wNote,
    wNumber,
    wRead,
    wDrink,
    wHold,
    wLightUse,
    wPutIn,
    wEat,
    wCraft,
    wDurability,
    wCount
};
// Sized by wCount: a text too many does not compile, but a text too few leaves a null pointer at
// the end, which cannot be converted. Spaces, quotes and commas around a value belong mostly to
// these pieces, so a change here changes the layout of the line.
constexpr const char* kWords[wCount] = {
    "Объект '",
    "', Тип предмета: ",
    "Наверное, вы сможете вооружиться ",
    "им.",
    "ей.",
    "им.",
    "ими.",
    "Наверное, вы сможете надеть это ",
    " Флаги предмета : ",
    "ничего",
    "нерушимо",
    " Аффекты : ",
    " Вес: ",
    ", Цена: ",
    ", Рента: ",
    "(в инвентаре ",
    " Материал : ",
    "МИФРИЛ",
    " Наносимые повреждения '",
    "' среднее ",
    " Защита (AC) : ",
    " Броня : ",
    " Уровень заклинаний : ",
    " Заклинания : ",
    " Сколько зарядов : ",
    " (из ",
    " Будет светить : ",
    " часов",
    " Максимально вместимый вес : ",
    " Насыщает на ",
    " Кто может использовать : травники",
    " Требует : Сила ",
    " Класс : ",
    " Эффекты на вас : ",
    " к силе",
    " к ",
    " Дополнительно : ",
    " ВОСТ.ЖИЗНИ +",
    " Примечание: ",
    " №",
    "Наверное, вы сможете зачитать это.",
    "Наверное, вы сможете выпить это.",
    "Наверное, вы сможете держать это в руке.",
    "Наверное, вы сможете использовать это как источник света.",
    "Наверное, вы сможете сложить в это вещи.",
    "Наверное, вы сможете съесть это.",
    "Наверное, вы сможете использовать это в ремесле.",
    " Прочность : ",
};

// SplitMix64: a counter moved by a fixed odd step, then mixed by shifts and multiplications. The
// whole state is one number, so each line can start a sequence of its own at no cost.
std::uint64_t splitmix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
// n is always far below 2^32 here.
std::uint64_t below(std::uint64_t& rng, std::uint64_t n) {
    // Scales the upper 32 bits of a draw to 0..n-1 without a division: with n = 4, an upper half
    // of 0xC0000000 gives 3. For n = 0 the result is 0.
    return ((splitmix(rng) >> 32) * n) >> 32;
}
bool chance(std::uint64_t& rng, double p) {
    // The upper 53 bits fit a double exactly and give a value from 0 up to, but not including, 1,
    // so p = 0 never holds and p = 1 always does.
    return static_cast<double>(splitmix(rng) >> 11) * 0x1.0p-53 < p;
}
// Both ends are included; hi must not be below lo, since the difference is unsigned.
std::uint64_t between(std::uint64_t& rng, std::uint64_t lo, std::uint64_t hi) {
    return lo + below(rng, hi - lo + 1);
}

// Keeps the order of the list, which m_words needs, as it is read by the numbers of Word.
template <std::size_t N> std::vector<std::string> converted(const char* const (&list)[N]) {
    std::vector<std::string> out;
    for (const char* s : list)
        out.push_back(toCp1251(s));
    return out;
}

void appendNumber(std::string& out, std::uint64_t n) {
    out += std::to_string(n);
}

// Stems keep their class after a colon; the forms are made once, in code page 1251.
void inflect(const char* const* list, std::size_t n, std::vector<std::string> (&forms)[4]) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view entry = list[i];
        const auto colon = entry.find(':');
        // «древн:C» gives row 2 and the forms древний, древняя, древнее, древние. An entry must
        // have a colon and a letter from A to F, for the row is used as it comes.
        const int cls = entry[colon + 1] - 'A';
        // Each stem adds one form to each of the four lists, so it has the same index in all of
        // them and the size of list 0 holds for the others.
        for (int g = 0; g < 4; ++g)
            forms[g].push_back(toCp1251(std::string(entry.substr(0, colon)) + kEndings[cls][g]));
    }
}

} // namespace

// The order of steps matters: the name space needs the finished lists, and the padding search at
// the end calls appendLine, which needs the lists, the words and the permutation. That search
// makes 48,000 lines, so it is cheaper to keep one generator than to build many.
LoreGenerator::LoreGenerator(LoreOptions options) : m_options(options) {
    for (std::size_t t = 0; t < std::size(kTypes); ++t) {
        m_types.push_back({toCp1251(kTypes[t].name), kTypes[t].kind});
        std::string_view nouns = kTypes[t].nouns;
        while (!nouns.empty()) {
            const auto bar = nouns.find('|');
            // For the last noun bar is npos, and substr then takes all that is left.
            std::string_view entry = nouns.substr(0, bar);
            nouns = bar == std::string_view::npos ? std::string_view{} : nouns.substr(bar + 1);
            // «шлем:m:на голову» splits into the word, gender 0 and the place; «меч:m» has no
            // second colon and gets an empty place. The position in "mfnp" is the gender number,
            // in the column order of kEndings.
            const auto c1 = entry.find(':');
            const auto c2 = entry.find(':', c1 + 1);
            const auto gender = static_cast<int>(std::string_view("mfnp").find(entry[c1 + 1]));
            std::string place = c2 == std::string_view::npos ? std::string() : toCp1251(entry.substr(c2 + 1));
            m_nouns.push_back({toCp1251(entry.substr(0, c1)), gender, place, t});
        }
    }
    inflect(kQuality, std::size(kQuality), m_adjectives);
    inflect(kSecond, std::size(kSecond), m_adjectives2);
    m_owners = converted(kOwners);
    m_flags = converted(kFlags);
    m_affects = converted(kAffects);
    m_materials = converted(kMaterials);
    m_spells = converted(kSpells);
    m_stats = converted(kStats);
    m_classes = converted(kClasses);
    m_caps = converted(kCaps);
    m_sentences = converted(kSentences);
    m_noise = converted(kNoise);
    m_words = converted(kWords);

    // Names run through a permutation of noun x quality x (second or none) x (owner or none).
    m_nameSpace = m_nouns.size() * m_adjectives[0].size() * (m_adjectives2[0].size() + 1) * (m_owners.size() + 1);
    std::uint64_t rng = m_options.seed ^ 0x5EEDull;
    m_offset = below(rng, m_nameSpace);
    // A step between about a half and five sixths of the name space sets the names of neighbouring
    // lines far apart. The lowest bit is set because the name space is even, and adding 2 below
    // keeps the step odd.
    m_step = (m_nameSpace / 2 + below(rng, m_nameSpace / 3)) | 1;
    // With a common factor several indexes would land on the same name; without one, index * step
    // + offset meets each value once before it repeats.
    while (std::gcd(m_step, m_nameSpace) != 1)
        m_step += 2;

    // The padding note makes up the length; find the note target that gives the asked mean.
    m_padTarget = static_cast<double>(m_options.averageLength);
    // Each round scales the target by the asked mean over the measured one: asked 560 and measured
    // 600 turn a target of 560 into about 523. One round is not enough, because the fields have a
    // length of their own that the target does not scale. The note can only lengthen a line, so a
    // mean below that of the bare fields is out of reach.
    for (int round = 0; round < 6; ++round) {
        std::string line;
        std::uint64_t total = 0;
        constexpr int kSample = 8000;
        for (int i = 0; i < kSample; ++i) {
            line.clear();
            // The stride of 7919 spreads the sample over some 63 million indexes, so the longer,
            // numbered names of later rounds are in it too.
            appendLine(static_cast<std::uint64_t>(i) * 7919u, line);
            // The added 1 is the line feed that text and write put after the line.
            total += line.size() + 1;
        }
        const double mean = static_cast<double>(total) / kSample;
        m_padTarget *= static_cast<double>(m_options.averageLength) / mean;
    }
}

void LoreGenerator::appendNoise(std::uint64_t& rng, std::string& out) const {
    // One draw picks among the twelve texts and, as a thirteenth choice, the prompt, all equally
    // likely. One text is empty, so a noise line can be blank.
    const std::size_t pick = below(rng, m_noise.size() + 1);
    if (pick == m_noise.size()) {
        // A prompt line of the game client.
        out += '<';
        appendNumber(out, between(rng, 20, 400));
        out += '/';
        appendNumber(out, 400);
        out += toCp1251("ж ");
        appendNumber(out, between(rng, 10, 200));
        out += toCp1251("/200э ");
        appendNumber(out, between(rng, 1000, 999999));
        out += toCp1251("о Вых:СЮЗ>");
        return;
    }
    const std::string& text = m_noise[pick];
    // «#» marks the place of a number from 1 to 5000; a text without it is copied whole.
    const auto hash = text.find('#');
    if (hash == std::string::npos) {
        out += text;
    } else {
        out.append(text, 0, hash);
        appendNumber(out, between(rng, 1, 5000));
        out.append(text, hash + 1);
    }
}

// Appends one object line to whatever out already holds. The name comes from the index and the
// permutation, the other fields from rng, so changing the draws leaves the names as they are.
void LoreGenerator::appendObject(std::uint64_t index, std::uint64_t& rng, std::string& out) const {
    const std::size_t start = out.size();
    // Once the name space is used up the names come again with a number: index 7,132,608 has the
    // name of index 0 followed by « №2».
    const std::uint64_t round = index / m_nameSpace;
    // Both factors are below the name space (some millions), so the product fits.
    std::uint64_t j = ((index % m_nameSpace) * m_step + m_offset) % m_nameSpace;
    // j is taken apart like a number with mixed digits, the owner lowest and the noun highest. For
    // j = 100000 the owner is 21 and 1639 is left, which gives second 1 and leaves 78, which gives
    // quality 20 and noun 1: «южный мифриловый топор кентавра». The highest value of the owner or
    // second digit means none.
    const std::size_t owner = j % (m_owners.size() + 1);
    j /= m_owners.size() + 1;
    const std::size_t second = j % (m_adjectives2[0].size() + 1);
    j /= m_adjectives2[0].size() + 1;
    const std::size_t quality = j % m_adjectives[0].size();
    j /= m_adjectives[0].size();
    const Noun& noun = m_nouns[j];
    const ItemType& type = m_types[noun.type];
    const std::string* w = m_words.data();

    out += w[wObject];
    out += m_adjectives[noun.gender][quality];
    out += ' ';
    if (second < m_adjectives2[0].size()) {
        out += m_adjectives2[noun.gender][second];
        out += ' ';
    }
    out += noun.word;
    if (owner < m_owners.size()) {
        out += ' ';
        out += m_owners[owner];
    }
    if (round > 0) {
        out += w[wNumber];
        appendNumber(out, round + 1);
    }
    out += w[wType];
    out += type.name;
    out += ' ';

    switch (type.kind) {
    case Weapon:
        out += w[wArm];
        out += w[wPronounM + noun.gender];
        break;
    case Armour:
    case Ring:
    case Neck:
        out += w[wWear];
        out += noun.place;
        out += '.';
        break;
    case Scroll:
        out += w[wRead];
        break;
    case Potion:
        out += w[wDrink];
        break;
    case Wand:
        out += w[wHold];
        break;
    case Light:
        out += w[wLightUse];
        break;
    case Container:
        out += w[wPutIn];
        break;
    case Food:
        out += w[wEat];
        break;
    case Ingredient:
        out += w[wCraft];
        break;
    }

    out += w[wFlags];
    bool anyFlag = false;
    if (chance(rng, 0.18)) {
        out += w[wUnbreakable];
        anyFlag = true;
    }
    // Up to three other flags, each at most once.
    for (std::uint64_t n = below(rng, 4), used = 0; n > 0; --n) {
        const auto flag = below(rng, m_flags.size());
        // A repeated flag uses up its turn, so a line may show fewer flags than the number drawn.
        if (used & (1ull << flag))
            continue;
        used |= 1ull << flag;
        if (anyFlag)
            out += ", ";
        out += m_flags[flag];
        anyFlag = true;
    }
    if (!anyFlag)
        out += w[wNothing];

    out += w[wAffects];
    if (chance(rng, 0.5)) {
        out += w[wNothing];
    } else {
        out += m_affects[below(rng, m_affects.size())];
        if (chance(rng, 0.3)) {
            out += ", ";
            out += m_affects[below(rng, m_affects.size())];
        }
    }

    // Drawn before weight and price though printed after them, and kept because the inventory rent
    // is half of it, rounded down: 301 gives 150. Moving the draw would change the numbers a seed
    // gives.
    const std::uint64_t rent = between(rng, 0, 400);
    out += w[wWeight];
    appendNumber(out, between(rng, 1, 40));
    out += w[wPrice];
    appendNumber(out, between(rng, 1, 60000));
    out += w[wRent];
    appendNumber(out, rent);
    out += w[wInventory];
    appendNumber(out, rent / 2);
    out += ')';

    out += w[wMaterial];
    out += chance(rng, 0.06) ? w[wMithril] : m_materials[below(rng, m_materials.size())];
    // Wear as the game shows it, «Прочность : 82/100»; drawn only when asked for, so that the measured corpus
    // stays as it was.
    if (m_options.durability && (type.kind == Weapon || type.kind == Armour)) {
        // The full value is drawn first, since it bounds the current one.
        const auto most = between(rng, 50, 200);
        out += w[wDurability];
        appendNumber(out, between(rng, 1, most));
        out += '/';
        appendNumber(out, most);
    }

    switch (type.kind) {
    case Weapon: {
        const auto dice = between(rng, 1, 6), sides = between(rng, 2, 12);
        out += w[wDamage];
        appendNumber(out, dice);
        out += 'D';
        appendNumber(out, sides);
        out += w[wAverage];
        // The mean of a throw is dice * (sides + 1) / 2, and the doubled value keeps the sum in
        // whole numbers. 3D6 gives 21, printed as 10.5; 2D6 gives 14, printed as 7.0.
        const auto twice = dice * (sides + 1);
        appendNumber(out, twice / 2);
        out += twice % 2 ? ".5." : ".0.";
        break;
    }
    case Armour:
        out += w[wAc];
        appendNumber(out, between(rng, 0, 12));
        out += w[wArmour];
        appendNumber(out, between(rng, 0, 8));
        break;
    case Scroll:
    case Potion:
    case Wand:
        out += w[wSpellLevel];
        appendNumber(out, between(rng, 1, 30));
        out += w[wSpells];
        out += m_spells[below(rng, m_spells.size())];
        // The kind is tested first, so a wand names one spell and makes no draw for a second.
        if (type.kind != Wand && chance(rng, 0.5)) {
            out += ", ";
            out += m_spells[below(rng, m_spells.size())];
        }
        if (type.kind == Wand) {
            // The full charge bounds what is left, and that may be 0.
            const auto most = between(rng, 2, 12);
            out += w[wCharges];
            appendNumber(out, between(rng, 0, most));
            out += w[wOutOf];
            appendNumber(out, most);
            out += ')';
        }
        break;
    case Light:
        out += w[wLight];
        appendNumber(out, between(rng, 1, 48));
        out += w[wHours];
        break;
    case Container:
        out += w[wCapacity];
        appendNumber(out, between(rng, 10, 200));
        break;
    case Food:
        out += w[wFeeds];
        appendNumber(out, between(rng, 1, 24));
        out += w[wHours];
        break;
    case Ingredient:
        out += w[wWho];
        break;
    case Ring:
    case Neck:
        break;
    }

    // «Сила» and «Класс» each stand in one field of their own, so together they are in about 27% of lines.
    if (chance(rng, 0.17)) {
        out += w[wNeeds];
        appendNumber(out, between(rng, 10, 30));
    }
    // Both fields are missing with a chance of 0.83 * 0.86, about 0.714, so 28.6% of object lines
    // have at least one; with a twentieth of the lines noise, that is 27.2% of all lines.
    if (chance(rng, 0.14)) {
        out += w[wKlass];
        out += m_classes[below(rng, m_classes.size())];
        if (chance(rng, 0.5)) {
            out += ", ";
            out += m_classes[below(rng, m_classes.size())];
        }
    }

    const bool strength = chance(rng, 0.15);
    // Up to two further stats. When this is 0 and strength is not drawn, the field is left out
    // together with its heading.
    const std::uint64_t others = below(rng, 3);
    if (strength || others > 0) {
        out += w[wEffects];
        bool first = true;
        // Writes the separator, the sign and the number; the caller must add the name of the stat
        // after each call.
        const auto bonus = [&](std::uint64_t value, bool minus) {
            if (!first)
                out += ", ";
            first = false;
            out += minus ? '-' : '+';
            appendNumber(out, value);
        };
        if (strength) {
            bonus(between(rng, 1, 5), chance(rng, 0.15));
            out += w[wToStrength];
        }
        const auto firstStat = below(rng, m_stats.size());
        for (std::uint64_t n = 0; n < others; ++n) {
            bonus(between(rng, 1, 30), chance(rng, 0.2));
            out += w[wTo];
            // Steps of 5 round a list of 13 keep the two stats different: from 10 the second is 15
            // % 13 = 2. With a list of five they would be the same.
            out += m_stats[(firstStat + n * 5) % m_stats.size()];
        }
    }

    if (chance(rng, 0.25)) {
        out += w[wMore];
        for (std::uint64_t n = between(rng, 1, 2); n > 0; --n) {
            out += m_caps[below(rng, m_caps.size())];
            out += " +";
            appendNumber(out, between(rng, 1, 5));
            out += ' ';
        }
        // The loop runs at least once, so the last character is the space after a number.
        out.pop_back();
    }
    if (chance(rng, 0.12)) {
        out += w[wRegen];
        appendNumber(out, between(rng, 1, 10));
    }

    // A note in the player's own words brings the line to its drawn length.
    const double target = m_padTarget * (0.55 + 0.9 * static_cast<double>(splitmix(rng) >> 11) * 0x1.0p-53);
    // The target lies between 0.55 and 1.45 times m_padTarget, with its mean at m_padTarget
    // itself: for 560, from 308 to 812 bytes. The length is counted from start, because out may
    // hold earlier lines.
    if (static_cast<double>(out.size() - start) < target) {
        out += w[wNote];
        // Whole sentences are added, so a line can pass its target, or the limit of 3900 bytes, by
        // part of the last one.
        while (static_cast<double>(out.size() - start) < target && out.size() - start < 3900) {
            out += m_sentences[below(rng, m_sentences.size())];
            out += ' ';
        }
        // Takes off the space after the last sentence, or the one that ends wNote when the heading
        // alone reached the target.
        out.pop_back();
    }
}

bool LoreGenerator::appendLine(std::uint64_t index, std::string& out) const {
    std::uint64_t rng = m_options.seed * 0x9E3779B97F4A7C15ull ^ (index + 1) * 0xD1B54A32D192ED03ull;
    splitmix(rng);
    // With noise off the chance is not drawn at all, so a line's fields are drawn from another
    // place in the sequence than with noise on; its name stays the same.
    if (m_options.noise && chance(rng, 0.05)) {
        appendNoise(rng, out);
        return false;
    }
    appendObject(index, rng, out);
    return true;
}

std::string LoreGenerator::text(std::uint64_t count, std::uint64_t first) const {
    std::string out;
    // An estimate with a little room for each line; the string still grows when the lines run
    // longer.
    out.reserve(static_cast<std::size_t>(count * (m_options.averageLength + 8)));
    for (std::uint64_t i = first; i < first + count; ++i) {
        appendLine(i, out);
        out += '\n';
    }
    return out;
}

bool LoreGenerator::write(const std::filesystem::path& path, std::uint64_t count, Summary* summary) const {
    std::FILE* f = hoardex::bench::openFile(path, "wb");
    if (!f)
        return false;
    // Lines are gathered in a chunk that goes out at about 1 MiB, so memory use does not grow with
    // count. A count of 0 leaves an empty file and returns true.
    Summary s;
    // «Сила» and «Класс» in code page 1251, to count the lines that hold them.
    const std::string sila = toCp1251("Сила"), klass = toCp1251("Класс");
    std::string chunk;
    bool ok = true;
    for (std::uint64_t i = 0; i < count && ok; ++i) {
        const std::size_t at = chunk.size();
        // The bool adds 1 for an object line and 0 for noise.
        s.objectLines += appendLine(i, chunk);
        // The view points into chunk, so it must be used before the line feed is added, which may
        // move the buffer.
        const std::string_view line(chunk.data() + at, chunk.size() - at);
        s.silaOrKlass += line.find(sila) != line.npos || line.find(klass) != line.npos;
        chunk += '\n';
        // The second test sends out the last chunk, which is seldom full.
        if (chunk.size() >= (1u << 20) || i + 1 == count) {
            ok = std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size();
            s.bytes += chunk.size();
            chunk.clear();
        }
    }
    s.lines = count;
    // Buffered bytes may reach the disk only at the close, so a full disk can first show itself
    // here. The file is closed after a failed write too.
    if (std::fclose(f) != 0)
        ok = false;
    if (summary)
        *summary = s;
    return ok;
}

} // namespace hoardex::bench
